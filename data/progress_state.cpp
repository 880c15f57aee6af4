/*
 * Squeezes the state of a level's creatures and objects into progress slots and puts it back. Each
 * pack function has an unpack function that relies on the same bit positions, so a change to one
 * side must be made on the other. Packing narrows a creature's values, so a round trip keeps only
 * what fits the fields, and unpacking an empty slot returns false before it touches its target.
 */
#include "data/progress_state.h"

#include "data/level_file.h"

namespace duskward {
namespace {

// Set in each packed creature, so one whose other packedState fields are all zero still differs
// from a zeroed, empty slot.
constexpr std::uint32_t kStoredBit = 1u;
constexpr unsigned kAiStateShift = 1;
constexpr unsigned kLifeShift = 9;
constexpr std::uint32_t kLifeMask = 0x3FF;
constexpr std::uint32_t kNoLife = 1023;
constexpr std::int32_t kLargestStoredLife = 1022;
constexpr unsigned kActiveShift = 20;
constexpr unsigned kUntargetableShift = 21;
constexpr unsigned kScriptTargetShift = 22;
constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kNoScriptTarget = 255;
constexpr unsigned kModeShift = 12;
constexpr std::uint32_t kModeMask = 3;
constexpr std::uint32_t kPackedModeLowByte = 0xFF;
constexpr std::int32_t kModeDead = 2;
constexpr std::int32_t kModeLeaving = 4;
constexpr std::int32_t kModeDying = 5;

constexpr std::uint8_t kObjectStored = 1;
constexpr std::uint8_t kObjectShown = 2;
constexpr std::uint8_t kObjectPickable = 4;

std::uint32_t bitOf(bool value, unsigned shift)
{
    return static_cast<std::uint32_t>(value) << shift;
}

} // namespace

ActorProgress packActorProgress(LevelActor& actor)
{
    // This changes the live creature, not the stored word: 4 modulo 4 is 0, so packedMode would
    // come out the same without it.
    if (actor.mode == kModeLeaving)
        actor.mode = 0;
    // Life 5000 is stored as 1022 and comes back as 1022; life -7 is stored as 1023 and comes back
    // as -1.
    const std::uint32_t life = actor.life < 0 ? kNoLife
                               : actor.life > kLargestStoredLife
                                   ? static_cast<std::uint32_t>(kLargestStoredLife)
                                   : static_cast<std::uint32_t>(actor.life);
    ActorProgress stored;
    // Masking before the shift keeps a negative or large value out of its neighbours' bits, and
    // turns a scriptTarget of -1 into 255, the mark for none. With aiState 3, life 100, active
    // set, untargetable clear and scriptTarget -1 the word is 0x3FD0C807.
    stored.packedState = kStoredBit | (static_cast<std::uint32_t>(actor.aiState) & kByteMask) << kAiStateShift |
                         life << kLifeShift | bitOf(actor.active, kActiveShift) |
                         bitOf(actor.untargetable, kUntargetableShift) |
                         (static_cast<std::uint32_t>(actor.scriptTarget) & kByteMask) << kScriptTargetShift;
    // The mode is kept modulo 4, which would bring a dying creature (5) back active (1) with no life
    // left, fighting on while shots and aiming pass it by: it is stored as dead.
    const std::int32_t mode = actor.mode == kModeDying ? kModeDead : actor.mode;
    // A dying or dead creature gives 0x20FF, which unpacks to mode 2.
    stored.packedMode = kPackedModeLowByte | (static_cast<std::uint32_t>(mode) & kModeMask) << kModeShift;
    return stored;
}

bool unpackActorProgress(const ActorProgress& stored, LevelActor& actor)
{
    if ((stored.packedState & kStoredBit) == 0)
        return false;
    actor.mode = static_cast<std::int32_t>(stored.packedMode >> kModeShift & kModeMask);
    actor.aiState = static_cast<std::int32_t>(stored.packedState >> kAiStateShift & kByteMask);
    const std::uint32_t life = stored.packedState >> kLifeShift & kLifeMask;
    actor.life = life == kNoLife ? -1 : static_cast<std::int32_t>(life);
    actor.active = (stored.packedState >> kActiveShift & 1u) != 0;
    actor.untargetable = (stored.packedState >> kUntargetableShift & 1u) != 0;
    const std::uint32_t target = stored.packedState >> kScriptTargetShift & kByteMask;
    actor.scriptTarget = target == kNoScriptTarget ? -1 : static_cast<std::int32_t>(target);
    // The slot keeps no path, so the one the creature has now does not belong to the restored
    // state.
    actor.path.clear();
    return true;
}

std::uint8_t packObjectProgress(const LevelObject& object)
{
    // A shown object that is not pickable gives 3; one that is neither gives 1, which still counts
    // as stored.
    return static_cast<std::uint8_t>(kObjectStored | (object.shown ? kObjectShown : 0) |
                                     (object.pickable ? kObjectPickable : 0));
}

bool unpackObjectProgress(std::uint8_t stored, LevelObject& object)
{
    if ((stored & kObjectStored) == 0)
        return false;
    object.shown = (stored & kObjectShown) != 0;
    object.pickable = (stored & kObjectPickable) != 0;
    return true;
}

} // namespace duskward
