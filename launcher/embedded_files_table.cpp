#include "launcher/embedded_files_table.h"

#include "launcher_embedded_blobs.h"

namespace duskward {
namespace {

// cover.jpg is 342 x 482 and banner.jpg 1960 x 657 pixels: the page is laid out for these
// proportions. The launcher draws no bullet.
const auto kFiles = withInterFonts(std::array<EmbeddedFile, 2>{{
                                       {"cover.jpg", cover_jpg, cover_jpg_size},
                                       {"banner.jpg", banner_jpg, banner_jpg_size},
                                   }},
                                   {inter_regular, inter_regular_size, inter_semibold, inter_semibold_size});

const EmbeddedFileSet kSet{kFiles, kTextGlyphRanges};

} // namespace

const EmbeddedFileSet& launcherEmbeddedFiles()
{
    return kSet;
}

} // namespace duskward
