// The level reader against damaged files: every prefix of a level that uses every section, and
// copies with single words overwritten by hostile values, must be refused or read into a record
// that keeps the reader's promises. Run under the sanitizers, this also shows that no read leaves
// the file's bytes.
#include "data/level_file.h"

#include "collision_checks.h"
#include "kit/corruption.h"
#include "kit/level_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

// Puts the kind last with a default of 0, since most planes here need none, although the file
// record holds it first.
kit::FilePlane plane(float nx, float ny, float nz, float d, std::int32_t kind = 0)
{
    return {kind, {nx, ny, nz}, d};
}

// Builds the undamaged level that the tests below cut and overwrite. The more sections it fills,
// the more offsets, counts and indices the damage can reach, so a section added to the reader
// needs a row here too.
std::vector<std::uint8_t> richLevel()
{
    kit::LevelWriter w;
    const auto a = static_cast<std::int32_t>(w.addScript(std::vector<std::uint8_t>{1, 2, 3, 4, 5}, 16));
    const auto b = static_cast<std::int32_t>(w.addScript(std::vector<std::uint8_t>{6, 7}));
    w.setScripts(a, b, a);
    w.setLevelFlags(0x0E);
    w.setAmbient({1, 2, 3}, {4, 5, 6});
    w.setHeroAnimationModel(1);
    for (int k = 0; k < 4; ++k)
        w.setLevelEffect(k, static_cast<std::int8_t>(k));

    kit::FileCollisionGrid grid;
    grid.simpleFaces.push_back({-1, 0, 0, plane(1, 0, 0, 0), 0, {}});
    grid.faces.push_back({0, 2, 3, plane(0, 0, 1, 0, 2), 2, {plane(1, 0, 0, -50), plane(-1, 0, 0, -50)}});
    grid.faces.push_back({1, 2, 0, plane(0, 0.5f, 0.5f, 0, -1), 9, {plane(0, 1, 0, 0)}});
    grid.faceIds = {{1, 0}, {0, 1}};
    // Bit 15 marks a simple face and the low bits are its index, so this cell names faces 0 and 1
    // and simple face 0. The lists at 0 and 255 use the first and last of the 256 cells.
    grid.cellLists[0] = {0, 1, 0x8000};
    grid.cellLists[1] = {1};
    grid.cellLists[255] = {0x8000};
    w.addCollisionGrid(grid);

    kit::FileTriggerGeometry geometry;
    geometry.planes.push_back({plane(1, 0, 0, 10), 1, {plane(0, 1, 0, -5)}});
    geometry.planes.push_back({plane(0, 1, 0, 10), 0, {}});
    geometry.zones.push_back({plane(1, 0, 0, 0), plane(-1, 0, 0, -10)});
    w.addTriggerGeometry(geometry);
    // Two rows for two planes, and one zone row for one zone below: rows beyond the geometry would
    // be dropped by the reader and leave less to damage.
    w.addTriggerRows({{-1, a, b}, {2, b, 0}});
    kit::FileZoneRow zone;
    zone.enterScript = a;
    zone.actionScript = b;
    w.addZoneRows({zone});

    w.addEntryPoints({{{1, 2, 3}, 0.5f, 1, 0, 100, a}, {{4, 5, 6}, 1.0f, 2, 1, 0, b}});
    kit::FileActor actor;
    // These values take the conditional paths of the actor reader: flag 2 with a nonzero switch
    // gives a timed activity, and kind 4 with a nonzero first byte in pair 7 gives a colour
    // animation.
    actor.startMode = 2;
    actor.flags = 2;
    actor.kind = 4;
    actor.activitySwitch = 1;
    actor.activityTenths = 30;
    actor.pairs[7] = {1, 2};
    w.addActors({actor, {}});
    kit::FileObject object;
    // Bits 0x80 and 0x04 together make the reader take the part blocks, 0x2 shows the object and
    // 0x1 makes it use the progress slot.
    object.flags = 0x84 | 0x2 | 0x1;
    object.progressSlot = 3;
    w.addObjects({object});
    w.addSceneCharacters({{{1, 1, 1}, {}, 0.0f, 0, 1}});
    w.addEffectEmitters({{0, 1, {1, 2, 3}, {}, 1.0f}});
    w.addAnimatedLights({{0, 1, {1, 2, 3}}});
    w.addLights({{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, 10, 100}});
    std::vector<kit::FilePathNode> nodes(4);
    nodes[0].neighbours = {1, 2};
    nodes[1].neighbours = {0, 3};
    nodes[3].neighbours = {2};
    w.addPathNodes(nodes);
    w.addSpots({{1, 2, 3}, {4, 5, 6}});
    w.addWaypoints({{{1, 2, 3}, {}, 0.25f}});
    w.addFootstepTables({{}});
    w.addScriptEntries({{1, a}, {30000, b}});
    w.addTexts({"first", "second", ""});
    return w.file(2);
}

// Zero stands for no script and is allowed. A different value must leave room for the whole block
// header inside the payload.
bool codePositionOk(std::int32_t position, const LevelData& level)
{
    return position == 0 || isCodePositionInside(position, level.payload.size());
}

// The promises of a successful read, whatever the file held.
void expectValid(const LevelData& level, std::size_t fileSize, const std::string& what)
{
    // Adds the name of the damaged image to each failure below, which would otherwise not tell
    // which of the many images caused it.
    SCOPED_TRACE(what);
    const std::size_t size = level.payload.size();
    ASSERT_GE(size, kLevelHeaderSize);
    // The payload follows a chunk header of 12 bytes, so both together cannot be longer than the
    // file.
    ASSERT_LE(size + 12, fileSize);
    EXPECT_TRUE(codePositionOk(level.enterScript, level));
    EXPECT_TRUE(codePositionOk(level.levelChangeScript, level));
    EXPECT_TRUE(codePositionOk(level.actionScript, level));

    EXPECT_LE(level.triggerRows.size(), level.triggers.planes.size());
    EXPECT_LE(level.zoneRows.size(), level.triggers.zones.size());
    for (const auto& row : level.triggerRows)
        EXPECT_TRUE(codePositionOk(row.enterScript, level) && codePositionOk(row.leaveScript, level));
    for (const auto& row : level.zoneRows) {
        EXPECT_TRUE(codePositionOk(row.enterScript, level) && codePositionOk(row.leaveScript, level) &&
                    codePositionOk(row.actionScript, level) && codePositionOk(row.itemScript, level));
    }
    for (const auto& entry : level.entryPoints)
        EXPECT_TRUE(codePositionOk(entry.arrivalScript, level));
    for (const auto& entry : level.scriptEntries)
        EXPECT_TRUE(codePositionOk(entry.codePosition, level));
    collision_test::expectValidTriggers(level.triggers);

    // Every table lies inside the payload.
    EXPECT_LE(level.triggerRows.size() * 16, size);
    EXPECT_LE(level.zoneRows.size() * 32, size);
    EXPECT_LE(level.entryPoints.size() * 36, size);
    EXPECT_LE(level.actors.size() * 208, size);
    EXPECT_LE(level.objects.size() * 180, size);
    EXPECT_LE(level.sceneCharacters.size() * 64, size);
    EXPECT_LE(level.effectEmitters.size() * 28, size);
    EXPECT_LE(level.animatedLights.size() * 16, size);
    EXPECT_LE(level.lights.size(), 256u);
    EXPECT_LE(level.lights.size() * 24, size);
    EXPECT_LE(level.pathNodes.size(), 1024u);
    EXPECT_LE(level.pathNodes.size() * 32, size);
    // Spots lie 32 bytes apart but only the first 12 bytes of one are read, so the last may lack
    // its final 20. Two spots need 32 + 12 = 44 bytes, which is 64 - 20.
    EXPECT_LE(level.spots.size() * 32, size + 20);
    EXPECT_LE(level.waypoints.size() * 28, size);
    EXPECT_LE(level.footstepTables.size() * 144, size);
    EXPECT_LE(level.scriptEntries.size() * 8, size);

    for (const auto& actor : level.actors)
        EXPECT_TRUE(actor.progressSlot >= -1 && actor.progressSlot <= 255);
    for (const auto& node : level.pathNodes) {
        // A neighbour is stored as one byte and repeats are dropped, so a list cannot hold more
        // than 256 different indices.
        EXPECT_LE(node.neighbours.size(), 256u);
        for (const std::int32_t n : node.neighbours)
            EXPECT_TRUE(n >= 0 && static_cast<std::size_t>(n) < level.pathNodes.size());
    }

    EXPECT_LE(level.texts.size(), kLevelMaxTexts);
    std::uint64_t textBytes = 0;
    for (const auto& text : level.texts)
        textBytes += text.size();
    EXPECT_LE(textBytes, kLevelMaxTextBytes);

    const CollisionGrid& grid = level.collision;
    // A grid that was refused partway must leave nothing behind, so without the flag it has to
    // equal a new one.
    if (!level.hasCollision) {
        EXPECT_EQ(grid, CollisionGrid{});
        return;
    }
    collision_test::expectValidGrid(grid);
}

// Accepts either outcome for a damaged image, but nothing between them: a read that succeeds keeps
// all the promises, and a refused one leaves a record equal to a new one.
void checkImage(std::span<const std::uint8_t> bytes, const std::string& what)
{
    LevelData level;
    if (readLevelBytes(bytes, level)) {
        expectValid(level, bytes.size(), what);
    } else {
        EXPECT_TRUE(level == LevelData{}) << what;
    }
}

// Guards the tests below. If the undamaged level were refused or lost its sections, they could
// pass while testing almost nothing.
TEST(LevelFileCorruption, TheRichLevelReadsWhole)
{
    const auto file = richLevel();
    LevelData level;
    ASSERT_TRUE(readLevelBytes(file, level));
    expectValid(level, file.size(), "whole");
    EXPECT_TRUE(level.hasCollision);
    EXPECT_EQ(level.triggerRows.size(), 2u);
    EXPECT_EQ(level.zoneRows.size(), 1u);
    EXPECT_EQ(level.entryPoints.size(), 2u);
    EXPECT_EQ(level.actors.size(), 2u);
    EXPECT_EQ(level.objects.size(), 1u);
    EXPECT_EQ(level.pathNodes.size(), 4u);
    EXPECT_EQ(level.spots.size(), 2u);
    EXPECT_EQ(level.texts.size(), 3u);
    EXPECT_NE(level.enterScript, 0);
}

TEST(LevelFileCorruption, EveryPrefixIsRefusedOrValid)
{
    const auto file = richLevel();
    std::size_t accepted = 0;
    kit::forEachPrefix(file, [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        LevelData level;
        accepted += readLevelBytes(bytes, level) ? 1 : 0;
        checkImage(bytes, what);
    });
    // Only prefixes that cut into the two trailing words keep the whole payload.
    EXPECT_EQ(accepted, 8u);
}

TEST(LevelFileCorruption, TheFirst256WordsOverwrittenAreRefusedOrValid)
{
    // 256 words are 1024 bytes: the 12-byte chunk header and the first 1012 bytes of the 1072-byte
    // level header. The rest of that header falls to the next test.
    kit::forEachOverwrittenWord(richLevel(), 256, checkImage);
}

TEST(LevelFileCorruption, EveryLaterWordOverwrittenIsRefusedOrValid)
{
    const auto file = richLevel();
    // The last argument is the word to start from, so this run continues where the previous test
    // stops and the two together cover the file.
    kit::forEachOverwrittenWord(file, file.size() / 4, checkImage, 256);
}

} // namespace
} // namespace duskward
