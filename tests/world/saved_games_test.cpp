// Saving and loading the running game: the quick-save key with its guard, items and texts, saves
// that fail, loading a save back over a changed game, the saves that loading refuses (each
// leaving the game and the file as they were), and the slot lists of the save dialog and the
// load menu.
#include "world_frame_fixture.h"

#include "common/paths.h"
#include "kit/temp_folder.h"
#include "world/save_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using worldtest::kEntry;
using worldtest::testHero;
using Items = std::vector<ItemCount>;

constexpr std::uint16_t kEnterCount = 0; // the enter script counts here
// Index into progress.objects under which the room's object keeps its state. In these tests the
// slot reads 1 after the object was hidden, and a slot left at 0 brings the object back shown.
constexpr std::int16_t kObjectSlot = 17;
// The count expected for the carried weapon when a save has no clips line and loading fills the
// clips itself.
constexpr std::int32_t kClipRounds = 12;
// A second weapon of the test hero, whose item is never carried.
constexpr std::int32_t kOtherWeapon = 4;
constexpr std::int32_t kOtherWeaponItem = 50;

// The test hero with full clips of 12 rounds and a second weapon.
Hero clipHero()
{
    Hero hero = testHero();
    hero.weaponRows[0].clipRounds = kClipRounds;
    WeaponTableRow other;
    other.number = kOtherWeapon;
    other.weaponItem = kOtherWeaponItem;
    // Differs from the 12 rounds of the first row, so a clip filled from the wrong row would show
    // in the expected map.
    other.clipRounds = 30;
    hero.weaponRows.push_back(other);
    return hero;
}

// Fixture for tests that drive the viewer's save and load calls on a small written room. Save
// files are reached by their name without folder or ending, as the viewer takes them, so a test
// can put a file in place, look at what a save wrote, or compare the bytes before and after a
// load.
class SavedGames : public worldtest::WorldFrame {
protected:
    // The room with its counting enter script and one shown object with a progress slot.
    void enterSaveRoom(const Hero& hero = clipHero())
    {
        // The scripts and the object are handed to the writer before enterRoom, so that they
        // belong to the room the hero enters.
        writer.setScripts(countingScript(kEnterCount), 0, 0);
        kit::FileObject object;
        object.position = {0.0f, 600.0f, 0.0f};
        object.model = -1;
        object.progressSlot = kObjectSlot;
        object.flags = 0x3; // a progress slot, shown
        writer.addObjects({object});
        enterRoom(hero);
    }

    // The game as it stands after some play: the hero moved and holding the weapon with the
    // flashlight off, the object hidden, life 42, a story flag and a script variable set.
    void playAWhile()
    {
        // A failed ASSERT in a helper leaves the helper and not the calling test, so the test
        // would go on with the changes below not made.
        ASSERT_TRUE(viewer.placeHero({50.0f, 300.0f, 0.0f}, 1.25f));
        viewer.flashlightOn = false;
        viewer.heroes[0].currentVariant = worldtest::kWeaponVariant;
        viewer.level.objects.at(0).shown = false;
        viewer.scripts.progress.life = 42;
        viewer.scripts.progress.story[3] = 9;
        viewer.scripts.sharedMemory[100] = 77;
    }

    static std::filesystem::path saveFile(const std::string& name)
    {
        // The file for the name "quick" is quick.sav in the user data folder.
        return std::filesystem::path(getUserDataFolder()) / (name + ".sav");
    }
    static void writeSave(const std::string& name, const std::string& text)
    {
        // Binary mode keeps line ends and NUL characters exactly as given, which the CRLF and NUL
        // cases need. The temporary stream closes at the end of the statement, so the file is
        // complete before a test loads it.
        std::ofstream(saveFile(name), std::ios::binary) << text;
    }
    static std::string readSave(const std::string& name)
    {
        const std::vector<std::uint8_t> bytes = kit::readWholeFile(saveFile(name));
        return std::string(bytes.begin(), bytes.end());
    }
    bool logged(const std::string& start)
    {
        // Matches the beginning of a message: rfind from position 0 can find the text only there.
        // Tests call newMessages() just before the step they look at, so that what was logged
        // earlier is not taken for its result.
        for (const std::string& message : newMessages())
            if (message.rfind(start, 0) == 0)
                return true;
        return false;
    }

    // A reference into the live progress: a test that sets the items here changes what the next
    // save takes and writes.
    Inventory& inventory() { return viewer.scripts.progress.inventory; }
};

// A save of the room: hero 0 in level 1, camera 0.
SaveGame roomSave()
{
    // Place, life and variable 100 are chosen to differ from the state the tests give the running
    // game, so a check after loading can tell the saved value from one left behind.
    SaveGame save;
    save.label = "room";
    save.level = 1;
    save.camera = 0;
    save.place = {20.0f, 200.0f, 0.0f};
    save.heading = 0.5f;
    save.hands = {0, 0};
    save.progress.life = 42;
    save.progress.inventory.items = {{kSaveItem, 5}};
    // Must have the full length of the shared memory, since loading copies the variables only when
    // the length matches.
    save.scriptVariables.assign(kLevelSharedMemorySize, 0);
    save.scriptVariables[100] = 77;
    return save;
}

// `text` with the line of `keyword` replaced by `line` (removed when empty).
std::string replaceLine(const std::string& text, const std::string& keyword, const std::string& line)
{
    // The newline in front and the space behind make this match a whole keyword at the start of a
    // line, so "life" inside a label is not found. The first line of the text cannot match, as no
    // newline stands before it.
    const std::size_t at = text.find("\n" + keyword + " ");
    if (at == std::string::npos)
        return text;
    // Relies on the found line ending in a newline, since the rest of the text is taken from the
    // character after it.
    const std::size_t end = text.find('\n', at + 1);
    // Position at + 1 keeps the newline before the old line. With an empty replacement no newline
    // is added, so the line disappears instead of becoming blank.
    return text.substr(0, at + 1) + line + (line.empty() ? "" : "\n") + text.substr(end + 1);
}

TEST_F(SavedGames, AQuickSaveWithin6000MsOfThePreviousIsIgnored)
{
    enterSaveRoom();
    inventory().items = {{kSaveItem, 5}};
    viewer.quickSave(1000); // the first of a run is never refused by time
    EXPECT_EQ(inventory().itemCount(kSaveItem), 4);
    // 7000 - 1000 is 6000 ms, which is still within the guard.
    viewer.quickSave(7000);
    EXPECT_EQ(inventory().itemCount(kSaveItem), 4);
    // 6001 ms after the accepted save. The ignored press at 7000 did not restart the wait, or this
    // one would come just 1 ms after it and be refused.
    viewer.quickSave(7001);
    EXPECT_EQ(inventory().itemCount(kSaveItem), 3);
    SaveGame save;
    ASSERT_TRUE(readSaveGame("quick", save));
    // The file holds 3 and not 4: the item is taken before the progress is written, so loading the
    // save does not give it back.
    EXPECT_EQ(save.progress.inventory.items, (Items{{kSaveItem, 3}}));
}

// One press of the quick-save key. The items in `after` are expected both in the running game and,
// when `saved` is true, in the file. An empty `message` means that the press puts up no text.
struct QuickCase {
    std::string name;
    Items before;
    std::vector<std::string> texts;
    Items after;
    bool saved;
    std::string message;
};

TEST_F(SavedGames, AQuickSaveTakesOneSaveItemAndShowsTheTextOfWhatIsLeft)
{
    enterSaveRoom();
    // The index picks the case: 0 for one item left, 1 for none, 2 for several, 3 for a press
    // without an item. The third text holds %i twice to show that just the first is replaced: 5
    // items become 4, giving "4 left, %i".
    const std::vector<std::string> texts = {"One left", "None left", "%i left, %i", "No item"};
    // The rows cover the edges of the count and of the text list. An entry that reaches 0 is
    // removed and its neighbours keep their order, while an entry of -3 counts as no item and
    // stays. A text of one character is too short to hold %i and is shown as it is. A list too
    // short for the needed index gives no message, but does not stop a save.
    const QuickCase cases[] = {
        {"one item: the entry goes", {{1, 1}, {kSaveItem, 1}, {3, 1}}, texts, {{1, 1}, {3, 1}}, true, "None left"},
        {"two items", {{kSaveItem, 2}}, texts, {{kSaveItem, 1}}, true, "One left"},
        {"five items: %i is 4", {{kSaveItem, 5}}, texts, {{kSaveItem, 4}}, true, "4 left, %i"},
        {"no item saves nothing", {{1, 1}}, texts, {{1, 1}}, false, "No item"},
        {"a count below 0 is no item", {{kSaveItem, -3}}, texts, {{kSaveItem, -3}}, false, "No item"},
        {"a one-character text is kept", {{kSaveItem, 5}}, {"a", "b", "%"}, {{kSaveItem, 4}}, true, "%"},
        {"no texts give no message", {{kSaveItem, 5}}, {}, {{kSaveItem, 4}}, true, ""},
        {"a missing fourth text", {}, {"a", "b", "c"}, {}, false, ""},
    };
    std::uint64_t now = 1000;
    for (const QuickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file of an earlier row would still exist and pass for one written by
        // this press.
        std::filesystem::remove(saveFile("quick"));
        inventory().items = c.before;
        viewer.quickSaveTexts = c.texts;
        // Starts as not pending, so the checks below can tell a message put up by the press from
        // the one that was already there.
        viewer.scripts.message = {"A script's message", false, 0};
        // Steps of 10000 ms stay clear of the 6000 ms guard, so no row is refused because of the
        // row before it.
        now += 10000;
        viewer.quickSave(now);
        EXPECT_EQ(inventory().items, c.after);
        EXPECT_EQ(std::filesystem::exists(saveFile("quick")), c.saved);
        EXPECT_EQ(viewer.quickSaveMessage.text, c.message);
        // The time is stored for every row, also for those that save nothing or show no text.
        EXPECT_EQ(viewer.quickSaveMessage.timeMs, now);
        if (c.message.empty()) {
            EXPECT_EQ(viewer.scripts.message.text, "A script's message");
            EXPECT_FALSE(viewer.scripts.message.pending);
        } else {
            EXPECT_EQ(viewer.scripts.message.text, c.message);
            EXPECT_TRUE(viewer.scripts.message.pending);
        }
        SaveGame save;
        if (c.saved) {
            ASSERT_TRUE(readSaveGame("quick", save));
            EXPECT_EQ(save.progress.inventory.items, c.after);
            EXPECT_EQ(save.label, "[Quicksave]");
        }
    }
}

TEST_F(SavedGames, AQuickSaveThatFailsKeepsTheOldFileAndGivesTheItemBack)
{
    enterSaveRoom();
    viewer.quickSaveTexts = {"One left", "None left", "%i left", "No item"};
    writeSave("quick", "DuskwardSave 1\nlabel old\n");
    // A folder with the name quick.sav.tmp makes the save fail. The old quick.sav has to survive
    // this, so the new text must not be written straight over it.
    std::filesystem::create_directory(saveFile("quick").string() + ".tmp");
    // The save item stands between two others and has a count of 1, so taking it removes its
    // entry. Giving it back must restore the entry at its old position; adding it at the end would
    // change the order of the list.
    inventory().items = {{1, 1}, {kSaveItem, 1}, {3, 1}};
    viewer.scripts.message = {"A script's message", true, 0};
    viewer.quickSaveMessage.text = "earlier";
    newMessages();
    viewer.quickSave(1000);
    EXPECT_EQ(readSave("quick"), "DuskwardSave 1\nlabel old\n");
    EXPECT_EQ(inventory().items, (Items{{1, 1}, {kSaveItem, 1}, {3, 1}}));
    // A failed save announces nothing: both the message on the screen and the remembered
    // quick-save message stay as they were.
    EXPECT_EQ(viewer.scripts.message.text, "A script's message");
    EXPECT_EQ(viewer.quickSaveMessage.text, "earlier");
    EXPECT_TRUE(logged("save quick not written: "));
}

TEST_F(SavedGames, TheQuickSaveMessageLeavesTheScreenAfter5000Ms)
{
    enterSaveRoom();
    viewer.quickSaveTexts = {"One left", "None left", "%i left", "No item"};
    inventory().items = {{kSaveItem, 5}};
    viewer.quickSave(1000);
    // 6000 - 1000 is exactly 5000 ms, and the message still stands. It goes one millisecond later.
    viewer.expireQuickSaveMessage(6000);
    EXPECT_TRUE(viewer.scripts.message.pending);
    EXPECT_EQ(viewer.quickSaveMessage.text, "4 left");
    viewer.expireQuickSaveMessage(6001);
    EXPECT_FALSE(viewer.scripts.message.pending);
    EXPECT_EQ(viewer.scripts.message.text, "");
    EXPECT_EQ(viewer.quickSaveMessage.text, "");

    // A message the scripts put up meanwhile stays.
    viewer.quickSave(20000);
    viewer.scripts.message = {"The scripts' own", true, 0};
    // 5001 ms after the second save the time is up, but the text on the screen is no longer the
    // quick save's. The remembered message is cleared and the one on the screen is left alone.
    viewer.expireQuickSaveMessage(25001);
    EXPECT_EQ(viewer.scripts.message.text, "The scripts' own");
    EXPECT_TRUE(viewer.scripts.message.pending);
    EXPECT_EQ(viewer.quickSaveMessage.text, "");
}

TEST_F(SavedGames, NothingIsSavedWithoutAPlacedHero)
{
    enterSaveRoom();
    viewer.heroPlaced = false;
    newMessages();
    EXPECT_FALSE(viewer.saveGame("save01"));
    EXPECT_FALSE(std::filesystem::exists(saveFile("save01")));
    EXPECT_TRUE(logged("save save01 not written: no hero is placed"));
    viewer.heroPlaced = true;
    // The room was entered with one hero, so index 1 names none. A hero marked as placed is not
    // enough for saving; the index has to be valid as well.
    viewer.heroIndex = 1;
    EXPECT_FALSE(viewer.saveGame("save01"));
    EXPECT_FALSE(std::filesystem::exists(saveFile("save01")));
}

TEST_F(SavedGames, ASaveHoldsTheRunningGame)
{
    enterSaveRoom();
    playAWhile();
    // The second name holds a space. It is left out of the save and logged, while the save itself
    // still succeeds.
    viewer.musicFiles = {"midi/song", "bad name"};
    MusicChannelState played;
    played.channel = 2;
    played.sequence = "seq";
    // A channel without a sequence is not playing anything, and the save is expected to leave it
    // out.
    MusicChannelState free;
    free.channel = 3;
    viewer.musicChannels = {played, free};
    newMessages();
    ASSERT_TRUE(viewer.saveGame("save05"));
    EXPECT_TRUE(logged("save save05: a song file whose name holds spaces"));

    SaveGame save;
    ASSERT_TRUE(readSaveGame("save05", save));
    EXPECT_EQ(save.label, "Harrowell Level 1");
    EXPECT_EQ(save.hero, 0);
    EXPECT_EQ(save.level, 1);
    EXPECT_EQ(save.camera, 0);
    EXPECT_EQ(save.place, viewer.heroState.position);
    EXPECT_EQ(save.heading, 1.25f);
    EXPECT_FALSE(save.flashlight);
    // The first number is the current hand and the second the current variant, here hand 0 holding
    // the weapon variant.
    EXPECT_EQ(save.hands, (std::array<std::int32_t, 2>{0, 1}));
    EXPECT_EQ(save.progress.life, 42);
    EXPECT_EQ(save.progress.story[3], 9);
    // The level's object was stored into the progress before it was copied.
    EXPECT_EQ(save.progress.objects[kObjectSlot], 1);
    EXPECT_EQ(viewer.scripts.progress.objects[kObjectSlot], 1);
    ASSERT_EQ(save.scriptVariables.size(), kLevelSharedMemorySize);
    EXPECT_EQ(save.scriptVariables[100], 77);
    EXPECT_EQ(save.musicFiles, (std::vector<std::string>{"midi/song"}));
    EXPECT_EQ(save.musicChannels, (std::vector<MusicChannelState>{played}));
}

TEST_F(SavedGames, ASecondHeroInALevelWithoutAPlaceNameIsLabelledWithTheLevelNumber)
{
    enterSaveRoom();
    // Level 12 is a copy of level 1, so it has the same content and differs just in the number
    // that reaches the label.
    std::filesystem::copy(game.path() / "levels" / "1", game.path() / "levels" / "12");
    viewer.heroes = {clipHero(), clipHero()};
    viewer.heroIndex = 1;
    selectLevel(12);
    viewer.enterCameraView();
    viewer.reloadLevel();
    viewer.enterLevel(false);
    // Saving is refused while no hero is placed, so the steps above must have placed one.
    ASSERT_TRUE(viewer.heroPlaced);
    ASSERT_TRUE(viewer.saveGame("save03"));
    // The newlines on both sides check that the label fills its line completely. Reading the save
    // back below checks the same value through the parser.
    EXPECT_NE(readSave("save03").find("\nlabel Mireva Level 12\n"), std::string::npos);
    SaveGame save;
    ASSERT_TRUE(readSaveGame("save03", save));
    EXPECT_EQ(save.label, "Mireva Level 12");
    EXPECT_EQ(save.hero, 1);
    EXPECT_EQ(save.level, 12);

    // Loaded, the second hero's radio message is 104.
    viewer.heroIndex = 0;
    ASSERT_TRUE(viewer.loadGame("save03"));
    EXPECT_EQ(viewer.heroIndex, 1u);
    EXPECT_EQ(viewer.currentLevelNumber(), 12);
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kSecondHeroRadioMessage);
}

TEST(SaveLevelName, TheInventoryScreenNamesTheLevelsFromText68)
{
    // A level's name is text 68 plus its number. With the texts 0 to 80, level 12 gets the last
    // one (68 + 12 = 80) and level 13 falls back to its number.
    Viewer viewer;
    EXPECT_EQ(viewer.levelName(12), "Level 12");
    for (int i = 0; i < 81; ++i)
        viewer.inventoryScreen.screen.texts.push_back("text " + std::to_string(i));
    EXPECT_EQ(viewer.levelName(12), "Level 12") << "the screen is not loaded";
    viewer.inventoryScreen.loaded = true;
    EXPECT_EQ(viewer.levelName(12), "text 80");
    EXPECT_EQ(viewer.levelName(0), "text 68");
    EXPECT_EQ(viewer.levelName(13), "Level 13");
    // 68 - 3 is 65, and that text exists, but it is not a level name. A negative number must
    // therefore be turned away before the index is formed.
    EXPECT_EQ(viewer.levelName(-3), "Level -3");
    // Adding 68 to the largest 32-bit number overflows a 32-bit sum, so the range check must not
    // depend on such a sum.
    EXPECT_EQ(viewer.levelName(std::numeric_limits<std::int32_t>::max()), "Level 2147483647");
}

TEST_F(SavedGames, LoadingTheQuickSaveBringsBackTheSavedGame)
{
    enterSaveRoom();
    playAWhile();
    inventory().items = {{kSaveItem, 5}, {worldtest::kWeaponItem, 1}};
    ASSERT_TRUE(viewer.saveGame("quick"));

    // The game goes on and changes.
    ASSERT_TRUE(viewer.placeHero({-100.0f, 500.0f, 0.0f}, 0.0f));
    // From here each value is set to something other than what was saved or what a load should
    // leave, so a part that the load forgets shows up below.
    viewer.flashlightOn = true;
    viewer.heroes[0].currentVariant = worldtest::kEmptyHand;
    viewer.level.objects.at(0).shown = true;
    viewer.scripts.progress = ProgressState{};
    viewer.scripts.sharedMemory[100] = 0;
    viewer.itemTakenText = "taken";
    viewer.scripts.defaultRadioMessage = 99;
    viewer.scriptControl = true;
    // Runs the enter script, which raises its counter to 1. The save was made before any such run
    // and holds 0.
    viewer.scripts.update(0.0f);
    const std::int32_t entered = count(kEnterCount);

    // A refused load shows no loading picture; a load takes its picture away when it is done.
    const std::vector<OverlayQuad> shown(3);
    setOverlayQuads(shown);
    // No save09 exists. The load has to be refused before it touches the overlay, so the three
    // quads stay.
    EXPECT_FALSE(viewer.loadGame("save09"));
    EXPECT_EQ(rendererState().overlayQuads.size(), 3u);
    ASSERT_TRUE(viewer.loadGame("quick"));
    EXPECT_TRUE(rendererState().overlayQuads.empty());
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{50.0f, 300.0f, 0.0f}));
    EXPECT_EQ(viewer.heroState.heading, 1.25f);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_FALSE(viewer.triggerProbe.valid);
    EXPECT_FALSE(viewer.flashlightOn);
    EXPECT_EQ(viewer.heroes[0].currentVariant, worldtest::kWeaponVariant);
    EXPECT_FALSE(viewer.level.objects.at(0).shown) << "the object's stored state";
    EXPECT_EQ(viewer.scripts.progress.life, 42);
    EXPECT_EQ(viewer.scripts.progress.story[3], 9);
    EXPECT_EQ(inventory().items, (Items{{kSaveItem, 5}, {worldtest::kWeaponItem, 1}}));
    EXPECT_TRUE(inventory().clips.empty()) << "the file's clips line holds none";
    EXPECT_EQ(viewer.scripts.sharedMemory[100], 77);
    EXPECT_EQ(viewer.itemTakenText, "");
    EXPECT_FALSE(viewer.scriptControl);
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kFirstHeroRadioMessage);
    EXPECT_NE(viewer.scripts.progress.levels[1] & kLevelVisited, 0);
    EXPECT_TRUE(viewer.cameraViewReady);
    EXPECT_EQ(viewer.scripts.heroWeapons().size(), viewer.heroes[0].weaponRows.size());
    // The level's enter script starts again, counting on from the saved memory, where it had not
    // run yet.
    ASSERT_EQ(entered, 1);
    // The counter comes back as 0 from the file. Had the load kept the running memory, it would be
    // 1 here and 2 after the next update.
    EXPECT_EQ(count(kEnterCount), 0);
    viewer.scripts.update(0.0f);
    EXPECT_EQ(count(kEnterCount), 1);
}

TEST_F(SavedGames, ASaveWithoutAClipsLineFillsTheClipsOfTheCarriedWeapons)
{
    enterSaveRoom();
    SaveGame save = roomSave();
    save.progress.inventory.items = {{worldtest::kWeaponItem, 1}};
    const std::string text = saveGameText(save);
    // A missing clips line is not the same as an empty one. Without the line, the weapon whose
    // item is carried gets a full clip of 12, and weapon 4 gets none because its item is not
    // carried. With "clips 0", the second half of this test, the save says that no clips are
    // filled, and that is kept.
    writeSave("save01", replaceLine(text, "clips", ""));
    ASSERT_TRUE(viewer.loadGame("save01"));
    EXPECT_EQ(inventory().clips, (std::map<std::int32_t, std::int32_t>{{worldtest::kWeapon, kClipRounds}}));

    writeSave("save01", replaceLine(text, "clips", "clips 0"));
    ASSERT_TRUE(viewer.loadGame("save01"));
    EXPECT_TRUE(inventory().clips.empty());
}

TEST_F(SavedGames, ScriptVariablesOfAnotherLengthAreNotCopied)
{
    enterSaveRoom();
    viewer.scripts.sharedMemory[100] = 5;
    SaveGame save = roomSave();
    // Ten values are fewer than the shared memory holds. Nothing is copied, not even the part that
    // would fit: variable 0 stays 0 instead of becoming 1, and variable 100 keeps its 5.
    save.scriptVariables.assign(10, 1);
    writeSave("save01", saveGameText(save));
    ASSERT_TRUE(viewer.loadGame("save01"));
    EXPECT_EQ(viewer.scripts.sharedMemory[100], 5);
    EXPECT_EQ(viewer.scripts.sharedMemory[0], 0);
}

TEST_F(SavedGames, SavedHandsThatIndexNoVariantAreNotTaken)
{
    enterSaveRoom();
    SaveGame save = roomSave();
    save.hands = {0, 1};
    writeSave("save01", saveGameText(save));
    ASSERT_TRUE(viewer.loadGame("save01"));
    EXPECT_EQ(viewer.heroes[0].currentVariant, 1u);
    EXPECT_EQ(viewer.heroes[0].currentHand, 0u);

    // Neither number is a valid index. Both are ignored one by one and the hero keeps hand 0 and
    // variant 1 from the load before; the save itself is still accepted.
    save.hands = {-1, 9};
    writeSave("save01", saveGameText(save));
    ASSERT_TRUE(viewer.loadGame("save01"));
    EXPECT_EQ(viewer.heroes[0].currentVariant, 1u);
    EXPECT_EQ(viewer.heroes[0].currentHand, 0u);
}

TEST_F(SavedGames, OnlyMusicChannels0To7AreRestored)
{
    enterSaveRoom();
    SaveGame save = roomSave();
    // The same file twice is expected once in the list afterwards. It stays listed although it
    // cannot be loaded, and that failure is just logged.
    save.musicFiles = {"midi/none", "midi/none"};
    MusicChannelState kept;
    kept.channel = 2;
    kept.sequence = "seq";
    kept.left = 90;
    kept.lastLeft = 40;
    kept.lastRight = 50;
    // Channel 9 lies outside 0 to 7. It stands before the good channel, so dropping it must not
    // end the reading of those that follow.
    MusicChannelState high = kept;
    high.channel = 9;
    save.musicChannels = {high, kept};
    // The last line lacks its channel: -1.
    const std::string text = saveGameText(save) + "musicchannel\n";
    writeSave("save01", text);
    // A channel that is already playing in the running game must be replaced by the saved ones and
    // not kept beside them.
    viewer.musicChannels = {high};
    newMessages();
    ASSERT_TRUE(viewer.loadGame("save01"));
    EXPECT_EQ(viewer.musicChannels, (std::vector<MusicChannelState>{kept}));
    EXPECT_EQ(viewer.scripts.channelSequences[2], "seq");
    EXPECT_EQ(viewer.musicFiles, (std::vector<std::string>{"midi/none"}));
    EXPECT_TRUE(logged("music file midi/none not loaded: "));
}

TEST_F(SavedGames, AtMost256SongFilesOfASaveAreLoaded)
{
    enterSaveRoom();
    SaveGame save = roomSave();
    for (int i = 0; i < 300; ++i)
        save.musicFiles.push_back("midi/song" + std::to_string(i));
    writeSave("save01", saveGameText(save));
    newMessages();
    ASSERT_TRUE(viewer.loadGame("save01"));
    // The first 256 names are kept, midi/song0 to midi/song255, and the other 44 are dropped with
    // a log line. Too many songs do not refuse the save.
    ASSERT_EQ(viewer.musicFiles.size(), 256u);
    EXPECT_EQ(viewer.musicFiles.back(), "midi/song255");
    EXPECT_TRUE(logged("save save01: more than 256 song files"));
}

// One file to load and what must come of it. A row with `loaded` set needs a `check`, since
// calling an empty std::function throws; refused rows leave it empty and are compared through
// GameSnapshot instead.
struct LoadCase {
    std::string name;
    std::function<void(SavedGames&)> write; // puts the file (or what stands in its place)
    bool loaded;
    std::string logStart; // the start of the log line about the save
    std::function<void(const Viewer&)> check; // for a loaded save
};

// The running game as a refused load must leave it.
struct GameSnapshot {
    std::array<float, 3> place{};
    std::int32_t life = 0;
    Items items;
    std::size_t levelIndex = 0;
    std::size_t cameraIndex = 0;
    std::size_t heroIndex = 0;
    bool objectShown = false;
    std::array<std::uint8_t, kLevelSharedMemorySize> shared{};
    // The number of running script contexts: a refused load must neither start nor stop a script.
    std::size_t running = 0;

    // Needs a level with at least one object, as at(0) throws otherwise. All values are copied, so
    // the snapshot does not follow later changes of the viewer.
    explicit GameSnapshot(const Viewer& v)
        : place(v.heroState.position), life(v.scripts.progress.life), items(v.scripts.progress.inventory.items),
          levelIndex(v.levelIndex), cameraIndex(v.cameraIndex), heroIndex(v.heroIndex),
          objectShown(v.level.objects.at(0).shown), shared(v.scripts.sharedMemory),
          running(v.scripts.runningContextCount())
    {
    }
    // The defaulted comparison covers each member, so a field added to the snapshot is compared
    // without further code.
    bool operator==(const GameSnapshot&) const = default;
};

TEST_F(SavedGames, BadSavesAreRefusedWholeOrLoadedWhole)
{
    const std::string base = saveGameText(roomSave());
    // The returned function keeps its own copy of the text, so it can be called later, when the
    // row's turn comes.
    const auto text = [](std::string t) { return [t](SavedGames&) { writeSave("quick", t); }; };
    const auto withLine = [&base, &text](const std::string& keyword, const std::string& line) {
        return text(replaceLine(base, keyword, line));
    };
    std::string crlf;
    for (const char c : base) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    std::string withNul = base;
    // Overwrites one character of the label and keeps the length and the end of the text, so the
    // NUL is the one thing wrong with this file.
    withNul[base.find("room")] = '\0';
    std::string big = base;
    // Fills up with lines of an unknown keyword until the text is larger than 2 MiB, well past the
    // limit of 1 MiB.
    while (big.size() <= (std::size_t{2} << 20))
        big += "note that no keyword knows\n";
    std::string items300 = "items 300";
    for (int i = 0; i < 300; ++i)
        items300 += " " + std::to_string(1000 + i) + " 1";
    std::string levels300;
    // 152 bytes of 61 followed by 148 bytes of ff. Entry 255 then falls in the second part, and
    // the bytes from 256 on have no entry to go to.
    for (int i = 0; i < 300; ++i)
        levels300 += i < 152 ? "61" : "ff";
    SaveGame otherLevel = roomSave();
    otherLevel.level = 5;
    SaveGame otherHero = roomSave();
    otherHero.hero = 1;
    const auto placedAt = [](float x, float y) {
        return [x, y](const Viewer& v) {
            EXPECT_EQ(v.heroState.position[0], x);
            EXPECT_EQ(v.heroState.position[1], y);
        };
    };

    // Damage to the file as a whole, a missing level or hero, or a word for a number refuses the
    // save. A bad place or heading loads with the hero at the entry, and overlong lists are
    // shortened. Slot 300 would become 44 if it were cut to a byte (300 - 256), so entry 44 must
    // stay untouched. The odd digit after the variables is dropped, which leaves the right length,
    // so the pairs of "11" are copied as 0x11. Upper-case ABCDEF gives the bytes ab, cd and ef.
    const LoadCase cases[] = {
        {"missing", [](SavedGames&) {}, false, "save quick refused: missing", {}},
        {"empty", text(""), false, "save quick refused: empty", {}},
        {"text of another program", text("[Settings]\nvolume=3\n"), false, "save quick refused: its first line", {}},
        {"version 2", text("DuskwardSave 2" + base.substr(base.find('\n'))), false, "save quick refused: its first line", {}},
        {"the tag in other case", text("DUSKWARDSAVE 1" + base.substr(base.find('\n'))), false,
         "save quick refused: its first line", {}},
        {"cut in the middle", text(base.substr(0, base.size() / 2)), false, "save quick refused: cut", {}},
        {"a NUL", text(withNul), false, "save quick refused: holds a NUL", {}},
        {"2 MiB of text", text(big), false, "save quick refused: larger than 1 MiB", {}},
        {"a folder named quick.sav", [](SavedGames&) { std::filesystem::create_directory(saveFile("quick")); }, false,
         "save quick refused: not a file", {}},
        {"a level the game does not have", text(saveGameText(otherLevel)), false,
         "save quick refused: the game has no level 5", {}},
        {"a hero the game does not have", text(saveGameText(otherHero)), false,
         "save quick refused: the game has no hero 1", {}},
        {"a word for the life", withLine("life", "life many"), false, "save quick refused: line ", {}},
        {"hero without a value", withLine("hero", "hero"), true, "save quick loaded",
         [](const Viewer& v) { EXPECT_EQ(v.heroIndex, 0u); }},
        {"place nan 0 0", withLine("place", "place nan 0 0"), true, "save quick: the hero's place is not believable",
         placedAt(kEntry[0], kEntry[1])},
        {"a place far beyond the level", withLine("place", "place 2e6 0 0"), true,
         "save quick: the hero's place is not believable", placedAt(kEntry[0], kEntry[1])},
        {"an endless heading", withLine("heading", "heading inf"), true,
         "save quick: the hero's place is not believable", placedAt(kEntry[0], kEntry[1])},
        {"items 300 with 300 pairs", withLine("items", items300), true, "save quick loaded",
         [](const Viewer& v) { EXPECT_EQ(v.scripts.progress.inventory.items.size(), 256u); }},
        {"a slot of 300 in actors", withLine("actors", "actors 300 1 1 -1"), true, "save quick loaded",
         [](const Viewer& v) { EXPECT_EQ(v.scripts.progress.actors[44], ActorProgress{}); }},
        {"an odd variables", withLine("variables", "variables " + std::string(2 * kLevelSharedMemorySize, '1') + "2"),
         true, "save quick loaded", [](const Viewer& v) { EXPECT_EQ(v.scripts.sharedMemory[1047], 0x11); }},
        {"CRLF line ends", text(crlf), true, "save quick loaded", placedAt(20.0f, 200.0f)},
        {"upper-case hex", withLine("story", "story ABCDEF"), true, "save quick loaded",
         [](const Viewer& v) { EXPECT_EQ(v.scripts.progress.story[1], 0xcd); }},
        {"levels with 300 bytes", withLine("levels", "levels " + levels300), true, "save quick loaded",
         [](const Viewer& v) {
             EXPECT_EQ(v.scripts.progress.levels[0], 0x61);
             // Loading enters level 1, which adds the visited bit to the byte from the file. The
             // other levels keep their byte unchanged.
             EXPECT_EQ(v.scripts.progress.levels[1], 0x61 | kLevelVisited);
             EXPECT_EQ(v.scripts.progress.levels[255], 0xff);
         }},
    };
    enterSaveRoom();
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One row puts a folder in the place of the file, so the clean-up has to work for both.
        std::filesystem::remove_all(saveFile("quick"));
        c.write(*this);
        const bool folder = std::filesystem::is_directory(saveFile("quick"));
        // Stays empty for a folder or a missing file, where there are no bytes to compare.
        const std::string bytes = folder || !std::filesystem::exists(saveFile("quick")) ? "" : readSave("quick");

        // The running game: the hero elsewhere, with other items and life.
        ASSERT_TRUE(viewer.placeHero({-100.0f, 500.0f, 0.0f}, 0.0f));
        viewer.scripts.progress.life = 7;
        viewer.scripts.progress.inventory.items = {{3, 3}};
        viewer.level.objects.at(0).shown = false;
        viewer.scripts.sharedMemory.fill(9);
        // A row that loaded leaves the enter script waiting to start. Running it before the
        // snapshot keeps that from being mistaken for a change made by the next load.
        viewer.scripts.update(0.0f);
        const GameSnapshot before(viewer);
        newMessages();

        EXPECT_EQ(viewer.loadGame("quick"), c.loaded);
        EXPECT_TRUE(logged(c.logStart));
        if (c.loaded) {
            // 42 comes from the file, while the running game had 7. The object is shown again
            // because its slot in the save is 0, although it was hidden just before the load.
            EXPECT_EQ(viewer.scripts.progress.life, 42);
            EXPECT_TRUE(viewer.level.objects.at(0).shown);
            c.check(viewer);
        } else {
            EXPECT_TRUE(GameSnapshot(viewer) == before);
        }
        // Checked for loaded and refused rows alike: reading a save must not write, rename or
        // remove what stands at its name.
        EXPECT_EQ(std::filesystem::is_directory(saveFile("quick")), folder);
        if (!folder && std::filesystem::exists(saveFile("quick")))
            EXPECT_EQ(readSave("quick"), bytes);
    }
}

// Each text names its own index, so an expected string such as "text 59" tells which entry the
// dialog took.
std::vector<std::string> screenTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i)
        texts.push_back("text " + std::to_string(i));
    return texts;
}

TEST_F(SavedGames, TheSaveDialogListsTheUsedSlotsThenFourFreeOnes)
{
    SaveGame save;
    save.label = "In the cellar";
    ASSERT_TRUE(writeSaveGame("save00", save));
    save.label = "On the roof";
    ASSERT_TRUE(writeSaveGame("save03", save));
    // The name is taken by a file that cannot be read. Listing the slot as free would invite
    // overwriting it, so it appears in neither group.
    writeSave("save02", saveGameText(save).substr(0, 30)); // cut: neither used nor free
    std::filesystem::create_directory(saveFile("save05"));  // neither
    viewer.inventoryScreen.screen.texts = screenTexts();
    // State left from an earlier use of the dialog, which opening it must reset.
    viewer.inventoryScreen.dialog.state = InventoryDialog::ResultShown;
    viewer.inventoryScreen.dialog.chosenSlot = 4;
    newMessages();
    viewer.openSaveScreen();

    const InventoryDialog& dialog = viewer.inventoryScreen.dialog;
    EXPECT_EQ(dialog.state, InventoryDialog::SlotList);
    EXPECT_EQ(dialog.chosenSlot, -1);
    EXPECT_EQ(dialog.title, "text 59");
    EXPECT_EQ(dialog.lines, (std::vector<std::string>{"In the cellar", "On the roof", "text 44", "text 44", "text 44",
                                                      "text 44"}));
    // Used slots come first in order, 0 and 3. The free ones follow from the lowest number,
    // passing over 2 (cut file) and 5 (folder), until there are four: 1, 4, 6 and 7.
    EXPECT_EQ(dialog.slotNumbers, (std::vector<std::int32_t>{0, 3, 1, 4, 6, 7}));
    EXPECT_EQ(dialog.usedCount, 2);
    EXPECT_EQ(dialog.texts, (std::array<std::string, 2>{"text 25", "text 26"}));
    EXPECT_EQ(readSave("save02"), saveGameText(save).substr(0, 30));
    const std::vector<std::string> messages = newMessages();
    // The unreadable slot is reported once for one opening, although it is considered for both the
    // used and the free part of the list.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("save save02 refused: cut", 0) == 0; }),
              1);
}

TEST_F(SavedGames, TheSaveDialogOffersFewerFreeSlotsWhenMostAreUsed)
{
    SaveGame save;
    for (std::int32_t slot = 0; slot < kSaveSlotCount; ++slot)
        if (slot != 9)
            ASSERT_TRUE(writeSaveGame(saveSlotName(slot), save));
    viewer.openSaveScreen();
    const InventoryDialog& dialog = viewer.inventoryScreen.dialog;
    // Slot 9 is the one left free, so the list ends after 15 used slots and 1 free one instead of
    // four.
    EXPECT_EQ(dialog.usedCount, 15);
    ASSERT_EQ(dialog.slotNumbers.size(), 16u);
    EXPECT_EQ(dialog.slotNumbers.back(), 9);
    EXPECT_EQ(dialog.title, "") << "no inventory screen file";
}

TEST_F(SavedGames, TheSaveDialogOpensWithTheInventorysSoundOfItsHero)
{
    std::vector<std::pair<std::string, std::int32_t>> sounds;
    // Records the bank and index of each sound. The hook holds a reference to the local list,
    // which has to outlive the calls below.
    viewer.bankSoundHook = [&sounds](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
    viewer.inventoryScreen.hero = 1;
    viewer.openSaveScreen();
    viewer.inventoryScreen.hero = 0;
    viewer.openSaveScreen();
    // Hero 1 was opened first and gets the bank invent1, hero 0 gets invent2: the number in the
    // bank name is not the hero's index.
    EXPECT_EQ(sounds, (std::vector<std::pair<std::string, std::int32_t>>{{"int\\invent1.", 1}, {"int\\invent2.", 1}}));
}

TEST_F(SavedGames, TheLoadMenuListsTheQuickSaveFirstThenTheReadableSlots)
{
    viewer.openLoadScreen();
    EXPECT_TRUE(viewer.menu.saveLabels.empty());
    EXPECT_TRUE(viewer.menu.saveNames.empty());
    EXPECT_EQ(viewer.menu.loadCaption, "No savegames were found");

    SaveGame save;
    // The quick save appears as [Quicksave] whatever label its file holds. A numbered save with an
    // empty label is listed by its file name instead, as save00 shows.
    save.label = "ignored for the quick save";
    ASSERT_TRUE(writeSaveGame("quick", save));
    save.label = "";
    ASSERT_TRUE(writeSaveGame("save00", save));
    save.label = "By the well";
    ASSERT_TRUE(writeSaveGame("save02", save));
    // A save of another version cannot be loaded, so it gets no line in the menu.
    writeSave("save05", "DuskwardSave 2\n");
    viewer.openLoadScreen();
    EXPECT_EQ(viewer.menu.saveLabels, (std::vector<std::string>{"[Quicksave]", "save00", "By the well"}));
    // Runs parallel to the labels: the entry at the same position is the name to load for the line
    // that is shown.
    EXPECT_EQ(viewer.menu.saveNames, (std::vector<std::string>{"quick", "save00", "save02"}));
    EXPECT_EQ(viewer.menu.loadCaption, "Select a savegame");
    // The menu shows the list with its first save selected.
    EXPECT_EQ(viewer.menu.screenType, ScreenType::LoadGame);
    ASSERT_EQ(viewer.menu.items.size(), 3u);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::SaveSlot);
}

TEST_F(SavedGames, TheLoadMenuLoadsTheChosenSaveAndEntersTheGame)
{
    enterSaveRoom();
    playAWhile();
    ASSERT_TRUE(viewer.saveGame("save04"));
    ASSERT_TRUE(viewer.placeHero({-100.0f, 500.0f, 0.0f}, 0.0f));
    viewer.menu.gameRunning = false;
    viewer.openLoadScreen();
    ASSERT_EQ(viewer.menu.saveNames, (std::vector<std::string>{"save04"}));

    std::vector<std::pair<std::string, std::int32_t>> sounds;
    // Set after the menu was opened, so the list holds just the sounds of the key press below.
    viewer.bankSoundHook = [&sounds](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
    // Opening the menu has already selected its first save, so this one press chooses save04
    // without moving the selection.
    EXPECT_TRUE(viewer.handleMenuKey(-1, true, false));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_TRUE(viewer.menu.gameRunning);
    // The saved place and not the one the hero was moved to afterwards, which shows that the file
    // was loaded and the menu did not simply return to the running game.
    EXPECT_EQ(viewer.heroState.position, (std::array<float, 3>{50.0f, 300.0f, 0.0f}));
    EXPECT_EQ(sounds, (std::vector<std::pair<std::string, std::int32_t>>{{"menu\\menu2.", 3}}));
}

} // namespace
} // namespace duskward
