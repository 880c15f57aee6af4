/*
 * Collects the records and scripts of a puzzle screen and lays them out behind an ordinary screen
 * payload. The adding methods only store values and return the writer for chaining; offsets are
 * settled in `payload`, which appends the tables, the entry rows and the code, and patches their
 * counts and positions into the header at the front. `file` joins that payload with the model and
 * bitmap chunks. Records keep the order in which they were added, so that order fixes their
 * indices.
 */
#include "kit/puzzle_writer.h"

#include <utility>

namespace kit {

namespace {

// Header bytes that neither the screen nor the puzzle host reads: {offset, size}.
constexpr std::pair<std::size_t, std::size_t> kUnreadHeaderBytes[] = {
    {4, 4}, {12, 2}, {24, 8}, {40, 8}, {52, 4}, {68, 4}, {84, 4}, {92, 4},
};

} // namespace

PuzzleWriter& PuzzleWriter::sprite(const PuzzleSpriteRecord& record)
{
    sprites_.push_back(record);
    return *this;
}

PuzzleWriter& PuzzleWriter::text(const PuzzleTextRecord& record)
{
    texts_.push_back(record);
    return *this;
}

PuzzleWriter& PuzzleWriter::quad(const PuzzleQuadRecord& record)
{
    quads_.push_back(record);
    return *this;
}

PuzzleWriter& PuzzleWriter::placement(const PuzzlePlacementRecord& record)
{
    placements_.push_back(record);
    return *this;
}

PuzzleWriter& PuzzleWriter::light(const PuzzleLightRecord& record)
{
    lights_.push_back(record);
    return *this;
}

PuzzleWriter& PuzzleWriter::camera(const PuzzleCameraRecord& record)
{
    cameras_.push_back(record);
    return *this;
}

PuzzleWriter& PuzzleWriter::sharedMemorySize(std::uint16_t size)
{
    sharedMemorySize_ = size;
    return *this;
}

// Sets the byte put into header and record fields that readers should ignore; a non-zero value
// makes a reader that does use one of them show up in a test.
PuzzleWriter& PuzzleWriter::unreadFill(std::uint8_t value)
{
    fill_ = value;
    return *this;
}

// Adds a row without any code. `payload` writes its position unchanged, whereas a row marked
// `inCode` has the start of the code added.
PuzzleWriter& PuzzleWriter::entryRow(std::uint32_t id, std::uint32_t codePosition)
{
    rows_.push_back({id, codePosition, false});
    return *this;
}

std::vector<std::uint8_t> PuzzleWriter::payload(PuzzleLayout* layoutOut) const
{
    PuzzleLayout layout;
    ByteWriter out;
    // The screen's payload comes first because it holds the header patched below; table offsets
    // therefore count from the start of the whole payload.
    out.bytes(screen_.payload(&layout.screen));
    for (const auto& [at, size] : kUnreadHeaderBytes)
        for (std::size_t k = 0; k < size; ++k)
            out.patchU8(at + k, fill_);

    // The fill byte repeated over a whole field: 0xAB gives 0xABAB and 0xABABABAB.
    const std::uint16_t fill16 = static_cast<std::uint16_t>(fill_ * 0x0101u);
    const std::uint32_t fill32 = fill_ * 0x01010101u;
    // Writes a table at the next multiple of 4 and its count and offset into the header.
    const auto table = [&](const auto& records, std::size_t countAt, std::size_t offsetAt, auto write) {
        // An empty table leaves its header count and offset as the screen's payload has them, and
        // its layout offset is 0.
        if (records.empty())
            return std::uint32_t{0};
        out.align(4);
        const auto at = static_cast<std::uint32_t>(out.size());
        for (const auto& record : records)
            write(record);
        out.patchU16(countAt, static_cast<std::uint16_t>(records.size()));
        out.patchU32(offsetAt, at);
        return at;
    };

    // The order of these calls is the order of the tables in the payload. A sprite record takes 28
    // bytes; the records of all six tables are multiples of 4 long, so each one stays aligned
    // after the first.
    layout.sprites = table(sprites_, kPuzzleSpriteCountAt, kPuzzleSpriteTableAt, [&](const PuzzleSpriteRecord& r) {
        out.u32(fill32).i32(r.x).i32(r.y).u32(fill32).u32(r.colour).i16(r.blendMode).i16(r.bitmap).u32(r.layer);
    });
    layout.texts = table(texts_, kPuzzleTextCountAt, kPuzzleTextTableAt, [&](const PuzzleTextRecord& r) {
        out.u32(r.flags).i32(r.x).i32(r.y).u32(fill32).u32(r.colour).u16(fill16).i16(r.text).i16(r.font);
        out.u16(fill16).u32(fill32);
    });
    layout.quads = table(quads_, kPuzzleQuadCountAt, kPuzzleQuadTableAt, [&](const PuzzleQuadRecord& r) {
        // The record stores x and y corner by corner, though the caller gives them as two separate
        // arrays.
        for (std::size_t k = 0; k < 4; ++k)
            out.u32(fill32).i32(r.x[k]).i32(r.y[k]);
        out.u32(fill32);
        for (const std::uint32_t colour : r.colours)
            out.u32(colour);
        out.i16(r.spare).u16(fill16).u32(r.layer);
    });
    layout.placements =
        table(placements_, kPuzzlePlacementCountAt, kPuzzlePlacementTableAt, [&](const PuzzlePlacementRecord& r) {
            out.u32(fill32);
            for (const std::int32_t v : r.position)
                out.i32(v);
            for (const std::int32_t v : r.angles)
                out.i32(v);
            out.i16(r.model).u16(fill16);
        });
    layout.lights = table(lights_, kPuzzleLightCountAt, kPuzzleLightTableAt, [&](const PuzzleLightRecord& r) {
        out.u32(fill32);
        for (const std::int32_t v : r.position)
            out.i32(v);
        out.u32(r.colour).u32(r.value1).u32(r.value2).u32(fill32);
    });
    layout.cameras = table(cameras_, kPuzzleCameraCountAt, kPuzzleCameraTableAt, [&](const PuzzleCameraRecord& r) {
        out.u32(fill32);
        for (const std::int32_t v : r.position)
            out.i32(v);
        for (const std::int32_t v : r.angles)
            out.i32(v);
        out.u32(r.lens);
    });
    // Written even when every table is empty, unlike the counts and offsets.
    out.patchU16(kPuzzleSharedMemorySizeAt, sharedMemorySize_);

    if (!rows_.empty()) {
        out.align(4);
        layout.entries = static_cast<std::uint32_t>(out.size());
        // The code follows the rows directly, so its start is known before any row is written.
        // With two 8-byte rows at 200 the code begins at 216, and a row at code position 12 is
        // written as 228.
        layout.code = layout.entries + static_cast<std::uint32_t>(kPuzzleEntryRowSize * rows_.size());
        for (const Row& row : rows_) {
            const std::uint32_t position = row.inCode ? layout.code + row.position : row.position;
            layout.entryPositions.push_back(position);
            out.u32(position).u32(row.id);
        }
        out.patchU16(kPuzzleEntryCountAt, static_cast<std::uint16_t>(rows_.size()));
        out.patchU32(kPuzzleEntryTableAt, layout.entries);
        // `finish` runs on a copy, which leaves the collected script as it was, so `payload` can
        // be called again. Code is written only when there is at least one row.
        ScriptAssembler code = assembler_;
        out.bytes(code.finish());
    }

    // The layout is optional; `file` asks for none.
    if (layoutOut)
        *layoutOut = std::move(layout);
    return out.take();
}

std::vector<std::uint8_t> PuzzleWriter::file(const std::vector<ModelObjectSpec>& models) const
{
    ByteWriter tail;
    // Without models the model chunk is left out altogether; with them it goes ahead of the bitmap
    // chunk.
    if (!models.empty())
        tail.bytes(modelFile(models));
    tail.bytes(screen_.bitmapChunk());
    return screenFile(payload(), tail.data());
}

} // namespace kit
