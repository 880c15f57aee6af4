/*
 * Lays out a screen payload by reserving the header and each offset table as zeros, appending the
 * data, and patching the offsets in once they are known. ScreenWriter collects its parts in lists
 * until payload() or bitmapChunk() serialises them, so the order of calls matters only within one
 * kind of part. file() joins the two results through screenFile(), which can also take a payload
 * that a test has altered. Stored offsets count from the payload's first byte, not from the
 * chunk's.
 */
#include "kit/screen_writer.h"

#include "kit/chunk_writer.h"

namespace kit {

namespace {

constexpr std::size_t kElementEntrySize = 40;
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kFirstBitmapAt = 32;
constexpr std::size_t kBitmapAlignment = 32;

std::uint32_t here(const ByteWriter& out)
{
    return static_cast<std::uint32_t>(out.size());
}

} // namespace

std::vector<std::uint8_t> fontElementData(std::span<const GlyphRow> rows, std::optional<std::uint16_t> rowCount)
{
    ByteWriter out;
    // An explicit rowCount changes just the stored number, so it can disagree with the rows that
    // follow.
    out.text("SPC").u8(0).u16(rowCount.value_or(static_cast<std::uint16_t>(rows.size()))).u16(0);
    for (const GlyphRow& row : rows)
        out.i16(row.y0).i16(row.x1).i16(row.y1).i16(row.nextX0);
    return out.take();
}

std::vector<std::uint8_t> dr2dChunk(std::span<const BitmapRecord> bitmaps, std::size_t extraPayload)
{
    // The payload gets a writer of its own so that alignment counts from its first byte and its
    // size is known when the chunk header is written.
    ByteWriter payload;
    payload.u32(static_cast<std::uint32_t>(bitmaps.size())).padTo(kFirstBitmapAt);
    for (std::size_t k = 0; k < bitmaps.size(); ++k) {
        const BitmapRecord& b = bitmaps[k];
        // These fields take 32 + 10 + 22 = 64 bytes before the pixels. A 3 x 3 bitmap at 32
        // therefore ends at 32 + 64 + 18 = 114, and the next one begins at 128.
        payload.fixedText(b.name, kNameSize).u16(b.width).u16(b.height).u16(0).u16(b.usedWidth).u16(b.usedHeight).zeros(22);
        for (const std::uint16_t v : b.pixels)
            payload.u16(v);
        // The last record gets no padding, so without extraPayload the payload ends with its data.
        if (k + 1 < bitmaps.size())
            payload.align(kBitmapAlignment);
    }
    payload.zeros(extraPayload);
    ByteWriter out;
    out.text("DR2D").u32(static_cast<std::uint32_t>(payload.size())).bytes(payload.data());
    return out.take();
}

ScreenWriter& ScreenWriter::element(std::string name, std::vector<std::uint8_t> data)
{
    elements_.push_back({std::move(name), std::move(data)});
    return *this;
}

ScreenWriter& ScreenWriter::font(std::string name, std::span<const GlyphRow> rows)
{
    return element(std::move(name), fontElementData(rows));
}

ScreenWriter& ScreenWriter::text(std::string_view text)
{
    texts_.emplace_back(text);
    return *this;
}

ScreenWriter& ScreenWriter::texts(std::span<const std::string> texts)
{
    texts_.insert(texts_.end(), texts.begin(), texts.end());
    return *this;
}

ScreenWriter& ScreenWriter::dataText(std::string_view bytes)
{
    dataTexts_.emplace_back(bytes);
    return *this;
}

ScreenWriter& ScreenWriter::bitmap(BitmapRecord bitmap)
{
    bitmaps_.push_back(std::move(bitmap));
    return *this;
}

std::vector<std::uint8_t> ScreenWriter::payload(ScreenLayout* layoutOut) const
{
    ScreenLayout layout;
    ByteWriter out;
    out.zeros(kScreenHeaderSize);

    if (!elements_.empty()) {
        layout.elementTable = here(out);
        out.zeros(kElementEntrySize * elements_.size());
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            out.align(4);
            layout.elementData.push_back(here(out));
            out.bytes(elements_[i].data);
            const std::size_t entry = layout.elementTable + kElementEntrySize * i;
            out.patchU32(entry, layout.elementData.back());
            // The name is cut at 32 bytes and has no NUL when it fills them; the entry's last 4
            // bytes stay zero.
            for (std::size_t c = 0; c < elements_[i].name.size() && c < kNameSize; ++c)
                out.patchU8(entry + 4 + c, static_cast<std::uint8_t>(elements_[i].name[c]));
        }
        out.patchU16(kScreenElementCountAt, static_cast<std::uint16_t>(elements_.size()));
        out.patchU32(kScreenElementTableAt, layout.elementTable);
    }

    if (!texts_.empty()) {
        out.align(4);
        layout.textBlock = here(out);
        // The table follows the block's three words. With two texts and no elements the block is
        // at 96, the table at 108 and the first text at 116.
        layout.textTable = layout.textBlock + 12;
        out.u32(0).u32(static_cast<std::uint32_t>(texts_.size())).u32(layout.textTable);
        out.zeros(4 * texts_.size());
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            layout.textOffsets.push_back(here(out));
            out.patchU32(layout.textTable + 4 * i, layout.textOffsets.back());
            out.cstr(texts_[i]);
        }
        out.patchU32(kScreenTextBlockAt, layout.textBlock);
    }

    if (!dataTexts_.empty()) {
        out.align(4);
        layout.dataTextTable = here(out);
        out.zeros(4 * dataTexts_.size());
        for (std::size_t k = 0; k < dataTexts_.size(); ++k) {
            layout.dataTextOffsets.push_back(here(out));
            out.patchU32(layout.dataTextTable + 4 * k, layout.dataTextOffsets.back());
            // Written by length, because a C string would end at the first NUL inside the data.
            out.bytes(dataTexts_[k].data(), dataTexts_[k].size()).u8(0);
        }
        out.patchU32(kScreenDataTextTableAt, layout.dataTextTable);
    }

    if (layoutOut)
        *layoutOut = std::move(layout);
    return out.take();
}

std::vector<std::uint8_t> ScreenWriter::bitmapChunk() const
{
    return bitmaps_.empty() ? std::vector<std::uint8_t>{} : dr2dChunk(bitmaps_);
}

std::vector<std::uint8_t> ScreenWriter::file(std::uint32_t trailingCount) const
{
    return screenFile(payload(), bitmapChunk(), trailingCount);
}

std::vector<std::uint8_t> screenFile(std::span<const std::uint8_t> payload, std::span<const std::uint8_t> tail,
                                     std::uint32_t trailingCount)
{
    ByteWriter out;
    writeChunk(out, "DRAM", payload, trailingCount);
    out.bytes(tail);
    return out.take();
}

} // namespace kit
