#pragma once
// The creatures of a level: its `LevelActor`s, each with an `AnimationState` (`anim`) that holds
// its place, heading and animation.
//
// A creature's kind picks its row of the actor kind table (kinds 0-15, `Viewer::actorKinds`) and
// its behaviour. Kind 0 runs the generic state machine, kinds 1-15 one of twelve behaviours, and
// any other kind (negative ones too) a small fallback machine. A machine works on the creature's
// `aiState`: every update it picks an animation number and a turn and may change the state;
// whoever changes `aiState` sets `newState`, and the handler of the state reads and clears it to
// run its entry step. `mode` says whether the creature is about at all: 0 off, 1 active (the
// machines run), 2 dead, 4 leaving play, 5 dying (its death animation plays, then it is dead).
//
// Once per frame `Viewer::updateActors` (world/viewer.h) runs `updateActorAi` for every creature
// and carries out what the update asked of the world: a blow to the hero, a grab, a screen shake,
// sounds, script entries on arrival and on death. This header also holds what the hero's weapons
// ask of the creatures: which of them the hero sees as targets, how high a creature is aimed at,
// and how a creature takes a hit.
#include "data/actor_tables.h"
#include "data/level_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

struct AnimationEvent;
struct AnimationState;
struct CollisionGrid;
struct LevelActor;
struct LevelData;
struct Model;
struct PathNode;
struct PathSearch;

// The behaviour (1-12) that creatures of a kind run; 0 for kind 0 (the generic machine) and for
// every kind outside 1-15 (the fallback machine).
std::int32_t actorBehaviour(std::int32_t kind);

// How far above its feet a creature of a kind is aimed at, seen and lit.
float actorEyeHeight(std::int32_t kind);

// The entry of a kind that has data (a name), or null.
const NpcCaracEntry* namedActorKind(const NpcCaracTable& table, std::int32_t kind);

// The index of animation number `number` of a creature's model; when the model lacks it, that of
// number 1, then index 0; -1 when the model has no animations.
std::int32_t resolveActorAnimation(const Model& model, std::int32_t number);

// What one creature's update sees of the world.
struct ActorAiInputs {
    std::array<float, 3> heroPoint{}; // far away (1e9 on every axis) without a hero
    bool heroAttackable = false;      // a hero is there and is neither dead nor held
    float elapsedMs = 0.0f;
    const CollisionGrid* grid = nullptr;
    const NpcCaracEntry* entry = nullptr; // the kind's row; null for a kind outside 0-15
    bool lit = false;                     // the hero's flashlight shines on the creature
    float heroHeading = 0.0f;
    bool otherEngaging = false; // another active creature is in state 2 (engaging the hero)
    std::span<const PathNode> pathNodes;
    // Storage kept from search to search of the creatures' routes; null: a search of its own.
    PathSearch* pathSearch = nullptr;
};

// One update of a creature in mode 1, 4 or 5 (see the top of this file): its life and walk variant
// set when unset, its machine, the move by the animation, the hero kept at arm's length and the
// frame's animation events. Sounds the events ask for are appended to `sounds` (see
// `collectActorEventSounds`). Returns the damage of the hits that reached the hero this frame.
std::int32_t updateActorAi(LevelActor& actor, const Model& model, const ActorAiInputs& inputs,
                           std::vector<std::int32_t>& sounds);

// The sounds an animation event asks for: footsteps (event 200) as 1000-1003, to be looked up in
// the footstep table of the floor, and voices (event 201) as the kind's event sounds 0-23, some of
// them chosen at random with `gameRand` (one number drawn for every voice event) or in turn with
// the creature's five event counters. Other events ask for none.
void collectActorEventSounds(LevelActor& actor, const AnimationEvent& event, std::vector<std::int32_t>& sounds);

// The level sound index of a collected sound of a creature: 0-23 the level's creature sound of
// that number for the creature's kind, 1000-1003 the footstep of the floor it stands on. -1 when
// there is none (a kind outside 0-15, a floor without a footstep row, another number); the index
// may still lie beyond the level's sounds.
std::int32_t actorSoundIndex(const LevelData& level, const LevelActor& actor, std::int32_t sound);

// Up to three creatures the hero can shoot at, nearest first.
struct VisibleTarget {
    std::int32_t actor = -1;
    float distance = 0.0f; // from the hero's eye to the creature's eye point
};
struct VisibleTargets {
    static constexpr std::size_t kMost = 3;
    std::array<VisibleTarget, kMost> items{};
    std::size_t count = 0;
};

// The active, targetable, living creatures whose eye point lies more than 15 units ahead of the
// hero, nearer than 2000 to the hero's eye (145 above the feet) and, with a grid, in a line from
// it free of walls; the three nearest, nearest first.
VisibleTargets findVisibleTargets(std::span<const LevelActor> actors, const AnimationState& hero,
                                  const CollisionGrid* grid);
// The first of them; -1 when there is none.
std::int32_t nearestTarget(std::span<const LevelActor> actors, const AnimationState& hero, const CollisionGrid* grid);

// A blow of the hero's weapon `weapon` (or of a falling thing) from `distance` away lands on the
// creature: false when it is not active (mode 1). The creature's life is set when unset, and it
// loses the damage and reacts as its behaviour does; a creature with a behaviour that is
// untargetable takes nothing. Life stays within 32 bits.
bool takeHit(LevelActor& actor, std::int32_t damage, const NpcCaracEntry* entry, float distance, std::int32_t weapon);

} // namespace duskward
