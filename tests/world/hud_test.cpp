/*
 * Checks what the viewer draws for a hero aiming a weapon: one textured quad per loaded cartridge,
 * then a bar of 16 untextured quads whose sweep clock advances with the time passed in. The
 * fixture builds a viewer in which every condition for showing the HUD is met, and the tests then
 * change one part of it and draw into a quad list. Key state lives in the platform layer and not
 * in the viewer, so setup presses Aim and teardown releases it.
 */
#include "app/platform.h"
#include "kit/allocation_count.h"
#include "render/hud.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace duskward {
namespace {

// Must be the key that the default bindings give to Aim; otherwise the HUD stays hidden in these
// tests.
constexpr std::int32_t kAimKey = 29;
constexpr std::int32_t kWeapon = 3;

// The atlas entry of the ammunition bitmap of weapon 3 of the hero named "M...".
AtlasEntry ammunitionEntry()
{
    return {"BALLES_mireva3", 1600, 640, 12, 20};
}

// Aim held through its key, scripted: the platform's test mode reads injected keys only.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the key press, because injected keys are read only in test mode. TearDown
        // reverses the order for the same reason.
        setTestMode(true);
        holdAim(true);
        viewer = std::make_unique<Viewer>();
        Viewer& v = *viewer;
        setDefaultKeyBindings(v.keyBindings);
        Hero hero;
        hero.name = "Mireva";
        hero.modelName = "Mireva01";
        ModelVariant variant;
        // The variant's name, the weapon row, the clip key and the atlas entry all have to carry
        // the number 3. Without the row the whole HUD is hidden; without the clip or the atlas
        // entry only the cartridges go.
        variant.name = "weapon/mireva/weapon3";
        hero.modelVariants = {variant};
        hero.currentVariant = 0;
        WeaponTableRow row;
        row.number = kWeapon;
        hero.weaponRows = {row};
        v.heroes = {hero};
        v.heroIndex = 0;
        v.frontEndLoaded = true;
        v.menu.atlasWidth = 2048;
        v.menu.atlasHeight = 1024;
        // The first two entries are near misses: the same weapon of another hero, and another
        // weapon of the same hero. The right entry stays last, since tests reach it through back()
        // and pop_back().
        v.menu.atlasEntries = {{"BALLES_harrowell3", 1600, 600, 12, 20}, {"BALLES_mireva2", 1680, 640, 12, 20},
                               ammunitionEntry()};
        v.heroState.state = kHeroAim;
        v.scripts.progress.life = 100;
        v.scripts.progress.inventory.clips[kWeapon] = 6;
    }

    void TearDown() override
    {
        holdAim(false);
        setTestMode(false);
    }

    static void holdAim(bool held)
    {
        // The poll makes the injected change take effect before the next draw; the commands and
        // presses it collects are dropped.
        injectKey(kAimKey, held);
        std::vector<std::int32_t> commands;
        std::vector<std::int32_t> pressed;
        pollEvents(commands, pressed);
    }

    std::size_t bitmapsIn(const std::vector<OverlayQuad>& list) const
    {
        return static_cast<std::size_t>(
            std::count_if(list.begin(), list.end(), [](const OverlayQuad& q) { return q.textured == 1; }));
    }

    // Replaced by each SetUp, so references into the old viewer do not outlive a repeated call.
    std::unique_ptr<Viewer> viewer;
};

TEST_F(HudTest, WhileTheHeroAimsTheCartridgesAndTheBarAreDrawn)
{
    ASSERT_TRUE(isKeyHeld(kAimKey));
    std::vector<OverlayQuad> list;
    // At life 100 the sweep gains 2 per unit of time, so 16 units add 32 and end exactly at 3597,
    // where the whole bar shows.
    viewer->hudSweep = 33 * 109 - 2 * 16;
    viewer->drawHud(list, 16);
    EXPECT_EQ(viewer->hudSweep, 33 * 109);
    ASSERT_EQ(list.size(), 6u + 16u);
    EXPECT_EQ(bitmapsIn(list), 6u);
    // The bitmaps are the hero's own weapon's, first; the bar follows.
    EXPECT_FLOAT_EQ(list[0].uLeft, 1600.0f / 2048.0f);
    EXPECT_FLOAT_EQ(list[0].vTop, 640.0f / 1024.0f);
    // Cartridges stand side by side from x 32 at the entry's width of 12, which puts the sixth at
    // 92.
    EXPECT_EQ(list[5].x, 32.0f + 5 * 12.0f);
    EXPECT_EQ(list[6].x, 442.0f);
    EXPECT_EQ(list[6].textured, 0);
}

TEST_F(HudTest, TheOtherHerosBitmapsAreHisOwn)
{
    // The variant's name still says mireva, so the bitmap has to be chosen by the hero and not by
    // the variant's path.
    Hero& hero = viewer->heroes[0];
    hero.name = "Harrowell";
    hero.modelName = "Harrowell01";
    std::vector<OverlayQuad> list;
    viewer->drawHud(list, 16);
    ASSERT_GE(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].vTop, 600.0f / 1024.0f);
}

TEST_F(HudTest, TheCartridgeCountGivesTheBitmapsUpTo40)
{
    struct Case {
        const char* name;
        std::function<void(Inventory&)> setUp;
        std::size_t bitmaps;
    };
    // Each case sets or replaces the clip data it depends on, so the shared viewer needs no reset.
    // A count of 50 is cut to 40, which gives 56 quads with the bar.
    const Case cases[] = {
        {"50 loaded", [](Inventory& i) { i.clips[kWeapon] = 50; }, 40},
        {"none loaded", [](Inventory& i) { i.clips[kWeapon] = 0; }, 0},
        {"no clip entry", [](Inventory& i) { i.clips.clear(); }, 0},
        {"another weapon's clip", [](Inventory& i) { i.clips = {{2, 9}}; }, 0},
    };
    for (const Case& c : cases) {
        c.setUp(viewer->scripts.progress.inventory);
        std::vector<OverlayQuad> list;
        viewer->hudSweep = 33 * 109;
        viewer->drawHud(list, 0);
        EXPECT_EQ(bitmapsIn(list), c.bitmaps) << c.name;
        EXPECT_EQ(list.size(), c.bitmaps + 16u) << c.name; // the bar is drawn in every case
    }
}

TEST_F(HudTest, AMissingOrBadBitmapLeavesOnlyTheBar)
{
    struct Case {
        const char* name;
        std::function<void(MenuState&)> setUp;
    };
    // An x of 2040 plus the width of 12 reaches 2052, past the atlas width of 2048.
    const Case cases[] = {
        {"no entry of the weapon", [](MenuState& m) { m.atlasEntries.pop_back(); }},
        {"an atlas without size", [](MenuState& m) { m.atlasWidth = 0; }},
        {"an entry reaching outside", [](MenuState& m) { m.atlasEntries.back().x = 2040; }},
    };
    for (const Case& c : cases) {
        // Builds a new viewer, so the damage of the previous case does not carry over.
        SetUp();
        c.setUp(viewer->menu);
        std::vector<OverlayQuad> list;
        viewer->hudSweep = 33 * 109;
        viewer->drawHud(list, 0);
        EXPECT_EQ(bitmapsIn(list), 0u) << c.name;
        EXPECT_EQ(list.size(), 16u) << c.name;
    }
}

TEST_F(HudTest, EachConditionHidesTheWholeHudWhileTheSweepClockRunsOn)
{
    struct Case {
        const char* name;
        std::function<void(Viewer&)> setUp;
    };
    // Each case breaks one condition. Index 1 lies past the only hero in the list.
    const Case cases[] = {
        {"no current hero", [](Viewer& v) { v.heroIndex = 1; }},
        {"no front end", [](Viewer& v) { v.frontEndLoaded = false; }},
        {"the empty hand", [](Viewer& v) { v.heroes[0].modelVariants[0].name = "righthd"; }},
        {"a weapon without a row", [](Viewer& v) { v.heroes[0].weaponRows.clear(); }},
        {"Aim released", [](Viewer&) { holdAim(false); }},
        {"the scripts lead the hero", [](Viewer& v) { v.scriptControl = true; }},
        {"a radio scene runs", [](Viewer& v) { v.radio.running = true; }},
        {"not an aiming state", [](Viewer& v) { v.heroState.state = kHeroWalk; }},
        {"a question waits", [](Viewer& v) { v.scripts.question.active = true; }},
        {"a message is up", [](Viewer& v) { v.scripts.message.pending = true; }},
        {"a picture is shown", [](Viewer& v) { v.scripts.picture.active = true; }},
    };
    for (const Case& c : cases) {
        // Also presses Aim again after the case that released it.
        SetUp();
        std::vector<OverlayQuad> list;
        // Proves that the HUD shows before the change, so the empty list afterwards is due to the
        // case alone.
        viewer->drawHud(list, 0);
        ASSERT_FALSE(list.empty()) << c.name;
        c.setUp(*viewer);
        list.clear();
        viewer->hudSweep = 100;
        viewer->drawHud(list, 16);
        EXPECT_TRUE(list.empty()) << c.name;
        EXPECT_EQ(viewer->hudSweep, 100 + 2 * 16) << c.name;
    }
    // A picture that is done and an answered question no longer hide it.
    SetUp();
    viewer->scripts.picture.active = true;
    viewer->scripts.picture.done = true;
    viewer->scripts.question.active = true;
    viewer->scripts.question.answer = 1;
    std::vector<OverlayQuad> list;
    viewer->drawHud(list, 16);
    EXPECT_FALSE(list.empty());
}

TEST_F(HudTest, EveryAimingStateShowsTheHud)
{
    for (std::int32_t state = -1; state <= 22; ++state) {
        viewer->heroState.state = state;
        EXPECT_EQ(viewer->hudShown(), isAimingState(state)) << state;
    }
}

TEST_F(HudTest, TheHealthSetsTheBarsColourAndSpeed)
{
    struct Case {
        std::int32_t life;
        std::int32_t speed;
        std::uint32_t brightest;
    };
    // Life 100 and 99 share speed 2 but differ in colour.
    const Case cases[] = {
        {100, 2, 0xFFD0B621u}, {99, 2, 0xFF00F700u}, {75, 3, 0xFF007CF7u}, {25, 4, 0xFF0000F7u},
    };
    for (const Case& c : cases) {
        viewer->scripts.progress.life = c.life;
        viewer->scripts.progress.inventory.clips.clear();
        // Starts ten time units short of the full sweep at the case's own speed: for life 25 that
        // is 3597 - 40 = 3557. A wrong speed would miss 3597.
        viewer->hudSweep = 33 * 109 - 10 * c.speed;
        std::vector<OverlayQuad> list;
        viewer->drawHud(list, 10);
        EXPECT_EQ(viewer->hudSweep, 33 * 109) << c.life;
        ASSERT_EQ(list.size(), 16u) << c.life;
        EXPECT_EQ(list.back().colour, c.brightest) << c.life;
    }
}

TEST_F(HudTest, AFrameOfTheHudAllocatesNothingOnceTheListHasHeldIt)
{
    viewer->scripts.progress.inventory.clips[kWeapon] = 40;
    // The first draw grows the list to its longest, 40 cartridges and 16 bar quads. Clearing keeps
    // the capacity, and counting starts only after that.
    std::vector<OverlayQuad> list;
    viewer->hudSweep = 33 * 109;
    viewer->drawHud(list, 0);
    ASSERT_EQ(list.size(), 56u);
    list.clear();
    const kit::AllocationCount count;
    viewer->drawHud(list, 0);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(list.size(), 56u);
}


// The world frame's texts step appends the HUD after the texts and hands the list over.
TEST_F(HudTest, TheTextsStepDrawsTheHudAfterTheTexts)
{
    viewer->hudSweep = 33 * 109; // the whole bar shows; the step's first frame takes no time
    viewer->drawScriptTexts();
    const std::vector<OverlayQuad>& quads = viewer->scriptTexts.quads;
    ASSERT_EQ(quads.size(), 6u + 16u);
    EXPECT_EQ(bitmapsIn(quads), 6u);
    EXPECT_EQ(quads[6].x, 442.0f);

    // A message of the scripts hides the HUD; without a font for the plain box nothing is drawn.
    viewer->scripts.message.pending = true;
    viewer->scripts.message.text = "Hello";
    // This call also has to drop the 22 quads left by the first one.
    viewer->drawScriptTexts();
    EXPECT_TRUE(viewer->scriptTexts.quads.empty());
}

} // namespace
} // namespace duskward
