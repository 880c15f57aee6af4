#pragma once
// Writers of puzzle screens: a screen file whose DRAM payload is a puzzle data block.
//
// The payload is the screen writer's (its 96-byte header, elements, texts and data texts), then,
// each at a multiple of 4, the six object tables in the order sprites, texts, quads, model
// placements, lights, cameras, the entry table and the script data of the entries' blocks,
// assembled with kit::ScriptAssembler. The header's puzzle fields are filled in: counts at 0,
// 2, 8, 10, 14, 16 and 20, the shared memory size at 22, table offsets at 32, 36, 48, 56, 60, 64
// and 76 (0 for a table without records). `payload` reports where each part went, so that a test
// can overwrite counts and offsets by hand (with kit::ByteWriter's patches on a copy).
//
// Bytes that the host does not read (fields of records it skips, the header bytes no screen reads)
// are written as `unreadFill`, 0 unless a test asks otherwise.
#include "kit/model_writer.h"
#include "kit/screen_writer.h"
#include "kit/script_assembler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

// Payload offsets of the header's puzzle fields.
inline constexpr std::size_t kPuzzleSpriteCountAt = 0;
inline constexpr std::size_t kPuzzleTextCountAt = 2;
inline constexpr std::size_t kPuzzlePlacementCountAt = 8;
inline constexpr std::size_t kPuzzleQuadCountAt = 10;
inline constexpr std::size_t kPuzzleLightCountAt = 14;
inline constexpr std::size_t kPuzzleCameraCountAt = 16;
inline constexpr std::size_t kPuzzleEntryCountAt = 20;
inline constexpr std::size_t kPuzzleSharedMemorySizeAt = 22;
inline constexpr std::size_t kPuzzleSpriteTableAt = 32;
inline constexpr std::size_t kPuzzleTextTableAt = 36;
inline constexpr std::size_t kPuzzleQuadTableAt = 48;
inline constexpr std::size_t kPuzzleLightTableAt = 56;
inline constexpr std::size_t kPuzzlePlacementTableAt = 60;
inline constexpr std::size_t kPuzzleCameraTableAt = 64;
inline constexpr std::size_t kPuzzleEntryTableAt = 76;

// Record sizes in the tables.
inline constexpr std::size_t kPuzzleSpriteSize = 28;
inline constexpr std::size_t kPuzzleTextSize = 32;
inline constexpr std::size_t kPuzzleQuadSize = 76;
inline constexpr std::size_t kPuzzlePlacementSize = 32;
inline constexpr std::size_t kPuzzleLightSize = 32;
inline constexpr std::size_t kPuzzleCameraSize = 32;
inline constexpr std::size_t kPuzzleEntryRowSize = 8;

// The records as the file holds them (every field the host reads, at its width).
struct PuzzleSpriteRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    std::int16_t blendMode = 1;
    std::int16_t bitmap = 0;
    std::uint32_t layer = 0;
};

struct PuzzleTextRecord {
    std::uint32_t flags = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    std::int16_t text = 0;
    std::int16_t font = 0;
};

struct PuzzleQuadRecord {
    std::array<std::int32_t, 4> x{};
    std::array<std::int32_t, 4> y{};
    std::array<std::uint32_t, 4> colours{};
    std::int16_t spare = 0; // at 68
    std::uint32_t layer = 0;
};

struct PuzzlePlacementRecord {
    std::array<std::int32_t, 3> position{};
    std::array<std::int32_t, 3> angles{};
    std::int16_t model = 0;
};

struct PuzzleLightRecord {
    std::array<std::int32_t, 3> position{};
    std::uint32_t colour = 0;
    std::uint32_t value1 = 0; // at 20
    std::uint32_t value2 = 0; // at 24
};

struct PuzzleCameraRecord {
    std::array<std::int32_t, 3> position{};
    std::array<std::int32_t, 3> angles{};
    std::uint32_t lens = 0;
};

// Where the parts of a puzzle payload went (payload offsets; 0 for a table without records).
struct PuzzleLayout {
    ScreenLayout screen;
    std::uint32_t sprites = 0;
    std::uint32_t texts = 0;
    std::uint32_t quads = 0;
    std::uint32_t placements = 0;
    std::uint32_t lights = 0;
    std::uint32_t cameras = 0;
    std::uint32_t entries = 0;
    std::uint32_t code = 0; // the start of the script data
    // The code position of each entry row, in row order.
    std::vector<std::uint32_t> entryPositions;
};

class PuzzleWriter {
public:
    // The screen's own elements, texts and bitmaps.
    ScreenWriter& screen() { return screen_; }

    PuzzleWriter& sprite(const PuzzleSpriteRecord& record);
    PuzzleWriter& text(const PuzzleTextRecord& record);
    PuzzleWriter& quad(const PuzzleQuadRecord& record);
    PuzzleWriter& placement(const PuzzlePlacementRecord& record);
    PuzzleWriter& light(const PuzzleLightRecord& record);
    PuzzleWriter& camera(const PuzzleCameraRecord& record);
    // The header's shared memory size (0 means 1024 to the host).
    PuzzleWriter& sharedMemorySize(std::uint16_t size);
    PuzzleWriter& unreadFill(std::uint8_t value);

    // An entry row for `id` pointing at a new script block whose code `build` (a callable taking
    // the kit::ScriptAssembler) writes. The header fields are the assembler's.
    template <class Build>
    PuzzleWriter& entry(std::uint32_t id, Build build, std::uint16_t localSize = 0, std::uint16_t startWord = 1,
                        std::uint32_t tag = duskward::ScriptBlock::kTag)
    {
        const std::uint32_t block = assembler_.block(localSize, startWord, tag);
        build(assembler_);
        rows_.push_back({id, block, true});
        return *this;
    }
    // An entry row with a code position as it is stored, pointing anywhere.
    PuzzleWriter& entryRow(std::uint32_t id, std::uint32_t codePosition);

    std::vector<std::uint8_t> payload(PuzzleLayout* layout = nullptr) const;
    // The screen file: the DRAM chunk of `payload`, then a G3DB chunk of `models` when there
    // are any, then the screen's DR2D chunk when it has bitmaps.
    std::vector<std::uint8_t> file(const std::vector<ModelObjectSpec>& models = {}) const;

private:
    struct Row {
        std::uint32_t id = 0;
        std::uint32_t position = 0; // in the assembler's data, or as stored
        bool inCode = false;
    };

    ScreenWriter screen_;
    std::vector<PuzzleSpriteRecord> sprites_;
    std::vector<PuzzleTextRecord> texts_;
    std::vector<PuzzleQuadRecord> quads_;
    std::vector<PuzzlePlacementRecord> placements_;
    std::vector<PuzzleLightRecord> lights_;
    std::vector<PuzzleCameraRecord> cameras_;
    std::uint16_t sharedMemorySize_ = 0;
    std::uint8_t fill_ = 0;
    std::vector<Row> rows_;
    ScriptAssembler assembler_{0};
};

} // namespace kit
