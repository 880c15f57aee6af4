// The natives of flow, progress and requests: the slots through which a level script steers
// itself (waits, entries it starts, the 16 timers), reads and writes the saved progress (level
// bytes, story bits, the radio queue, the inventory) and asks the world or a screen for something.
//
// Arguments are the integers at byte offsets 0, 4, 8, ... of the native's frame (a0, a1, a2, ...)
// and texts as 128-byte slots; a result goes to the byte offset each native names. Arguments come
// from level byte code, so every index is checked here: a level outside 0..255 (also -1 before
// the first level) reads 0 and is written nowhere, a timer outside its half, a story bit outside
// 0..127 and a radio message without a heard bit change nothing they have no place for.
//
// The waiting natives (a picture, puzzle, movie, message, question, a timed wait) return Retry
// until the condition holds and tell a first call from a retry by the context's wait count. A
// native that asks while another context's picture, puzzle, movie or question is open waits for
// that one and takes its end instead of placing its own. When that other context has already
// taken the end and cleared the request, a retrying native goes on as well, with the result the
// request left: it never places the same request a second time, so two scripts asking together
// see one picture, one movie, one puzzle and one question. Messages are not shared: a new message
// replaces the one on screen, and every script waiting for a message goes on once it is gone.
#include "script/level_natives.h"

#include "common/game_random.h"
#include "data/level_file.h"
#include "script/script_world.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace duskward {
namespace {

using R = NativeResult;

// Integer argument k of the call.
std::int32_t arg(const ScriptContext& c, int k)
{
    return c.frameInt(4 * k);
}

std::int32_t truth(bool v)
{
    return v ? 1 : 0;
}

ScriptPlayer& playerOf(void* user)
{
    return ScriptPlayer::fromNativeUser(user);
}

// --- Flow, entries and timers ---------------------------------------------------------------

R nothing(ScriptContext&, void*)
{
    return R::Continue;
}

R writeZeroAt8(ScriptContext& c, void*)
{
    c.setFrameInt(8, 0);
    return R::Continue;
}

// Slot 43: waits a0 milliseconds of the context's own waiting time.
R waitMilliseconds(ScriptContext& c, void*)
{
    return static_cast<double>(c.elapsed()) < static_cast<double>(arg(c, 0)) ? R::Retry : R::Continue;
}

R yieldFrame(ScriptContext&, void*)
{
    return R::Yield;
}

// Slot 20: a number 0..32767 of the game's generator modulo a0; 0 for a0 below 1.
R randomBelow(ScriptContext& c, void*)
{
    const std::int32_t n = arg(c, 0);
    c.setFrameInt(4, n < 1 ? 0 : gameRand() % n);
    return R::Continue;
}

// Slots 90 and 138-145: entry a0 with the `Count` integers after it.
template <int Count>
R startEntryWith(ScriptContext& c, void* user)
{
    std::array<std::int32_t, Count> arguments{};
    for (int k = 0; k < Count; ++k)
        arguments[static_cast<std::size_t>(k)] = arg(c, k + 1);
    playerOf(user).startEntry(arg(c, 0), arguments);
    return R::Continue;
}

R startArgument(ScriptContext& c, void*)
{
    c.setFrameInt(4, c.argument(arg(c, 0)));
    return R::Continue;
}

// The 16 timers in two halves of 8: the level's (0-7) and those that run across levels (8-15).
constexpr std::size_t kTimerHalf = kLevelTimerCount;
static_assert(kScriptTimerCount == 2 * kTimerHalf);

ScriptTimer* timerOf(ScriptPlayer& player, std::size_t first, std::int32_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= kTimerHalf)
        return nullptr;
    return &player.progress.timers[first + static_cast<std::size_t>(i)];
}

// Slots 88 and 89: the first timer of the half that is off runs a1 ms for entry a0; its index in
// the half at byte 8, -1 when all 8 run.
template <std::size_t First>
R setTimer(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    std::int32_t used = -1;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(kTimerHalf); ++i) {
        ScriptTimer& timer = *timerOf(player, First, i);
        if (timer.millisecondsLeft < 0) {
            timer = {arg(c, 1), arg(c, 0)};
            used = i;
            break;
        }
    }
    c.setFrameInt(8, used);
    return R::Continue;
}

template <std::size_t First>
R stopTimer(ScriptContext& c, void* user)
{
    if (ScriptTimer* timer = timerOf(playerOf(user), First, arg(c, 0)))
        timer->millisecondsLeft = -1;
    return R::Continue;
}

template <std::size_t First>
R timerLeft(ScriptContext& c, void* user)
{
    const ScriptTimer* timer = timerOf(playerOf(user), First, arg(c, 0));
    c.setFrameInt(4, timer != nullptr ? std::max(timer->millisecondsLeft, 0) : 0);
    return R::Continue;
}

R setShotEntry(ScriptContext& c, void* user)
{
    playerOf(user).shotEntry = arg(c, 1);
    return R::Continue;
}

// --- Progress -------------------------------------------------------------------------------

constexpr std::uint8_t kLitHalf = 0x20;     // set on levels 0-151 in a fresh game
constexpr std::uint8_t kLightSwitch = 0x10; // the half the scripts switch
constexpr std::uint8_t kScriptNibble = 0x0F;

std::uint8_t levelByteOr0(ScriptPlayer& player, std::int32_t level)
{
    const std::uint8_t* byte = player.levelByte(level);
    return byte != nullptr ? *byte : 0;
}

bool isLit(std::uint8_t byte)
{
    return (byte & kLevelLitBits) == kLevelLitBits;
}

void setLevelBit(ScriptPlayer& player, std::int32_t level, std::uint8_t bit, bool on)
{
    if (std::uint8_t* byte = player.levelByte(level))
        *byte = static_cast<std::uint8_t>(on ? *byte | bit : *byte & ~bit);
}

R levelLitHalf(ScriptContext& c, void* user)
{
    c.setFrameInt(4, truth((levelByteOr0(playerOf(user), arg(c, 0)) & kLitHalf) != 0));
    return R::Continue;
}

R levelLit(ScriptContext& c, void* user)
{
    c.setFrameInt(4, truth(isLit(levelByteOr0(playerOf(user), arg(c, 0)))));
    return R::Continue;
}

R currentLevelLit(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    c.setFrameInt(4, truth(isLit(levelByteOr0(player, player.levelNumber))));
    return R::Continue;
}

// Slot 35: a lit level goes dark by its switch half; any other gets the switch half set.
R toggleCurrentLevelLight(ScriptContext&, void* user)
{
    if (std::uint8_t* byte = playerOf(user).currentLevelByte())
        *byte = static_cast<std::uint8_t>(isLit(*byte) ? *byte & ~kLightSwitch : *byte | kLightSwitch);
    return R::Continue;
}

R setLevelLitHalf(ScriptContext& c, void* user)
{
    setLevelBit(playerOf(user), arg(c, 0), kLitHalf, arg(c, 1) != 0);
    return R::Continue;
}

R setLevelLightSwitch(ScriptContext& c, void* user)
{
    setLevelBit(playerOf(user), arg(c, 0), kLightSwitch, arg(c, 1) != 0);
    return R::Continue;
}

// Slot 31: the high nibble is kept and the whole low byte of a2 ORed in, as the game does, so a
// value above 15 also sets bits of the high nibble.
R setLevelNibble(ScriptContext& c, void* user)
{
    if (std::uint8_t* byte = playerOf(user).levelByte(arg(c, 1)))
        *byte = static_cast<std::uint8_t>((*byte & 0xF0u) | (static_cast<std::uint32_t>(arg(c, 2)) & 0xFFu));
    return R::Continue;
}

R levelNibble(ScriptContext& c, void* user)
{
    c.setFrameInt(8, levelByteOr0(playerOf(user), arg(c, 1)) & kScriptNibble);
    return R::Continue;
}

// The 128 story bits: bit b is bit (b AND 7) of story byte b / 8.
constexpr std::int32_t kStoryBitCount = 128;
static_assert(kStoryBitCount / 8 == std::tuple_size_v<decltype(ProgressState::story)>);

bool isStoryBit(std::int32_t bit)
{
    return bit >= 0 && bit < kStoryBitCount;
}

std::uint8_t storyMask(std::int32_t bit)
{
    return static_cast<std::uint8_t>(1u << (static_cast<std::uint32_t>(bit) & 7u));
}

R setStoryBit(ScriptContext& c, void* user)
{
    const std::int32_t bit = arg(c, 1);
    if (isStoryBit(bit))
        playerOf(user).progress.story[static_cast<std::size_t>(bit / 8)] |= storyMask(bit);
    return R::Continue;
}

R storyBit(ScriptContext& c, void* user)
{
    const std::int32_t bit = arg(c, 1);
    const bool set =
        isStoryBit(bit) && (playerOf(user).progress.story[static_cast<std::size_t>(bit / 8)] & storyMask(bit)) != 0;
    c.setFrameInt(8, truth(set));
    return R::Continue;
}

R setScriptValues(ScriptContext& c, void* user)
{
    playerOf(user).progress.scriptValues = {arg(c, 1), arg(c, 2)};
    return R::Continue;
}

R firstScriptValue(ScriptContext& c, void* user)
{
    c.setFrameInt(4, playerOf(user).progress.scriptValues[0]);
    return R::Continue;
}

R usedItem(ScriptContext& c, void* user)
{
    c.setFrameInt(4, playerOf(user).usedItem);
    return R::Continue;
}

R cameraNumber(ScriptContext& c, void* user)
{
    c.setFrameInt(4, playerOf(user).cameraNumber);
    return R::Continue;
}

// Slot 128: 1 when no creature of the level is in play (mode 1) or in mode 3.
R noCreatureHunting(ScriptContext& c, void* user)
{
    bool calm = true;
    if (const LevelData* level = playerOf(user).level())
        calm = std::none_of(level->actors.begin(), level->actors.end(),
                            [](const LevelActor& actor) { return actor.mode == 1 || actor.mode == 3; });
    c.setFrameInt(4, truth(calm));
    return R::Continue;
}

// --- Radio ----------------------------------------------------------------------------------

R queueRadio(ScriptContext& c, void* user)
{
    playerOf(user).queueRadioMessage(arg(c, 1), arg(c, 2));
    return R::Continue;
}

R unqueueRadio(ScriptContext& c, void* user)
{
    const auto message = static_cast<std::uint8_t>(static_cast<std::uint32_t>(arg(c, 1)) & 0xFFu);
    auto& queue = playerOf(user).progress.radioQueue;
    const auto found = std::find_if(queue.begin(), queue.end(),
                                    [message](const RadioQueueEntry& entry) { return entry.message == message; });
    if (found != queue.end())
        queue.erase(found);
    return R::Continue;
}

R clearRadioQueue(ScriptContext&, void* user)
{
    playerOf(user).progress.radioQueue.clear();
    return R::Continue;
}

R setDefaultRadio(ScriptContext& c, void* user)
{
    playerOf(user).defaultRadioMessage = arg(c, 1);
    return R::Continue;
}

// Slot 11: the game takes the hero and the radio plays its best queued message.
R callRadio(ScriptContext&, void* user)
{
    ScriptPlayer& player = playerOf(user);
    if (player.world != nullptr)
        player.world->setLedByGame(true);
    player.useRadio(false);
    return R::Continue;
}

// --- Requests to the world ------------------------------------------------------------------

R requestCamera(ScriptContext& c, void* user)
{
    playerOf(user).cameraRequest = arg(c, 0);
    return R::Continue;
}

R requestLevel(ScriptContext& c, void* user)
{
    playerOf(user).levelRequest = arg(c, 0);
    return R::Continue;
}

R requestHeroPlacement(ScriptContext& c, void* user)
{
    playerOf(user).heroPlacement = arg(c, 1);
    return R::Continue;
}

// The path goes on as the script gave it: the scene player checks it where it opens the file.
R requestScene(ScriptContext& c, void* user)
{
    playerOf(user).scene = {c.frameText(0), c.frameInt(128)};
    return R::Continue;
}

R requestLedScene(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    if (player.world != nullptr)
        player.world->setLedByGame(true);
    player.scene = {c.frameText(0), -1};
    return R::Continue;
}

R setCollisionFace(ScriptContext& c, void* user)
{
    if (LevelData* level = playerOf(user).level())
        level->collision.setFaceEnabled(arg(c, 1), arg(c, 2) != 0 ? 1 : 0);
    return R::Continue;
}

// --- Texts and questions --------------------------------------------------------------------

// Slots 109, 107 and 154: the message replaces any on screen and waits until it is dismissed.
template <std::int32_t Mode>
R showMessage(ScriptContext& c, void* user)
{
    ScriptMessage& message = playerOf(user).message;
    if (c.waitCount() > 0)
        return message.pending ? R::Retry : R::Continue;
    message.text = playerOf(user).levelText(arg(c, 0));
    message.mode = Mode;
    message.pending = true;
    return R::Retry;
}

// Slot 108: the answer at byte 8. A retry that finds no question open was waiting for one that
// another script closed: it takes the answer given to that one.
R askQuestion(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    if (c.waitCount() > 0 && !player.question.active) {
        c.setFrameInt(8, player.question.lastAnswer);
        return R::Continue;
    }
    const std::int32_t answer = player.askQuestion(arg(c, 0), arg(c, 1));
    if (answer < 0)
        return R::Retry;
    c.setFrameInt(8, answer);
    return R::Continue;
}

R setCaption(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    player.caption = player.levelText(arg(c, 0));
    return R::Continue;
}

R clearCaption(ScriptContext&, void* user)
{
    playerOf(user).caption.clear();
    return R::Continue;
}

// The name goes on as the script gave it: the book reader checks it where it opens the file.
R showDocument(ScriptContext& c, void* user)
{
    if (ScriptWorld* world = playerOf(user).world)
        world->showDocument(c.frameText(0));
    return R::Continue;
}

// --- Pictures, puzzles and movies -----------------------------------------------------------

// Slot 8: a picture the script waits for (name at byte 8, value at 136, flags at 140).
R showPictureAndWait(ScriptContext& c, void* user)
{
    PictureRequest& picture = playerOf(user).picture;
    if (picture.active && !picture.noWait) {
        if (!picture.done)
            return R::Retry;
        picture.active = false;
        picture.done = false;
        return R::Continue;
    }
    if (c.waitCount() > 0 && !picture.active)
        return R::Continue;
    picture = {c.frameText(8), c.frameInt(136), c.frameInt(140), false, true, false};
    return R::Retry;
}

// Slot 63: a picture nobody waits for; it replaces any picture request.
R showPicture(ScriptContext& c, void* user)
{
    playerOf(user).picture = {c.frameText(8), -1, 0, true, true, false};
    return R::Continue;
}

// Slots 104 and 113: a puzzle's result at `ResultAt`; slot 113 keeps its second result too.
template <int NameAt, int ResultAt, bool TwoValues>
R solvePuzzle(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    PuzzleRequest& puzzle = player.puzzle;
    const auto finish = [&] {
        c.setFrameInt(ResultAt, puzzle.result);
        player.lastPuzzleSecondResult = TwoValues ? puzzle.secondResult : 0;
        return R::Continue;
    };
    if (puzzle.active) {
        if (!puzzle.done)
            return R::Retry;
        puzzle.active = false;
        puzzle.done = false;
        return finish();
    }
    if (c.waitCount() > 0)
        return finish();
    puzzle.name = c.frameText(NameAt);
    puzzle.value = arg(c, 0);
    puzzle.secondValue = TwoValues ? arg(c, 1) : 0;
    puzzle.active = true;
    puzzle.done = false;
    return R::Retry;
}

R lastPuzzleSecondResult(ScriptContext& c, void* user)
{
    c.setFrameInt(0, playerOf(user).lastPuzzleSecondResult);
    return R::Continue;
}

R playMovie(ScriptContext& c, void* user)
{
    MovieRequest& movie = playerOf(user).movie;
    if (movie.active) {
        if (!movie.done)
            return R::Retry;
        movie.active = false;
        movie.done = false;
        return R::Continue;
    }
    if (c.waitCount() > 0)
        return R::Continue;
    movie = {arg(c, 0), true, false};
    return R::Retry;
}

// --- Inventory ------------------------------------------------------------------------------

void giveItems(ScriptPlayer& player, std::int32_t item, std::int32_t count, bool announce)
{
    player.progress.inventory.addItem(item, count, player.heroWeapons());
    if (announce)
        player.givenItems.push_back({item, count});
}

R addItem(ScriptContext& c, void* user)
{
    giveItems(playerOf(user), arg(c, 1), 1, false);
    return R::Continue;
}

R giveItem(ScriptContext& c, void* user)
{
    giveItems(playerOf(user), arg(c, 1), 1, true);
    return R::Continue;
}

R giveItemCount(ScriptContext& c, void* user)
{
    giveItems(playerOf(user), arg(c, 1), std::max(arg(c, 2), 1), true);
    return R::Continue;
}

R removeItem(ScriptContext& c, void* user)
{
    playerOf(user).progress.inventory.removeItem(arg(c, 1));
    return R::Continue;
}

R hasItem(ScriptContext& c, void* user)
{
    c.setFrameInt(8, truth(playerOf(user).progress.inventory.hasItem(arg(c, 1))));
    return R::Continue;
}

R itemCount(ScriptContext& c, void* user)
{
    c.setFrameInt(8, playerOf(user).progress.inventory.itemCount(arg(c, 1)));
    return R::Continue;
}

// Slot 164: the count as the signed 16-bit value the game keeps of it.
R setItemCount(ScriptContext& c, void* user)
{
    const auto count = static_cast<std::int16_t>(static_cast<std::uint32_t>(arg(c, 2)) & 0xFFFFu);
    playerOf(user).progress.inventory.setItemCount(arg(c, 1), count);
    return R::Continue;
}

R noteText(ScriptContext& c, void* user)
{
    playerOf(user).progress.inventory.addNoted(arg(c, 1));
    return R::Continue;
}

constexpr std::size_t kFirstLastingTimer = kTimerHalf;

constexpr LevelNativeRow kRows[] = {
    // Flow, entries and timers.
    {0, &nothing},
    {29, &nothing},
    {41, &nothing},
    {49, &nothing},
    {50, &nothing},
    {54, &nothing},
    {55, &nothing},
    {57, &nothing},
    {58, &nothing},
    {83, &nothing},
    {114, &nothing},
    {157, &nothing},
    {186, &nothing},
    {188, &nothing},
    {200, &nothing},
    {201, &nothing},
    {28, &writeZeroAt8},
    {30, &writeZeroAt8},
    {43, &waitMilliseconds},
    {75, &yieldFrame},
    {20, &randomBelow},
    {90, &startEntryWith<0>},
    {138, &startEntryWith<1>},
    {139, &startEntryWith<2>},
    {140, &startEntryWith<3>},
    {141, &startEntryWith<4>},
    {142, &startEntryWith<5>},
    {143, &startEntryWith<6>},
    {144, &startEntryWith<7>},
    {145, &startEntryWith<8>},
    {137, &startArgument},
    {88, &setTimer<0>},
    {89, &setTimer<kFirstLastingTimer>},
    {14, &stopTimer<0>},
    {15, &stopTimer<kFirstLastingTimer>},
    {6, &timerLeft<0>},
    {7, &timerLeft<kFirstLastingTimer>},
    {155, &setShotEntry},
    // Progress.
    {69, &levelLitHalf},
    {67, &levelLit},
    {34, &currentLevelLit},
    {35, &toggleCurrentLevelLight},
    {70, &setLevelLitHalf},
    {68, &setLevelLightSwitch},
    {31, &setLevelNibble},
    {32, &levelNibble},
    {180, &setStoryBit},
    {179, &storyBit},
    {161, &setScriptValues},
    {162, &firstScriptValue},
    {60, &usedItem},
    {87, &cameraNumber},
    {128, &noCreatureHunting},
    // Radio.
    {9, &queueRadio},
    {10, &unqueueRadio},
    {27, &clearRadioQueue},
    {19, &setDefaultRadio},
    {11, &callRadio},
    // Requests to the world.
    {3, &requestCamera},
    {199, &requestCamera},
    {4, &requestLevel},
    {72, &requestHeroPlacement},
    {158, &requestScene},
    {112, &requestLedScene},
    {36, &setCollisionFace},
    // Texts and questions.
    {109, &showMessage<0>},
    {107, &showMessage<1>},
    {154, &showMessage<2>},
    {108, &askQuestion},
    {110, &setCaption},
    {92, &clearCaption},
    {111, &showDocument},
    // Pictures, puzzles and movies.
    {8, &showPictureAndWait},
    {63, &showPicture},
    {104, &solvePuzzle<4, 132, false>},
    {113, &solvePuzzle<8, 136, true>},
    {125, &lastPuzzleSecondResult},
    {42, &playMovie},
    // Inventory.
    {13, &addItem},
    {23, &giveItem},
    {182, &giveItemCount},
    {24, &removeItem},
    {25, &hasItem},
    {165, &itemCount},
    {164, &setItemCount},
    {160, &noteText},
};

static_assert(std::size(kRows) == 86);

} // namespace

std::span<const LevelNativeRow> flowNativeRows()
{
    return kRows;
}

} // namespace duskward
