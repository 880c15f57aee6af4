#include "app/embedded_files_table.h"

#include "app_embedded_blobs.h"

namespace duskward {
namespace {

// The fonts are OpenType files with CFF outlines; they keep the names the tools panel asks for.
const EmbeddedFile kFiles[] = {
    {"Inter-Regular.ttf", inter_regular, inter_regular_size},
    {"Inter-SemiBold.ttf", inter_semibold, inter_semibold_size},
};

// Latin-1, the en and em dashes, the bullet and the ellipsis.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2022, 0x2022, 0x2026, 0x2026, 0};

const EmbeddedFileSet kSet{kFiles, kGlyphRanges};

} // namespace

const EmbeddedFileSet& duskwardEmbeddedFiles()
{
    return kSet;
}

} // namespace duskward
