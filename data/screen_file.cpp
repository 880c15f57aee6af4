#include "data/screen_file.h"

#include "common/decimal_text.h"
#include "common/files.h"
#include "data/byte_reader.h"
#include "data/chunk.h"
#include "data/data_path.h"
#include "data/game_texts.h"
#include "data/rgba_image.h"

#include <algorithm>
#include <cstdio>

namespace duskward {

namespace {

// DRAM payload offsets.
constexpr std::uint64_t kElementCountAt = 18;
constexpr std::uint64_t kElementTableAt = 72;
constexpr std::uint64_t kTextBlockAt = 80;
constexpr std::uint64_t kDataTextTableAt = 88;
constexpr std::uint64_t kElementEntrySize = 40;
constexpr std::uint64_t kElementNameAt = 4;
constexpr std::uint64_t kNameLength = 32;

// Font element data.
constexpr std::uint64_t kGlyphRowCountAt = 4;
constexpr std::uint64_t kGlyphRowsAt = 8;
constexpr std::uint64_t kGlyphRowSize = 8;
constexpr std::int32_t kNoRowTop = 32767;

// DR2D chunk.
constexpr std::uint64_t kDr2dHeaderSize = 8;
constexpr std::uint64_t kFirstBitmapAt = 32;
constexpr std::uint64_t kBitmapHeaderSize = 64;
constexpr std::uint64_t kBitmapHeaderReadSize = 42;
constexpr std::uint64_t kBitmapAlignment = 32;

constexpr std::string_view kReplacementStart = "[START]";
constexpr std::string_view kReplacementEnd = "[END]";

// The character codes of a font's glyph rows, in file order, before the last group (which
// depends on the row count).
constexpr auto kGlyphCodes = [] {
    std::array<std::int16_t, 160> codes{};
    std::size_t n = 0;
    for (int c = 33; c <= 126; ++c)
        codes[n++] = static_cast<std::int16_t>(c);
    for (int c : {0x88, 0x8A, 0x8B, 0x98, 0x9A, 0x9B, 0x9F, 0xAB, 0xBB, 0xBF})
        codes[n++] = static_cast<std::int16_t>(c);
    constexpr int kRanges[][2] = {{0xC0, 0xC5}, {0xC7, 0xD6}, {0xD8, 0xDD}, {0xDF, 0xE5},
                                  {0xE7, 0xEF}, {0xF1, 0xF6}, {0xF8, 0xFD}};
    for (const auto& range : kRanges) {
        for (int c = range[0]; c <= range[1]; ++c)
            codes[n++] = static_cast<std::int16_t>(c);
    }
    return codes;
}();
static_assert(kGlyphCodes[93] == 126 && kGlyphCodes[94] == 0x88 && kGlyphCodes[104] == 0xC0 &&
              kGlyphCodes[159] == 0xFD);
// Fonts of 170 rows end with these; fonts of any other count with the second list.
constexpr std::array<std::int16_t, 4> kLastCodesOf170{0xFF, 0xA1, 0xA9, 0xAE};
constexpr std::array<std::int16_t, 6> kLastCodesOther{0xA1, -1, -1, 0xA9, 0xAE, 0xFF};
constexpr std::uint32_t kRowsWithFirstEnding = 170;

// The character code that glyph row `row` of a font of `rowCount` rows fills, -1 for none.
std::int32_t glyphSlot(std::uint32_t rowCount, std::uint64_t row)
{
    if (row < kGlyphCodes.size())
        return kGlyphCodes[row];
    const std::uint64_t k = row - kGlyphCodes.size();
    if (rowCount == kRowsWithFirstEnding)
        return k < kLastCodesOf170.size() ? kLastCodesOf170[k] : -1;
    return k < kLastCodesOther.size() ? kLastCodesOther[k] : -1;
}

// The texts of a table of u32 offsets, bounded by the payload and by `kScreenMaxTextBytes`.
class TextCollector {
public:
    TextCollector(ByteReader& file, std::uint64_t payloadStart, std::uint64_t payloadSize)
        : file_(file), payloadStart_(payloadStart), payloadSize_(payloadSize) {}

    // The text at payload offset `offset`: up to a NUL or the end of the payload; empty for 0,
    // for an offset at or past the payload's end, and once the budget is spent. Many entries may
    // name one long text, so no more than one byte past the budget is looked at, and a text that
    // passes the budget spends what is left of it.
    std::string textAt(std::uint64_t offset)
    {
        if (offset == 0 || offset >= payloadSize_)
            return {};
        std::string text = readBoundedString(file_.span(), payloadStart_ + offset,
                                             std::min(payloadSize_ - offset, budget_ + 1));
        if (text.size() > budget_) {
            budget_ = 0;
            return {};
        }
        budget_ -= text.size();
        return text;
    }

private:
    ByteReader& file_;
    std::uint64_t payloadStart_;
    std::uint64_t payloadSize_;
    std::uint64_t budget_ = kScreenMaxTextBytes;
};

void readFonts(ByteReader& file, std::uint64_t p, std::uint64_t size, ScreenFile& screen)
{
    const std::int16_t count = file.readI16At(p + kElementCountAt);
    const std::uint64_t table = file.readU32At(p + kElementTableAt);
    if (count < 1 || table == 0)
        return;
    // Every font element may point at the same glyph rows, so the rows that the fonts read are not
    // bounded by the payload's size. They are paid from one budget, the most rows the payload can
    // hold once; a font whose readable rows pass what is left is skipped.
    std::uint64_t rowsLeft = size / kGlyphRowSize;
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i) {
        const std::uint64_t entry = table + kElementEntrySize * i;
        if (entry + kElementEntrySize > size)
            continue;
        const std::uint64_t data = file.readU32At(p + entry);
        if (data == 0 || data + kGlyphRowsAt > size)
            continue;
        if (file.readU8At(p + data) != 'S' || file.readU8At(p + data + 1) != 'P' || file.readU8At(p + data + 2) != 'C')
            continue;

        const std::uint32_t rows = file.readU16At(p + data + kGlyphRowCountAt);
        // The rows up to the end of the payload are read.
        const std::uint64_t readable = std::min<std::uint64_t>(rows, (size - data - kGlyphRowsAt) / kGlyphRowSize);
        if (readable > rowsLeft)
            continue;
        rowsLeft -= readable;

        ScreenFont font;
        font.name = readBoundedString(file.span(), p + entry + kElementNameAt, kNameLength);
        std::int32_t x0 = 0;
        std::int32_t rowTop = kNoRowTop;
        std::vector<std::int32_t> rowSlots;
        for (std::uint32_t j = 0; j < readable; ++j) {
            const std::uint64_t at = p + data + kGlyphRowsAt + kGlyphRowSize * j;
            const std::int32_t y0 = file.readI16At(at);
            const std::int32_t x1 = file.readI16At(at + 2);
            const std::int32_t y1 = file.readI16At(at + 4);
            const std::int32_t nextX0 = file.readI16At(at + 6);
            if (const std::int32_t slot = glyphSlot(rows, j); slot >= 0) {
                font.glyphs[static_cast<std::size_t>(slot)] = GlyphRect{x0, y0, x1, y1, 0};
                rowSlots.push_back(slot);
            }
            rowTop = std::min(rowTop, y0);
            font.maxHeight = std::max(font.maxHeight, y1 - y0);
            x0 = nextX0;
            if (nextX0 == 0 || j + 1 == rows) {
                for (const std::int32_t slot : rowSlots)
                    font.glyphs[static_cast<std::size_t>(slot)].baseline = rowTop;
                rowSlots.clear();
                rowTop = kNoRowTop;
            }
        }
        screen.fonts.push_back(std::move(font));
    }
}

void readTexts(ByteReader& file, std::uint64_t p, std::uint64_t size, ScreenFile& screen)
{
    if (!file.fits(0, p + kTextBlockAt + 4))
        return;
    const std::uint64_t block = file.readU32At(p + kTextBlockAt);
    if (block == 0 || size < block + 12)
        return;
    const std::uint64_t count = file.readU32At(p + block + 4);
    const std::uint64_t table = file.readU32At(p + block + 8);
    TextCollector texts(file, p, size);
    for (std::uint64_t i = 0; i < count && table + 4 * i + 4 <= size; ++i)
        screen.texts.push_back(texts.textAt(file.readU32At(p + table + 4 * i)));
}

void readDataTexts(ByteReader& file, std::uint64_t p, std::uint64_t size, ScreenFile& screen)
{
    if (!file.fits(0, p + kDataTextTableAt + 4))
        return;
    const std::uint64_t table = file.readU32At(p + kDataTextTableAt);
    if (table == 0 || size < table + 4)
        return;
    // The table ends where the first data text begins.
    const std::uint64_t end = std::min<std::uint64_t>(size, file.readU32At(p + table));
    TextCollector texts(file, p, size);
    for (std::uint64_t k = 0; table + 4 * k + 4 <= end; ++k)
        screen.dataTexts.push_back(texts.textAt(file.readU32At(p + table + 4 * k)));
}

// The DRAM part of a screen file: checks, payload, fonts, texts and data texts. The offset from
// which a DR2D chunk is searched is stored in `dr2dSearchFrom`.
bool readScreenDram(std::span<const std::uint8_t> file, ScreenFile& screen, std::uint64_t& dr2dSearchFrom)
{
    screen = ScreenFile{};
    Chunk dram;
    if (!readChunk(file, 0, dram) || dram.tag != kTagDram)
        return false;
    if (file.size() < dram.payloadOffset() + dram.payloadSize)
        return false;
    readScreenPayload(file, dram.payloadOffset(), dram.payloadSize, screen);
    const auto payload = file.subspan(dram.payloadOffset(), dram.payloadSize);
    screen.payload.assign(payload.begin(), payload.end());
    dr2dSearchFrom = std::min<std::uint64_t>(dram.nextOffset(), file.size());
    return true;
}

// The bitmaps of the first DR2D tag at or after `from`; true when there is none.
bool readScreenDr2d(std::span<const std::uint8_t> file, std::uint64_t from, ScreenFile& screen)
{
    constexpr std::string_view tag = "DR2D";
    const auto found = std::search(file.begin() + static_cast<std::ptrdiff_t>(from), file.end(), tag.begin(), tag.end());
    if (found == file.end())
        return true;
    return readScreenBitmaps(file, static_cast<std::uint64_t>(found - file.begin()), screen);
}

} // namespace

const ScreenBitmap* ScreenFile::findBitmap(std::string_view name) const
{
    for (const ScreenBitmap& bitmap : bitmaps) {
        if (bitmap.name == name)
            return &bitmap;
    }
    return nullptr;
}

std::string readBoundedString(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t maxLength)
{
    if (start >= bytes.size())
        return {};
    const std::uint64_t limit = std::min<std::uint64_t>(maxLength, bytes.size() - start);
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = std::find(first, first + static_cast<std::ptrdiff_t>(limit), std::uint8_t{0});
    return std::string(first, last);
}

std::vector<std::int32_t> screenGlyphOrder(std::uint32_t rowCount)
{
    std::vector<std::int32_t> order(rowCount);
    for (std::uint32_t row = 0; row < rowCount; ++row)
        order[row] = glyphSlot(rowCount, row);
    return order;
}

void readScreenPayload(std::span<const std::uint8_t> file, std::uint64_t payloadStart, std::uint64_t payloadSize,
                       ScreenFile& screen)
{
    ByteReader reader(file);
    readFonts(reader, payloadStart, payloadSize, screen);
    readTexts(reader, payloadStart, payloadSize, screen);
    readDataTexts(reader, payloadStart, payloadSize, screen);
}

bool readScreenBitmaps(std::span<const std::uint8_t> file, std::uint64_t chunkOffset, ScreenFile& screen)
{
    ByteReader reader(file);
    const std::uint64_t size = reader.readU32At(chunkOffset + 4);
    if (!reader.ok() || !reader.fits(chunkOffset, kDr2dHeaderSize + size))
        return false;
    const std::uint64_t q = chunkOffset + kDr2dHeaderSize;
    const std::uint64_t count = reader.readU32At(q);
    std::uint64_t e = kFirstBitmapAt;
    for (std::uint64_t k = 0; k < count; ++k) {
        if (size < e + kBitmapHeaderReadSize)
            return false;
        ScreenBitmap bitmap;
        bitmap.name = readBoundedString(file, q + e, kNameLength);
        const std::uint64_t width = reader.readU16At(q + e + 32);
        const std::uint64_t height = reader.readU16At(q + e + 34);
        const std::uint64_t pixelBytes = 2 * width * height;
        if (size < e + kBitmapHeaderSize + pixelBytes)
            return false;
        bitmap.width = static_cast<std::int32_t>(width);
        bitmap.height = static_cast<std::int32_t>(height);
        // The used part never reaches past the pixel array, so no screen copies from outside it.
        bitmap.usedWidth = std::min<std::int32_t>(reader.readU16At(q + e + 38), bitmap.width);
        bitmap.usedHeight = std::min<std::int32_t>(reader.readU16At(q + e + 40), bitmap.height);
        bitmap.pixels.resize(width * height);
        const std::uint64_t pixels = q + e + kBitmapHeaderSize;
        for (std::uint64_t i = 0; i < bitmap.pixels.size(); ++i)
            bitmap.pixels[i] = argb1555ToRgba(reader.readU16At(pixels + 2 * i));
        screen.bitmaps.push_back(std::move(bitmap));
        e = (e + kBitmapHeaderSize + pixelBytes + kBitmapAlignment - 1) / kBitmapAlignment * kBitmapAlignment;
    }
    return true;
}

bool readScreenBytes(std::span<const std::uint8_t> file, ScreenFile& screen)
{
    std::uint64_t dr2dFrom = 0;
    return readScreenDram(file, screen, dr2dFrom) && readScreenDr2d(file, dr2dFrom, screen);
}

bool readScreenFile(const std::string& gameFolder, const std::string& screenName, ScreenFile& screen)
{
    screen = ScreenFile{};
    std::vector<std::uint8_t> file;
    if (!readDataFile(joinDataPath(gameFolder, screenName), file))
        return false;
    std::uint64_t dr2dFrom = 0;
    if (!readScreenDram(file, screen, dr2dFrom))
        return false;
    GameTexts::localise(gameFolder, screenName, screen.texts);
    replaceScreenTexts(gameFolder, screen);
    return readScreenDr2d(file, dr2dFrom, screen);
}

std::string screenReplacementFileName(const std::vector<std::string>& texts)
{
    std::uint32_t sum = 0;
    for (const std::string& text : texts) {
        for (const char c : text)
            sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
    }
    char name[16];
    std::snprintf(name, sizeof name, "%x.txt", static_cast<unsigned>(sum));
    return name;
}

bool replaceScreenTexts(const std::string& gameFolder, ScreenFile& screen)
{
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(joinDataPath(joinDataPath(gameFolder, "Provider"), screenReplacementFileName(screen.texts)), bytes))
        return false;
    const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t position = 0;
    for (std::size_t i = 0; i < screen.texts.size(); ++i) {
        const std::size_t start = file.find(kReplacementStart, position);
        if (start == std::string_view::npos)
            break;
        std::size_t blockStart = start + kReplacementStart.size();
        if (file.substr(blockStart, 2) == "\r\n")
            blockStart += 2;
        else if (file.substr(blockStart, 1) == "\n")
            blockStart += 1;
        const std::size_t end = file.find(kReplacementEnd, blockStart);
        if (end == std::string_view::npos)
            break;
        std::size_t blockEnd = end;
        if (blockEnd > blockStart && file[blockEnd - 1] == '\n') {
            --blockEnd;
            if (blockEnd > blockStart && file[blockEnd - 1] == '\r')
                --blockEnd;
        }
        std::string text;
        for (const char c : file.substr(blockStart, blockEnd - blockStart)) {
            if (c != '\r')
                text += c;
        }
        screen.texts[i] = std::move(text);
        position = end + kReplacementEnd.size();
    }
    return true;
}

std::vector<std::vector<std::string>> splitCsvLines(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.back() == ',')
            line.remove_suffix(1);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            fields.emplace_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (comma == std::string_view::npos)
                break;
            from = comma + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

ScreenCsvSections readScreenCsvSections(const std::vector<std::string>& dataTexts)
{
    ScreenCsvSections sections;
    if (dataTexts.size() > 0) {
        for (const auto& fields : splitCsvLines(dataTexts[0]))
            sections.numbers.push_back(parseDecimal32(fields[0]));
    }
    if (dataTexts.size() > 1) {
        for (const auto& fields : splitCsvLines(dataTexts[1])) {
            if (fields.size() < 3)
                continue;
            sections.rows.push_back({parseDecimal32(fields[0]), parseDecimal32(fields[1]), parseDecimal32(fields[2]),
                                     fields.size() > 3 ? parseDecimal32(fields[3]) : -1});
        }
    }
    if (dataTexts.size() > 2) {
        for (const auto& fields : splitCsvLines(dataTexts[2])) {
            if (fields.size() < 2)
                continue;
            sections.entries.push_back({parseDecimal32(fields[0]), fields[1],
                                        fields.size() > 2 && parseDecimal32(fields[2]) != 0});
        }
    }
    return sections;
}

} // namespace duskward
