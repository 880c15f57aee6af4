/*
 * Builds level files in memory with LevelWriter, reads them back through readLevelBytes, or
 * through readLevelFile from a temporary game folder, and compares the resulting LevelData with
 * what was written. The add calls append to the payload and enter the section in the header, so
 * tests that damage an offset, a count or a payload word do it after the add. Two kinds of failure
 * are kept apart: a file with a bad frame is refused and the record reset, while a bad section,
 * row or text in a sound file is dropped or shortened and the rest still reads.
 */
#include "data/level_file.h"

#include "common/files.h"
#include "kit/chunk_writer.h"
#include "kit/gzip.h"
#include "kit/level_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using kit::LevelWriter;

std::vector<std::uint8_t> code(std::initializer_list<std::uint8_t> bytes)
{
    return bytes;
}

// A level with `planes` trigger planes and `zones` zones, every one of them a simple wall.
kit::FileTriggerGeometry geometry(int planes, int zones)
{
    kit::FileTriggerGeometry g;
    for (int i = 0; i < planes; ++i)
        g.planes.push_back({{0, {1.0f, 0.0f, 0.0f}, static_cast<float>(i)}, 0, {}});
    for (int i = 0; i < zones; ++i)
        g.zones.push_back({{0, {0.0f, 0.0f, 1.0f}, 0.0f}});
    return g;
}

// Returns a value, so it can use only EXPECT and not ASSERT, which needs a void function. After a
// refused read the test therefore goes on with a default record: the failure is recorded here, and
// later checks may fail as a consequence.
LevelData read(const std::vector<std::uint8_t>& file)
{
    LevelData level;
    EXPECT_TRUE(readLevelBytes(file, level));
    return level;
}

// The refusal tests compare against LevelData{}, so these defaults are also what a refused read
// must restore. Indices such as heroAnimationModel and levelEffects start at -1 because 0 is a
// usable value in the file.
TEST(LevelData, StartsAtItsInitialValues)
{
    const LevelData level;
    EXPECT_TRUE(level.payload.empty());
    EXPECT_FALSE(level.hasCollision);
    EXPECT_TRUE(level.collision.cells.empty());
    EXPECT_EQ(level.enterScript, 0);
    EXPECT_EQ(level.levelChangeScript, 0);
    EXPECT_EQ(level.actionScript, 0);
    EXPECT_EQ(level.levelFlags, 0);
    EXPECT_EQ(level.heroAnimationModel, -1);
    EXPECT_EQ(level.levelEffects, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(level.eventSounds, (std::array<std::int16_t, 32>{}));
    for (const auto& row : level.actorSounds)
        EXPECT_EQ(row, (std::array<std::int16_t, 24>{}));
    EXPECT_EQ(level.litAmbient, (std::array<std::uint8_t, 3>{}));
    EXPECT_TRUE(level.entryPoints.empty() && level.actors.empty() && level.objects.empty() && level.texts.empty());
}

// 1072 bytes is the level header alone and the shortest payload accepted. With all section offsets
// unset, the tables must be empty while the values inside the header still arrive.
TEST(LevelFile, EmptyLevelOfExactly1072BytesReadsWithItsHeaderValues)
{
    LevelWriter w;
    w.setLevelFlags(0x0E);
    w.setAmbient({10, 20, 30}, {1, 2, 3});
    w.setEventSound(0, 5);
    w.setEventSound(31, -1);
    w.setActorSound(0, 0, 7);
    // The corners and one inner cell are set so that a wrong row length or swapped indices would
    // show. Row 3, column 4 is the value at 3 * 24 + 4 = 76 in the flat table, and its neighbour
    // must stay 0.
    w.setActorSound(15, 23, 99);
    w.setActorSound(3, 4, -2);
    w.setHeroAnimationModel(2);
    w.setLevelEffect(0, 3);
    w.setLevelEffect(1, -1);
    // The effects are signed bytes in the file and 32-bit values in the record. -128 and 127 are
    // the limits, and reading them unsigned would turn -128 into 128.
    w.setLevelEffect(2, -128);
    w.setLevelEffect(3, 127);
    const auto file = w.file();
    ASSERT_EQ(file.size(), 12u + 1072u);

    const LevelData level = read(file);
    EXPECT_EQ(level.payload.size(), 1072u);
    // The stored payload is the file without its 12-byte chunk header. Offsets and code positions
    // count from its start, so they can index it directly.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 12, file.end()), level.payload);
    EXPECT_EQ(level.levelFlags, 0x0E);
    EXPECT_EQ(level.litAmbient, (std::array<std::uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(level.darkAmbient, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(level.eventSounds[0], 5);
    EXPECT_EQ(level.eventSounds[31], -1);
    EXPECT_EQ(level.eventSounds[1], 0);
    EXPECT_EQ(level.actorSounds[0][0], 7);
    EXPECT_EQ(level.actorSounds[15][23], 99);
    EXPECT_EQ(level.actorSounds[3][4], -2);
    EXPECT_EQ(level.actorSounds[3][5], 0);
    EXPECT_EQ(level.heroAnimationModel, 2);
    EXPECT_EQ(level.levelEffects, (std::array<std::int32_t, 4>{3, -1, -128, 127}));
    EXPECT_FALSE(level.hasCollision);
    EXPECT_TRUE(level.triggers.planes.empty());
    EXPECT_TRUE(level.triggerRows.empty() && level.zoneRows.empty() && level.entryPoints.empty());
    EXPECT_TRUE(level.actors.empty() && level.objects.empty() && level.sceneCharacters.empty());
    EXPECT_TRUE(level.effectEmitters.empty() && level.animatedLights.empty() && level.lights.empty());
    EXPECT_TRUE(level.pathNodes.empty() && level.spots.empty() && level.waypoints.empty());
    EXPECT_TRUE(level.footstepTables.empty() && level.scriptEntries.empty() && level.texts.empty());
}

// Negative models are not folded into the -1 that means unset: -5 must come back as -5.
TEST(LevelFile, NegativeHeroAnimationModelIsKept)
{
    LevelWriter w;
    w.setHeroAnimationModel(-5);
    EXPECT_EQ(read(w.file()).heroAnimationModel, -5);
}

// The reader goes by the size in the first chunk's header, not by the length of the file. The five
// extra words and the second chunk must neither be refused nor end up in the payload.
TEST(LevelFile, TrailingWordsAndAFollowingG3dbChunkDoNotMatter)
{
    LevelWriter w;
    w.setLevelFlags(4);
    auto file = w.file(5);
    const auto g3db = kit::g3dbChunk(std::vector<std::uint8_t>(40, 1));
    file.insert(file.end(), g3db.begin(), g3db.end());
    const LevelData level = read(file);
    EXPECT_EQ(level.payload.size(), 1072u);
    EXPECT_EQ(level.levelFlags, 4);
}

struct RefusedCase {
    std::string name;
    std::vector<std::uint8_t> file;
};

// Each case changes one thing in a file that would otherwise read, so a refusal can only come from
// that change.
std::vector<RefusedCase> refusedCases()
{
    const auto good = LevelWriter().file();
    std::vector<RefusedCase> cases;
    cases.push_back({"empty file", {}});
    // One byte less than the 12-byte chunk header. The next case has the header complete but none
    // of the payload it announces.
    cases.push_back({"11 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)});
    cases.push_back({"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12)});
    cases.push_back({"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
    {
        auto wrongTag = good;
        wrongTag[0] = 'G';
        cases.push_back({"first chunk not DRAM", wrongTag});
    }
    {
        auto payload = LevelWriter().payloadBytes();
        payload.pop_back();
        // The chunk helper writes a size that matches the 1071 bytes, so this case fails on the
        // minimum length and not on a size mismatch.
        cases.push_back({"payload of 1071 bytes", kit::chunk("DRAM", payload)});
    }
    {
        LevelWriter w;
        w.setMagic(0xDEADBEEF, 0);
        cases.push_back({"second magic wrong", w.file()});
    }
    {
        LevelWriter w;
        w.setMagic(0xBEEFDEAD, 0x0131554C);
        cases.push_back({"first magic wrong", w.file()});
    }
    {
        auto huge = good;
        // Bytes 4 to 7 hold the payload size. Added to the 12 header bytes in 32-bit arithmetic,
        // 0xFFFFFFFF would wrap to 11 and seem to fit, so the size check must not overflow.
        huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
        cases.push_back({"payload size 0xFFFFFFFF", huge});
    }
    return cases;
}

TEST(LevelFile, RefusedFilesLeaveTheInitialValues)
{
    // A full level first, so that a refused read shows that it resets everything.
    LevelWriter full;
    full.addEntryPoints({{}});
    full.addTexts({"a"});
    full.setLevelFlags(3);
    full.setHeroAnimationModel(1);
    for (const auto& c : refusedCases()) {
        LevelData level;
        ASSERT_TRUE(readLevelBytes(full.file(), level));
        // Makes sure there is something to reset; otherwise the comparison with a new record would
        // prove nothing.
        ASSERT_FALSE(level.payload.empty());
        EXPECT_FALSE(readLevelBytes(c.file, level)) << c.name;
        EXPECT_TRUE(level == LevelData{}) << c.name;
        EXPECT_TRUE(level.payload.empty()) << c.name;
    }
}

struct CodePositionCase {
    std::string name;
    std::int64_t position; // relative to the payload size when `fromEnd`
    bool fromEnd;
    bool kept;
};

// A position is kept when it is above zero and the 12-byte block header at it ends inside the
// payload. Here the payload has 1096 bytes, so 1084 is kept and 1085 becomes 0. Only bounds are
// checked: 100 is kept although it points into the level header, where no script was written.
TEST(LevelFile, CodePositionsOutsideThePayloadBecomeNoScript)
{
    const std::vector<CodePositionCase> cases{
        {"zero", 0, false, false},
        {"negative", -12, false, false},
        {"inside the header", 100, false, true},
        {"block header ends at the payload end", -12, true, true},
        {"block header ends one byte past", -11, true, false},
        {"at the payload end", 0, true, false},
        {"0x7FFFFFFF", 0x7FFFFFFF, false, false},
        {"0x80000000", static_cast<std::int32_t>(0x80000000u), false, false},
    };
    for (const auto& c : cases) {
        LevelWriter w;
        w.addScript(code({1, 2, 3, 4}));
        // A block takes 12 header bytes plus 4 of code, and a script entry takes 8. The size is
        // computed in advance because the position goes into the entry before the entry is
        // written; the assertion below catches a change in the layout.
        const std::int64_t size = 1072 + 16 + 8; // the script block, then 8 bytes of rows below
        const auto position = static_cast<std::int32_t>(c.fromEnd ? size + c.position : c.position);
        w.setScripts(position, position, position);
        w.addScriptEntries({{7, position}});
        ASSERT_EQ(w.here(), size);
        const LevelData level = read(w.file());
        const std::int32_t expected = c.kept ? position : 0;
        EXPECT_EQ(level.enterScript, expected) << c.name;
        EXPECT_EQ(level.levelChangeScript, expected) << c.name;
        EXPECT_EQ(level.actionScript, expected) << c.name;
        ASSERT_EQ(level.scriptEntries.size(), 1u) << c.name;
        // An entry with a bad position keeps its place and its id; only its position is cleared.
        EXPECT_EQ(level.scriptEntries[0].id, 7);
        EXPECT_EQ(level.scriptEntries[0].codePosition, expected) << c.name;
    }
}

// A code position is the start of a block, not of its code. The block holds the code length at +0,
// the second addScript argument at +4 and the code itself from +12, so users of the payload must
// add 12.
TEST(LevelFile, ScriptBlocksAreReachedThroughThePayload)
{
    LevelWriter w;
    const std::uint32_t enter = w.addScript(code({0xAA, 0xBB}), 40);
    const std::uint32_t entry = w.addScript(code({0xCC}));
    w.setScripts(static_cast<std::int32_t>(enter), 0, 0);
    // An entry with a negative id and no script is still kept as a row, so the entry count does
    // not tell how many scripts there are.
    w.addScriptEntries({{30000, static_cast<std::int32_t>(entry)}, {-3, 0}});
    const LevelData level = read(w.file());
    ASSERT_EQ(level.enterScript, static_cast<std::int32_t>(enter));
    ByteReader payload(level.payload);
    EXPECT_EQ(payload.readU32At(enter), 2u);
    EXPECT_EQ(payload.readU16At(enter + 4), 40u);
    EXPECT_EQ(payload.readU8At(enter + 12), 0xAA);
    ASSERT_EQ(level.scriptEntries.size(), 2u);
    EXPECT_EQ(level.scriptEntries[0].id, 30000);
    EXPECT_EQ(payload.readU8At(static_cast<std::uint64_t>(level.scriptEntries[0].codePosition) + 12), 0xCC);
    EXPECT_EQ(level.scriptEntries[1].id, -3);
    EXPECT_EQ(level.scriptEntries[1].codePosition, 0);
}

// The number of rows kept is the smaller of the row count and the geometry count: 4 rows with 2
// planes give the first 2, and 2 zone rows with 1 zone give 1. Surplus rows are cut without
// refusing the section.
TEST(LevelFile, TriggerAndZoneRowsAreLimitedToTheGeometry)
{
    LevelWriter w;
    const auto script = static_cast<std::int32_t>(w.addScript(code({0})));
    w.addTriggerGeometry(geometry(2, 1));
    w.addTriggerRows({{-1, script, 0}, {3, 0, script}, {4, script, script}, {5, 0, 0}});
    kit::FileZoneRow zone;
    zone.flags = 6;
    zone.enterScript = script;
    zone.leaveScript = 0;
    zone.actionScript = script;
    zone.itemScript = script;
    zone.facingDirection = -90;
    zone.facingTolerance = 30;
    // All four values must arrive unchanged, negative ones included, because the reader neither
    // filters nor reorders the item ids.
    zone.items = {5, -1, 300, -7};
    w.addZoneRows({zone, zone});
    const LevelData level = read(w.file());
    ASSERT_EQ(level.triggers.planes.size(), 2u);
    ASSERT_EQ(level.triggers.zones.size(), 1u);
    ASSERT_EQ(level.triggerRows.size(), 2u) << "4 rows, 2 planes";
    EXPECT_EQ(level.triggerRows[0], (TriggerRow{-1, script, 0}));
    EXPECT_EQ(level.triggerRows[1], (TriggerRow{3, 0, script}));
    ASSERT_EQ(level.zoneRows.size(), 1u) << "2 rows, 1 zone";
    const ZoneRow& row = level.zoneRows[0];
    EXPECT_EQ(row.flags, 6);
    EXPECT_EQ(row.enterScript, script);
    EXPECT_EQ(row.leaveScript, 0);
    EXPECT_EQ(row.actionScript, script);
    EXPECT_EQ(row.itemScript, script);
    EXPECT_EQ(row.facingDirection, -90);
    EXPECT_EQ(row.facingTolerance, 30);
    EXPECT_EQ(row.acceptedItems, (std::array<std::int32_t, 4>{5, -1, 300, -7}));
}

// The limit works in one direction only. Planes without a row stay, so code that walks the planes
// cannot assume a row for each: here there are 5 planes and 1 row.
TEST(LevelFile, FewerRowsThanPlanesReadsTheRowsThereAre)
{
    LevelWriter w;
    w.addTriggerGeometry(geometry(5, 0));
    w.addTriggerRows({{1, 0, 0}});
    const LevelData level = read(w.file());
    EXPECT_EQ(level.triggers.planes.size(), 5u);
    EXPECT_EQ(level.triggerRows.size(), 1u);
}

// The row limit comes from the geometry that was read. When the geometry is absent or refused,
// that limit is zero, and even well-formed rows are left out.
TEST(LevelFile, WithoutTriggerGeometryNoTriggerOrZoneRowsAreRead)
{
    {
        LevelWriter w;
        w.addTriggerRows({{1, 0, 0}});
        w.addZoneRows({{}});
        const LevelData level = read(w.file());
        EXPECT_TRUE(level.triggerRows.empty());
        EXPECT_TRUE(level.zoneRows.empty());
    }
    {
        // A zone of 65 planes makes the geometry unreadable.
        LevelWriter w;
        auto g = geometry(1, 1);
        g.zones[0].resize(65);
        w.addTriggerGeometry(g);
        w.addTriggerRows({{1, 0, 0}});
        w.addZoneRows({{}});
        const LevelData level = read(w.file());
        EXPECT_TRUE(level.triggerRows.empty());
        EXPECT_TRUE(level.zoneRows.empty());
    }
}

// A row section is taken whole or not at all. The three rows take 48 bytes, and after the shift
// the first two would still fit, yet none is read.
TEST(LevelFile, TriggerRowSectionPastThePayloadStaysEmpty)
{
    LevelWriter w;
    w.addTriggerGeometry(geometry(3, 3));
    const std::uint32_t rows = w.addTriggerRows({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    w.setSectionOffset(kit::kSectionTriggerRows, rows + 4); // the last row now ends 4 bytes past the payload
    // Three zone rows take 96 bytes, and 0xFFFFFFF0 + 96 wraps to 80 in 32 bits. A bounds check
    // done in that width would let the section through.
    w.setSectionOffset(kit::kSectionZoneRows, 0xFFFFFFF0u);
    w.setSectionCount(kit::kSectionZoneRows, 3);
    const LevelData level = read(w.file());
    EXPECT_TRUE(level.triggerRows.empty());
    EXPECT_TRUE(level.zoneRows.empty());
}

// Only the tag 100 makes an entry the default; 99 does not. The arrival script 5 is kept because
// it lies inside the payload, by the same bounds rule as the other code positions.
TEST(LevelFile, EntryPoints)
{
    LevelWriter w;
    const auto script = static_cast<std::int32_t>(w.addScript(code({0})));
    w.addEntryPoints({{{1.5f, -2.0f, 3.25f}, 0.5f, 12, 3, 100, script}, {{0, 0, 0}, -1.0f, -4, -1, 99, 5}});
    const LevelData level = read(w.file());
    ASSERT_EQ(level.entryPoints.size(), 2u);
    EXPECT_EQ(level.entryPoints[0], (EntryPoint{1.5f, -2.0f, 3.25f, 0.5f, 12, 3, true, script}));
    EXPECT_EQ(level.entryPoints[1], (EntryPoint{0, 0, 0, -1.0f, -4, -1, false, 5}));
}

// Pairs an actor as stored in the file with the start values the reader derives from it. The -1
// entries and the -1.0f time stand for none.
struct ActorCase {
    std::string name;
    kit::FileActor file;
    std::int32_t mode;
    bool active;
    std::int32_t aiState;
    std::int32_t progressSlot;
    float activityTime;
    std::int32_t colourAnimation;
};

// Start modes 1 and 2 make an actor active, and 2 also sets aiState to 2; 0 and 3 leave it
// inactive. Slots outside 0 to 255 become -1. A timed activity needs both flag 2 and a nonzero
// switch, and 25 tenths become 2500. The colour animation is the second byte of pair 7, taken only
// for kind 4 with a nonzero first byte.
TEST(LevelFile, ActorsTakeTheirStartValues)
{
    auto actor = [](std::uint16_t startMode, std::uint8_t flags, std::int16_t kind, std::int16_t slot,
                    std::int16_t activitySwitch, std::int16_t tenths) {
        kit::FileActor a;
        a.startMode = startMode;
        a.flags = flags;
        a.kind = kind;
        a.progressSlot = slot;
        a.activitySwitch = activitySwitch;
        a.activityTenths = tenths;
        return a;
    };
    // Takes the actor by value, so the changed copy can be built inside the table of cases.
    auto withPair7 = [](kit::FileActor a, std::int8_t first, std::int8_t second) {
        a.pairs[7] = {first, second};
        return a;
    };
    const std::vector<ActorCase> cases{
        {"start mode 0", actor(0, 0, 0, 5, 0, 0), 0, false, 1, 5, -1.0f, -1},
        {"start mode 1", actor(1, 0, 1, 0, 0, 0), 1, true, 1, 0, -1.0f, -1},
        {"start mode 2", actor(2, 0, 2, 255, 0, 0), 1, true, 2, 255, -1.0f, -1},
        {"start mode 3", actor(3, 0, 2, 256, 0, 0), 0, false, 1, -1, -1.0f, -1},
        {"negative slot", actor(1, 0, 2, -3, 0, 0), 1, true, 1, -1, -1.0f, -1},
        {"timed activity", actor(1, 2, 0, -1, 1, 25), 1, true, 1, -1, 2500.0f, -1},
        {"timed flag without switch", actor(1, 2, 0, -1, 0, 25), 1, true, 1, -1, -1.0f, -1},
        {"switch without timed flag", actor(1, 1, 0, -1, 5, 25), 1, true, 1, -1, -1.0f, -1},
        {"kind 4 with pair 7", withPair7(actor(1, 0, 4, -1, 0, 0), 1, -3), 1, true, 1, -1, -1.0f, -3},
        {"kind 4 with pair 7 first byte 0", withPair7(actor(1, 0, 4, -1, 0, 0), 0, 9), 1, true, 1, -1, -1.0f, -1},
        {"kind 5 with pair 7", withPair7(actor(1, 0, 5, -1, 0, 0), 1, 9), 1, true, 1, -1, -1.0f, -1},
    };
    std::vector<kit::FileActor> rows;
    // All the cases go into one section and are read in a single pass, so a wrong row size would
    // shift every actor after the first.
    for (const auto& c : cases)
        rows.push_back(c.file);
    LevelWriter w;
    w.addActors(rows);
    const LevelData level = read(w.file());
    ASSERT_EQ(level.actors.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const LevelActor& a = level.actors[i];
        EXPECT_EQ(a.mode, c.mode) << c.name;
        EXPECT_EQ(a.active, c.active) << c.name;
        EXPECT_EQ(a.aiState, c.aiState) << c.name;
        EXPECT_EQ(a.progressSlot, c.progressSlot) << c.name;
        EXPECT_EQ(a.activityTime, c.activityTime) << c.name;
        EXPECT_EQ(a.colourAnimation, c.colourAnimation) << c.name;
        EXPECT_EQ(a.kind, c.file.kind) << c.name;
        // The flag is set for each actor read, whether it starts active or not.
        EXPECT_TRUE(a.newState) << c.name;
    }
}

TEST(LevelFile, ActorPlacementPairsAndRunTimeFields)
{
    kit::FileActor file;
    file.number = 3;
    file.kind = 7;
    file.position = {10.0f, 20.0f, -30.0f};
    file.angles = {0.25f, 0.5f};
    file.heading = 1.25f;
    // The file stores 24 pairs side by side while the record keeps two separate arrays. Writing
    // (j, -j) shows a mix-up of the two bytes as a wrong sign, for j = 5 as -5 in slotKinds.
    for (int j = 0; j < 24; ++j)
        file.pairs[j] = {static_cast<std::int8_t>(j), static_cast<std::int8_t>(-j)};
    LevelWriter w;
    w.addActors({file});
    const LevelData level = read(w.file());
    ASSERT_EQ(level.actors.size(), 1u);
    const LevelActor& a = level.actors[0];
    EXPECT_EQ(a.number, 3);
    EXPECT_EQ(a.position, (std::array<float, 3>{10.0f, 20.0f, -30.0f}));
    EXPECT_EQ(a.angles, (std::array<float, 2>{0.25f, 0.5f}));
    EXPECT_EQ(a.heading, 1.25f);
    for (int j = 0; j < 24; ++j) {
        EXPECT_EQ(a.slotKinds[j], j);
        EXPECT_EQ(a.slotValues[j], -j);
    }
    // None of the fields from here to slotTrigger was set in the file record, so these are the
    // start values the level runs with. behaviourValue is the exception among them: it begins at
    // 200 instead of -1.
    EXPECT_EQ(a.life, -1);
    EXPECT_EQ(a.variant, -1);
    EXPECT_EQ(a.scriptTarget, -1);
    EXPECT_EQ(a.arrivalEntry, -1);
    EXPECT_EQ(a.deathEntry, -1);
    EXPECT_EQ(a.range, -1.0f);
    EXPECT_EQ(a.behaviourValue, 200);
    EXPECT_EQ(a.lastAnimation, -1);
    EXPECT_EQ(a.grabRequest, -1);
    EXPECT_EQ(a.slotTrigger, -1);
    EXPECT_TRUE(a.path.empty());
    // The animation state is reset, then placed.
    AnimationState expected;
    expected.position = a.position;
    expected.heading = 1.25f;
    EXPECT_EQ(a.anim, expected);
}

// The flags decide which stored fields count: 0x1 the progress slot, 0x2 shown, 0x8 moving, 0x20
// pickable. The part blocks need 0x80 and 0x04 together, so the three objects cover 0x04 alone,
// both bits, and 0x80 alone.
TEST(LevelFile, ObjectsWithAndWithoutPartBlocks)
{
    kit::FileObject plain;
    plain.position = {1, 2, 3};
    plain.angles = {0.1f, 0.2f, 0.3f};
    plain.model = 4;
    plain.moveAnimation = 9;
    plain.progressSlot = 17;
    plain.flags = 0x0004 | 0x0002 | 0x0020; // drawn, shown, pickable; no progress slot
    // The part values and the slot 17 are filled in although the flags switch them off, so reading
    // them by mistake would be visible.
    plain.partEffect = {1, 2, 3, 4};
    plain.partBone = {5, 6, 7, 8};
    plain.partAnimation = {9, 10, 11, 12};
    kit::FileObject parts = plain;
    parts.flags = 0x0084 | 0x0001 | 0x0008; // part blocks, progress slot, moving
    parts.partEffect = {-1, 0, 5, -128};
    parts.partBone = {-2, 0, 12, 300};
    parts.partAnimation = {3, -1, 0, 127};
    kit::FileObject onlyBit7 = plain;
    onlyBit7.flags = 0x0080;
    LevelWriter w;
    w.addObjects({plain, parts, onlyBit7});
    const LevelData level = read(w.file());
    ASSERT_EQ(level.objects.size(), 3u);

    const LevelObject& a = level.objects[0];
    EXPECT_EQ(a.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(a.angles, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(a.model, 4);
    EXPECT_EQ(a.moveAnimation, 9);
    EXPECT_EQ(a.flags, 0x0026);
    EXPECT_TRUE(a.shown);
    EXPECT_EQ(a.progressSlot, -1);
    EXPECT_TRUE(a.pickable);
    EXPECT_FALSE(a.moving);
    EXPECT_EQ(a.partEffect, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    // Unused parts get bone 0 but effect and animation -1. Code that asks whether a part is in use
    // has to look at the effect or animation, not at the bone.
    EXPECT_EQ(a.partBone, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(a.partAnimation, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(a.partCountdowns, (std::array<std::int32_t, 4>{}));
    EXPECT_EQ(a.partPending, (std::array<bool, 4>{}));
    EXPECT_EQ(a.scriptValue, 0);
    EXPECT_EQ(a.animation, AnimationState{});

    const LevelObject& b = level.objects[1];
    EXPECT_FALSE(b.shown);
    EXPECT_EQ(b.progressSlot, 17);
    EXPECT_FALSE(b.pickable);
    EXPECT_TRUE(b.moving);
    EXPECT_EQ(b.partEffect, (std::array<std::int32_t, 4>{-1, 0, 5, -128}));
    EXPECT_EQ(b.partBone, (std::array<std::int32_t, 4>{-2, 0, 12, 300}));
    EXPECT_EQ(b.partAnimation, (std::array<std::int32_t, 4>{3, -1, 0, 127}));

    const LevelObject& c = level.objects[2];
    EXPECT_EQ(c.partEffect, (std::array<std::int32_t, 4>{-1, -1, -1, -1})) << "bit 7 alone has no part blocks";
}

// Flag bit 0 decides the start state: set gives 0, clear gives 5, which is hidden. As with actors,
// position and heading are copied into the fresh animation state, so both places agree at the
// start.
TEST(LevelFile, SceneCharacters)
{
    kit::FileSceneCharacter shown{{1, 2, 3}, {0.5f, 0.75f}, 2.0f, 6, 0x0001};
    kit::FileSceneCharacter hidden{{-1, -2, -3}, {}, -0.5f, -1, 0x0002};
    LevelWriter w;
    w.addSceneCharacters({shown, hidden});
    const LevelData level = read(w.file());
    ASSERT_EQ(level.sceneCharacters.size(), 2u);
    const SceneCharacter& a = level.sceneCharacters[0];
    EXPECT_EQ(a.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(a.angles, (std::array<float, 2>{0.5f, 0.75f}));
    EXPECT_EQ(a.heading, 2.0f);
    EXPECT_EQ(a.model, 6);
    EXPECT_EQ(a.flags, 1);
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(a.targetAnimation, 0);
    EXPECT_FALSE(a.walking);
    EXPECT_EQ(a.anim.position, a.position);
    EXPECT_EQ(a.anim.heading, 2.0f);
    EXPECT_EQ(a.anim.animation, -1);
    EXPECT_EQ(level.sceneCharacters[1].state, 5) << "flag bit 0 clear: hidden";
    EXPECT_EQ(level.sceneCharacters[1].model, -1);
}

TEST(LevelFile, EmittersLightsWaypointsFootstepsAndSpots)
{
    // The fields get different values within a row so that swapped ones would show. The pair {7,
    // 8} of the emitter has no counterpart in the record and is skipped, while the pair {9, 9} of
    // the waypoint is kept and moved to the end.
    LevelWriter w;
    w.addEffectEmitters({{3, 1, {1, 2, 3}, {7, 8}, 0.5f}, {-1, 0, {}, {}, 0}});
    w.addAnimatedLights({{2, 1, {4, 5, 6}}, {-2, 0, {}}});
    w.addLights({{{7, 8, 9}, {255, 128, 0}, {1, 2, 3}, -10, 500}});
    w.addWaypoints({{{1, 1, 1}, {9, 9}, 3.0f}});
    kit::FileFootstepTable steps;
    // The 72 values run from -100 to 113 without repeats, so a shifted or unsigned read cannot
    // match. The empty second table checks where the next row begins.
    for (int c = 0; c < 72; ++c)
        steps.column[c] = static_cast<std::int16_t>(c * 3 - 100);
    w.addFootstepTables({steps, {}});
    w.addSpots({{1, 2, 3}, {4, 5, 6}});
    const LevelData level = read(w.file());

    ASSERT_EQ(level.effectEmitters.size(), 2u);
    EXPECT_EQ(level.effectEmitters[0], (EffectEmitter{3, 1, 1, 2, 3, 0.5f}));
    EXPECT_EQ(level.effectEmitters[1].effect, -1);
    ASSERT_EQ(level.animatedLights.size(), 2u);
    EXPECT_EQ(level.animatedLights[0], (AnimatedLight{2, 1, 4, 5, 6, true, 0}));
    EXPECT_EQ(level.animatedLights[1], (AnimatedLight{-2, 0, 0, 0, 0, false, 0}));
    ASSERT_EQ(level.lights.size(), 1u);
    // The last two values of a light are whole numbers in the file and floats in the record.
    EXPECT_EQ(level.lights[0], (LevelLight{7, 8, 9, {255, 128, 0}, {1, 2, 3}, -10.0f, 500.0f}));
    ASSERT_EQ(level.waypoints.size(), 1u);
    EXPECT_EQ(level.waypoints[0], (LevelWaypoint{1, 1, 1, 3.0f, {9, 9}}));
    ASSERT_EQ(level.footstepTables.size(), 2u);
    EXPECT_EQ(level.footstepTables[0].column, steps.column);
    EXPECT_EQ(level.footstepTables[1].column, (std::array<std::int16_t, 72>{}));
    ASSERT_EQ(level.spots.size(), 2u);
    EXPECT_EQ(level.spots[1], (LevelSpot{4, 5, 6}));
}

// Too many rows do not empty these two sections: the first 256 lights and the first 1024 nodes are
// kept and the rest dropped, provided that all the rows lie inside the payload.
TEST(LevelFile, LightsAndPathNodesAreLimited)
{
    LevelWriter w;
    w.addLights(std::vector<kit::FileLight>(300));
    w.addPathNodes(std::vector<kit::FilePathNode>(2000));
    const LevelData level = read(w.file());
    EXPECT_EQ(level.lights.size(), 256u);
    EXPECT_EQ(level.pathNodes.size(), 1024u);
}

// Neighbours are indices into the same table, so with 10 nodes only 0 to 9 are valid: {1, 10, 9,
// 200, 255, 3} becomes {1, 9, 3}. Repeats go and the first occurrence sets the order. A node may
// name itself, so a search over the graph must expect loops.
TEST(LevelFile, PathNodeNeighboursBeyondTheNodesAreDropped)
{
    std::vector<kit::FilePathNode> nodes(10);
    for (int i = 0; i < 10; ++i)
        nodes[i].position = {static_cast<float>(i), 0, 0};
    nodes[0].neighbours = {1, 10, 9, 200, 255, 3};
    nodes[4].neighbours = {0};
    nodes[5].neighbours = {5, 2, 5, 2, 7}; // repeats
    LevelWriter w;
    w.addPathNodes(nodes);
    const LevelData level = read(w.file());
    ASSERT_EQ(level.pathNodes.size(), 10u);
    EXPECT_EQ(level.pathNodes[0].neighbours, (std::vector<std::int32_t>{1, 9, 3}));
    EXPECT_EQ(level.pathNodes[0].x, 0.0f);
    EXPECT_EQ(level.pathNodes[3].x, 3.0f);
    EXPECT_TRUE(level.pathNodes[1].neighbours.empty());
    EXPECT_EQ(level.pathNodes[4].neighbours, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(level.pathNodes[5].neighbours, (std::vector<std::int32_t>{5, 2, 7}));
}

// A node row takes 32 bytes, with the neighbour count as 16 bits at +26 and the list's offset as
// 32 bits at +28. A list that does not fit leaves that node without neighbours, while the node
// itself and the others stay.
TEST(LevelFile, PathNodeNeighbourListPastThePayloadIsNotRead)
{
    std::vector<kit::FilePathNode> nodes(3);
    LevelWriter w;
    const std::uint32_t table = w.addPathNodes(nodes);
    // Node 1: two neighbours at the last byte of the payload (one byte past it).
    w.payload().patchU16(table + 32 + 26, 2);
    w.payload().patchU32(table + 32 + 28, w.here() - 1);
    // Node 2: one neighbour at the last byte (fits).
    w.payload().patchU16(table + 64 + 26, 1);
    // Patching does not lengthen the payload, so here() is still its end. One byte at end - 1 fits
    // exactly; two bytes from there, as for node 1, pass the end by one.
    w.payload().patchU32(table + 64 + 28, w.here() - 1);
    // The last payload byte is the top byte of node 2's own offset word: 0.
    const LevelData level = read(w.file());
    ASSERT_EQ(level.pathNodes.size(), 3u);
    EXPECT_TRUE(level.pathNodes[1].neighbours.empty());
    EXPECT_EQ(level.pathNodes[2].neighbours, (std::vector<std::int32_t>{0}));
}

// Unlike the row sections above, spots are not all or nothing. The count says 5, but reading stops
// at the first spot whose 12 used bytes do not fit. With 12 bytes left the third spot counts, with
// 11 it does not.
TEST(LevelFile, SpotsThatRunPastThePayloadYieldThoseThatFit)
{
    LevelWriter w;
    const std::uint32_t at = w.addSpots({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    w.setSectionCount(kit::kSectionSpots, 5);
    auto payload = w.payloadBytes();
    payload.resize(at + 64 + 12); // the third spot keeps only its first 12 bytes
    // The chunk is built again from the shortened bytes so that its size matches. Cutting the
    // finished file instead would get the whole level refused.
    const LevelData level = read(kit::chunk("DRAM", payload));
    ASSERT_EQ(level.spots.size(), 3u);
    EXPECT_EQ(level.spots[2], (LevelSpot{3, 3, 3}));

    payload.resize(at + 64 + 11);
    EXPECT_EQ(read(kit::chunk("DRAM", payload)).spots.size(), 2u);
}

// A bad section empties only itself: the actors still read although the sections around them are
// damaged. The counts and offsets are changed after the rows are added, because adding them fills
// in the header.
TEST(LevelFile, SectionsThatDoNotFitOrHaveNegativeCountsStayEmpty)
{
    LevelWriter w;
    const std::uint32_t actors = w.addActors({{}, {}});
    w.addEntryPoints({{}});
    w.setSectionCount(kit::kSectionEntryPoints, -1);
    const std::uint32_t objects = w.addObjects({{}});
    // Two objects need 360 bytes, but after the offset there are only 180 plus the 24 of the light
    // added below. The first object alone would fit and is dropped with the section.
    w.setSectionCount(kit::kSectionObjects, 2); // the second object would run past the payload
    w.addLights({{}});
    w.setSectionOffset(kit::kSectionLights, 0); // offset 0: absent
    // One footstep table takes 144 bytes, and 0xFFFFFFFF + 144 wraps to 143 in 32 bits, so the sum
    // has to be checked in a wider type.
    w.setSectionOffset(kit::kSectionFootstepTables, 0xFFFFFFFFu);
    w.setSectionCount(kit::kSectionFootstepTables, 1);
    w.setSectionOffset(kit::kSectionSceneCharacters, actors);
    // The offset is a good one, but 32767 rows of 64 bytes are about 2 MB, far more than the
    // payload holds.
    w.setSectionCount(kit::kSectionSceneCharacters, 32767);
    const LevelData level = read(w.file());
    EXPECT_EQ(level.actors.size(), 2u);
    EXPECT_TRUE(level.entryPoints.empty());
    EXPECT_TRUE(level.objects.empty()) << objects;
    EXPECT_TRUE(level.lights.empty());
    EXPECT_TRUE(level.footstepTables.empty());
    EXPECT_TRUE(level.sceneCharacters.empty());
}

TEST(LevelFile, RowsMaySharePayloadBytes)
{
    // Two sections pointing at the same bytes read the same bytes twice; nothing refuses it.
    LevelWriter w;
    // The waypoint is the last thing in the payload and has 28 bytes, fewer than the 32 between
    // spots. The spot still reads, because only its first 12 bytes have to be there.
    const std::uint32_t at = w.addWaypoints({{{5, 6, 7}, {}, 1.0f}});
    w.setSectionOffset(kit::kSectionSpots, at);
    w.setSectionCount(kit::kSectionSpots, 1);
    const LevelData level = read(w.file());
    ASSERT_EQ(level.spots.size(), 1u);
    EXPECT_EQ(level.spots[0], (LevelSpot{5, 6, 7}));
}

TEST(LevelFile, TextsKeepTheirOrder)
{
    LevelWriter w;
    // Bytes above 0x7F must come through as they are stored, without conversion to UTF-8. The
    // space after \xe9 also ends the escape, which would otherwise go on over following hex
    // digits.
    w.addTexts({"First text", "", "Caf\xe9 \x80"});
    const LevelData level = read(w.file());
    EXPECT_EQ(level.texts, (std::vector<std::string>{"First text", "", "Caf\xe9 \x80"}));
}

// A bad entry gives an empty text instead of being left out, so the texts after it keep their
// index.
TEST(LevelFile, TextEntriesThatPointOutsideGiveEmptyTexts)
{
    LevelWriter w;
    const std::uint32_t block = w.addTexts({"one", "two", "three", "four"});
    // The text block has three words, and the one at +8 is the offset of the table. The table
    // holds one 4-byte offset per text, so table + 4 is the entry of the second text.
    const std::uint32_t table = ByteReader(w.payloadBytes()).readU32At(block + 8);
    w.payload().text("zyx"); // the payload ends with three bytes and no NUL
    w.payload().patchU32(table + 4, 0xFFFFFF00u);  // past the payload
    w.payload().patchU32(table + 8, w.here());     // exactly at the payload end
    w.payload().patchU32(table + 12, w.here() - 3); // bytes without a NUL before the end
    const LevelData level = read(w.file());
    EXPECT_EQ(level.texts, (std::vector<std::string>{"one", "", "", ""}));
}

struct TextCountCase {
    std::string name;
    std::uint32_t count;
    std::size_t expected;
};

// A count outside 1 to 4096 gives no texts at all; it is not cut down to the limit as the lights
// are. 4096 gives 4096 texts, 4097 gives none.
TEST(LevelFile, TextCountMustBeOneTo4096)
{
    const std::vector<TextCountCase> cases{
        {"zero", 0, 0}, {"one", 1, 1}, {"4096", 4096, 4096}, {"4097", 4097, 0}, {"0xFFFFFFFF", 0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        LevelWriter w;
        const std::uint32_t text = w.here();
        w.payload().cstr("t");
        w.payload().align(4);
        const std::uint32_t table = w.here();
        // The table has 4097 real entries, so the case of 4097 is refused for its count and not
        // because the table would leave the payload. All entries share one text, which is allowed.
        for (std::uint32_t i = 0; i < 4097; ++i)
            w.payload().u32(text);
        const std::uint32_t block = w.here();
        w.payload().u32(0).u32(c.count).u32(table);
        w.setTextBlockOffset(block);
        const LevelData level = read(w.file());
        EXPECT_EQ(level.texts.size(), c.expected) << c.name;
        if (!level.texts.empty()) {
            EXPECT_EQ(level.texts.back(), "t");
        }
    }
}

// The block's 12 bytes and the complete table must lie inside the payload. If either does not,
// there are no texts, even when part of the table would fit.
TEST(LevelFile, TextBlockOrTableOutsideThePayloadGivesNoTexts)
{
    {
        LevelWriter w;
        w.addTexts({"a"});
        // The block would end at size - 11 + 12, which is size + 1.
        w.setTextBlockOffset(w.here() - 11); // block + 12 one past the payload
        EXPECT_TRUE(read(w.file()).texts.empty());
    }
    {
        LevelWriter w;
        const std::uint32_t block = w.addTexts({"a", "b"});
        // Two entries take 8 bytes but only 4 are left, so the first entry, although inside, is
        // not used either.
        w.payload().patchU32(block + 8, w.here() - 4); // the table's second entry past the payload
        EXPECT_TRUE(read(w.file()).texts.empty());
    }
    {
        LevelWriter w;
        const std::uint32_t block = w.addTexts({"a"});
        // Offset 0 means absent here as it does for sections; it is not taken as a table at the
        // start of the payload.
        w.payload().patchU32(block + 8, 0); // table offset 0
        EXPECT_TRUE(read(w.file()).texts.empty());
    }
}

TEST(LevelFile, TextsCannotMultiplyThePayload)
{
    // 4096 entries all pointing at one text of 64 KiB: the texts stop growing at the cap and the
    // rest read as empty, each entry still giving one text.
    LevelWriter w;
    const std::uint32_t text = w.here();
    w.payload().text(std::string(65536, 'x')).u8(0);
    w.payload().align(4);
    const std::uint32_t table = w.here();
    // Uncapped, these entries would turn a payload of about 80 KiB into 4096 * 65536 bytes, which
    // is 256 MiB of texts.
    for (std::uint32_t i = 0; i < 4096; ++i)
        w.payload().u32(text);
    const std::uint32_t block = w.here();
    w.payload().u32(0).u32(4096).u32(table);
    w.setTextBlockOffset(block);
    const LevelData level = read(w.file());
    ASSERT_EQ(level.texts.size(), 4096u);
    std::uint64_t total = 0;
    std::size_t full = 0;
    for (const auto& t : level.texts) {
        total += t.size();
        // A text is kept whole or replaced by an empty one, never cut short at the cap. The number
        // of full texts is therefore the cap divided by 65536, rounded down.
        full += t.size() == 65536 ? 1 : 0;
        EXPECT_TRUE(t.empty() || t.size() == 65536);
    }
    EXPECT_LE(total, kLevelMaxTextBytes);
    EXPECT_EQ(full, kLevelMaxTextBytes / 65536);
    EXPECT_EQ(level.texts.front().size(), 65536u);
    EXPECT_TRUE(level.texts.back().empty());
}

TEST(LevelFile, TextsPastTheBudgetSpendIt)
{
    // Entries naming runs of bytes that pass the budget, or that have no NUL before the end of
    // the payload, spend the budget with what was looked at: the short text after them reads as
    // empty, and no entry makes the reader look at more than the budget.
    constexpr std::size_t kLong = (std::size_t{1} << 20) + 1;
    // Fifteen long texts are 15728655 bytes and sixteen are 16777232. Both halves of the test need
    // the budget to run out at the sixteenth, so a changed budget stops the build here instead of
    // giving puzzling failures.
    static_assert(15 * kLong < kLevelMaxTextBytes && 16 * kLong > kLevelMaxTextBytes);
    {
        // Fifteen long texts are kept; the sixteenth passes what is left.
        LevelWriter w;
        const std::uint32_t shortText = w.here();
        w.payload().text("b").u8(0);
        const std::uint32_t longText = w.here();
        w.payload().text(std::string(kLong, 'x')).u8(0);
        w.payload().align(4);
        const std::uint32_t table = w.here();
        for (std::uint32_t i = 0; i < 16; ++i)
            w.payload().u32(longText);
        // One byte would easily fit into what fifteen long texts leave. That it reads as empty
        // below shows that the failed sixteenth entry used up the remainder.
        w.payload().u32(shortText);
        const std::uint32_t block = w.here();
        w.payload().u32(0).u32(17).u32(table);
        w.setTextBlockOffset(block);
        const LevelData level = read(w.file());
        ASSERT_EQ(level.texts.size(), 17u);
        for (std::size_t i = 0; i < 15; ++i)
            EXPECT_EQ(level.texts[i].size(), kLong) << i;
        EXPECT_EQ(level.texts[15], "");
        EXPECT_EQ(level.texts[16], "");
    }
    {
        // Sixteen entries name a run of 1 MiB + 1 that reaches the end of the payload unended.
        LevelWriter w;
        const std::uint32_t shortText = w.here();
        w.payload().text("b").u8(0);
        w.payload().align(4);
        const std::uint32_t table = w.here();
        // The table comes first with 17 words, then the block with 12 bytes, then the run. The
        // offsets are worked out before anything is written because the table has to name the run;
        // the assertion below confirms the sum.
        const std::uint32_t block = table + 4 * 17;
        const std::uint32_t run = block + 12;
        for (std::uint32_t i = 0; i < 16; ++i)
            w.payload().u32(run);
        w.payload().u32(shortText);
        w.payload().u32(0).u32(17).u32(table);
        ASSERT_EQ(w.here(), run);
        // This must be the last write: bytes added after it could supply the NUL that the run is
        // meant to lack.
        w.payload().text(std::string(kLong, 'x'));
        w.setTextBlockOffset(block);
        const LevelData level = read(w.file());
        ASSERT_EQ(level.texts.size(), 17u);
        // No unended run is kept, yet each one costs its length. Fifteen use 15728655 bytes, the
        // sixteenth takes the rest, and so the one-byte text at the end is empty as well.
        for (const auto& text : level.texts)
            EXPECT_EQ(text, "");
    }
}

// A grid is taken whole or not at all, and a bad one does not refuse the level. Bit 15 marks a
// simple face, so 0x8000 names the only one there is, while 0x8001 names index 1 and costs the
// whole grid.
TEST(LevelFile, CollisionGridIsReadWhenPresent)
{
    kit::FileCollisionGrid grid;
    grid.simpleFaces.push_back({3, 2, 0, {2, {0, 0, 1}, 0.0f}, 0, {}});
    grid.faceIds = {{1, 4}, {0, 5}, {1, 6}, {1, 7}};
    grid.cellLists[0] = {0x8000};
    LevelWriter w;
    w.addCollisionGrid(grid);
    const LevelData level = read(w.file());
    EXPECT_TRUE(level.hasCollision);
    // All 256 cells exist after a successful read although only one list was filled, so a cell can
    // be looked up without asking whether it was stored.
    EXPECT_EQ(level.collision.cells.size(), 256u);
    EXPECT_EQ(level.collision.simpleFaces.size(), 1u);

    LevelWriter bad;
    grid.cellLists[1] = {0x8001}; // names a simple face that does not exist
    bad.addCollisionGrid(grid);
    const LevelData without = read(bad.file());
    EXPECT_FALSE(without.hasCollision);
    EXPECT_TRUE(without.collision.cells.empty());
}

// A backslash is added after the folder only if it does not already end in a slash of either kind,
// and an empty folder gets none, so the path stays relative. The parts after it are joined with
// backslashes, and the level is written in decimal with its sign.
TEST(LevelFilePath, JoinsFolderLevelAndName)
{
    EXPECT_EQ(levelFilePath("/games/dusk", 3, "Harrowell01"), "/games/dusk\\levels\\3\\Harrowell01");
    EXPECT_EQ(levelFilePath("/games/dusk/", 12, "Mireva01"), "/games/dusk/levels\\12\\Mireva01");
    EXPECT_EQ(levelFilePath("C:\\Game\\", -1, "x"), "C:\\Game\\levels\\-1\\x");
    EXPECT_EQ(levelFilePath("", 0, "x"), "levels\\0\\x");
}

// A level that uses several sections, for the whole-file tests.
std::vector<std::uint8_t> sampleLevelFile()
{
    LevelWriter w;
    const auto script = static_cast<std::int32_t>(w.addScript(code({9, 9, 9})));
    w.setScripts(script, 0, script);
    w.addEntryPoints({{{1, 2, 3}, 0.5f, 4, 1, 100, script}});
    w.addActors({{}});
    w.addObjects({{}});
    w.addPathNodes(std::vector<kit::FilePathNode>(3));
    w.addTexts({"Hello", "World"});
    return w.file(3);
}

TEST(LevelFile, ReadsFromTheGameFolder)
{
    kit::TempGameFolder game;
    const auto file = sampleLevelFile();
    // The file is stored in lower case and with forward slashes but asked for as "Harrowell01"
    // below. The lookup must bridge both differences, also where the file system tells upper and
    // lower case apart.
    game.write("levels/3/harrowell01", file);
    LevelData level;
    ASSERT_TRUE(readLevelFile(pathToUtf8(game.path()), 3, "Harrowell01", level));
    LevelData fromBytes;
    ASSERT_TRUE(readLevelBytes(file, fromBytes));
    EXPECT_TRUE(level == fromBytes);
    EXPECT_EQ(level.texts, (std::vector<std::string>{"Hello", "World"}));

    // The record still holds the level read above, so the comparison that follows shows that a
    // missing file clears it too.
    EXPECT_FALSE(readLevelFile(pathToUtf8(game.path()), 4, "Harrowell01", level)) << "no such level";
    EXPECT_TRUE(level == LevelData{});
    EXPECT_FALSE(readLevelFile(pathToUtf8(game.path()), 3, "Mireva01", level)) << "no such file";
}

// The overload with a byte buffer returns the file's contents after inflating, so other chunks can
// be read without opening the file again. It must give the same level as the overload without the
// buffer.
TEST(LevelFile, KeepsTheBytesReadForTheReadersOfTheOtherChunks)
{
    kit::TempGameFolder game;
    const auto file = sampleLevelFile();
    game.write("levels/3/Harrowell01", file);
    game.write("levels/3/Packed01", kit::gzip(file));
    const std::string root = pathToUtf8(game.path());
    for (const char* name : {"Harrowell01", "Packed01"}) {
        LevelData level;
        // The buffer starts with old bytes, because the read has to replace its contents and not
        // append to them.
        std::vector<std::uint8_t> bytes{9, 9};
        ASSERT_TRUE(readLevelFile(root, 3, name, level, bytes)) << name;
        EXPECT_EQ(bytes, file) << name << ": as inflated";
        LevelData alone;
        ASSERT_TRUE(readLevelFile(root, 3, name, alone));
        EXPECT_TRUE(level == alone) << name;
    }
    LevelData level;
    std::vector<std::uint8_t> bytes{9, 9};
    EXPECT_FALSE(readLevelFile(root, 3, "Mireva01", level, bytes));
    EXPECT_TRUE(bytes.empty()) << "nothing of an earlier file is left";
}

// The reader tells a compressed file by its contents, as nothing in the name or the call announces
// it. Both copies must give equal records, down to the payload bytes.
TEST(LevelFile, GzippedCopyReadsIdentically)
{
    kit::TempGameFolder game;
    const auto file = sampleLevelFile();
    game.write("levels/5/Plain01", file);
    game.write("levels/5/Packed01", kit::gzip(file));
    LevelData plain;
    LevelData packed;
    ASSERT_TRUE(readLevelFile(pathToUtf8(game.path()), 5, "Plain01", plain));
    ASSERT_TRUE(readLevelFile(pathToUtf8(game.path()), 5, "Packed01", packed));
    EXPECT_TRUE(plain == packed);
    EXPECT_EQ(packed.payload, plain.payload);
    EXPECT_EQ(packed.entryPoints.size(), 1u);
}

TEST(LevelFile, RefusedFileOnDiskLeavesTheInitialValues)
{
    kit::TempGameFolder game;
    auto file = sampleLevelFile();
    // Half of the file still has a complete chunk header, but the payload size in it is now larger
    // than what follows.
    file.resize(file.size() / 2);
    game.write("levels/2/Cut01", file);
    // These bytes begin like a gzip header, which has at least 10 bytes, and stop after 7.
    // Inflating must fail, and the reader must not try the packed bytes as a level.
    game.write("levels/2/Damaged01", std::vector<std::uint8_t>{0x1F, 0x8B, 8, 0, 1, 2, 3});
    // A folder with the requested name can be found but not read as a file, which has to count as
    // a refusal and not as an empty level.
    game.makeFolder("levels/2/Folder01");
    for (const char* name : {"Cut01", "Damaged01", "Folder01"}) {
        LevelData level;
        ASSERT_TRUE(readLevelBytes(sampleLevelFile(), level));
        EXPECT_FALSE(readLevelFile(pathToUtf8(game.path()), 2, name, level)) << name;
        EXPECT_TRUE(level == LevelData{}) << name;
    }
}

// The entries are written in file order, and the expected index refers to that order, since the
// choice depends on it.
struct PickCase {
    std::string name;
    std::vector<kit::FileEntryPoint> entries;
    std::int32_t requested;
    int expected; // index, -1 for none
};

// The choice goes through three steps: the first entry tagged 100, then the first whose id
// matches, then simply the first. A negative request matches any negative id, so -1 picks the
// entry with -7 when it stands before the one with -1. Only an empty table gives no start.
TEST(LevelData, PickStart)
{
    auto entry = [](std::int16_t id, std::int16_t tag) {
        kit::FileEntryPoint e;
        e.id = id;
        e.defaultTag = tag;
        return e;
    };
    const std::vector<PickCase> cases{
        {"no entry points", {}, 3, -1},
        {"default wins over an exact match", {entry(3, 0), entry(5, 100)}, 3, 1},
        {"first default of several", {entry(1, 100), entry(2, 100)}, 2, 0},
        {"exact match", {entry(1, 0), entry(3, 0), entry(3, 0)}, 3, 1},
        {"no default, no match: the first", {entry(1, 0), entry(2, 0)}, 9, 0},
        {"negative request matches the first negative id", {entry(1, 0), entry(-7, 0), entry(-1, 0)}, -1, 1},
        {"negative request without negative ids: the first", {entry(1, 0), entry(2, 0)}, -1, 0},
        {"tag 99 is not default", {entry(1, 99), entry(2, 0)}, 2, 1},
    };
    for (const auto& c : cases) {
        LevelWriter w;
        w.addEntryPoints(c.entries);
        const LevelData level = read(w.file());
        const EntryPoint* picked = level.pickStart(c.requested);
        if (c.expected < 0) {
            EXPECT_EQ(picked, nullptr) << c.name;
        } else {
            // Addresses are compared, not contents: the result points into the level's own table,
            // so it is valid only while the level exists and entryPoints is not changed. This also
            // tells apart entries with equal values.
            EXPECT_EQ(picked, &level.entryPoints[static_cast<std::size_t>(c.expected)]) << c.name;
        }
    }
}

// First checks the defaults that are not zero, then gives fields of different kinds other values
// and resets them. The comparison with a new state is what covers a reset that forgets one of the
// changed fields.
TEST(AnimationState, ResetGivesTheInitialValues)
{
    AnimationState state;
    EXPECT_EQ(state.animation, -1);
    EXPECT_EQ(state.blendWeights, (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(state.transitionAnimation, -1);
    EXPECT_EQ(state.fixedAnimation, 14);
    EXPECT_EQ(state.floorTag, -1);
    EXPECT_EQ(state.floorNormal, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(state.stateGates, (std::array<bool, 5>{}));

    state.state = 16;
    state.animation = 3;
    state.time = 2.5f;
    state.position = {1, 2, 3};
    state.heading = 1.0f;
    // The lists are filled because a reset that only assigns the plain values would leave their
    // old contents behind.
    state.keepAway.push_back({1, 1, 1});
    state.pose.rotations.resize(5);
    state.events.push_back({1, 100, 2, 0});
    state.stateGates[AnimationState::canReload] = true;
    state.fixedAnimation = 2;
    state.floorTag = 6;
    state.floorNormal = {1, 0, 0};
    state.blendWeights = {1, 0, 0, 0};
    state.reset();
    EXPECT_EQ(state, AnimationState{});
    EXPECT_TRUE(state.keepAway.empty());
    EXPECT_TRUE(state.pose.rotations.empty());
    EXPECT_TRUE(state.events.empty());
}

} // namespace
} // namespace duskward
