// Using an item: the healing items, and any other item offered to the zone the hero stands in.
#include "world_frame_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Items = std::vector<ItemCount>;

// As a starting life, kMinInt + 50 still fits in 32 bits, while the missing life, 100 - kMinInt,
// would not. Its row therefore covers a heal that must not be worked out from the difference.
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// One row gives the state before the use, the expected answer and the state after it. The two item
// lists are compared whole, so the order and the untouched entries count too.
struct HealCase {
    std::string name;
    std::int32_t item;
    std::int32_t life;
    Items before;
    // Where this is false, the row expects both life and items exactly as they were.
    bool used;
    std::int32_t lifeAfter;
    Items after;
};

// A use needs a life below 100 and a count above 0 in the item's entry. The new life is life + 50,
// cut off at 100: 30 gives 80, while 70 would give 120 and ends at 100. The three items differ
// when the last one is used: kHealingItem and kSecondHealingItem keep their entry at count 0,
// while the entry of kFirstAidItem is erased.
TEST(UseItem, HealingItemsHealByFiftyUpTo100AndUseOneUp)
{
    const std::vector<HealCase> cases{
        {"refused at full life", kHealingItem, 100, {{kHealingItem, 2}}, false, 100, {{kHealingItem, 2}}},
        {"refused above full life", kFirstAidItem, 140, {{kFirstAidItem, 2}}, false, 140, {{kFirstAidItem, 2}}},
        {"at 70 up to 100", kHealingItem, 70, {{kHealingItem, 2}}, true, 100, {{kHealingItem, 1}}},
        {"at 99 up to 100", kSecondHealingItem, 99, {{kSecondHealingItem, 3}}, true, 100, {{kSecondHealingItem, 2}}},
        {"at 30 by fifty", kHealingItem, 30, {{kHealingItem, 5}}, true, 80, {{kHealingItem, 4}}},
        {"item 26 at count 1 stays at 0", kHealingItem, 70, {{5, 1}, {kHealingItem, 1}, {6, 1}}, true, 100,
         {{5, 1}, {kHealingItem, 0}, {6, 1}}},
        {"item 151 at count 1 stays at 0", kSecondHealingItem, 70, {{kSecondHealingItem, 1}}, true, 100,
         {{kSecondHealingItem, 0}}},
        {"item 114 at count 1 goes", kFirstAidItem, 70, {{5, 1}, {kFirstAidItem, 1}, {6, 1}}, true, 100,
         {{5, 1}, {6, 1}}},
        {"item 114 at count 3 keeps 2", kFirstAidItem, 70, {{kFirstAidItem, 3}}, true, 100, {{kFirstAidItem, 2}}},
        {"refused at count 0", kHealingItem, 70, {{kHealingItem, 0}}, false, 70, {{kHealingItem, 0}}},
        {"refused at a negative count", kSecondHealingItem, 70, {{kSecondHealingItem, -2}}, false, 70,
         {{kSecondHealingItem, -2}}},
        {"refused without an entry", kFirstAidItem, 70, {{kHealingItem, 2}}, false, 70, {{kHealingItem, 2}}},
        {"the first of two entries is used", kHealingItem, 10, {{kHealingItem, 1}, {kHealingItem, 5}}, true, 60,
         {{kHealingItem, 0}, {kHealingItem, 5}}},
        {"a negative life heals by fifty", kHealingItem, -80, {{kHealingItem, 1}}, true, -30, {{kHealingItem, 0}}},
        {"the lowest life heals by fifty", kHealingItem, kMinInt, {{kHealingItem, 1}}, true, kMinInt + 50,
         {{kHealingItem, 0}}},
    };
    for (const HealCase& c : cases) {
        // A new viewer for each row keeps life and items from leaking into the next.
        Viewer viewer;
        viewer.scripts.progress.life = c.life;
        viewer.scripts.progress.inventory.items = c.before;
        // 7 is a marker: neither a use nor a refusal may move the chosen entry, even where an
        // entry before or after it is erased.
        viewer.scripts.progress.inventory.chosen = 7;
        EXPECT_EQ(viewer.useItem(c.item), c.used) << c.name;
        EXPECT_EQ(viewer.scripts.progress.life, c.lifeAfter) << c.name;
        EXPECT_EQ(viewer.scripts.progress.inventory.items, c.after) << c.name;
        EXPECT_EQ(viewer.scripts.progress.inventory.chosen, 7) << c.name;
        // Healing does not go through a zone, so usedItem stays at -1 whether the item was used or
        // refused.
        EXPECT_EQ(viewer.scripts.usedItem, -1) << c.name;
    }
}

// The zones of the room, all around the whole room; each item script counts into a shared
// integer of its own.
enum RoomZone : std::int32_t {
    // The values double as indices into the zone rows and the geometry, so their order is also the
    // zone order the walking test expects.
    kAccepting = 0,   // takes items 10 and 11
    kAnyItem = 1,     // takes any item
    kNoItemScript = 2, // takes any item but has no item script
    kFacing = 3,      // takes item 12 while the hero faces 90 degrees, give or take 45
    kNegative = 4,    // accepts only "-1" ids, which stand for none
    kZoneCount = 5,
};

// Gives 0, 4, 8, 12 and 16 for the five zones, spaced so that no two counters overlap.
std::uint16_t counterOf(std::int32_t zone)
{
    return static_cast<std::uint16_t>(4 * zone);
}

class ItemOffer : public worldtest::WorldFrame {
protected:
    // Fills the geometry and the zone rows, which enterRoom() then turns into the level; each test
    // has to call that before it uses the viewer.
    ItemOffer()
    {
        geometry.zones.assign(kZoneCount, {});
        std::vector<kit::FileZoneRow> rows(kZoneCount);
        // The gaps of -1 lie between the two accepted ids, so finding 11 in the fourth place shows
        // that a -1 does not end the search.
        rows[kAccepting].items = {10, -1, -1, 11};
        // Flag 4 accepts an item without looking at the row's ids.
        rows[kAnyItem].flags = 4;
        rows[kNoItemScript].flags = 4;
        // This zone gets an action script with a counter of its own, so counts() would show it if
        // an offered item started the wrong script.
        rows[kNoItemScript].actionScript = countingScript(counterOf(kNoItemScript));
        // Flag 2 adds the facing test: with 90 and 45 below, headings from 45 to 135 degrees pass.
        rows[kFacing].flags = 2;
        rows[kFacing].facingDirection = 90;
        rows[kFacing].facingTolerance = 45;
        rows[kFacing].items = {-1, 12, -1, -1};
        // kNegative needs a script although it accepts nothing: without one it would be passed
        // over instead of refusing. kNoItemScript is left out on purpose.
        for (const std::int32_t zone : {kAccepting, kAnyItem, kFacing, kNegative})
            rows[static_cast<std::size_t>(zone)].itemScript = countingScript(counterOf(zone));
        writer.addZoneRows(rows);
    }

    // The counts of the item scripts of every zone.
    std::vector<std::int32_t> counts() const
    {
        // The index is the zone number, so a test can raise one expected entry by its zone.
        std::vector<std::int32_t> all;
        for (std::int32_t zone = 0; zone < kZoneCount; ++zone)
            all.push_back(count(counterOf(zone)));
        return all;
    }

    // Turns the hero to face `degrees` (90 faces +y, heading 0).
    void face(float degrees) { viewer.heroState.heading = (degrees - 90.0f) * std::numbers::pi_v<float> / 180.0f; }
};

struct OfferCase {
    std::string name;
    std::vector<std::int32_t> activeZones; // in the order entered
    std::int32_t item;
    float facing; // degrees
    std::int32_t startedZone; // -1: refused
};

// The active zones are searched from the last entered to the first, passing over those without a
// row or an item script. The first one left decides alone: with {kAnyItem, kAccepting} and item
// 13, kAccepting refuses and kAnyItem is not asked.
TEST_F(ItemOffer, TheZoneEnteredLastWithAnItemScriptDecides)
{
    enterRoom();
    const std::vector<OfferCase> cases{
        {"no zone", {}, 10, 90.0f, -1},
        {"no zone with an item script", {kNoItemScript}, 10, 90.0f, -1},
        {"an accepted id", {kAccepting}, 10, 90.0f, kAccepting},
        {"the fourth accepted id", {kAccepting}, 11, 90.0f, kAccepting},
        {"an id that is not accepted", {kAccepting}, 13, 90.0f, -1},
        {"-1 is no accepted id", {kAccepting}, -1, 90.0f, -1},
        {"-1 is no accepted id, even where every id is -1", {kNegative}, -1, 90.0f, -1},
        {"any item", {kAnyItem}, 13, 90.0f, kAnyItem},
        {"any item, also a negative one", {kAnyItem}, -5, 90.0f, kAnyItem},
        {"the zone entered last", {kAccepting, kAnyItem}, 10, 90.0f, kAnyItem},
        {"the zone entered last refuses for all", {kAnyItem, kAccepting}, 13, 90.0f, -1},
        {"a zone without an item script is passed over", {kAccepting, kNoItemScript}, 10, 90.0f, kAccepting},
        {"a zone without a row is passed over", {kAnyItem, 9, -3}, 13, 90.0f, kAnyItem},
        {"facing the zone", {kFacing}, 12, 100.0f, kFacing},
        {"facing the zone at the edge", {kFacing}, 12, 134.0f, kFacing},
        {"facing away", {kFacing}, 12, 0.0f, -1},
        {"just beyond the tolerance", {kFacing}, 12, 136.0f, -1},
        {"facing first, the item not accepted", {kFacing}, 10, 90.0f, -1},
    };
    // One viewer serves all rows, so every input is set again and the counters, which keep
    // growing, are compared with their values just before the offer.
    for (const OfferCase& c : cases) {
        viewer.activeZones = c.activeZones;
        face(c.facing);
        // No row offers -7, so a refusal that wrote usedItem would show even for the item -1.
        viewer.scripts.usedItem = -7;
        viewer.scripts.progress.inventory.items = {{c.item, 1}};
        const std::vector<std::int32_t> before = counts();

        const bool taken = viewer.useItem(c.item);
        // The started script gets its run here; a step of no time is enough for it to count.
        viewer.scripts.update(0.0f);

        std::vector<std::int32_t> expected = before;
        // A refused row has -1 here, which must not be used as an index.
        if (c.startedZone >= 0)
            ++expected[static_cast<std::size_t>(c.startedZone)];
        EXPECT_EQ(taken, c.startedZone >= 0) << c.name;
        EXPECT_EQ(counts(), expected) << c.name;
        EXPECT_EQ(viewer.scripts.usedItem, taken ? c.item : -7) << c.name;
        EXPECT_EQ(viewer.scripts.progress.inventory.items, (Items{{c.item, 1}})) << c.name << ": the item stays";
    }
}

TEST_F(ItemOffer, TheHeroWalksIntoTheZonesAndOffersAnItem)
{
    enterRoom();
    // The frame itself finds the active zones here, instead of the test setting them.
    updateAt(worldtest::kEntry);
    ASSERT_EQ(viewer.activeZones, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    face(0.0f);

    // Zone 4 is the last with an item script and accepts nothing; it answers for every zone.
    EXPECT_FALSE(viewer.useItem(10));

    // kAnyItem stands last and so decides, whatever the hero faces.
    viewer.activeZones = {kFacing, kAnyItem};
    EXPECT_FALSE(viewer.useItem(kHealingItem)) << "at full life; a healing item is never offered";
    EXPECT_TRUE(viewer.useItem(kFirstAidItem + 1));
    viewer.scripts.update(0.0f);
    // The single count comes from the last offer; the refused one and the healing item left none.
    EXPECT_EQ(counts(), (std::vector<std::int32_t>{0, 1, 0, 0, 0}));
    EXPECT_EQ(viewer.scripts.usedItem, kFirstAidItem + 1);
    // Zone 2 is the one zone with an action script.
    EXPECT_EQ(viewer.actionZone, kNoItemScript) << "the use key's zone stays as it was";
}

TEST_F(ItemOffer, AnItemScriptThatCannotStartStillTakesTheItem)
{
    enterRoom();
    const std::int32_t busy = viewer.level.zoneRows[kAccepting].itemScript;
    viewer.activeZones = {kAnyItem};
    // Takes up every script context, with no update in between that could free one.
    for (std::size_t i = 0; i < kScriptContextCount; ++i)
        ASSERT_TRUE(viewer.scripts.startAt(busy));
    // The answer tells that a zone accepted the item, not that its script runs.
    EXPECT_TRUE(viewer.useItem(13));
    EXPECT_EQ(viewer.scripts.usedItem, 13);
}

} // namespace
} // namespace duskward
