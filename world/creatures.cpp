// The creature step of a frame and what the hero's weapons ask of the creatures.
//
// `Viewer::updateActors` walks the level's creatures in list order. A dead one that is still
// shown counts its activity time down; an active, leaving or dying one with a model is updated
// by `updateActorAi`, which runs its kind's machine, moves it by its animation and reads the
// animation's events: a hit (event 1) reaches the hero when he is within the event's value and in
// front of the creature, a grab (2) asks to hold him, 666 makes the creature untargetable or
// targetable again, 999 shakes the screen, and footsteps and voices (200, 201) become sounds.
// The step then carries out what the update asked, logs the creature when its state or animation
// changed, and turns the hero toward a creature that asked for it.
#include "world/creatures.h"

#include "common/game_random.h"
#include "data/animation_state.h"
#include "data/collision_grid.h"
#include "data/level_file.h"
#include "data/model.h"
#include "world/animation_movement.h"
#include "world/creature_behaviours.h"
#include "world/creature_machines.h"
#include "world/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

namespace duskward {
namespace {

// Per kind 0-15: the behaviour and the eye height. Kinds outside the table have no behaviour and
// an eye height of kOtherEyeHeight.
struct KindRow {
    std::int32_t behaviour;
    float eyeHeight;
};
constexpr KindRow kKinds[] = {
    {0, 50.0f},   {1, 120.0f},  {2, 170.0f},  {3, 20.0f}, {4, 80.0f},   {5, 50.0f},  {6, 50.0f},   {7, 120.0f},
    {8, 20.0f},   {9, 190.0f},  {10, 160.0f}, {6, 50.0f}, {11, 180.0f}, {12, 100.0f}, {6, 50.0f}, {10, 160.0f},
};
static_assert(std::size(kKinds) == kActorKindCount);
constexpr float kOtherEyeHeight = 180.0f;

// The kinds that walk one of two ways, chosen at random on their first update: `variant` 25 (the
// walk numbers 25 further on) or 0.
constexpr std::int32_t kTwoWalkKinds[] = {10, 15};
constexpr std::int32_t kSecondWalkOffset = 25;

constexpr std::int32_t kStateEngage = 2;
constexpr std::int32_t kDeathAnimation = 5;

// Animation event ids.
constexpr std::int16_t kEventHit = 1;
constexpr std::int16_t kEventGrab = 2;
constexpr std::int16_t kEventFootstep = 200;
constexpr std::int16_t kEventVoice = 201;
constexpr std::int16_t kEventTargetable = 666;
constexpr std::int16_t kEventShake = 999;

// Collected sounds: 0-23 the kind's event sounds, 1000-1003 its footsteps.
constexpr std::int32_t kKindSoundCount = 24;
constexpr std::int32_t kFootstepSound = 1000;
constexpr std::int32_t kFootstepSoundCount = 4;
// A kind's footsteps take columns 8 + 4 x kind + k of the floor's footstep row.
constexpr std::int32_t kFootstepFirstColumn = 8;

// Where the hero point is without a hero.
constexpr float kNoHeroPoint = 1e9f;

// Seen from the hero: his eye, how far ahead of him and how near a target must be, and the width
// of the line of sight.
constexpr float kHeroEyeHeight = 145.0f;
constexpr float kTargetAhead = 15.0f;
constexpr float kTargetRange = 2000.0f;
constexpr float kSightRadius = 5.0f;

// Sounds and the flashlight's test are taken this far above a creature's feet.
constexpr float kCreatureMiddle = 100.0f;
// A creature's sounds play at their own pitch.
constexpr std::int32_t kCreatureSoundNote = 60;
// A creature's shake of the screen.
constexpr std::int32_t kShakeStrength = 10;
constexpr float kShakeMs = 25.0f;
// The hit reaction of a weapon is decided by the kind's knock-back distance of the weapon:
// value 9 + 2 x weapon, for weapons 0-11.
constexpr std::size_t kKnockBackFirstValue = 9;
constexpr std::int32_t kKnockBackWeapons = 12;

std::int32_t clampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool isKindInTable(std::int32_t kind)
{
    return kind >= 0 && static_cast<std::size_t>(kind) < kActorKindCount;
}

std::int32_t startingLife(const NpcCaracEntry* entry)
{
    return entry && entry->hasData() ? entry->values[kKindStartingLife] : 1;
}

std::int32_t hitDamage(const NpcCaracEntry* entry)
{
    if (!entry || !entry->hasData())
        return 0;
    return std::max<std::int32_t>(entry->values[kKindHitDamage], 0);
}

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::array<float, 3> raised(const std::array<float, 3>& place, float height)
{
    return {place[0], place[1], place[2] + height};
}

} // namespace

ActorEventOutcome handleActorEvents(LevelActor& actor, const ActorAiInputs& inputs, float d, bool withHits,
                                    std::vector<std::int32_t>& sounds)
{
    ActorEventOutcome outcome;
    std::int64_t blow = 0;
    for (const AnimationEvent& event : actor.anim.events) {
        if (withHits && event.kind == kEventHit) {
            const bool reaches = inputs.heroAttackable && d <= static_cast<float>(event.value) &&
                                 facesPoint(actor.anim, inputs.heroPoint);
            if (reaches)
                blow += hitDamage(inputs.entry);
            outcome.hitSeen = true;
            outcome.hitReached = outcome.hitReached || reaches;
        } else if (withHits && event.kind == kEventGrab) {
            if (inputs.heroAttackable)
                actor.grabRequest = event.value;
        }
        collectActorEventSounds(actor, event, sounds);
        if (event.kind == kEventTargetable)
            actor.untargetable = event.value != 0;
        else if (event.kind == kEventShake)
            actor.shakeRequest = true;
    }
    outcome.blow = clampToInt32(blow);
    return outcome;
}

namespace {

// Mode 5: the death animation plays out (without it the creature is dead at once); the creature
// then lies dead and is no longer shown.
void playDeath(LevelActor& actor, const Model& model, const ActorAiInputs& inputs, std::vector<std::int32_t>& sounds)
{
    const std::int32_t death = model.animationIndex(kDeathAnimation);
    std::int32_t result = kAnimationEnded;
    if (death >= 0) {
        result = advance(actor.anim, model, death, inputs.elapsedMs, 0.0f, inputs.grid, true);
        handleActorEvents(actor, inputs, 0.0f, false, sounds);
    }
    if (result != kAnimationRunning) {
        actor.mode = kActorDead;
        actor.active = false;
    }
}

// Life after a loss of `damage` times `times`, computed in 64 bits and kept within 32.
void loseLife(LevelActor& actor, std::int32_t damage, std::int64_t times = 1)
{
    actor.life = clampToInt32(static_cast<std::int64_t>(actor.life) - static_cast<std::int64_t>(damage) * times);
}

// How the creatures with a behaviour take a hit that is not ignored; `close` says whether the
// blow came from within the weapon's knock-back distance.
void reactToHit(LevelActor& actor, std::int32_t behaviour, std::int32_t damage, bool close)
{
    const std::int32_t state = actor.aiState;
    switch (behaviour) {
    case 1:
    case 7:
        loseLife(actor, damage);
        actor.hitCounter = state == 7 || state == 8 ? static_cast<std::int16_t>(actor.hitCounter + 1) : 0;
        if (actor.life < 1)
            actor.mode = kActorDying;
        else
            setActorState(actor, actor.hitCounter < 2 ? 7 : 14);
        break;
    case 2:
    case 4:
        loseLife(actor, damage);
        if (close)
            setActorState(actor, 8); // the knock-back first; death waits for it
        else if (actor.life < 1)
            actor.mode = kActorDying;
        break;
    case 3:
        loseLife(actor, damage);
        if (actor.sharedField == 0) // still up where it lurks: it falls
            setActorState(actor, 14);
        else
            setActorState(actor, close ? 8 : 7);
        break;
    case 5:
    case 8:
        loseLife(actor, damage);
        setActorState(actor, close ? 8 : 7);
        break;
    case 6:
        // The death animation (175 struck down while striking, else 163) is chosen by the shared
        // field.
        loseLife(actor, damage);
        if (state == 19) {
            actor.mode = kActorDying;
            actor.sharedField = 1;
        } else if (actor.life < 1) {
            actor.mode = kActorDying;
            actor.sharedField = 0;
        } else {
            setActorState(actor, 7);
        }
        break;
    case 9:
        loseLife(actor, damage);
        if (actor.life < 1)
            setActorState(actor, 17);
        break;
    case 10:
        if (state == 11 || state == 15)
            break;
        loseLife(actor, damage);
        actor.secondHitCounter =
            state >= 20 && state <= 24 ? static_cast<std::int16_t>(actor.secondHitCounter + 1) : 0;
        actor.hitFlag = 1;
        if (actor.life < 1)
            actor.mode = kActorDying;
        else if (actor.secondHitCounter < 2)
            setActorState(actor, 20);
        else
            setActorState(actor, (gameRand() & 1) != 0 ? 23 : 22);
        break;
    case 11:
        if (state == kStateEngage)
            setActorState(actor, 14);
        break;
    case 12:
        actor.hitCounter = static_cast<std::int16_t>(actor.hitCounter + 1);
        if (actor.hitCounter >= 2) {
            actor.hitCounter = 0;
            setActorState(actor, 12);
        } else if (state == 12) {
            loseLife(actor, damage, 3);
            setActorState(actor, 13);
        } else {
            setActorState(actor, 7);
        }
        if (actor.life < 1)
            actor.mode = kActorDying;
        break;
    default:
        break;
    }
}

bool isEngaging(const LevelActor& actor)
{
    return actor.mode == kActorActive && actor.aiState == kStateEngage;
}

bool isLitByLamp(const Viewer& viewer, const LevelActor& actor)
{
    return viewer.lampReaches(raised(actor.anim.position, kCreatureMiddle));
}

// A dead creature still shown counts its activity time down and is switched off when it runs out.
void countDownActivity(LevelActor& actor, float elapsedMs)
{
    if (!actor.active || actor.activityTime < 0.0f)
        return;
    actor.activityTime -= elapsedMs;
    if (actor.activityTime < 0.0f)
        actor.active = false;
}

// The play-log line of a creature whose state or animation changed since its last line. The text
// is made only when a line is written.
void logWhenChanged(Viewer& viewer, std::size_t index, const LevelActor& actor)
{
    CreatureScratch& scratch = viewer.creatureScratch;
    if (scratch.loggedStates[index] == actor.aiState && scratch.loggedAnimations[index] == actor.anim.animation)
        return;
    scratch.loggedStates[index] = actor.aiState;
    scratch.loggedAnimations[index] = actor.anim.animation;
    const std::int32_t way = actor.pathPosition < actor.path.size() ? actor.path[actor.pathPosition] : -1;
    const std::array<float, 3>& place = actor.anim.position;
    char text[512];
    std::snprintf(text, sizeof text,
                  "actor %llu kind %d model %d animation %d behaviour %d at %.0f,%.0f,%.0f way %d goal %.0f,%.0f",
                  static_cast<unsigned long long>(index), static_cast<int>(actor.kind), static_cast<int>(actor.number),
                  static_cast<int>(actor.anim.animation), static_cast<int>(actor.aiState),
                  static_cast<double>(place[0]), static_cast<double>(place[1]), static_cast<double>(place[2]),
                  static_cast<int>(way), static_cast<double>(actor.goal[0]), static_cast<double>(actor.goal[1]));
    viewer.logLine(text);
}

// A creature grabs the hero, unless he is held already: he is held at once with the animations
// from `base` on, the bite cycles and presses of the creature's kind.
void grabHero(Viewer& viewer, std::size_t index, const LevelActor& actor, std::int32_t base)
{
    const NpcCaracEntry* entry = namedActorKind(viewer.actorKinds, actor.kind);
    const std::int32_t cycles = entry ? entry->values[kKindGrabFirst] : 1;
    const std::int32_t presses = entry ? entry->values[kKindGrabSecond] : 1;
    viewer.heroState.startHeld(base, cycles, presses);
    viewer.holdingActor = static_cast<std::int32_t>(index);
    viewer.logLine("grabbed by actor kind " + std::to_string(actor.kind) + ", animations from " + std::to_string(base));
}

} // namespace

std::int32_t actorBehaviour(std::int32_t kind)
{
    return isKindInTable(kind) ? kKinds[static_cast<std::size_t>(kind)].behaviour : 0;
}

float actorEyeHeight(std::int32_t kind)
{
    return isKindInTable(kind) ? kKinds[static_cast<std::size_t>(kind)].eyeHeight : kOtherEyeHeight;
}

const NpcCaracEntry* namedActorKind(const NpcCaracTable& table, std::int32_t kind)
{
    const NpcCaracEntry* entry = findActorKind(table, kind);
    return entry && entry->hasData() ? entry : nullptr;
}

std::int32_t resolveActorAnimation(const Model& model, std::int32_t number)
{
    if (const std::int32_t index = model.animationIndex(number); index >= 0)
        return index;
    if (const std::int32_t index = model.animationIndex(1); index >= 0)
        return index;
    return model.animations.empty() ? -1 : 0;
}

std::int32_t updateActorAi(LevelActor& actor, const Model& model, const ActorAiInputs& inputs,
                           std::vector<std::int32_t>& sounds)
{
    if (actor.life < 0)
        actor.life = startingLife(inputs.entry);
    if (actor.variant < 0) {
        const bool twoWalks = std::find(std::begin(kTwoWalkKinds), std::end(kTwoWalkKinds), actor.kind) !=
                              std::end(kTwoWalkKinds);
        actor.variant = twoWalks && (gameRand() & 1) != 0 ? kSecondWalkOffset : 0;
    }
    if (actorBehaviour(actor.kind) != 0)
        return runActorBehaviour(actor, model, inputs, sounds);
    if (actor.mode == kActorLeaving) {
        actor.mode = kActorOff;
        actor.active = false;
        return 0;
    }
    if (actor.mode == kActorDying) {
        playDeath(actor, model, inputs, sounds);
        return 0;
    }

    const float d = distance3(actor.anim.position, inputs.heroPoint);
    const bool generic = actor.kind == 0;
    const CreatureChoice choice =
        generic ? runGenericMachine(actor, inputs, d) : runFallbackMachine(actor, model, inputs, d);
    const std::int32_t result = advance(actor.anim, model, resolveActorAnimation(model, choice.animation),
                                        inputs.elapsedMs, choice.turn, inputs.grid, true);
    keepFromHero(actor.anim, inputs.heroPoint);
    const std::int32_t blow = handleActorEvents(actor, inputs, d, true, sounds).blow;
    if (generic)
        genericPostStep(actor, result);
    else
        fallbackPostStep(actor, result, d, inputs.heroAttackable);
    return blow;
}

void collectActorEventSounds(LevelActor& actor, const AnimationEvent& event, std::vector<std::int32_t>& sounds)
{
    // Counters 0-4 take turns between two sounds; each is advanced (8 bits, wrapping) when used,
    // and its value before that decides.
    const auto counter = [&actor](std::size_t which) {
        return actor.eventCounters[which]++;
    };
    const std::int32_t v = event.value;
    if (event.kind == kEventFootstep) {
        if (v < kFootstepSoundCount)
            sounds.push_back(kFootstepSound + v);
        else if (v == 100)
            sounds.push_back(kFootstepSound + (counter(0) & 1));
        return;
    }
    if (event.kind != kEventVoice)
        return;
    const std::int32_t r = gameRand();
    if (v < kKindSoundCount) {
        sounds.push_back(v);
        return;
    }
    switch (v) {
    case 100: sounds.push_back(r % 6); break;
    case 101: sounds.push_back(r & 1); break;
    case 102: sounds.push_back(2 + (r & 1)); break;
    case 103:
        sounds.push_back(4 + (r & 1));
        sounds.push_back(gameRand() & 3);
        break;
    case 104: sounds.push_back(r & 3); break;
    case 200: sounds.push_back(19 + r % 5); break;
    case 201: sounds.push_back(19 + (r & 1)); break;
    case 202:
    case 203:
    case 204:
        if (r % 6 == 0)
            sounds.push_back(v - 181);
        break;
    case 205:
        if ((counter(1) & 3) != 3)
            sounds.push_back(19 + r % 3);
        break;
    case 206: sounds.push_back(21 + r % 3); break;
    case 300:
        if ((r & 4) == 0)
            sounds.push_back(17 + (gameRand() & 1));
        break;
    case 301:
        if ((r & 4) == 0)
            sounds.push_back(17);
        break;
    case 302:
        if ((r & 4) == 0)
            sounds.push_back(18);
        break;
    case 303:
        if ((r & 7) == 0)
            sounds.push_back(17 + (gameRand() & 1));
        break;
    case 304: sounds.push_back((r & 3) != 0 ? 17 : 20); break;
    case 310: sounds.push_back((counter(2) & 1) != 0 ? 15 : 18); break;
    case 320:
        if ((r & 7) == 0)
            sounds.push_back(16);
        break;
    case 330: sounds.push_back((counter(3) & 1) != 0 ? 14 : 15); break;
    case 331: sounds.push_back((counter(4) & 1) != 0 ? 11 : 12); break;
    case 335: sounds.push_back(13 + (r & 1)); break;
    case 336: sounds.push_back(13 + r % 3); break;
    case 340: sounds.push_back(8 + (r & 3)); break;
    case 341: sounds.push_back(8 + (r & 1)); break;
    case 342: sounds.push_back(10 + (r & 1)); break;
    case 345: sounds.push_back(6 + (r & 1)); break;
    default: break;
    }
}

std::int32_t actorSoundIndex(const LevelData& level, const LevelActor& actor, std::int32_t sound)
{
    if (!isKindInTable(actor.kind))
        return -1;
    const auto kind = static_cast<std::size_t>(actor.kind);
    if (sound >= 0 && sound < kKindSoundCount)
        return level.actorSounds[kind][static_cast<std::size_t>(sound)];
    if (sound < kFootstepSound || sound >= kFootstepSound + kFootstepSoundCount)
        return -1;
    const std::int32_t tag = actor.anim.floorTag;
    if (tag < 0 || static_cast<std::size_t>(tag) >= level.footstepTables.size())
        return -1;
    const std::size_t column =
        static_cast<std::size_t>(sound - kFootstepSound + kFootstepSoundCount * actor.kind + kFootstepFirstColumn);
    return level.footstepTables[static_cast<std::size_t>(tag)].column[column];
}

VisibleTargets findVisibleTargets(std::span<const LevelActor> actors, const AnimationState& hero,
                                  const CollisionGrid* grid)
{
    VisibleTargets found;
    const std::array<float, 3> eye = raised(hero.position, kHeroEyeHeight);
    const float c = std::cos(hero.heading);
    const float s = std::sin(hero.heading);
    const std::size_t count = std::min<std::size_t>(actors.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < count; ++i) {
        const LevelActor& actor = actors[i];
        if (actor.mode != kActorActive || !actor.active || actor.untargetable || actor.life == 0)
            continue;
        const std::array<float, 3> point = raised(actor.anim.position, actorEyeHeight(actor.kind));
        const float ahead = c * (point[1] - hero.position[1]) - s * (point[0] - hero.position[0]);
        if (!(ahead > kTargetAhead))
            continue;
        const float distance = distance3(eye, point);
        if (!(distance < kTargetRange))
            continue;
        if (found.count == VisibleTargets::kMost && !(distance < found.items[VisibleTargets::kMost - 1].distance))
            continue;
        if (std::array<float, 3> end{}; grid && grid->moveWithSlide(eye, point, kSightRadius, end))
            continue;
        // Into its place among the nearest three; of equal distances the earlier creature first.
        std::size_t at = 0;
        while (at < found.count && !(distance < found.items[at].distance))
            ++at;
        if (found.count < VisibleTargets::kMost)
            ++found.count;
        for (std::size_t k = found.count - 1; k > at; --k)
            found.items[k] = found.items[k - 1];
        found.items[at] = {static_cast<std::int32_t>(i), distance};
    }
    return found;
}

std::int32_t nearestTarget(std::span<const LevelActor> actors, const AnimationState& hero, const CollisionGrid* grid)
{
    const VisibleTargets targets = findVisibleTargets(actors, hero, grid);
    return targets.count > 0 ? targets.items[0].actor : -1;
}

bool takeHit(LevelActor& actor, std::int32_t damage, const NpcCaracEntry* entry, float distance, std::int32_t weapon)
{
    if (actor.mode != kActorActive)
        return false;
    if (actor.life < 0)
        actor.life = startingLife(entry);
    const std::int32_t behaviour = actorBehaviour(actor.kind);
    if (behaviour == 0) {
        loseLife(actor, damage);
        setActorState(actor, 7);
        return true;
    }
    if (actor.untargetable)
        return true;
    bool close = false;
    if (entry && entry->hasData() && weapon >= 0 && weapon < kKnockBackWeapons) {
        const std::size_t value = kKnockBackFirstValue + 2 * static_cast<std::size_t>(weapon);
        close = static_cast<float>(entry->values[value]) >= distance;
    }
    reactToHit(actor, behaviour, damage, close);
    return true;
}

void Viewer::updateActors(float elapsedMs)
{
    if (!levelLoaded)
        return;
    std::vector<LevelActor>& actors = level.actors;
    CreatureScratch& scratch = creatureScratch;
    if (scratch.loggedStates.size() != actors.size() || scratch.loggedAnimations.size() != actors.size()) {
        scratch.loggedStates.assign(actors.size(), -1);
        scratch.loggedAnimations.assign(actors.size(), -1);
    }

    const bool heroPresent = heroIndex < heroes.size() && heroPlaced;
    const std::array<float, 3> heroPoint =
        heroPresent ? heroState.position : std::array<float, 3>{kNoHeroPoint, kNoHeroPoint, kNoHeroPoint};
    const bool attackable = heroPresent && heroState.state != kHeroDead && heroState.state != kHeroHeld;
    const CollisionGrid* grid = collisionGrid();
    // Creatures engaging the hero, kept up to date as each is updated.
    std::size_t engaging = static_cast<std::size_t>(std::count_if(actors.begin(), actors.end(), isEngaging));

    for (std::size_t i = 0; i < actors.size(); ++i) {
        LevelActor& actor = actors[i];
        if ((actor.mode == kActorDying || actor.mode == kActorDead) && actor.deathEntry >= 0) {
            const std::int32_t entry = actor.deathEntry;
            actor.deathEntry = -1;
            scripts.startEntry(entry);
        }
        if (actor.mode == kActorDead) {
            countDownActivity(actor, elapsedMs);
            continue;
        }
        if (actor.mode != kActorActive && actor.mode != kActorLeaving && actor.mode != kActorDying)
            continue;
        if (actor.number < 0 || static_cast<std::size_t>(actor.number) >= levelModels.size())
            continue;

        const bool wasEngaging = isEngaging(actor);
        ActorAiInputs inputs;
        inputs.heroPoint = heroPoint;
        inputs.heroAttackable = attackable;
        inputs.elapsedMs = elapsedMs;
        inputs.grid = grid;
        inputs.entry = findActorKind(actorKinds, actor.kind);
        inputs.lit = heroPresent && isLitByLamp(*this, actor);
        inputs.heroHeading = heroState.heading;
        inputs.otherEngaging = engaging > (wasEngaging ? 1u : 0u);
        inputs.pathNodes = level.pathNodes;
        inputs.pathSearch = &scratch.pathSearch;
        scratch.sounds.clear();
        const std::int32_t blow =
            updateActorAi(actor, levelModels[static_cast<std::size_t>(actor.number)], inputs, scratch.sounds);
        engaging = engaging - (wasEngaging ? 1u : 0u) + (isEngaging(actor) ? 1u : 0u);

        logWhenChanged(*this, i, actor);

        if (actor.faceHero) {
            actor.faceHero = false;
            if (heroPresent)
                heroState.heading = std::atan2(-(actor.anim.position[0] - heroPoint[0]),
                                               actor.anim.position[1] - heroPoint[1]);
        }
        // The hero may have been grabbed by a creature before this one in the same frame.
        if (actor.grabRequest >= 0) {
            const std::int32_t base = actor.grabRequest;
            actor.grabRequest = -1;
            if (attackable && heroState.state != kHeroHeld)
                grabHero(*this, i, actor, base);
        }
        if (actor.arrived) {
            actor.arrived = false;
            if (actor.arrivalEntry >= 0)
                scripts.startEntry(actor.arrivalEntry);
            actor.arrivalEntry = -1;
        }
        if (actor.shakeRequest) {
            actor.shakeRequest = false;
            shake.amplitude = kShakeStrength;
            shake.remainingMs = kShakeMs;
        }
        for (const std::int32_t sound : scratch.sounds) {
            const std::int32_t index = actorSoundIndex(level, actor, sound);
            if (index < 0 || static_cast<std::size_t>(index) >= levelSounds.size())
                continue;
            playSoundAt(levelSounds[static_cast<std::size_t>(index)], raised(actor.anim.position, kCreatureMiddle),
                        kCreatureSoundNote, 0, false);
        }
        if (blow > 0 && attackable && heroState.state != kHeroDead)
            applyBlow(actor, blow);
    }
}

} // namespace duskward
