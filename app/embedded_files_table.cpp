#include "app/embedded_files_table.h"

#include "app_embedded_blobs.h"

namespace duskward {
namespace {

// The game program stores only the fonts of its tools panel, which also draws the bullet.
const auto kFiles = withInterFonts(std::array<EmbeddedFile, 0>{},
                                   {inter_regular, inter_regular_size, inter_semibold, inter_semibold_size});

const EmbeddedFileSet kSet{kFiles, kTextGlyphRangesWithBullet};

} // namespace

const EmbeddedFileSet& duskwardEmbeddedFiles()
{
    return kSet;
}

} // namespace duskward
