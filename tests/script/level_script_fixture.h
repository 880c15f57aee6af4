#pragma once
// Helpers for the tests of the level-script player: a level built in memory (script blocks
// assembled with kit::ScriptAssembler, entry rows and texts written as a level file and read back
// with the level reader), natives of the tests, and a recording implementation of the scripts'
// world. The GoogleTest fixture over them is in script_player_fixture.h.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/level_file.h"
#include "kit/level_writer.h"
#include "kit/script_assembler.h"
#include "script/radio_actions.h"
#include "script/script_player.h"
#include "script/script_world.h"

namespace duskward::scripttest {

using Op = ScriptOpcode;

using kit::callNative;

// Stores `value` as the shared integer at `address`.
inline void storeShared(kit::ScriptAssembler& a, std::uint16_t address, std::int32_t value)
{
    a.pushInt(value).op(Op::StoreSharedInt, address);
}

// The little-endian integer of the player's shared memory at `at`.
inline std::int32_t sharedInt(const ScriptPlayer& player, std::size_t at)
{
    const auto& m = player.sharedMemory;
    return static_cast<std::int32_t>(std::uint32_t{m[at]} | std::uint32_t{m[at + 1]} << 8 |
                                     std::uint32_t{m[at + 2]} << 16 | std::uint32_t{m[at + 3]} << 24);
}

// The words of `a` followed by those of `b`.
inline std::vector<std::int32_t> join(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A text as the 32 words of its 128-byte stack slot, to push among integer arguments.
inline std::vector<std::int32_t> textWords(std::string_view characters)
{
    return kit::scriptTextWords(characters);
}

// What `callKeepingFrame` leaves in a word that the native did not write.
inline constexpr std::int32_t kUnwrittenWord = 0x5EED;

// Calls a native with integer arguments over one more word holding kUnwrittenWord (the result of
// a native that writes in the slot after its arguments), then stores the frame as the native left
// it in shared memory: word k (byte 4k of the frame) at shared address 4k, the arguments first,
// then that word.
inline void callKeepingFrame(kit::ScriptAssembler& a, std::uint16_t slot, const std::vector<std::int32_t>& arguments)
{
    a.pushInt(kUnwrittenWord);
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        a.pushInt(*it);
    a.callNative(slot);
    for (std::size_t k = 0; k <= arguments.size(); ++k)
        a.op(Op::StoreSharedInt, static_cast<std::uint16_t>(4 * k));
}

// Word k of the frame that `callKeepingFrame` stored.
inline std::int32_t frameWord(const ScriptPlayer& player, std::size_t k)
{
    return sharedInt(player, 4 * k);
}

// Runs the code that `build` writes, for `frames` frames of 16 ms, on a context of the player's
// shared memory and natives while the player has no level (the player itself starts scripts only
// on a level). Returns the context's error text, empty when it ran clean.
template <class Build>
std::string runWithoutLevel(ScriptPlayer& player, Build build, int frames = 1)
{
    kit::ScriptAssembler a;
    const std::uint32_t block = a.block();
    build(a);
    const std::vector<std::uint8_t> data = a.finish();
    ScriptContext context(kLevelScriptStackSize, player.sharedMemory);
    if (!context.start(data, block))
        return "the block did not start";
    const NativeTable table{player.natives.data(), player.natives.size(), &player, &ScriptPlayer::recordMissingNative};
    for (int i = 0; i < frames && context.active(); ++i)
        context.run(table, 16.0f);
    return std::string(context.errorText());
}

class LevelBuilder {
public:
    // Appends a script block with the code of `build` and returns its code position.
    template <class Build>
    std::uint32_t block(Build build, std::uint16_t localSize = 0)
    {
        const std::vector<std::uint8_t> code = kit::scriptCode(build);
        return writer_.addScript(code, localSize);
    }

    // The writer of the level file, for the level's other rows (creatures, objects, points...).
    kit::LevelWriter& rows() { return writer_; }

    // An entry row; rows keep the order in which they are given.
    LevelBuilder& entry(std::int16_t id, std::int32_t position);
    LevelBuilder& texts(std::vector<std::string> texts);

    // The level file read back by the level reader; throws std::logic_error (which fails the test)
    // when the reader refuses it. The entry rows and texts are written by the first call; rows and
    // texts given later are left out.
    LevelData build();

private:
    kit::LevelWriter writer_;
    std::vector<kit::FileScriptEntry> entries_;
    std::vector<std::string> texts_;
    bool tablesWritten_ = false;
};

// A call of one of the interfaces: its name and its arguments as integers (flags as 0 or 1, the
// speed of a path walk times 4096, a document name in `text`).
struct Call {
    std::string name;
    std::vector<std::int32_t> values;
    std::string text;

    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call);

// Records every call in order; the tests and reads answer the values below.
class RecordingWorld final : public ScriptWorld {
public:
    std::vector<Call> calls;
    bool speaking = false;
    bool heroAnimating = false;
    bool pointInBeam = false;
    bool facingPoint = false; // isFacing
    std::int32_t facing = 0;
    std::int32_t handPose = -1;
    std::int32_t stateWord = 0;

    void startFade(std::int32_t mode, std::int32_t from, std::int32_t to, std::int32_t durationMs) override;
    void fadeOut(std::int32_t durationMs) override;
    void shakeScreen(std::int32_t strength, std::int32_t durationMs) override;
    void setBands(bool on) override;
    void rumble(std::int32_t strength, std::int32_t durationMs) override;
    void playVoice(std::int32_t voiceLine) override;
    bool isSpeaking() override;
    void showDocument(const std::string& name) override;
    void setStateWord(std::int32_t value) override;
    void setLedByGame(bool on) override;
    void setControl(std::uint32_t bits) override;
    void playHeroAnimation(std::int32_t animation, bool onFloor, bool secondFlag) override;
    bool isHeroAnimating() override;
    void turnTo(std::int32_t point, std::int32_t durationMs, bool flip) override;
    void walkPath(std::int32_t fromPoint, std::int32_t toPoint, const std::array<std::int32_t, 5>& parameters,
                  float speed) override;
    void endPath() override;
    bool isPointInBeam(std::int32_t point) override;
    bool isFacing(std::int32_t point, std::int32_t degrees) override;
    std::int32_t getFacing() override;
    std::int32_t getHandPose() override;
    std::int32_t getStateWord(std::int32_t index) override;

private:
    void note(const char* name, std::initializer_list<std::int32_t> values);
};

// A call of the scenes' interface: its name and up to four integer arguments (flags as 0 or 1).
// It holds no memory of its own, so recording one allocates nothing once the list has room.
struct RadioCall {
    std::string_view name;
    std::array<std::int32_t, 4> values{};
    std::size_t count = 0;

    RadioCall() = default;
    RadioCall(std::string_view name, std::initializer_list<std::int32_t> values);
    bool operator==(const RadioCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RadioCall& call);

// Records every call in order. Every test of an effect still going on (walking, turning,
// speaking, ...) answers `busy`; getCamera answers `camera`, and hasCamera whether the number is
// one of `cameras`.
class RecordingRadio final : public RadioActions {
public:
    std::vector<RadioCall> calls;
    bool busy = false;
    std::int32_t camera = -1;
    std::vector<std::int32_t> cameras;

    void setCamera(std::int32_t camera) override;
    std::int32_t getCamera() override;
    bool hasCamera(std::int32_t camera) override;
    void setLedByGame(bool on) override;
    void setControl(std::uint32_t bits) override;
    void walkLine(std::int32_t point) override;
    bool isWalkingLine() override;
    void turnTo(std::int32_t point, std::int32_t durationMs) override;
    bool isTurning() override;
    void playHeroAnimation(std::int32_t animation, bool flag) override;
    bool isHeroAnimating() override;
    void setBands(bool on) override;
    void playVoice(std::int32_t voiceLine) override;
    bool isSpeaking() override;
    void giveItem(std::int32_t item) override;
    void setAnim(std::int32_t index, std::int32_t value) override;
    void setLight(bool on) override;
    void placeHero(std::int32_t point) override;
    void queueSound(std::int32_t soundIndex, std::int32_t note, std::int32_t left, std::int32_t right) override;
    void addItem(std::int32_t item) override;
    bool isItemShown() override;
    void setEffect(std::int32_t emitter, std::int32_t on) override;
    void setCharState(std::int32_t character, std::int32_t value) override;
    void sendCharTo(std::int32_t character, std::int32_t point) override;
    bool isCharGoing(std::int32_t character, std::int32_t point) override;
    void walkChar(std::int32_t character, std::int32_t point) override;
    bool isCharMoving(std::int32_t character) override;
    void turnChar(std::int32_t character, std::int32_t point, std::int32_t durationMs) override;
    bool isCharTurning(std::int32_t character) override;
    void placeChar(std::int32_t character, std::int32_t point) override;
    void setActor(std::int32_t actor, std::int32_t value) override;
    void moveActor(std::int32_t actor, std::int32_t target) override;
    bool isActorMoving(std::int32_t actor) override;
    void placeActor(std::int32_t actor, std::int32_t point) override;
    void enableActor(std::int32_t actor) override;
    void disableActor(std::int32_t actor) override;
    void fadeOut(std::int32_t durationMs) override;
    void setBrightness(std::int32_t level) override;
    void shakeScreen(std::int32_t strength, std::int32_t durationMs) override;
    void saveVariant() override;
    void restoreVariant() override;
    void useWeapon(std::int32_t weapon) override;
    void examine(std::int32_t object) override;
    void endExamine() override;
    void playObjectAnimation(std::int32_t object, std::int32_t animation) override;
    bool isObjectAnimating(std::int32_t object) override;

private:
    void note(std::string_view name, std::initializer_list<std::int32_t> values = {});
    bool test(std::string_view name, std::initializer_list<std::int32_t> values = {});
};

// Natives of the tests, at slots of their own choosing (the player's table is the test's to fill).
namespace testnative {
inline constexpr std::uint16_t kWaitForever = 1;  // Retry for ever
inline constexpr std::uint16_t kWaitMs = 2;       // a0 = ms: Retry while the wait is shorter
inline constexpr std::uint16_t kStartEntry = 3;   // a0 = entry id, a1 = one argument
inline constexpr std::uint16_t kAsk = 4;          // a0, a1 = text indices; the answer at byte 8
inline constexpr std::uint16_t kShowPicture = 6;  // a0 = value; the picture "pic"
inline constexpr std::uint16_t kPlayVoice = 7;    // a0 = voice line, through the world
inline constexpr std::uint16_t kIsSpeaking = 8;   // through the world; the answer at byte 0

NativeResult waitForever(ScriptContext& context, void* user);
NativeResult waitMs(ScriptContext& context, void* user);
NativeResult startEntry(ScriptContext& context, void* user);
NativeResult ask(ScriptContext& context, void* user);
NativeResult showPicture(ScriptContext& context, void* user);
NativeResult playVoice(ScriptContext& context, void* user);
NativeResult isSpeaking(ScriptContext& context, void* user);
} // namespace testnative

} // namespace duskward::scripttest
