/*
 * Lets script and scene tests run in memory. A level is gathered row by row, written as a level
 * file and parsed back by the level reader, so a test also meets what that reader accepts. The two
 * recorders append the name and arguments of a call to `calls`; those that return something then
 * answer from public fields which the test sets beforehand. Questions are logged like commands, so
 * comparing the list also fixes how often and in which order state was polled. The natives at the
 * end take their arguments from the script's frame by byte offset, reach the player through the
 * user pointer and wait by returning Retry.
 */
#include "tests/script/level_script_fixture.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>

namespace duskward::scripttest {

LevelBuilder& LevelBuilder::entry(std::int16_t id, std::int32_t position)
{
    entries_.push_back({id, position});
    return *this;
}

LevelBuilder& LevelBuilder::texts(std::vector<std::string> texts)
{
    texts_ = std::move(texts);
    return *this;
}

LevelData LevelBuilder::build()
{
    // Keeps a second build() from handing the same rows to the writer again. The flag is set even
    // when both lists were empty, so an entry given after such a build is left out too. Script
    // blocks skip these lists: block() passes them straight to the writer.
    if (!tablesWritten_) {
        if (!entries_.empty())
            writer_.addScriptEntries(entries_);
        if (!texts_.empty())
            writer_.addTexts(texts_);
        tablesWritten_ = true;
    }
    LevelData level;
    if (!readLevelBytes(writer_.file(), level))
        throw std::logic_error("the level reader refused the level");
    return level;
}

// GoogleTest prints through this operator when a comparison fails. A fade with 1, 0, 255 and 500
// prints as startFade 1 0 255 500; an empty text leaves no trace.
std::ostream& operator<<(std::ostream& out, const Call& call)
{
    out << call.name;
    for (const std::int32_t value : call.values)
        out << ' ' << value;
    if (!call.text.empty())
        out << " \"" << call.text << '"';
    return out;
}

// Leaves `text` empty. The values must fit the list without narrowing: a bool may go in as it is,
// an unsigned word needs a cast.
void RecordingWorld::note(const char* name, std::initializer_list<std::int32_t> values)
{
    calls.push_back({name, values, {}});
}

void RecordingWorld::startFade(std::int32_t mode, std::int32_t from, std::int32_t to, std::int32_t durationMs)
{
    note("startFade", {mode, from, to, durationMs});
}

void RecordingWorld::fadeOut(std::int32_t durationMs) { note("fadeOut", {durationMs}); }
void RecordingWorld::shakeScreen(std::int32_t strength, std::int32_t durationMs)
{
    note("shakeScreen", {strength, durationMs});
}
void RecordingWorld::setBands(bool on) { note("setBands", {on}); }
void RecordingWorld::rumble(std::int32_t strength, std::int32_t durationMs) { note("rumble", {strength, durationMs}); }
void RecordingWorld::playVoice(std::int32_t voiceLine) { note("playVoice", {voiceLine}); }
bool RecordingWorld::isSpeaking()
{
    note("isSpeaking", {});
    return speaking;
}
void RecordingWorld::showDocument(const std::string& name) { calls.push_back({"showDocument", {}, name}); }
void RecordingWorld::setStateWord(std::int32_t value) { note("setStateWord", {value}); }
void RecordingWorld::setLedByGame(bool on) { note("setLedByGame", {on}); }
// List initialisation refuses the narrowing from unsigned, hence the cast. A word with its top bit
// set is recorded as negative: 0xFFFFFFFF becomes -1.
void RecordingWorld::setControl(std::uint32_t bits) { note("setControl", {static_cast<std::int32_t>(bits)}); }
void RecordingWorld::playHeroAnimation(std::int32_t animation, bool onFloor, bool secondFlag)
{
    note("playHeroAnimation", {animation, onFloor, secondFlag});
}
bool RecordingWorld::isHeroAnimating()
{
    note("isHeroAnimating", {});
    return heroAnimating;
}
void RecordingWorld::turnTo(std::int32_t point, std::int32_t durationMs, bool flip)
{
    note("turnTo", {point, durationMs, flip});
}
void RecordingWorld::walkPath(std::int32_t fromPoint, std::int32_t toPoint, const std::array<std::int32_t, 5>& p,
                              float speed)
{
    // The speed becomes an integer so that calls compare exactly. 0.5 is recorded as 2048; 0.1
    // gives 409.6 and rounds to 410, where a plain cast would cut it to 409.
    note("walkPath", {fromPoint, toPoint, p[0], p[1], p[2], p[3], p[4],
                      static_cast<std::int32_t>(std::lround(speed * 4096.0f))});
}
void RecordingWorld::endPath() { note("endPath", {}); }
// The answer is the same whatever point is asked; the log tells which one it was. isFacing and
// getStateWord treat their arguments alike.
bool RecordingWorld::isPointInBeam(std::int32_t point)
{
    note("isPointInBeam", {point});
    return pointInBeam;
}
bool RecordingWorld::isFacing(std::int32_t point, std::int32_t degrees)
{
    note("isFacing", {point, degrees});
    return facingPoint;
}
std::int32_t RecordingWorld::getFacing()
{
    note("getFacing", {});
    return facing;
}
std::int32_t RecordingWorld::getHandPose()
{
    note("getHandPose", {});
    return handPose;
}
std::int32_t RecordingWorld::getStateWord(std::int32_t index)
{
    note("getStateWord", {index});
    return stateWord;
}

// Values past the fourth are dropped without notice. Unused places stay zero and `count` tells how
// many were given, so the defaulted comparison keeps {5} and {5, 0} apart. The name is a view and
// must outlive the call, as the string literals passed by RecordingRadio do.
RadioCall::RadioCall(std::string_view name, std::initializer_list<std::int32_t> values) : name(name)
{
    for (const std::int32_t value : values)
        if (count < this->values.size())
            this->values[count++] = value;
}

std::ostream& operator<<(std::ostream& out, const RadioCall& call)
{
    out << call.name;
    for (std::size_t i = 0; i < call.count; ++i)
        out << ' ' << call.values[i];
    return out;
}

void RecordingRadio::note(std::string_view name, std::initializer_list<std::int32_t> values)
{
    calls.emplace_back(name, values);
}

// Shared path of the questions about an effect under way. One `busy` flag answers them, so a test
// cannot end one effect while another goes on.
bool RecordingRadio::test(std::string_view name, std::initializer_list<std::int32_t> values)
{
    note(name, values);
    return busy;
}

void RecordingRadio::setCamera(std::int32_t number) { note("setCamera", {number}); }
std::int32_t RecordingRadio::getCamera()
{
    note("getCamera");
    return camera;
}
// Looks in `cameras` and ignores `camera`, so the current camera may be one that the level does
// not list.
bool RecordingRadio::hasCamera(std::int32_t number)
{
    note("hasCamera", {number});
    return std::find(cameras.begin(), cameras.end(), number) != cameras.end();
}
void RecordingRadio::setLedByGame(bool on) { note("setLedByGame", {on}); }
void RecordingRadio::setControl(std::uint32_t bits) { note("setControl", {static_cast<std::int32_t>(bits)}); }
void RecordingRadio::walkLine(std::int32_t point) { note("walkLine", {point}); }
bool RecordingRadio::isWalkingLine() { return test("isWalkingLine"); }
void RecordingRadio::turnTo(std::int32_t point, std::int32_t durationMs) { note("turnTo", {point, durationMs}); }
bool RecordingRadio::isTurning() { return test("isTurning"); }
void RecordingRadio::playHeroAnimation(std::int32_t animation, bool flag)
{
    note("playHeroAnimation", {animation, flag});
}
bool RecordingRadio::isHeroAnimating() { return test("isHeroAnimating"); }
void RecordingRadio::setBands(bool on) { note("setBands", {on}); }
void RecordingRadio::playVoice(std::int32_t voiceLine) { note("playVoice", {voiceLine}); }
bool RecordingRadio::isSpeaking() { return test("isSpeaking"); }
void RecordingRadio::giveItem(std::int32_t item) { note("giveItem", {item}); }
void RecordingRadio::setAnim(std::int32_t index, std::int32_t value) { note("setAnim", {index, value}); }
void RecordingRadio::setLight(bool on) { note("setLight", {on}); }
void RecordingRadio::placeHero(std::int32_t point) { note("placeHero", {point}); }
void RecordingRadio::queueSound(std::int32_t soundIndex, std::int32_t noteNumber, std::int32_t left, std::int32_t right)
{
    note("queueSound", {soundIndex, noteNumber, left, right});
}
void RecordingRadio::addItem(std::int32_t item) { note("addItem", {item}); }
bool RecordingRadio::isItemShown() { return test("isItemShown"); }
void RecordingRadio::setEffect(std::int32_t emitter, std::int32_t on) { note("setEffect", {emitter, on}); }
void RecordingRadio::setCharState(std::int32_t character, std::int32_t value)
{
    note("setCharState", {character, value});
}
void RecordingRadio::sendCharTo(std::int32_t character, std::int32_t point) { note("sendCharTo", {character, point}); }
bool RecordingRadio::isCharGoing(std::int32_t character, std::int32_t point)
{
    return test("isCharGoing", {character, point});
}
void RecordingRadio::walkChar(std::int32_t character, std::int32_t point) { note("walkChar", {character, point}); }
bool RecordingRadio::isCharMoving(std::int32_t character) { return test("isCharMoving", {character}); }
void RecordingRadio::turnChar(std::int32_t character, std::int32_t point, std::int32_t durationMs)
{
    note("turnChar", {character, point, durationMs});
}
bool RecordingRadio::isCharTurning(std::int32_t character) { return test("isCharTurning", {character}); }
void RecordingRadio::placeChar(std::int32_t character, std::int32_t point) { note("placeChar", {character, point}); }
void RecordingRadio::setActor(std::int32_t actor, std::int32_t value) { note("setActor", {actor, value}); }
void RecordingRadio::moveActor(std::int32_t actor, std::int32_t target) { note("moveActor", {actor, target}); }
bool RecordingRadio::isActorMoving(std::int32_t actor) { return test("isActorMoving", {actor}); }
void RecordingRadio::placeActor(std::int32_t actor, std::int32_t point) { note("placeActor", {actor, point}); }
void RecordingRadio::enableActor(std::int32_t actor) { note("enableActor", {actor}); }
void RecordingRadio::disableActor(std::int32_t actor) { note("disableActor", {actor}); }
void RecordingRadio::fadeOut(std::int32_t durationMs) { note("fadeOut", {durationMs}); }
void RecordingRadio::setBrightness(std::int32_t level) { note("setBrightness", {level}); }
void RecordingRadio::shakeScreen(std::int32_t strength, std::int32_t durationMs)
{
    note("shakeScreen", {strength, durationMs});
}
void RecordingRadio::saveVariant() { note("saveVariant"); }
void RecordingRadio::restoreVariant() { note("restoreVariant"); }
void RecordingRadio::useWeapon(std::int32_t weapon) { note("useWeapon", {weapon}); }
void RecordingRadio::examine(std::int32_t object) { note("examine", {object}); }
void RecordingRadio::endExamine() { note("endExamine"); }
void RecordingRadio::playObjectAnimation(std::int32_t object, std::int32_t animation)
{
    note("playObjectAnimation", {object, animation});
}
bool RecordingRadio::isObjectAnimating(std::int32_t object) { return test("isObjectAnimating", {object}); }

namespace testnative {

NativeResult waitForever(ScriptContext&, void*)
{
    return NativeResult::Retry;
}

NativeResult waitMs(ScriptContext& context, void*)
{
    // The comparison is strict: a wait of 32 still holds at 31.9 and continues at exactly 32.
    return context.elapsed() < static_cast<float>(context.frameInt(0)) ? NativeResult::Retry
                                                                        : NativeResult::Continue;
}

NativeResult startEntry(ScriptContext& context, void* user)
{
    // The second argument lies 4 bytes into the frame. The one-element span below points at this
    // local, which lives until the native returns.
    const std::int32_t argument = context.frameInt(4);
    ScriptPlayer::fromNativeUser(user).startEntry(context.frameInt(0), {&argument, 1});
    return NativeResult::Continue;
}

NativeResult ask(ScriptContext& context, void* user)
{
    // The native keeps no state between retries: the question is put again with the same two texts
    // until the answer is 0 or more.
    const std::int32_t answer = ScriptPlayer::fromNativeUser(user).askQuestion(context.frameInt(0), context.frameInt(4));
    if (answer < 0)
        return NativeResult::Retry;
    // Byte 8 is the word after the two arguments. It keeps its old content until there is an
    // answer.
    context.setFrameInt(8, answer);
    return NativeResult::Continue;
}

NativeResult showPicture(ScriptContext& context, void* user)
{
    return ScriptPlayer::fromNativeUser(user).showPictureAndWait("pic", context.frameInt(0), 0)
               ? NativeResult::Continue
               : NativeResult::Retry;
}

NativeResult playVoice(ScriptContext& context, void* user)
{
    // Without a world the line is dropped and the script goes on, so a player with no world set
    // can run it.
    if (ScriptWorld* world = ScriptPlayer::fromNativeUser(user).world)
        world->playVoice(context.frameInt(0));
    return NativeResult::Continue;
}

NativeResult isSpeaking(ScriptContext& context, void* user)
{
    ScriptWorld* world = ScriptPlayer::fromNativeUser(user).world;
    // The answer replaces the word at byte 0. A missing world counts as silent, so a script
    // waiting for the voice to end does not hang.
    context.setFrameInt(0, world != nullptr && world->isSpeaking() ? 1 : 0);
    return NativeResult::Continue;
}

} // namespace testnative

} // namespace duskward::scripttest
