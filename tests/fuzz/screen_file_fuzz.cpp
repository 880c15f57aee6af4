// Screen files: the DRAM payload's fonts, texts and data texts, the DR2D bitmaps, and what the
// screens take from them: the inventory's lists, the map screen's tables, the name of the text
// replacement file, bitmaps looked up by name.
#include "data/map_data.h"
#include "data/screen_file.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScreenFile screen;
    // A screen whose DR2D chunk is broken keeps what was read before it: use that too.
    readScreenBytes(std::span<const std::uint8_t>(data, size), screen);
    for (const ScreenBitmap& bitmap : screen.bitmaps) {
        FUZZ_CHECK(bitmap.pixels.size() == static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
        FUZZ_CHECK(bitmap.usedWidth <= bitmap.width && bitmap.usedHeight <= bitmap.height);
        FUZZ_CHECK(screen.findBitmap(bitmap.name) != nullptr);
    }
    for (const ScreenFont& font : screen.fonts)
        FUZZ_CHECK(font.maxHeight >= 0);
    readScreenCsvSections(screen.dataTexts);
    readMapScreenInfo(screen);
    screenReplacementFileName(screen.texts);
    return 0;
}
