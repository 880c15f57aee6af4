#pragma once
// A room for the tests of the world frame. Level 1 is written with the kit's level writer: the
// test adds trigger planes, zones, waypoints, creatures and script blocks to `writer` and then
// enters the room, which writes the level with an entry point and a flat collision floor, one
// view with its pictures and camera, puts a hero made in memory into the `Viewer`, reads the
// level and places the hero at the entry. The scripts count how often they ran in the level
// scripts' shared memory, and the play log goes to a program folder of the test's own.
//
// The hero's model plays one frame per millisecond; its walk travels at a constant speed, and
// its right hand's animation rows are the same for the empty hand and for weapon 3.
#include "level_folder_fixture.h"

#include "kit/level_writer.h"
#include "kit/temp_folder.h"
#include "world/viewer.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace duskward {

// Inventory entries as {item, count} in test messages.
inline void PrintTo(const ItemCount& entry, std::ostream* out)
{
    *out << '{' << entry.item << ", " << entry.count << '}';
}

} // namespace duskward

namespace duskward::worldtest {

// Animation numbers of the test hero's model.
enum HeroAnimation : std::int16_t {
    kIdle = 0,
    kWalk = 1,
    kAim = 4,
    kShoot = 5,
    kReload = 9,
    kScripted = 50, // 100 frames, played once
    kDying = 140,
    kDead = 141,
};
// The walk travels by a constant speed of 10 a frame: 0.30003 units per millisecond.
inline constexpr float kWalkUnitsPerMs = 10.0f * 0.030003f;
inline constexpr std::size_t kHeroBones = 3;

// The hero's weapon and the items that go with it.
inline constexpr std::int32_t kWeapon = 3;
inline constexpr std::int32_t kWeaponItem = 40;
inline constexpr std::int32_t kAmmunitionItem = 41;
// The variants of the test hero: the empty right hand, then weapon 3.
inline constexpr std::uint64_t kEmptyHand = 0;
inline constexpr std::uint64_t kWeaponVariant = 1;

// The room's entry: the hero stands at (0, 100, 0) facing +y.
inline constexpr std::array<float, 3> kEntry{0.0f, 100.0f, 0.0f};

Model heroModel();

// One animation of a model made in memory: its number, its length in frames (one frame a
// millisecond), whether it loops, and the speed at which it carries its owner forward (0: none).
struct Clip {
    std::int16_t number;
    std::uint32_t length;
    bool loops;
    float speed = 0.0f;
};

// A model of `bones` bones in a chain, each `boneStep` from its parent, without points, with the
// clips as its animations.
Model clipModel(std::initializer_list<Clip> clips, std::size_t bones = 1,
                std::array<float, 3> boneStep = {0.0f, 0.0f, 50.0f});

// A hero of that model with the empty hand current; weapon 3 has the weapon kind and the rounds
// a shot takes that are given.
Hero testHero(std::int32_t weaponKind = 1, std::int32_t roundsPerShot = 1);

// Code of a script block that adds 1 to the level scripts' shared integer at `address`.
std::vector<std::uint8_t> countingCode(std::uint16_t address);

// A plane of the room: normal . p - d, in front where that is above 0.
kit::FilePlane plane(float nx, float ny, float nz, float d);

// What level 1 of a room holds: the rows and scripts in `writer`, the trigger planes and zones,
// the entry points (one at kEntry to begin with), its collision grid (a flat floor to begin
// with) and, when given, the G3DB body of its effects and property animations.
struct Room {
    Room();

    kit::LevelWriter writer;
    kit::FileTriggerGeometry geometry; // added to the level when it has planes or zones
    std::vector<kit::FileEntryPoint> entries;
    kit::FileCollisionGrid grid;
    // A G3DB body (effects, property animations) that follows the level's chunk when not empty.
    std::vector<std::uint8_t> g3dbBody;
};

// Writes level 1 of the room (named after the first hero's model, with its grid) and its view 0
// into the game folder.
void writeRoom(const kit::TempFolder& game, Room& room);
// Points the viewer at the game folder's level 1 with `hero` as its one hero, enters the view,
// reads the level and places the hero; false unless the level was read and the view is ready.
bool enterRoom(Viewer& viewer, const std::string& gameFolder, const Hero& hero);

class WorldFrame : public leveltest::LevelFolder {
protected:
    WorldFrame();
    ~WorldFrame() override;

    // Appends a block counting into `address` and returns its code position.
    std::int32_t countingScript(std::uint16_t address);
    // Writes level 1 with the entry and the floor added to `writer`, enters its view, reads it
    // and places the hero there.
    void enterRoom(const Hero& hero = testHero());
    // The shared integer at `address`.
    std::int32_t count(std::uint16_t address) const;
    // Moves the hero to `place` and runs one world update of 10 ms.
    void updateAt(const std::array<float, 3>& place);
    // The messages of the game lines written to the play log since the last call (the text
    // after the line's prefix).
    std::vector<std::string> newMessages();

    Room room;
    kit::LevelWriter& writer = room.writer;
    kit::FileTriggerGeometry& geometry = room.geometry;

private:
    kit::TempFolder program_;
    std::size_t messagesRead_ = 0;
};

} // namespace duskward::worldtest
