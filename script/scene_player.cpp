#include "script/scene_player.h"

#include "common/files.h"
#include "data/byte_reader.h"
#include "script/radio_actions.h"

#include <cmath>

namespace duskward {
namespace {

// The command types that do something, by the number the files use; any other type is skipped.
enum SceneCommand : std::int32_t {
    kWait = 3, // only waits: argument 1 is the time in ms
    kCamera = 4,
    kLedOn = 5,
    kLedOff = 6,
    kControl = 7,
    kWalkLine = 8,
    kTurnTo = 9,
    kHeroAnimation = 10,
    kBands = 11,
    kVoice = 13,
    kSound = 14,
    kAddItem = 15,
    kGiveItem = 16,
    kObjectAnimation = 17,
    kAnimOff = 19,
    kAnim = 20,
    kEffectOn = 21,
    kEffectOff = 22,
    kLight = 28,
    kCharacterMode = 30,
    kCharacterShown = 31,
    kSendCharacter = 32,
    kWalkCharacter = 33,
    kTurnCharacter = 34,
    kPlaceCharacter = 35,
    kPlaceHero = 36,
    kActor = 38,
    kMoveActor = 39,
    kPlaceActor = 41,
    kFadeAndPause = kScenePauseCommand,
    kBrightness = 43,
    kShake = 44,
    kCharacterStateSix = 45, // state 6 or 0
    kSaveVariant = 46,
    kRestoreVariant = 47,
    kUseWeapon = 48,
    kExamine = 49,
    kEndExamine = 50,
    kEnableActor = 52,
    kDisableActor = 53,
};

// What a word cut off by the end of the file reads as.
constexpr std::uint16_t kCutWord = 0xFFFF;

// The u16 at `at`, or kCutWord when the file ends inside it.
std::uint16_t wordOrCut(ByteReader& file, std::uint64_t at)
{
    return file.fits(at, 2) ? file.readU16At(at) : kCutWord;
}

// The arguments of one command, as the ints the world's operations take: a value above
// 0x7FFFFFFF arrives negative, which every operation refuses as out of range.
struct Arguments {
    const ScenePlayer& player;
    std::uint64_t at;

    std::int32_t operator[](std::uint32_t i) const { return static_cast<std::int32_t>(player.argument(at, i)); }
};

// Whether the latent command in a busy slot has finished. Types without a test finish at once.
bool waitFinished(const ScenePlayer& player, const SceneWaitSlot& slot, RadioActions& radio)
{
    const Arguments a{player, slot.position};
    switch (slot.commandType) {
    case kWait:
        return slot.elapsedMs >= static_cast<float>(a[1]);
    case kCamera:
        return !radio.hasCamera(a[1]) || radio.getCamera() == a[1];
    case kWalkLine:
        return !radio.isWalkingLine();
    case kTurnTo:
        return !radio.isTurning();
    case kHeroAnimation:
        return !radio.isHeroAnimating();
    case kVoice:
        return !radio.isSpeaking();
    case kAddItem:
        return !radio.isItemShown();
    case kObjectAnimation:
        return !radio.isObjectAnimating(a[0]);
    case kSendCharacter:
        return !radio.isCharGoing(a[0], a[1]);
    case kWalkCharacter:
        return !radio.isCharMoving(a[0]);
    case kTurnCharacter:
        return !radio.isCharTurning(a[0]);
    case kMoveActor:
        return !radio.isActorMoving(a[0]);
    default:
        return true;
    }
}

// The character state of command 30: 3 with argument 2, else 2 with argument 3, else 1 with
// argument 1, else 0.
std::int32_t characterMode(const Arguments& a)
{
    if (a[2] != 0)
        return 3;
    if (a[3] != 0)
        return 2;
    return a[1] != 0 ? 1 : 0;
}

// Plays the file just read into a reset player: its sequence 0 runs.
bool startFile(ScenePlayer& player, std::int32_t entry, RadioActions& radio)
{
    if (player.file.size() < kSceneHeaderSize)
        return false;
    ByteReader header(player.file);
    const std::uint32_t count = header.readU32At(8);
    if (count == 0)
        return false;
    player.tableOffset = header.readU32At(4);
    player.sequenceCount = count;
    player.running = true;
    player.continuationEntry = entry;
    player.runFrom(player.sequenceStart(0), radio);
    return true;
}

} // namespace

void ScenePlayer::reset()
{
    waitSlots.fill(SceneWaitSlot{});
    tableOffset = 0;
    sequenceCount = 0;
    paused = false;
    resumePosition = 0;
    pauseMs = 0.0f;
    running = false;
    continuationEntry = -1;
}

bool ScenePlayer::load(const std::string& path, std::int32_t entry, RadioActions& radio)
{
    reset();
    return readDataFile(path, file) && startFile(*this, entry, radio);
}

bool ScenePlayer::loadBytes(std::span<const std::uint8_t> bytes, std::int32_t entry, RadioActions& radio)
{
    reset();
    file.assign(bytes.begin(), bytes.end());
    return startFile(*this, entry, radio);
}

std::uint64_t ScenePlayer::sequenceStart(std::uint32_t index) const
{
    ByteReader bytes(file);
    return kSceneHeaderSize + bytes.readU32At(kSceneHeaderSize + tableOffset + std::uint64_t{4} * index);
}

std::uint32_t ScenePlayer::argument(std::uint64_t argumentPosition, std::uint32_t i) const
{
    ByteReader bytes(file);
    return bytes.readU32At(argumentPosition + std::uint64_t{4} * i);
}

void ScenePlayer::runFrom(std::uint64_t position, RadioActions& radio)
{
    ByteReader bytes(file);
    for (;;) {
        if (!bytes.fits(position, 2))
            return;
        const std::uint16_t word = bytes.readU16At(position);
        if (word == kSceneEndOfSequence)
            return;
        position += 2;
        const std::int32_t type = word & 0x7FFF; // without the latent bit
        if ((word & kSceneLatentBit) != 0) {
            const std::uint16_t continuation = wordOrCut(bytes, position);
            position += 2;
            // With every slot busy the command still runs, but nothing waits for it.
            for (SceneWaitSlot& slot : waitSlots)
                if (slot.commandType < 0) {
                    slot = {type, continuation, position + 2, 0.0f};
                    break;
                }
        }
        const std::uint16_t argumentBytes = wordOrCut(bytes, position);
        position += 2;
        const std::uint64_t arguments = position;
        position += argumentBytes;
        if (!execute(type, arguments, radio)) {
            resumePosition = position;
            paused = true;
            pauseMs = static_cast<float>(static_cast<std::int32_t>(argument(arguments, 1))) * 0.5f;
            return;
        }
    }
}

bool ScenePlayer::execute(std::int32_t type, std::uint64_t argumentPosition, RadioActions& radio)
{
    const Arguments a{*this, argumentPosition};
    switch (type) {
    case kCamera:
        radio.setCamera(a[1]);
        break;
    case kLedOn:
        radio.setLedByGame(true);
        break;
    case kLedOff:
        radio.setLedByGame(false);
        break;
    case kControl:
        radio.setControl((a[1] != 0 ? 1u : 0u) | (a[2] != 0 ? 2u : 0u) | (a[3] != 0 ? 4u : 0u));
        break;
    case kWalkLine:
        radio.walkLine(a[1]);
        break;
    case kTurnTo:
        radio.turnTo(a[1], a[2]);
        break;
    case kHeroAnimation:
        radio.playHeroAnimation(a[1], a[2] != 0);
        break;
    case kBands:
        radio.setBands(a[1] != 0);
        break;
    case kVoice:
        radio.playVoice(a[1]);
        break;
    case kSound:
        radio.queueSound(a[1] & 0xFF, a[2], a[4], a[5]);
        break;
    case kAddItem:
        radio.addItem(a[1]);
        break;
    case kGiveItem:
        radio.giveItem(a[1]);
        break;
    case kObjectAnimation:
        radio.playObjectAnimation(a[0], a[1]);
        break;
    case kAnimOff:
        radio.setAnim(a[0], 0);
        break;
    case kAnim:
        radio.setAnim(a[0], a[1]);
        break;
    case kEffectOn:
        radio.setEffect(a[0], 1);
        break;
    case kEffectOff:
        radio.setEffect(a[0], 0);
        break;
    case kLight:
        radio.setLight(a[1] != 0);
        break;
    case kCharacterMode:
        radio.setCharState(a[0], characterMode(a));
        break;
    case kCharacterShown:
        radio.setCharState(a[0], a[1] != 0 ? 0 : 5);
        break;
    case kSendCharacter:
        radio.sendCharTo(a[0], a[1]);
        break;
    case kWalkCharacter:
        radio.walkChar(a[0], a[1]);
        break;
    case kTurnCharacter:
        radio.turnChar(a[0], a[1], a[2]);
        break;
    case kPlaceCharacter:
        radio.placeChar(a[0], a[1]);
        break;
    case kPlaceHero:
        radio.placeHero(a[1]);
        break;
    case kActor:
        radio.setActor(a[0], a[1]);
        break;
    case kMoveActor:
        radio.moveActor(a[0], a[1]);
        break;
    case kPlaceActor:
        radio.placeActor(a[0], a[1]);
        break;
    case kFadeAndPause:
        // The sequence holds for the whole argument / 2 ms while the fade takes half of that.
        radio.fadeOut(a[1] >> 1);
        return false;
    case kBrightness:
        radio.setBrightness(a[1]);
        break;
    case kShake:
        radio.shakeScreen(static_cast<std::int32_t>(static_cast<std::uint32_t>(a[1]) * 2u), a[2]);
        break;
    case kCharacterStateSix:
        radio.setCharState(a[0], a[1] != 0 ? 6 : 0);
        break;
    case kSaveVariant:
        radio.saveVariant();
        break;
    case kRestoreVariant:
        radio.restoreVariant();
        break;
    case kUseWeapon:
        radio.useWeapon(a[1]);
        break;
    case kExamine:
        radio.examine(a[1]);
        break;
    case kEndExamine:
        radio.endExamine();
        break;
    case kEnableActor:
        radio.enableActor(a[0]);
        break;
    case kDisableActor:
        radio.disableActor(a[0]);
        break;
    default:
        // 3, 12, 18, 37, 40 and the unknown types only take their wait slot, if any
        break;
    }
    return true;
}

std::int32_t ScenePlayer::update(float elapsedMs, RadioActions& radio)
{
    if (!running)
        return -1;
    const float step = std::isfinite(elapsedMs) && elapsedMs > 0.0f ? elapsedMs : 0.0f;

    if (paused) {
        pauseMs -= step;
        if (pauseMs > 0.0f)
            return -1;
        paused = false;
        runFrom(resumePosition, radio);
    }

    // The continuations of the slots freed in this update, in slot order: at most one run per
    // freed slot, so a continuation leading back to its own sequence waits for the next update.
    std::array<std::int32_t, kSceneWaitSlotCount> finished{};
    std::size_t finishedCount = 0;
    for (SceneWaitSlot& slot : waitSlots) {
        if (slot.commandType < 0)
            continue;
        slot.elapsedMs += step;
        if (!waitFinished(*this, slot, radio))
            continue;
        finished[finishedCount++] = slot.continuation;
        slot = SceneWaitSlot{};
    }
    for (std::size_t i = 0; i < finishedCount; ++i) {
        const auto sequence = static_cast<std::uint32_t>(finished[i]);
        if (sequence < sequenceCount)
            runFrom(sequenceStart(sequence), radio);
    }

    if (paused)
        return -1;
    for (const SceneWaitSlot& slot : waitSlots)
        if (slot.commandType >= 0)
            return -1;
    const std::int32_t entry = continuationEntry;
    reset();
    return entry;
}

} // namespace duskward
