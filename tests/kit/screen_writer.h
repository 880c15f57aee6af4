#pragma once
// Writers of screen files: a "DRAM" chunk whose payload holds a 96-byte header, the element
// table, the elements' data (fonts or anything else), the text block with its offset table and
// texts, and the data-text table followed by the data texts; then, when there are bitmaps, a
// "DR2D" chunk. `payload` reports where each part went so that a test can overwrite offsets and
// counts by hand.
#include "kit/byte_writer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// One glyph row of a font element: the glyph's top, right and bottom, and the left edge of the
// next glyph of the same bitmap row (0: the next glyph starts a new row).
struct GlyphRow {
    std::int16_t y0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t nextX0 = 0;
};

// A font element's data: "SPC", one byte, the row count (`rowCount` or the number of rows), two
// bytes, the rows.
std::vector<std::uint8_t> fontElementData(std::span<const GlyphRow> rows, std::optional<std::uint16_t> rowCount = {});

// One bitmap of a DR2D chunk; `pixels` are width x height 1555 words (bit 15 alpha, 10-14 red,
// 5-9 green, 0-4 blue), written as they are (fewer give a shorter record).
struct BitmapRecord {
    std::string name;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t usedWidth = 0;
    std::uint16_t usedHeight = 0;
    std::vector<std::uint16_t> pixels;
};

// A DR2D chunk: "DR2D", the payload size, the payload (the bitmap count, then each bitmap at the
// next multiple of 32 from payload offset 32). `extraPayload` bytes are added at the end.
std::vector<std::uint8_t> dr2dChunk(std::span<const BitmapRecord> bitmaps, std::size_t extraPayload = 0);

// Where the parts of a screen payload went (payload offsets; 0 for a part that is absent).
struct ScreenLayout {
    std::uint32_t elementTable = 0;
    std::vector<std::uint32_t> elementData;
    std::uint32_t textBlock = 0;
    std::uint32_t textTable = 0;
    std::vector<std::uint32_t> textOffsets;
    std::uint32_t dataTextTable = 0;
    std::vector<std::uint32_t> dataTextOffsets;
};

// Payload offsets of the header's fields.
inline constexpr std::size_t kScreenElementCountAt = 18;
inline constexpr std::size_t kScreenElementTableAt = 72;
inline constexpr std::size_t kScreenTextBlockAt = 80;
inline constexpr std::size_t kScreenDataTextTableAt = 88;
inline constexpr std::size_t kScreenHeaderSize = 96;

class ScreenWriter {
public:
    // An element with any data (a font when it starts with "SPC").
    ScreenWriter& element(std::string name, std::vector<std::uint8_t> data);
    ScreenWriter& font(std::string name, std::span<const GlyphRow> rows);
    // A text, written with a NUL after it.
    ScreenWriter& text(std::string_view text);
    ScreenWriter& texts(std::span<const std::string> texts);
    // A data text: its bytes as given (NULs included), then a NUL.
    ScreenWriter& dataText(std::string_view bytes);
    ScreenWriter& bitmap(BitmapRecord bitmap);

    std::vector<std::uint8_t> payload(ScreenLayout* layout = nullptr) const;
    // The DR2D chunk of the bitmaps, empty when there are none.
    std::vector<std::uint8_t> bitmapChunk() const;
    // The screen file: the DRAM chunk with `trailingCount` words, then the DR2D chunk.
    std::vector<std::uint8_t> file(std::uint32_t trailingCount = 0) const;

private:
    struct Element {
        std::string name;
        std::vector<std::uint8_t> data;
    };
    std::vector<Element> elements_;
    std::vector<std::string> texts_;
    std::vector<std::string> dataTexts_;
    std::vector<BitmapRecord> bitmaps_;
};

// A screen file from a payload and what follows the DRAM chunk.
std::vector<std::uint8_t> screenFile(std::span<const std::uint8_t> payload, std::span<const std::uint8_t> tail,
                                     std::uint32_t trailingCount = 0);

// A 1555 pixel from 5-bit channels and the alpha bit.
constexpr std::uint16_t pixel1555(unsigned red, unsigned green, unsigned blue, bool alpha)
{
    return static_cast<std::uint16_t>((alpha ? 0x8000u : 0u) | (red & 31) << 10 | (green & 31) << 5 | (blue & 31));
}

} // namespace kit
