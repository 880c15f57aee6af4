/*
 * Joins the regular and semibold Inter fonts into one constant file set with its glyph ranges,
 * shared by reference with every caller.
 */
#include "stored_fonts.h"

#include "screens_test_font_blobs.h"

namespace screenstest {
namespace {

using namespace duskward;

const auto kFiles = withInterFonts(std::array<EmbeddedFile, 0>{},
                                   {inter_regular, inter_regular_size, inter_semibold, inter_semibold_size});

const EmbeddedFileSet kSet{kFiles, kTextGlyphRangesWithBullet};

} // namespace

const EmbeddedFileSet& storedFonts()
{
    return kSet;
}

} // namespace screenstest
