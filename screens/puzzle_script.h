#pragma once
// The host of a puzzle screen's scripts.
//
// A puzzle screen is a 640 x 480 picture drawn in software from sprites, texts and coloured
// quads, with lit models over it on some screens, that a level script opens and waits for. All
// of it comes from one screen file: the bitmaps, fonts and texts that the screen-file reader
// takes, the models of its G3DB chunk, and the puzzle data block, which is the file's DRAM
// payload. The block's header (at least 96 bytes, little-endian) shares its bytes with the
// screen file's own fields (element table, texts, data texts) and adds:
//
//    0 i16 sprites      2 i16 texts         8 i16 model placements  10 i16 quads
//   14 i16 lights      16 i16 cameras      20 i16 entry rows        22 u16 shared memory (0: 1024)
//   32 u32 sprite table   36 u32 text table    48 u32 quad table    56 u32 light table
//   60 u32 placement table   64 u32 camera table   76 u32 entry table
//
// Offsets count from the start of the block; a negative count is 0; a table whose offset is 0
// or whose records do not all fit in the block stays empty. Records (bytes not listed are not
// read):
//   sprite, 28 bytes: 4 i32 x, 8 i32 y, 16 u32 colour, 20 i16 blend mode, 22 i16 bitmap,
//     24 u32 layer
//   text, 32 bytes: 0 u32 flags (1 centre across, 2 centre down), 4 i32 x, 8 i32 y,
//     16 u32 colour, 22 i16 text, 24 i16 font
//   quad, 76 bytes: vertex k at 12k {4 i32 x, 8 i32 y}; 52 + 4k u32 colour of vertex k;
//     72 u32 layer
//   model placement, 32 bytes: 4, 8, 12 i32 position; 16, 20, 24 i32 angles in degrees;
//     28 i16 model
//   light, 32 bytes: 4, 8, 12 i32 position; 16 u32 colour
//   camera, 32 bytes: 4, 8, 12 i32 position; 16, 20, 24 i32 angles in degrees; 28 u32 lens
//   entry row, 8 bytes: u32 code position (of a script block in the block), u32 entry id
// Colours keep their low 24 bits, red in the low byte. Entry 0 runs when the puzzle starts,
// entry 1 when it finishes, entry 2 every frame; the scripts start the others themselves or
// hand them to keys and timers.
//
// `PuzzleScript` owns a copy of the block, the records read from it, the puzzle's shared memory
// and six script contexts with 4096-byte stacks that run the block's code on that memory with the
// 72 puzzle natives (puzzle_natives.cpp). Input reaches the scripts through key handlers and
// time through timers; both start entries that a registration names. What only the game can do
// (sounds, a voice line, the end of the puzzle with its two results) the scripts leave here as
// requests, which the game's puzzle layer (world/puzzle_screen.cpp) takes after every frame.
//
// The block is hostile: every table and entry row is checked against it in 64-bit arithmetic,
// the code runs under the script machine's own checks and instruction budget, and every list
// has a fixed limit. The contexts keep pointers into the block's copy and the shared memory, so
// those two are sized by `load` only.
#include "script/script_machine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace duskward {

inline constexpr std::size_t kPuzzleBlockHeaderSize = 96;
inline constexpr std::size_t kPuzzleContextCount = 6;
inline constexpr std::size_t kPuzzleNativeSlotCount = 72;
inline constexpr std::size_t kPuzzleRegistrationCount = 32;
inline constexpr std::size_t kPuzzleKeyHandlerLimit = 16;
inline constexpr std::size_t kPuzzleTimerCount = 8;
inline constexpr std::size_t kPuzzleDefaultSharedMemorySize = 1024;
// Sounds asked for beyond this many before the screen takes them are dropped.
inline constexpr std::size_t kPuzzleSoundRequestLimit = 256;
// Native 2 runs the entry it starts at once at most this many times in one pass over the contexts;
// later calls in the pass start the entry and wait for it like any other. Each such run may take
// the machine's whole instruction budget, so without a limit a script calling slot 2 in a loop
// could spend minutes in one frame.
inline constexpr std::size_t kPuzzleImmediateRunLimit = 16;

inline constexpr std::int32_t kPuzzleStartEntry = 0;
inline constexpr std::int32_t kPuzzleFinishEntry = 1;
inline constexpr std::int32_t kPuzzleFrameEntry = 2;

// The name of a puzzle object that scripts pass to natives: kind << 24 | index into that kind's
// table. 0 names nothing; lights and cameras have no handles.
using PuzzleHandle = std::uint32_t;

enum class PuzzleObjectKind : std::uint32_t {
    None = 0,
    Sprite = 1,
    Text = 2,
    Quad = 3,
    ModelPlacement = 4,
};

constexpr PuzzleHandle makePuzzleHandle(PuzzleObjectKind kind, std::uint32_t index)
{
    return static_cast<std::uint32_t>(kind) << 24 | (index & 0xFFFFFFu);
}
constexpr PuzzleObjectKind puzzleHandleKind(PuzzleHandle handle)
{
    return static_cast<PuzzleObjectKind>(handle >> 24);
}
constexpr std::uint32_t puzzleHandleIndex(PuzzleHandle handle)
{
    return handle & 0xFFFFFFu;
}

struct PuzzleSprite {
    std::int32_t x = 0; // left edge in picture pixels
    std::int32_t y = 0; // top edge
    std::int32_t bitmap = 0; // into the screen file's bitmaps
    std::uint32_t colour = 0; // 24 bits, red in the low byte
    std::int32_t layer = 0;   // drawing order key
    std::int32_t blendMode = 0; // 0 not drawn, 1 blend, 2 half blend, 3 add, 4 shade
    bool visible = true;

    bool operator==(const PuzzleSprite&) const = default;
};

struct PuzzleText {
    std::uint32_t flags = 0; // bit 0 centre across, bit 1 centre down
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    std::int32_t text = 0; // into the screen file's texts
    std::int32_t font = 0; // into the screen file's fonts
    bool visible = true;

    bool operator==(const PuzzleText&) const = default;
};

struct PuzzleQuad {
    std::array<std::int32_t, 4> x{};
    std::array<std::int32_t, 4> y{};
    std::array<std::uint32_t, 4> colours{};
    std::int32_t layer = 0;
    bool visible = true;

    bool operator==(const PuzzleQuad&) const = default;
};

struct PuzzleModelPlacement {
    std::array<float, 3> position{};
    std::array<float, 3> angles{}; // degrees about x, y, z
    std::int32_t model = 0;        // into the models of the screen file

    bool operator==(const PuzzleModelPlacement&) const = default;
};

struct PuzzleLight {
    std::array<float, 3> position{};
    std::uint32_t colour = 0;
    // Two words of the record that the game never reads; they stay 0.
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;

    bool operator==(const PuzzleLight&) const = default;
};

struct PuzzleCamera {
    std::array<float, 3> position{};
    std::array<float, 3> angles{}; // degrees
    std::uint32_t lens = 0;

    bool operator==(const PuzzleCamera&) const = default;
};

// A context of the host; a reserved slot belongs to the native-2 call that waits for its entry
// and is skipped by every start until that call has seen it end.
struct PuzzleContextSlot {
    std::unique_ptr<ScriptContext> context;
    bool reserved = false;
    std::int32_t reservedEntry = 0;
};

// An entry that keys and timers may start. Free while the code position is 0.
struct PuzzleRegistration {
    std::int32_t id = 0;
    std::uint32_t codePosition = 0;
};

struct PuzzleKeyHandler {
    std::int32_t entry = 0;
    std::int32_t mask = 0; // input bits, a 16-bit value sign-extended
    bool onHold = false;   // fires every frame the bits are held, not only when pressed
};

struct PuzzleTimer {
    std::int32_t entry = 0;
    std::int32_t remainingMs = 0; // 0 or less: idle
    std::int32_t registration = 0; // the registration it frees when it fires; 32 for none
};

struct PuzzleScript {
    PuzzleScript();
    ~PuzzleScript();
    PuzzleScript(const PuzzleScript&) = delete;
    PuzzleScript& operator=(const PuzzleScript&) = delete;

    // The host whose natives run: the user record of the native table.
    static PuzzleScript& fromNativeUser(void* user) { return *static_cast<PuzzleScript*>(user); }

    // The empty state: no block, tables, contexts or requests; registrations and timers zero;
    // voiceRequest -1; flags false; results 0.
    void clear();

    // Replaces the whole host by the puzzle of `block` (the DRAM payload of its screen file).
    // False, leaving the host empty, when the block is shorter than 96 bytes, when it has no
    // entry 0, or when entry 0's script block could not start (so the puzzle could never end).
    bool load(std::span<const std::uint8_t> block);

    // result1 and result2 become the level script's values and finished is cleared; entry 0
    // starts and every active context runs once with 0 ms.
    void start(std::int32_t value1, std::int32_t value2);
    // One frame: the key handlers, the timers, entry 2 in a free context, then every active
    // context once. `pressed` and `held` are held-input masks; pressed bits were not held in the
    // frame before. A negative time counts as 0.
    void update(std::uint32_t pressed, std::uint32_t held, std::int32_t elapsedMs);
    // Entry 1 starts and every active context runs once with 0 ms.
    void finish();

    // The code position of the first entry row with that id; 0 when there is none. Rows are
    // taken from the first up to the row count, and the search stops at the first row that does
    // not lie wholly inside the block.
    std::uint32_t findEntry(std::int32_t id) const;
    // Starts the entry, without arguments, in the first context that is idle and not reserved,
    // and returns its index; with `reserve`, the slot becomes reserved for that id. -1 when the
    // entry does not exist, no such context is free or its block cannot start.
    int startEntry(std::int32_t id, bool reserve);
    // Takes the first free registration for the entry `id`: its id is `id` cut to 16 bits and
    // sign-extended. Returns the slot's index; 32 (nothing taken) when all are taken or the entry
    // does not exist.
    int registerEntry(std::int32_t id);
    // The same, with the registration's id and the entry it names given apart (native 0).
    int registerEntry(std::int32_t id, std::int32_t entry);
    // When a registration holds `id`: starts that entry in the first context that is idle and not
    // reserved, without running it now. Otherwise nothing.
    void runRegisteredEntry(std::int32_t id);
    // Runs every active context once, in slot order, with the puzzle natives.
    void runContexts(float elapsedMs);

    // Adds a key handler while fewer than 16 exist, and registers its entry in any case.
    void addKeyHandler(std::int32_t entry, std::int32_t mask, bool onHold);
    // Takes the first idle timer; when all eight run, the one with the least time left (the first
    // of equals) fires now and its slot is taken. The timer registers its entry.
    void setTimer(std::int32_t entry, std::int32_t milliseconds);
    // Native 2's first call: runs the context that it has just started at once with 0 ms, unless
    // this pass has done so kPuzzleImmediateRunLimit times already.
    void runStartedContext(int index);
    // Native 2's wait: true while the first slot reserved for that entry is still running; once
    // it is idle its reservation is cleared (false, as when no slot is reserved for it).
    bool waitForReservedEntry(std::int32_t entry);

    std::vector<PuzzleSprite> sprites;
    std::vector<PuzzleText> texts;
    std::vector<PuzzleQuad> quads;
    std::vector<PuzzleModelPlacement> placements;
    std::vector<PuzzleLight> lights;
    std::vector<PuzzleCamera> cameras;
    // Requests of the scripts since the caller last took them.
    std::vector<std::int32_t> soundRequests; // at most kPuzzleSoundRequestLimit
    std::int32_t voiceRequest = -1;
    bool stopVoiceRequest = false;
    bool voicePlaying = false; // whether the voice line plays; the caller sets it before each update
    std::vector<std::int32_t> notDone; // native numbers reported missing
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> sharedMemory;
    std::vector<PuzzleContextSlot> contexts;
    std::array<PuzzleRegistration, kPuzzleRegistrationCount> registrations{};
    std::vector<PuzzleKeyHandler> keyHandlers; // at most kPuzzleKeyHandlerLimit
    std::array<PuzzleTimer, kPuzzleTimerCount> timers{};
    std::uint32_t lastPressed = 0; // the pressed bits that last fired a press handler
    std::uint32_t lastHeld = 0;    // the held bits that last fired a hold handler
    std::int32_t result1 = 0;
    std::int32_t result2 = 0;
    bool finished = false;
    std::array<std::uint8_t, kPuzzleNativeSlotCount> reportedNatives{};

private:
    struct EntryIndexRow {
        std::uint32_t id = 0;
        std::uint32_t codePosition = 0;
    };

    bool startIn(PuzzleContextSlot& slot, std::uint32_t codePosition);
    // A timer's registration (0-31) becomes free; other indices name none.
    void freeRegistration(std::int32_t index);
    NativeTable nativeTable();

    // The first row of each id among the rows findEntry may reach, sorted by id.
    std::vector<EntryIndexRow> entryIndex_;
    std::size_t immediateRuns_ = 0; // native 2's runs in the current pass
};

// The puzzle natives, slot by slot: filled once, never changed. Empty slots reach the fallback.
std::span<const NativeFunction, kPuzzleNativeSlotCount> puzzleNativeTable();

// The fallback of the puzzle natives, `user` being the host: notes a native number 0-71 in
// notDone the first time it is called after a load; other numbers are not noted.
void reportMissingPuzzleNative(int number, void* user);

} // namespace duskward
