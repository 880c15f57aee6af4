#pragma once
// Screen files: the game's interface screens (title menu, in-game menu, inventory, map, books and
// notes, puzzle screens, item descriptions).
//
// A screen file is a chunk container without an extension, named relative to the game folder
// with '/' separators ("menu/menu2", "INT/invent1", "item/IT3D_12"). Its "DRAM" chunk describes
// the screen: an element table whose elements include the bitmap fonts, a block of texts and a
// table of data texts (lists that the screens parse themselves, some of them binary). A later
// "DR2D" chunk holds the bitmaps. `ScreenFile` keeps the bitmaps as RGBA pictures, the fonts as
// 256 glyph rectangles each, the texts after localisation and after replacement from a user's
// text file, the data texts as they stand, and a copy of the DRAM payload for readers that look
// deeper (the map screen, the puzzles).
//
// DRAM payload (payload offsets; the payload starts at file offset 12):
//   18 i16 element count; 72 u32 element table (40-byte entries: u32 data offset, name of up to
//   32 bytes); 80 u32 text block (+4 u32 text count, +8 u32 text offset table); 88 u32 data-text
//   table (u32 text offsets up to where the first data text begins). Offsets of 0 mean none.
//   A font element's data starts with "SPC", holds a u16 glyph row count at 4 and from 8 the
//   glyph rows of 8 bytes: i16 y0, x1, y1 and the next glyph's x0 (0: the next glyph starts a
//   new row of the bitmap).
// DR2D chunk (offsets from the chunk start): "DR2D", u32 payload size S, then the payload: u32
//   bitmap count, bitmaps from payload offset 32, each a 64-byte header (name of up to 32 bytes,
//   u16 width 32, height 34, used width 38, used height 40) and width x height 1555 pixels,
//   the next one at the following multiple of 32.
//
// Every offset in a screen file is checked before use: an offset outside its payload gives an
// empty text or a skipped element, and only a short, untagged or truncated file or a broken DR2D
// chunk makes the reader fail. The fonts together read no more glyph rows than the payload can
// hold (elements may share their rows); a font past that is skipped.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

struct ScreenBitmap {
    std::string name; // at most 32 characters
    // The stored pixel array; `width` is the row length.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The part of the array that holds the picture (never more than the array): the screens
    // copy the first `usedHeight` rows and `usedWidth` columns.
    std::int32_t usedWidth = 0;
    std::int32_t usedHeight = 0;
    std::vector<std::uint32_t> pixels; // width x height RGBA words, red in the low byte

    bool operator==(const ScreenBitmap&) const = default;
};

// One character of a font, all 0 when the font lacks it.
struct GlyphRect {
    // The rectangle in the font's bitmap: left, top, right, bottom as stored.
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    // The top of the glyph's row in the bitmap (the smallest y0 of the row): a glyph is drawn at
    // pen y + y0 - baseline.
    std::int32_t baseline = 0;

    bool present() const { return x0 < x1; }
    bool operator==(const GlyphRect&) const = default;
};

struct ScreenFont {
    std::string name; // at most 32 characters; the glyphs lie in the bitmap of that name
    std::array<GlyphRect, 256> glyphs{}; // by Windows-1252 character code
    std::int32_t maxHeight = 0; // the largest y1 - y0 of the font's glyph rows; 0 without rows

    bool operator==(const ScreenFont&) const = default;
};

struct ScreenFile {
    std::vector<ScreenBitmap> bitmaps; // file order
    std::vector<ScreenFont> fonts;     // element order
    std::vector<std::string> texts;    // localised, possibly replaced
    std::vector<std::string> dataTexts; // as in the file
    std::vector<std::uint8_t> payload;  // the DRAM payload

    // The first bitmap of exactly that name (case matters), or null.
    const ScreenBitmap* findBitmap(std::string_view name) const;

    bool operator==(const ScreenFile&) const = default;
};

// The inventory screen's lists, from its data texts 0 to 2.
struct ScreenCsvRow {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = -1; // -1 when the line has only three fields

    bool operator==(const ScreenCsvRow&) const = default;
};

struct ScreenCsvEntry {
    std::int32_t number = 0;
    std::string text;
    bool flag = false;

    bool operator==(const ScreenCsvEntry&) const = default;
};

struct ScreenCsvSections {
    std::vector<std::int32_t> numbers;   // data text 0: the first field of each line
    std::vector<ScreenCsvRow> rows;      // data text 1: lines of at least three fields
    std::vector<ScreenCsvEntry> entries; // data text 2: lines of at least two fields

    bool operator==(const ScreenCsvSections&) const = default;
};

// Reads the screen file `screenName` of the game folder into `screen`, emptied first: the DRAM
// payload's fonts, texts and data texts, the texts localised (`GameTexts::localise` with the
// screen name) and replaced (`replaceScreenTexts`), then the bitmaps of the first "DR2D" found
// after the DRAM chunk. False when the file cannot be read, has fewer than 12 bytes, does not
// start with "DRAM" or is shorter than its payload, and when its DR2D chunk is broken; in the
// last case the screen keeps everything read before, the bitmaps before the broken one included.
bool readScreenFile(const std::string& gameFolder, const std::string& screenName, ScreenFile& screen);

// The same over a file's bytes, without localisation and replacement of the texts.
bool readScreenBytes(std::span<const std::uint8_t> file, ScreenFile& screen);

// Replaces the screen's texts by the blocks of the user's text file in "Provider" of the game
// folder, named by the texts' byte sum ("%x.txt", bytes taken as signed, the sum wrapping in 32
// bits). Each block is "[START]", a line break, the text, a line break, "[END]"; block i
// replaces text i with its carriage returns removed. False, with nothing changed, when there is
// no such file.
bool replaceScreenTexts(const std::string& gameFolder, ScreenFile& screen);

// The name of a screen's replacement file, "%x.txt" of its texts' byte sum.
std::string screenReplacementFileName(const std::vector<std::string>& texts);

// The character codes of a font's glyph rows in file order, -1 for a row that fills no slot.
std::vector<std::int32_t> screenGlyphOrder(std::uint32_t rowCount);

// The fonts, texts and data texts of a DRAM payload at `payloadStart` of the file, appended to
// the screen's lists. Fields outside the file read as 0.
void readScreenPayload(std::span<const std::uint8_t> file, std::uint64_t payloadStart, std::uint64_t payloadSize,
                       ScreenFile& screen);

// The bitmaps of the DR2D chunk at `chunkOffset`, appended to the screen's list. False when the
// chunk's payload does not fit in the file or a bitmap does not fit in the payload; the bitmaps
// before it stay.
bool readScreenBitmaps(std::span<const std::uint8_t> file, std::uint64_t chunkOffset, ScreenFile& screen);

// The bytes from `start` up to a NUL, the end of the bytes or `maxLength` bytes, whichever comes
// first; empty when `start` is past the end.
std::string readBoundedString(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t maxLength);

// The inventory screen's lists from its data texts (a missing data text gives an empty list).
ScreenCsvSections readScreenCsvSections(const std::vector<std::string>& dataTexts);

// The lines of a text split at line feeds, one carriage return dropped from each line's end,
// empty lines skipped, each line split at ','. A ',' at the very end of a line adds no empty
// field; empty fields elsewhere remain.
std::vector<std::vector<std::string>> splitCsvLines(std::string_view text);

// The most bytes that all texts of a screen, and all its data texts, may take together; a text
// that would pass it reads as empty, and so does every later non-empty text of its list.
inline constexpr std::uint64_t kScreenMaxTextBytes = std::uint64_t{16} << 20;

} // namespace duskward
