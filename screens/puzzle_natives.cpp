// The 72 natives of the puzzle scripts. Argument k of a native is the integer at byte 4k of its
// frame; a result goes into the slot after the arguments. Objects are named by handles
// (kind << 24 | index): a handle of another kind, or whose index is past its table, names
// nothing, so the operation does nothing and a getter answers 0. Colours are made from three
// arguments, each cut to a byte, red in the low byte. Axes are bits: 1 x, 2 y, 4 z.
//
// Only native 2 (call an entry and wait for it) ever suspends a script; every other native
// returns at once.
#include "screens/puzzle_script.h"

#include <cmath>
#include <cstdint>
#include <iterator>

namespace duskward {

namespace {

PuzzleScript& hostOf(void* user)
{
    return PuzzleScript::fromNativeUser(user);
}

std::int32_t argument(const ScriptContext& c, int k)
{
    return c.frameInt(4 * k);
}

// The table and the handle kind of each kind of object that handles name.
template <class Record>
struct Handled;
template <>
struct Handled<PuzzleSprite> {
    static constexpr PuzzleObjectKind kind = PuzzleObjectKind::Sprite;
    static constexpr auto table = &PuzzleScript::sprites;
};
template <>
struct Handled<PuzzleText> {
    static constexpr PuzzleObjectKind kind = PuzzleObjectKind::Text;
    static constexpr auto table = &PuzzleScript::texts;
};
template <>
struct Handled<PuzzleQuad> {
    static constexpr PuzzleObjectKind kind = PuzzleObjectKind::Quad;
    static constexpr auto table = &PuzzleScript::quads;
};
template <>
struct Handled<PuzzleModelPlacement> {
    static constexpr PuzzleObjectKind kind = PuzzleObjectKind::ModelPlacement;
    static constexpr auto table = &PuzzleScript::placements;
};

// The object that the handle in argument 0 names, or null.
template <class Record>
Record* object(const ScriptContext& c, void* user)
{
    std::vector<Record>& table = hostOf(user).*Handled<Record>::table;
    const PuzzleHandle handle = static_cast<PuzzleHandle>(argument(c, 0));
    if (puzzleHandleKind(handle) != Handled<Record>::kind || puzzleHandleIndex(handle) >= table.size())
        return nullptr;
    return &table[puzzleHandleIndex(handle)];
}

// The colour of arguments first to first + 2.
std::uint32_t colourArguments(const ScriptContext& c, int first)
{
    const auto channel = [&](int k) { return static_cast<std::uint32_t>(argument(c, k)) & 0xFFu; };
    return channel(first) | channel(first + 1) << 8 | channel(first + 2) << 16;
}

// Positions and angles are floats that scripts read back as integers: toward zero, saturated
// at the ends of the 32-bit range.
std::int32_t truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// The axis a getter reads: the last of bits 1, 2 and 4 that is set; -1 for none.
int lastAxis(std::int32_t axes)
{
    for (int axis = 2; axis >= 0; --axis)
        if ((static_cast<std::uint32_t>(axes) >> axis & 1u) != 0)
            return axis;
    return -1;
}

// Applies `change` to each of the three values whose bit is set in `axes`.
template <class Change>
void forAxes(std::array<float, 3>& values, std::int32_t axes, Change change)
{
    for (std::size_t axis = 0; axis < 3; ++axis)
        if ((static_cast<std::uint32_t>(axes) >> axis & 1u) != 0)
            change(values[axis]);
}

NativeResult nothing(ScriptContext&, void*)
{
    return NativeResult::Continue;
}

// --- Entries, keys and timers ---

// 0: id, entry.
NativeResult registerEntryAs(ScriptContext& c, void* user)
{
    hostOf(user).registerEntry(argument(c, 0), argument(c, 1));
    return NativeResult::Continue;
}

// 1: entry, mask.
NativeResult addPressHandler(ScriptContext& c, void* user)
{
    hostOf(user).addKeyHandler(argument(c, 0), argument(c, 1), false);
    return NativeResult::Continue;
}

// 61: entry, mask.
NativeResult addHoldHandler(ScriptContext& c, void* user)
{
    hostOf(user).addKeyHandler(argument(c, 0), argument(c, 1), true);
    return NativeResult::Continue;
}

// 2: entry. Its first call starts the entry in a slot reserved for it and runs it at once; the
// call is then retried every frame while that context runs, and never starts the entry again.
NativeResult callEntryAndWait(ScriptContext& c, void* user)
{
    PuzzleScript& host = hostOf(user);
    const std::int32_t entry = argument(c, 0);
    if (c.waitCount() == 0)
        host.runStartedContext(host.startEntry(entry, true));
    return host.waitForReservedEntry(entry) ? NativeResult::Retry : NativeResult::Continue;
}

// 3: entry.
NativeResult startEntry(ScriptContext& c, void* user)
{
    hostOf(user).startEntry(argument(c, 0), false);
    return NativeResult::Continue;
}

// 51: entry, milliseconds.
NativeResult setTimer(ScriptContext& c, void* user)
{
    hostOf(user).setTimer(argument(c, 0), argument(c, 1));
    return NativeResult::Continue;
}

// --- Results and requests ---

// 4: result.
NativeResult finishWithResult(ScriptContext& c, void* user)
{
    PuzzleScript& host = hostOf(user);
    host.result1 = argument(c, 0);
    host.finished = true;
    return NativeResult::Continue;
}

// 65: result1, result2.
NativeResult finishWithResults(ScriptContext& c, void* user)
{
    PuzzleScript& host = hostOf(user);
    host.result1 = argument(c, 0);
    host.result2 = argument(c, 1);
    host.finished = true;
    return NativeResult::Continue;
}

// 53 -> at 0.
NativeResult getResult1(ScriptContext& c, void* user)
{
    c.setFrameInt(0, hostOf(user).result1);
    return NativeResult::Continue;
}

// 66 -> at 0.
NativeResult getResult2(ScriptContext& c, void* user)
{
    c.setFrameInt(0, hostOf(user).result2);
    return NativeResult::Continue;
}

// 52: sound.
NativeResult requestSound(ScriptContext& c, void* user)
{
    PuzzleScript& host = hostOf(user);
    if (host.soundRequests.size() < kPuzzleSoundRequestLimit)
        host.soundRequests.push_back(argument(c, 0) & 0xFF);
    return NativeResult::Continue;
}

// 67: voice line. It counts as playing at once, so that native 68 in the same frame sees it.
NativeResult requestVoice(ScriptContext& c, void* user)
{
    PuzzleScript& host = hostOf(user);
    host.voiceRequest = argument(c, 0);
    host.voicePlaying = true;
    return NativeResult::Continue;
}

// 68 -> at 0.
NativeResult isVoicePlaying(ScriptContext& c, void* user)
{
    c.setFrameInt(0, hostOf(user).voicePlaying ? 1 : 0);
    return NativeResult::Continue;
}

// 69.
NativeResult stopVoice(ScriptContext&, void* user)
{
    hostOf(user).stopVoiceRequest = true;
    return NativeResult::Continue;
}

// 70 -> at 0.
NativeResult getLastPressed(ScriptContext& c, void* user)
{
    c.setFrameInt(0, static_cast<std::int32_t>(hostOf(user).lastPressed));
    return NativeResult::Continue;
}

// 71 -> at 0.
NativeResult getLastHeld(ScriptContext& c, void* user)
{
    c.setFrameInt(0, static_cast<std::int32_t>(hostOf(user).lastHeld));
    return NativeResult::Continue;
}

// --- Texts, sprites and the handles of all four kinds ---

// 13, 21, 44, 54: index -> at 4: the handle of that index of the table, 0 for none.
template <class Record>
NativeResult handleOf(ScriptContext& c, void* user)
{
    const std::vector<Record>& table = hostOf(user).*Handled<Record>::table;
    const std::int32_t index = argument(c, 0);
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < table.size();
    c.setFrameInt(4, valid ? static_cast<std::int32_t>(makePuzzleHandle(Handled<Record>::kind,
                                                                          static_cast<std::uint32_t>(index)))
                           : 0);
    return NativeResult::Continue;
}

// 14, 22: h, r, g, b.
template <class Record>
NativeResult setColour(ScriptContext& c, void* user)
{
    if (Record* record = object<Record>(c, user))
        record->colour = colourArguments(c, 1);
    return NativeResult::Continue;
}

// 16, 24: h, x, y.
template <class Record>
NativeResult setPosition(ScriptContext& c, void* user)
{
    if (Record* record = object<Record>(c, user)) {
        record->x = argument(c, 1);
        record->y = argument(c, 2);
    }
    return NativeResult::Continue;
}

// 18, 27, 48: h, flag.
template <class Record>
NativeResult setVisible(ScriptContext& c, void* user)
{
    if (Record* record = object<Record>(c, user))
        record->visible = argument(c, 1) != 0;
    return NativeResult::Continue;
}

// 17, 26: h, value.
template <class Record, std::int32_t Record::*Field>
NativeResult setField(ScriptContext& c, void* user)
{
    if (Record* record = object<Record>(c, user))
        record->*Field = argument(c, 1);
    return NativeResult::Continue;
}

// 19, 20, 28, 29: h -> at 4.
template <class Record, std::int32_t Record::*Field>
NativeResult getField(ScriptContext& c, void* user)
{
    const Record* record = object<Record>(c, user);
    c.setFrameInt(4, record != nullptr ? record->*Field : 0);
    return NativeResult::Continue;
}

// --- Quads ---

// 45: h, vertex, r, g, b. Vertex -1 colours all four.
NativeResult setQuadColour(ScriptContext& c, void* user)
{
    PuzzleQuad* quad = object<PuzzleQuad>(c, user);
    const std::int32_t vertex = argument(c, 1);
    if (quad == nullptr)
        return NativeResult::Continue;
    const std::uint32_t colour = colourArguments(c, 2);
    if (vertex == -1)
        quad->colours.fill(colour);
    else if (vertex >= 0 && vertex < 4)
        quad->colours[static_cast<std::size_t>(vertex)] = colour;
    return NativeResult::Continue;
}

// 47: h, vertex, x, y. Vertex -1 moves the whole quad so that vertex 0 lands on (x, y); the
// others keep their offsets from vertex 0, which the game holds as 16-bit values. The sums wrap
// in 32 bits.
NativeResult setQuadVertex(ScriptContext& c, void* user)
{
    PuzzleQuad* quad = object<PuzzleQuad>(c, user);
    const std::int32_t vertex = argument(c, 1);
    const std::int32_t x = argument(c, 2);
    const std::int32_t y = argument(c, 3);
    if (quad == nullptr)
        return NativeResult::Continue;
    if (vertex >= 0 && vertex < 4) {
        quad->x[static_cast<std::size_t>(vertex)] = x;
        quad->y[static_cast<std::size_t>(vertex)] = y;
    } else if (vertex == -1) {
        const auto offsetFrom = [](std::int32_t value, std::int32_t origin) {
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) -
                                                                        static_cast<std::uint32_t>(origin)));
        };
        const auto moved = [](std::int32_t to, std::int16_t offset) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) +
                                             static_cast<std::uint32_t>(std::int32_t{offset}));
        };
        for (std::size_t k = 1; k < 4; ++k) {
            quad->x[k] = moved(x, offsetFrom(quad->x[k], quad->x[0]));
            quad->y[k] = moved(y, offsetFrom(quad->y[k], quad->y[0]));
        }
        quad->x[0] = x;
        quad->y[0] = y;
    }
    return NativeResult::Continue;
}

// 49 and 50: h, vertex -> at 8.
template <std::array<std::int32_t, 4> PuzzleQuad::*Coordinate>
NativeResult getQuadVertex(ScriptContext& c, void* user)
{
    const PuzzleQuad* quad = object<PuzzleQuad>(c, user);
    const std::int32_t vertex = argument(c, 1);
    const bool valid = quad != nullptr && vertex >= 0 && vertex < 4;
    c.setFrameInt(8, valid ? (quad->*Coordinate)[static_cast<std::size_t>(vertex)] : 0);
    return NativeResult::Continue;
}

// --- Model placements ---

// 55 and 57: h, axes, value.
template <std::array<float, 3> PuzzleModelPlacement::*Values>
NativeResult setPlacementValues(ScriptContext& c, void* user)
{
    PuzzleModelPlacement* placement = object<PuzzleModelPlacement>(c, user);
    const float value = static_cast<float>(argument(c, 2));
    if (placement != nullptr)
        forAxes(placement->*Values, argument(c, 1), [&](float& v) { v = value; });
    return NativeResult::Continue;
}

// 59 and 60: h, axes, delta.
template <std::array<float, 3> PuzzleModelPlacement::*Values>
NativeResult addPlacementValues(ScriptContext& c, void* user)
{
    PuzzleModelPlacement* placement = object<PuzzleModelPlacement>(c, user);
    const float delta = static_cast<float>(argument(c, 2));
    if (placement != nullptr)
        forAxes(placement->*Values, argument(c, 1), [&](float& v) { v += delta; });
    return NativeResult::Continue;
}

// 56 and 58: h, axis -> at 8.
template <std::array<float, 3> PuzzleModelPlacement::*Values>
NativeResult getPlacementValue(ScriptContext& c, void* user)
{
    const PuzzleModelPlacement* placement = object<PuzzleModelPlacement>(c, user);
    const int axis = lastAxis(argument(c, 1));
    const bool valid = placement != nullptr && axis >= 0;
    c.setFrameInt(8, valid ? truncateToInt((placement->*Values)[static_cast<std::size_t>(axis)]) : 0);
    return NativeResult::Continue;
}

// The table, slot by slot. Empty slots (5-12, 30-43) go to the fallback; the slots that hold
// `nothing` are known to the game's scripts and have no effect.
constexpr NativeFunction kSlots[] = {
    /*  0 */ &registerEntryAs,
    /*  1 */ &addPressHandler,
    /*  2 */ &callEntryAndWait,
    /*  3 */ &startEntry,
    /*  4 */ &finishWithResult,
    /*  5 */ nullptr,
    /*  6 */ nullptr,
    /*  7 */ nullptr,
    /*  8 */ nullptr,
    /*  9 */ nullptr,
    /* 10 */ nullptr,
    /* 11 */ nullptr,
    /* 12 */ nullptr,
    /* 13 */ &handleOf<PuzzleText>,
    /* 14 */ &setColour<PuzzleText>,
    /* 15 */ &nothing,
    /* 16 */ &setPosition<PuzzleText>,
    /* 17 */ &setField<PuzzleText, &PuzzleText::text>,
    /* 18 */ &setVisible<PuzzleText>,
    /* 19 */ &getField<PuzzleText, &PuzzleText::x>,
    /* 20 */ &getField<PuzzleText, &PuzzleText::y>,
    /* 21 */ &handleOf<PuzzleSprite>,
    /* 22 */ &setColour<PuzzleSprite>,
    /* 23 */ &nothing,
    /* 24 */ &setPosition<PuzzleSprite>,
    /* 25 */ &nothing,
    /* 26 */ &setField<PuzzleSprite, &PuzzleSprite::bitmap>,
    /* 27 */ &setVisible<PuzzleSprite>,
    /* 28 */ &getField<PuzzleSprite, &PuzzleSprite::x>,
    /* 29 */ &getField<PuzzleSprite, &PuzzleSprite::y>,
    /* 30 */ nullptr,
    /* 31 */ nullptr,
    /* 32 */ nullptr,
    /* 33 */ nullptr,
    /* 34 */ nullptr,
    /* 35 */ nullptr,
    /* 36 */ nullptr,
    /* 37 */ nullptr,
    /* 38 */ nullptr,
    /* 39 */ nullptr,
    /* 40 */ nullptr,
    /* 41 */ nullptr,
    /* 42 */ nullptr,
    /* 43 */ nullptr,
    /* 44 */ &handleOf<PuzzleQuad>,
    /* 45 */ &setQuadColour,
    /* 46 */ &nothing,
    /* 47 */ &setQuadVertex,
    /* 48 */ &setVisible<PuzzleQuad>,
    /* 49 */ &getQuadVertex<&PuzzleQuad::x>,
    /* 50 */ &getQuadVertex<&PuzzleQuad::y>,
    /* 51 */ &setTimer,
    /* 52 */ &requestSound,
    /* 53 */ &getResult1,
    /* 54 */ &handleOf<PuzzleModelPlacement>,
    /* 55 */ &setPlacementValues<&PuzzleModelPlacement::position>,
    /* 56 */ &getPlacementValue<&PuzzleModelPlacement::position>,
    /* 57 */ &setPlacementValues<&PuzzleModelPlacement::angles>,
    /* 58 */ &getPlacementValue<&PuzzleModelPlacement::angles>,
    /* 59 */ &addPlacementValues<&PuzzleModelPlacement::position>,
    /* 60 */ &addPlacementValues<&PuzzleModelPlacement::angles>,
    /* 61 */ &addHoldHandler,
    /* 62 */ &nothing,
    /* 63 */ &nothing,
    /* 64 */ &nothing,
    /* 65 */ &finishWithResults,
    /* 66 */ &getResult2,
    /* 67 */ &requestVoice,
    /* 68 */ &isVoicePlaying,
    /* 69 */ &stopVoice,
    /* 70 */ &getLastPressed,
    /* 71 */ &getLastHeld,
};
static_assert(std::size(kSlots) == kPuzzleNativeSlotCount);

} // namespace

std::span<const NativeFunction, kPuzzleNativeSlotCount> puzzleNativeTable()
{
    return std::span<const NativeFunction, kPuzzleNativeSlotCount>(kSlots);
}

} // namespace duskward
