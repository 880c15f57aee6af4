#pragma once
// A level of the game as the world simulation holds it.
//
// Every level is a folder "levels\<number>" of the game folder; its level file (named after a
// hero model) is one "DRAM" chunk whose payload holds everything the world needs apart from
// pictures and 3D models. The payload starts with a header of at least 1072 bytes: two magic
// words, the level flags, three script code positions, the ambient colours, the sound tables,
// the offset of the text block, the hero animation model, the four level effect numbers, and the
// record counts and offsets of the sections 235 to 250 (section n has its offset in header word
// n). Sections 235-248 are tables of fixed-size rows (trigger rows, zone rows, entry points,
// actors, objects, scene characters, effect emitters, animated lights, lights, path nodes, spots,
// walk points, footstep tables, script entries); 249 is the collision grid and 250 the trigger
// geometry. All offsets in the payload are payload offsets (file offset - 12), 0 meaning absent.
//
// `LevelData` keeps the payload bytes whole: the level's script code is run straight out of them.
// A code position is the payload offset of a script block (a 12-byte header, then the code); 0
// means no script. The reader passes on only positions whose block header lies inside the
// payload, so the script machine is never handed a position outside it.
//
// The rows keep the file's values widened to 32 bits, plus the run-time fields that the world
// writes into them (object, actor and scene-character state, light switch counts), at their
// initial values. Indices into other tables (models, actor kinds, progress slots, effects,
// property animations) are kept as read: they are checked where they are used.
#include "data/animation_state.h"
#include "data/collision_grid.h"
#include "data/trigger_zones.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// Section 235: the scripts of trigger plane i.
struct TriggerRow {
    std::int32_t camera = -1; // camera number the row applies to; negative = any camera
    std::int32_t enterScript = 0;
    std::int32_t leaveScript = 0;

    bool operator==(const TriggerRow&) const = default;
};

// Section 236: the scripts and accepted items of zone i (in memory order; the file differs).
struct ZoneRow {
    std::int32_t flags = 0; // bit 1 (2): facing test; bit 2 (4): any item is accepted
    std::int32_t enterScript = 0;
    std::int32_t leaveScript = 0;
    std::int32_t actionScript = 0;
    std::int32_t facingDirection = 0; // degrees
    std::int32_t facingTolerance = 0; // degrees
    std::int32_t itemScript = 0;
    std::array<std::int32_t, 4> acceptedItems{-1, -1, -1, -1}; // negative = none

    bool operator==(const ZoneRow&) const = default;
};

// Section 237: a place where the hero may arrive.
struct EntryPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float heading = 0.0f;
    std::int32_t id = 0;
    std::int32_t camera = 0;
    bool isDefault = false; // the file's default tag is 100
    std::int32_t arrivalScript = 0;

    bool operator==(const EntryPoint&) const = default;
};

// Section 246: a walk point; scripts name it by index.
struct LevelWaypoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float heading = 0.0f;
    // The two values between the place and the heading in the file: a script that puts an object
    // or a creature on the point gives it these as its first two angles.
    std::array<float, 2> angles{};

    bool operator==(const LevelWaypoint&) const = default;
};

// Section 245: a spot; scripts name it by index.
struct LevelSpot {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const LevelSpot&) const = default;
};

// Section 241.
struct EffectEmitter {
    std::int32_t effect = -1; // index into the level's effect definitions; negative = none
    std::uint16_t flags = 0;  // bit 0: emits without end from the start
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float value = 0.0f; // handed to the effect instance with the position

    bool operator==(const EffectEmitter&) const = default;
};

// Section 242: a light driven by a property animation.
struct AnimatedLight {
    std::int32_t propertyAnimation = -1; // index into the level's property animations; negative = none
    std::uint16_t flags = 0;             // bit 0: starts switched on
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool switchedOn = false;
    // Switch-ons so far; the world restarts the light's animation whenever it changes.
    std::int32_t switchOnCount = 0;

    bool operator==(const AnimatedLight&) const = default;
};

// Section 243.
struct LevelLight {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::array<std::uint8_t, 3> litColour{};  // red, green, blue while the level is lit
    std::array<std::uint8_t, 3> darkColour{}; // otherwise
    float innerRadius = 0.0f;
    float radius = 0.0f;

    bool operator==(const LevelLight&) const = default;
};

// Section 244: a node of the creatures' path graph.
struct PathNode {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Directed links; every index is below the number of nodes.
    std::vector<std::int32_t> neighbours;

    bool operator==(const PathNode&) const = default;
};

// Section 247: level sound numbers. Columns 0-7 serve the hero's footstep events, columns
// 8 + 4 x kind + k (k = 0-3) footstep event 1000 + k of actors of that kind.
struct FootstepTable {
    std::array<std::int16_t, 72> column{};

    bool operator==(const FootstepTable&) const = default;
};

// Section 248: a script entry of the level, started by id.
struct ScriptEntry {
    std::int32_t id = 0;
    std::int32_t codePosition = 0;

    bool operator==(const ScriptEntry&) const = default;
};

// Section 239: a placed object.
struct LevelObject {
    std::array<float, 3> position{};
    std::array<float, 3> angles{}; // rotation angles of the placement; the third is the heading
    std::int32_t model = 0;         // index into the level's models
    std::int32_t moveAnimation = 0; // animation number of the object's move
    // bit 0: has a progress slot; 1: shown; 2: drawn as a model; 3: moving; 4 and 8: glint;
    // 5: pickable; 6: glint only in the flashlight beam; 2 and 7 together: has part blocks.
    std::uint16_t flags = 0;
    bool shown = false;
    std::int32_t progressSlot = -1;
    bool pickable = false; // flag bit 5
    bool moving = false;   // flag bit 3: the object is moving along its move animation
    std::array<std::int32_t, 4> partCountdowns{}; // countdown of each part, in milliseconds
    std::array<bool, 4> partPending{}; // restart flag of each part
    std::array<std::int32_t, 4> partEffect{-1, -1, -1, -1};    // effect of each part's emitter
    std::array<std::int32_t, 4> partBone{};                    // bone of each part's emitter
    std::array<std::int32_t, 4> partAnimation{-1, -1, -1, -1}; // property animation of each part
    std::int32_t scriptValue = 0; // the level scripts' own value for the object
    AnimationState animation;

    bool operator==(const LevelObject&) const = default;
};

// Section 240: a character of the scenes.
struct SceneCharacter {
    std::array<float, 3> position{};
    std::array<float, 2> angles{};
    float heading = 0.0f;
    std::int32_t model = 0; // index into the level's models
    std::uint16_t flags = 0;
    // 0 at load, 5 (hidden) when flag bit 0 is clear; at run time 6 follows the hero and 4 plays
    // `targetAnimation` once, then returns to 0.
    std::int32_t state = 0;
    std::int32_t targetAnimation = 0;
    // Walking to a target and timed turns (run time).
    bool walking = false;
    bool arrived = false;
    std::int32_t targetPoint = 0;
    std::array<float, 3> walkStart{};
    std::array<float, 3> walkTarget{};
    bool turning = false;
    float turnFrom = 0.0f;
    float turnTo = 0.0f;
    float turnElapsed = 0.0f;
    float turnDuration = 0.0f;
    AnimationState anim;

    bool operator==(const SceneCharacter&) const = default;
};

// A creature's `mode`. The scripts put a creature in play, take it out or let it fall; the world
// plays a fall (dying) and then sets it dead.
inline constexpr std::int32_t kActorOff = 0;
inline constexpr std::int32_t kActorActive = 1;
inline constexpr std::int32_t kActorDead = 2;
inline constexpr std::int32_t kActorLeaving = 4;
inline constexpr std::int32_t kActorDying = 5;

// Section 238: a creature.
struct LevelActor {
    std::int32_t number = 0; // index of the creature's model among the level's models
    std::int32_t kind = 0;   // 0-15 select the kind's table row and behaviour
    std::int32_t progressSlot = -1; // slot 0-255 in the progress state, -1 none
    std::array<float, 3> position{};
    std::array<float, 2> angles{};
    float heading = 0.0f;
    std::int32_t mode = 0; // 0 off, 1 active, 2 dead, 4 leaving, 5 dying
    bool active = false;
    std::int32_t aiState = 1; // state of the creature's state machine
    bool newState = true;     // the current aiState has not run its entry step yet
    std::int32_t life = -1;   // not yet set
    std::int32_t variant = -1;
    std::int32_t scriptTarget = -1; // path node a script sends the creature to
    std::int32_t arrivalEntry = -1; // script entry run on arrival
    std::int32_t deathEntry = -1;   // script entry run on death
    float range = -1.0f;            // own alert range; unset while negative
    std::int32_t behaviourValue = 200; // also the level scripts' value for the creature
    bool scriptFlag = false;           // the level scripts' flag for the creature; nothing reads it yet
    bool arrived = false;
    std::int32_t lastAnimation = -1;
    bool animationDone = false;
    bool untargetable = false;
    bool noCollision = false;
    bool hitLanded = false;
    std::int32_t grabRequest = -1;
    bool faceHero = false;
    // Scratch of the behaviours.
    float fallSpeed = 0.0f;
    float floorHeight = 0.0f;
    bool secondEmitters = false;
    bool initDone = false;
    bool wasActive = false;
    bool appearing = false;
    std::int16_t sharedField = 0;
    std::int16_t deathVariant = 0;
    std::int16_t walkToggle = 0;
    std::int16_t sideChoice = 0;
    std::int16_t hitFlag = 0;
    std::int16_t secondHitCounter = 0;
    std::int16_t hitCounter = 0;
    // Milliseconds of timed activity left; negative when the actor has none.
    float activityTime = -1.0f;
    // The 24 animation slots, read from the row's byte pairs: each slot's kind and its value.
    std::array<std::int8_t, 24> slotKinds{};
    std::array<std::int8_t, 24> slotValues{};
    std::int32_t slotTrigger = -1;
    std::array<std::uint8_t, 5> eventCounters{};
    bool shakeRequest = false;
    std::int32_t colourAnimation = -1; // property animation of the actor's colour player
    std::array<float, 3> goal{};
    float goalTimer = 0.0f;
    std::vector<std::int32_t> path; // path-node indices
    std::uint64_t pathPosition = 0;
    std::array<float, 3> stillPosition{};
    float stillTime = 0.0f;
    bool stuck = false;
    AnimationState anim;

    bool operator==(const LevelActor&) const = default;
};

struct LevelData {
    std::vector<std::uint8_t> payload; // the level file's payload, exactly as read
    bool hasCollision = false;
    CollisionGrid collision;
    TriggerZones triggers;
    std::vector<TriggerRow> triggerRows;
    std::vector<ZoneRow> zoneRows;
    std::int32_t enterScript = 0;       // started when the hero arrives in the level
    std::int32_t levelChangeScript = 0; // started when a script asks to change the level
    std::int32_t actionScript = 0;      // started by the action key outside every zone
    std::vector<EntryPoint> entryPoints;
    std::vector<LevelWaypoint> waypoints;
    std::vector<LevelObject> objects;
    std::vector<LevelActor> actors;
    std::vector<EffectEmitter> effectEmitters;
    std::vector<SceneCharacter> sceneCharacters;
    std::vector<AnimatedLight> animatedLights;
    std::vector<LevelLight> lights;
    std::vector<PathNode> pathNodes;
    // Bit 1 (2): a level-wide effect from the first level effect, switchable by scripts; bit 2
    // (4): it starts switched on; bit 3 (8): the effects of the second and fourth are built.
    std::int32_t levelFlags = 0;
    std::int32_t heroAnimationModel = -1; // index of a level model, -1 none
    std::array<std::uint8_t, 3> litAmbient{};  // ambient red, green, blue while lit
    std::array<std::uint8_t, 3> darkAmbient{}; // otherwise
    std::array<std::int32_t, 4> levelEffects{-1, -1, -1, -1};
    std::vector<LevelSpot> spots;
    std::array<std::int16_t, 32> eventSounds{}; // level sound numbers of fixed hero events
    // [kind 0-15][actor sound event 0-23] -> level sound number; negative = none.
    std::array<std::array<std::int16_t, 24>, 16> actorSounds{};
    std::vector<FootstepTable> footstepTables;
    std::vector<ScriptEntry> scriptEntries;
    std::vector<std::string> texts;

    // The entry point to arrive at: the first default one; else the first whose id equals
    // `requestedId` (a negative id matching the first negative one); else the first. Null when
    // the level has no entry points.
    const EntryPoint* pickStart(std::int32_t requestedId) const;

    bool operator==(const LevelData&) const = default;
};

inline constexpr std::uint64_t kLevelHeaderSize = 1072;
// The most texts one level may have.
inline constexpr std::uint32_t kLevelMaxTexts = 4096;
// The most bytes all texts of a level may take together (a text without a NUL before the end of
// the payload takes the bytes up to it); texts beyond it read as empty.
inline constexpr std::uint64_t kLevelMaxTextBytes = std::uint64_t{16} << 20;

// The path of a level's file: the data folder, "levels", the level number in decimal (with a
// leading '-' when negative) and the file name, joined with backslashes (the path layer of
// `readDataFile` maps them).
std::string levelFilePath(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName);

// Reads the level file at `levelFilePath` with `readDataFile` (so a gzip-compressed copy reads
// alike) into `out`, as `readLevelBytes` does, then localises its texts for the game folder
// (`GameTexts::localise` with the resource name "levels/<number>/<file name>"). False when the
// file cannot be read or is refused; `out` is then at its initial values.
bool readLevelFile(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName,
                   LevelData& out);
// The same, leaving the file's bytes in `file` (empty when it cannot be read) for the readers of
// the level's other chunks (models, effects, property animations, textures).
bool readLevelFile(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName,
                   LevelData& out, std::vector<std::uint8_t>& file);

// Reads a level file's bytes (as `readDataFile` gives them) into `out`. False for fewer than 12
// bytes, a first chunk that is not "DRAM", a payload under 1072 bytes or not wholly inside the
// file, or wrong magic words; `out` is then at its initial values with an empty payload. Sections
// that do not fit leave their lists empty without failing. The texts are left as in the file.
bool readLevelBytes(std::span<const std::uint8_t> file, LevelData& out);

// Whether `position` is a code position whose 12-byte block header lies inside a payload of
// `payloadSize` bytes (0 < position and position + 12 <= size).
bool isCodePositionInside(std::int64_t position, std::uint64_t payloadSize);

} // namespace duskward
