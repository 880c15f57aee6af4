// A creature's 24 animation slots: what its attacks, hits and death start besides its animation.
// Each slot names a particle effect, a property animation of the creature's parts or one of its
// colour; slots are started three at a time from a first slot (0 by the creature's own events, 16
// and 20 by the two kinds of hit reaction).
#include "data/level_file.h"
#include "world/level_effects.h"
#include "world/viewer.h"

namespace duskward {
namespace {

// The kinds a slot can have. Kind 4 holds the number of another slot in its value; a kind not
// listed here starts nothing.
constexpr std::int32_t kSlotEffect = 1;
constexpr std::int32_t kSlotPartAnimation = 2;
constexpr std::int32_t kSlotColourAnimation = 3;
constexpr std::int32_t kSlotSameAs = 4;
constexpr std::int32_t kSlotsPerStart = 3;

// The index must fit both lists, since callers go on to use it in the level's actors and in the
// viewer's effects.
bool hasActorEffects(const Viewer& viewer, std::int32_t actor)
{
    return actor >= 0 && static_cast<std::size_t>(actor) < viewer.level.actors.size() &&
           static_cast<std::size_t>(actor) < viewer.actorEffects.size();
}

// Null for an index outside the list. The pointer leads into the viewer's own list, so it must not
// be kept across a change of that list.
const std::shared_ptr<const PropertyAnimation>* propertyAnimation(const Viewer& viewer, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= viewer.propertyAnimations.size())
        return nullptr;
    return &viewer.propertyAnimations[static_cast<std::size_t>(index)];
}

} // namespace

// Follows a "same as" slot one step and no further, so slots that name each other can't loop. If
// the named slot is itself of that kind, the result keeps kind 4 and starts nothing. `slot` itself
// isn't checked.
ActorSlot actorSlot(const LevelActor& actor, std::size_t slot)
{
    ActorSlot result{actor.slotKinds[slot], actor.slotValues[slot]};
    if (result.kind == kSlotSameAs && result.value >= 0 && static_cast<std::size_t>(result.value) < kActorSlotCount) {
        const auto named = static_cast<std::size_t>(result.value);
        result = {actor.slotKinds[named], actor.slotValues[named]};
    }
    return result;
}

// An index outside the definitions gives a default-made instance, so callers need no check of
// their own.
EffectInstance makeEffect(std::span<const std::shared_ptr<const EffectDefinition>> definitions, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= definitions.size())
        return EffectInstance();
    return EffectInstance(definitions[static_cast<std::size_t>(index)]);
}

// Does nothing unless all three slots exist: with 24 slots, 21 is the last valid first slot. The
// sign is tested before the cast, which would turn a negative number into a huge one.
void Viewer::startActorSlotAnimations(std::int32_t actor, std::int32_t firstSlot)
{
    if (!hasActorEffects(*this, actor) || firstSlot < 0 ||
        static_cast<std::size_t>(firstSlot) + kSlotsPerStart > kActorSlotCount)
        return;
    const LevelActor& row = level.actors[static_cast<std::size_t>(actor)];
    ActorEffects& effects = actorEffects[static_cast<std::size_t>(actor)];
    for (std::size_t i = static_cast<std::size_t>(firstSlot); i < static_cast<std::size_t>(firstSlot) + kSlotsPerStart;
         ++i) {
        const ActorSlot slot = actorSlot(row, i);
        if (slot.kind == kSlotEffect) {
            // Rewinds the effect made for slot `i` itself; one without a definition is left alone.
            if (effects.slotEffects[i].definition())
                effects.slotEffects[i].emittedTime = 0;
        } else if (slot.kind == kSlotPartAnimation) {
            if (const auto* animation = propertyAnimation(*this, slot.value)) {
                // The running animation is finished on the part before the next one starts, so the
                // new one doesn't begin from a half-applied state. When two of the three slots are
                // of this kind, the later one wins.
                effects.part.player.finishPart(effects.part.target);
                effects.part.player.start(*animation);
            }
        } else if (slot.kind == kSlotColourAnimation) {
            if (const auto* animation = propertyAnimation(*this, slot.value)) {
                effects.colourPlayer.finishColour(effects.colourTarget);
                effects.colourPlayer.startWithValue(*animation, effects.colourTarget);
                effects.colourRunning = true;
            }
        }
    }
}

// The part animation is finished here even if none of the started slots holds one. A reaction
// other than 1 or 2 uses the first slots, 0 to 2.
void Viewer::startActorHitAnimations(std::int32_t actor, std::int32_t hitReaction)
{
    if (!hasActorEffects(*this, actor))
        return;
    ActorEffects& effects = actorEffects[static_cast<std::size_t>(actor)];
    effects.part.player.finishPart(effects.part.target);
    startActorSlotAnimations(actor, hitReaction == 1 ? 16 : hitReaction == 2 ? 20 : 0);
}

} // namespace duskward
