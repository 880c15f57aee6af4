#include "launcher/embedded_files_table.h"

#include "launcher_embedded_blobs.h"

namespace duskward {
namespace {

// cover.jpg is 342 x 482 and banner.jpg 1960 x 657 pixels: the page is laid out for these
// proportions. The fonts are OpenType files with CFF outlines under the names the page asks for.
const EmbeddedFile kFiles[] = {
    {"cover.jpg", cover_jpg, cover_jpg_size},
    {"banner.jpg", banner_jpg, banner_jpg_size},
    {"Inter-Regular.ttf", inter_regular, inter_regular_size},
    {"Inter-SemiBold.ttf", inter_semibold, inter_semibold_size},
};

// Latin-1, the en and em dashes and the ellipsis (the launcher draws no bullet).
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2026, 0x2026, 0};

const EmbeddedFileSet kSet{kFiles, kGlyphRanges};

} // namespace

const EmbeddedFileSet& launcherEmbeddedFiles()
{
    return kSet;
}

} // namespace duskward
