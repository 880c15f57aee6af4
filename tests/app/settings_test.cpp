/*
 * Checks how settings are read from, and written to, the settings.ini text file, then how menu
 * values step through their cycles and how window and render sizes are computed. The file tests
 * share a fixture that points the program folder at a temporary one; they write text there and
 * compare the record that comes back, or save a record and compare the text. The cycle and size
 * tests are plain tables of inputs and results and need no file. Defaults matter throughout: an
 * ignored line shows up as an unchanged default.
 */
#include "app/settings.h"

#include "common/files.h"
#include "common/paths.h"

#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Each test gets its own program folder, so settings.ini lands in a UserData of its own.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash is needed because readFile appends "UserData/settings.ini" straight
        // to this string.
        program = pathToUtf8(folder.path()) + "/";
        setProgramFolderOverride(program);
    }
    // The override outlasts a single test, so this fixture's path must not stay set once its
    // temporary folder goes away. TearDown runs before the members are destroyed.
    void TearDown() override { setProgramFolderOverride(""); }

    void writeFile(const std::string& text) const { folder.write("UserData/settings.ini", text); }
    std::string readFile() const
    {
        std::vector<std::uint8_t> bytes;
        // The marker keeps a file that was not written apart from one that was written empty.
        if (!readFileBytes(program + "UserData/settings.ini", bytes))
            return "<missing>";
        return std::string(bytes.begin(), bytes.end());
    }
    // Replaces the whole file before reading, so a test can call it repeatedly and each result
    // depends on that one text.
    Settings readText(const std::string& text) const
    {
        writeFile(text);
        return readSettings();
    }

    kit::TempFolder folder;
    std::string program;
};

KeyBinding bindingOf(const Settings& settings, KeyAction action)
{
    return settings.keyBindings[action];
}

// Nothing is written first, so UserData does not even exist here. The values listed are the
// baseline the later tests rely on when they expect a line to be ignored.
TEST_F(SettingsFileTest, MissingFileGivesTheDefaults)
{
    const Settings settings = readSettings();
    EXPECT_EQ(settings.effectsVolume, 127);
    EXPECT_EQ(settings.musicVolume, 127);
    EXPECT_EQ(settings.dialogueVolume, 127);
    EXPECT_EQ(settings.stereoMode, 1);
    EXPECT_EQ(settings.frameRateLimit, 60);
    EXPECT_TRUE(settings.vsync);
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.resolution, 0);
    EXPECT_EQ(settings.antialiasing, 4);
    EXPECT_TRUE(settings.softShadows);
    EXPECT_TRUE(settings.hdBackgrounds);
    EXPECT_TRUE(settings.lipSync);
    EXPECT_EQ(settings.gameFolder, "");
    EXPECT_EQ(bindingOf(settings, KeyAction::Forward), (KeyBinding{17, 200}));
    EXPECT_EQ(bindingOf(settings, KeyAction::Aim), (KeyBinding{257, 29}));
    EXPECT_EQ(bindingOf(settings, KeyAction::Freelook), (KeyBinding{16, -1}));
}

// Unlike the missing file, these files exist but hold no usable line: no "=", an empty key,
// unprintable bytes, or known keys without a value. The whole record is compared, so a change to
// any compared field would show.
TEST_F(SettingsFileTest, EmptyOrGarbledFileGivesTheDefaults)
{
    for (const char* text : {"", "\n\n\n", "no equals sign here\n", "=5\n", "\x01\x02\xff=\xfe\n",
                             "effects\nmusic\n"}) {
        EXPECT_EQ(readText(text), Settings{}) << text;
    }
}

struct NumberCase {
    const char* line;
    // Widens the chosen field to 64 bits, so that volumes, limits and booleans (as 0 or 1) fit the
    // same table.
    std::function<std::int64_t(const Settings&)> field;
    std::int64_t expected;
};

std::int64_t effects(const Settings& s) { return s.effectsVolume; }
std::int64_t music(const Settings& s) { return s.musicVolume; }
std::int64_t dialogue(const Settings& s) { return s.dialogueVolume; }
std::int64_t stereo(const Settings& s) { return s.stereoMode; }
std::int64_t fps(const Settings& s) { return s.frameRateLimit; }
std::int64_t resolution(const Settings& s) { return s.resolution; }
std::int64_t antialiasing(const Settings& s) { return s.antialiasing; }
std::int64_t vsync(const Settings& s) { return s.vsync; }
std::int64_t fullscreen(const Settings& s) { return s.fullscreen; }
std::int64_t softShadows(const Settings& s) { return s.softShadows; }
std::int64_t hdBackgrounds(const Settings& s) { return s.hdBackgrounds; }
std::int64_t lipSync(const Settings& s) { return s.lipSync; }

// Out-of-range numbers move to the nearest limit instead of being dropped: effects=200 gives 127.
// The frame rate has a gap in its range: 0 is kept and -1 becomes 0, but 15 and 29 rise to 30.
// Antialiasing is only limited to 0 to 8, so 3 stays 3 although the menu cycle does not contain
// it.
TEST_F(SettingsFileTest, NumbersAreClampedToTheirKeysRanges)
{
    const std::vector<NumberCase> cases = {
        {"fps=15", fps, 30},
        {"fps=-1", fps, 0},
        {"fps=0", fps, 0},
        {"fps=5000", fps, 1000},
        {"fps=30", fps, 30},
        {"fps=29", fps, 30},
        {"fps=1000", fps, 1000},
        {"fps=75", fps, 75},
        {"effects=200", effects, 127},
        {"effects=-1", effects, 0},
        {"effects=64", effects, 64},
        {"music=128", music, 127},
        {"music=0", music, 0},
        {"dialogue=100", dialogue, 100},
        {"dialogue=-50", dialogue, 0},
        {"stereo=-3", stereo, 0},
        {"stereo=2", stereo, 2},
        {"stereo=3", stereo, 2},
        {"stereo=0", stereo, 0},
        {"resolution=9999", resolution, 4320},
        {"resolution=-1", resolution, 0},
        {"resolution=1080", resolution, 1080},
        {"antialiasing=16", antialiasing, 8},
        {"antialiasing=3", antialiasing, 3},
        {"antialiasing=-2", antialiasing, 0},
        {"antialiasing=0", antialiasing, 0},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.field(readText(std::string(c.line) + "\n")), c.expected) << c.line;
}

// The numbers are picked so that wrapping would give a different answer. For example, 2147483648
// wraps to a negative number in 32 bits and would clamp to 0, not 4320; 18446744073709551617 is
// 2^64 + 1 and would wrap to 1, not clamp to 8. The one with 32 digits fits no 64-bit type at all.
TEST_F(SettingsFileTest, HugeNumbersSaturateInsteadOfWrapping)
{
    const std::vector<NumberCase> cases = {
        {"effects=99999999999", effects, 127},
        {"effects=-99999999999", effects, 0},
        {"music=99999999999999999999999999999999", music, 127},
        {"music=-99999999999999999999999999999999", music, 0},
        {"fps=4294967296", fps, 1000},
        {"fps=-9223372036854775808", fps, 0},
        {"fps=9223372036854775807", fps, 1000},
        {"fps=9223372036854775808", fps, 1000},
        {"resolution=2147483648", resolution, 4320},
        {"antialiasing=18446744073709551617", antialiasing, 8},
        {"stereo=-2147483649", stereo, 0},
        // 2^32 would wrap to 0 in 32 bits and read false.
        {"vsync=4294967296", vsync, 1},
        {"fullscreen=18446744073709551616", fullscreen, 1},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.field(readText(std::string(c.line) + "\n")), c.expected) << c.line;
}

// A value that does not begin with a number leaves the default, which differs by key: vsync=abc
// stays true, while fullscreen=x1 stays false in spite of its 1.
TEST_F(SettingsFileTest, BooleansAreTrueForAnyNumberButZero)
{
    const std::vector<NumberCase> cases = {
        {"vsync=2", vsync, 1},          {"vsync=0", vsync, 0},
        {"vsync=-1", vsync, 1},         {"vsync=abc", vsync, 1},  // not a number: default stays
        {"vsync=", vsync, 1},           {"fullscreen=1", fullscreen, 1},
        {"fullscreen=x1", fullscreen, 0}, {"softshadows=0", softShadows, 0},
        {"hdbackgrounds=0", hdBackgrounds, 0}, {"lipsync=0", lipSync, 0},
        {"lipsync=7", lipSync, 1},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.field(readText(std::string(c.line) + "\n")), c.expected) << c.line;
}

// The default of 127 separates "no number found" from a number that was read: "0x10" gives 0
// because the scan stops at the x, while "--4" gives 127 because a second sign is not a digit.
TEST_F(SettingsFileTest, NumbersAreReadLikeADecimalScan)
{
    const std::vector<NumberCase> cases = {
        {"music= 42", music, 42},         // blanks before the number are skipped
        {"music=\t42", music, 42},
        {"music=+5", music, 5},
        {"music=42abc", music, 42},       // text after the number is ignored
        {"music=42\r", music, 42},        // a carriage return too
        {"music=0x10", music, 0},         // decimal only: "0" then text
        {"music=-", music, 127},          // a sign alone is no number
        {"music=+", music, 127},
        {"music=", music, 127},
        {"music=a42", music, 127},
        {"music=--4", music, 127},
        {"music=007", music, 7},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(c.field(readText(std::string(c.line) + "\n")), c.expected) << c.line;
}

// The key is all the text before the "=", blanks included. That differs from the value side, where
// blanks before a number are skipped. Longer and shorter spellings such as "musicvolume" and "mus"
// do not match either.
TEST_F(SettingsFileTest, KeysMatchExactly)
{
    // Blanks around "=" and other letter cases make other keys, which are ignored.
    for (const char* text : {"music = 5\n", "music =5\n", " music=5\n", "Music=5\n", "MUSIC=5\n",
                             "musicvolume=5\n", "mus=5\n"}) {
        EXPECT_EQ(readText(text).musicVolume, 127) << text;
    }
}

// One line sets both codes. When the second is absent or unreadable it becomes -1 rather than
// keeping the old one: key.use=28 turns the default {18, 57} into {28, -1}. Codes are not limited
// to a key range, so 9999 is kept; they saturate only at the 32-bit limits.
TEST_F(SettingsFileTest, KeyLinesSetBothCodesAsWritten)
{
    struct Case {
        const char* line;
        KeyAction action;
        KeyBinding expected;
    };
    const std::vector<Case> cases = {
        {"key.use=28", KeyAction::Use, {28, -1}},
        {"key.use=28,57", KeyAction::Use, {28, 57}},
        {"key.use=28, 57", KeyAction::Use, {28, 57}},
        {"key.use=28 ,57", KeyAction::Use, {28, -1}},  // the comma must follow the number
        {"key.use=28,x", KeyAction::Use, {28, -1}},
        {"key.use=28,", KeyAction::Use, {28, -1}},
        {"key.use=-1,-1", KeyAction::Use, {-1, -1}},
        {"key.use=0", KeyAction::Use, {0, -1}},
        {"key.use=9999,300", KeyAction::Use, {9999, 300}},
        {"key.use=abc", KeyAction::Use, {18, 57}},  // no number: the line is ignored
        {"key.forward=257,29", KeyAction::Forward, {257, 29}},
        {"key.aim=-1", KeyAction::Aim, {-1, -1}},
        {"key.freelook=44,45", KeyAction::Freelook, {44, 45}},
        {"key.use=99999999999,-99999999999", KeyAction::Use, {INT32_MAX, INT32_MIN}},
        {"key.use=2147483647,-2147483648", KeyAction::Use, {INT32_MAX, INT32_MIN}},
        {"key.use=28,57\r", KeyAction::Use, {28, 57}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bindingOf(readText(std::string(c.line) + "\n"), c.action), c.expected) << c.line;
}

// Comparing the whole record also catches a misspelt name that lands on some other action, which a
// look at a single binding would miss.
TEST_F(SettingsFileTest, KeyLinesForUnknownActionsAreIgnored)
{
    for (const char* text : {"key.jump=5\n", "key.=5\n", "key.Use=5\n", "key.use.=5\n",
                             "key use=5\n", "keyuse=5\n", "key.use =5\n"}) {
        EXPECT_EQ(readText(text), Settings{}) << text;
    }
}

// Sets one action per round and checks all the others for their defaults, so a line that reaches
// the wrong action is caught. In round 4, "key.use=104,7" must change action 4 alone. The codes
// from 100 up occur in no default binding.
TEST_F(SettingsFileTest, EveryActionHasItsOwnKeyLine)
{
    // The order must follow the KeyAction values, since the index is cast to the action, and there
    // must be at least kKeyActionCount names.
    const char* names[] = {"forward", "back", "left",      "right",   "use",      "flashlight",
                           "run",     "inventory", "map", "radio", "freelook", "aim"};
    for (int i = 0; i < kKeyActionCount; ++i) {
        const Settings settings =
            readText(std::string("key.") + names[i] + "=" + std::to_string(100 + i) + ",7\n");
        for (int j = 0; j < kKeyActionCount; ++j) {
            const auto other = static_cast<KeyAction>(j);
            Settings defaults;
            const KeyBinding expected =
                j == i ? KeyBinding{100 + i, 7} : defaults.keyBindings[other];
            EXPECT_EQ(bindingOf(settings, other), expected) << names[i] << " line, action " << j;
        }
    }
}

// The folder is everything after the first "=" up to the line feed, byte for byte. Leading and
// trailing blanks, further "=" signs and non-ASCII bytes stay, and a last line without a line feed
// still counts.
TEST_F(SettingsFileTest, GameFolderIsKeptExactly)
{
    EXPECT_EQ(readText("game=C:\\Games\\Gloamfen \n").gameFolder, "C:\\Games\\Gloamfen ");
    EXPECT_EQ(readText("game= /x = y\n").gameFolder, " /x = y");
    EXPECT_EQ(readText("game=\n").gameFolder, "");
    EXPECT_EQ(readText("game=/last/line/without/feed").gameFolder, "/last/line/without/feed");
    EXPECT_EQ(readText("game=\xc3\xa9t\xc3\xa9\n").gameFolder, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(readText("Game=/x\n").gameFolder, "");
}

// Only the line feed ends a line. The number scan stops at the carriage return and so drops it,
// but the folder is taken whole and keeps it.
TEST_F(SettingsFileTest, CarriageReturnsStayInTheGameFolderOnly)
{
    const Settings settings =
        readText("effects=10\r\nstereo=2\r\nvsync=0\r\ngame=D:\\Game\r\nkey.run=54,42\r\n");
    EXPECT_EQ(settings.effectsVolume, 10);
    EXPECT_EQ(settings.stereoMode, 2);
    EXPECT_FALSE(settings.vsync);
    EXPECT_EQ(settings.gameFolder, "D:\\Game\r");
    EXPECT_EQ(bindingOf(settings, KeyAction::Run), (KeyBinding{54, 42}));
}

// A later key line replaces the pair as a unit: after 1,2 the line key.map=3 gives {3, -1}, not
// {3, 2}.
TEST_F(SettingsFileTest, LaterLinesWin)
{
    const Settings settings = readText(
        "effects=10\neffects=20\ngame=/a\ngame=/b\nkey.map=1,2\nkey.map=3\nvsync=0\nvsync=x\n");
    EXPECT_EQ(settings.effectsVolume, 20);
    EXPECT_EQ(settings.gameFolder, "/b");
    EXPECT_EQ(bindingOf(settings, KeyAction::Map), (KeyBinding{3, -1}));
    EXPECT_FALSE(settings.vsync);  // the garbled later line is ignored, not a reset
}

// Pins the exact text, so adding, renaming or reordering a line in the writer fails here. A
// default record has no game folder and gets no game line.
TEST_F(SettingsFileTest, WrittenFileHasTheFixedLinesInOrder)
{
    ASSERT_TRUE(writeSettings(Settings{}));
    EXPECT_EQ(readFile(),
              "effects=127\nmusic=127\ndialogue=127\nstereo=1\nfps=60\nvsync=1\nfullscreen=0\n"
              "resolution=0\nantialiasing=4\nsoftshadows=1\nhdbackgrounds=1\nlipsync=1\n"
              "key.forward=17,200\nkey.back=31,208\nkey.left=30,203\nkey.right=32,205\n"
              "key.use=18,57\nkey.flashlight=33,-1\nkey.run=42,-1\nkey.inventory=15,23\n"
              "key.map=50,-1\nkey.radio=19,-1\nkey.freelook=16,-1\nkey.aim=257,29\n");
}

TEST_F(SettingsFileTest, GameLineFollowsTheValuesWhenThereIsAFolder)
{
    Settings settings;
    settings.effectsVolume = 0;
    settings.stereoMode = 2;
    settings.frameRateLimit = 0;
    settings.vsync = false;
    settings.fullscreen = true;
    settings.resolution = 4320;
    settings.antialiasing = 3;
    settings.softShadows = false;
    settings.hdBackgrounds = false;
    settings.lipSync = false;
    settings.gameFolder = "C:\\Games\\Gloamfen ";
    // A bare KeyBindings holds -1 in every slot, unlike the one inside a fresh Settings, which has
    // the default keys. Unbound actions are still written, as -1,-1; leaving them out would bring
    // their defaults back on the next read.
    settings.keyBindings = KeyBindings{};
    settings.keyBindings[KeyAction::Aim] = {257, -1};
    ASSERT_TRUE(writeSettings(settings));
    EXPECT_EQ(readFile(),
              "effects=0\nmusic=127\ndialogue=127\nstereo=2\nfps=0\nvsync=0\nfullscreen=1\n"
              "resolution=4320\nantialiasing=3\nsoftshadows=0\nhdbackgrounds=0\nlipsync=0\n"
              "game=C:\\Games\\Gloamfen \n"
              "key.forward=-1,-1\nkey.back=-1,-1\nkey.left=-1,-1\nkey.right=-1,-1\n"
              "key.use=-1,-1\nkey.flashlight=-1,-1\nkey.run=-1,-1\nkey.inventory=-1,-1\n"
              "key.map=-1,-1\nkey.radio=-1,-1\nkey.freelook=-1,-1\nkey.aim=257,-1\n");
}

// Covers a default record, an empty folder, a folder with blanks, a non-ASCII folder and unbound
// keys. Values must lie inside the reader's ranges, because reading clamps them and an outside
// value would not come back equal.
TEST_F(SettingsFileTest, WrittenRecordsReadBackEqual)
{
    std::vector<Settings> records(4);
    records[1].gameFolder = "";
    records[1].resolution = 720;
    records[1].antialiasing = 0;
    records[2].gameFolder = "/home/user/Gloamfen Game/";
    records[2].effectsVolume = 1;
    records[2].musicVolume = 2;
    records[2].dialogueVolume = 3;
    records[2].stereoMode = 0;
    records[2].frameRateLimit = 1000;
    records[2].fullscreen = true;
    records[2].lipSync = false;
    records[2].keyBindings[KeyAction::Use] = {28, -1};
    records[2].keyBindings[KeyAction::Freelook] = {-1, 16};
    records[3].gameFolder = "C:\\Spiele\\Gloamfen \xc3\xa4";
    records[3].keyBindings = KeyBindings{};
    for (const Settings& record : records) {
        ASSERT_TRUE(writeSettings(record));
        EXPECT_EQ(readSettings(), record) << readFile();
    }
}

// Writing does not merge with what was there. The unknown key and the old folder disappear, and
// effects=3 gives way to the record's own 127.
TEST_F(SettingsFileTest, WritingReplacesTheWholeFile)
{
    writeFile("effects=3\nunknown=1\ngame=/old\n" + std::string(4000, 'x') + "\n");
    Settings settings;
    settings.musicVolume = 9;
    ASSERT_TRUE(writeSettings(settings));
    const std::string text = readFile();
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(text.find("game="), std::string::npos);
    EXPECT_EQ(readSettings(), settings);
}

// Uses no fixture because it needs a program folder that cannot work. Writing reports the failure
// through its result, while reading falls back to the defaults.
TEST(SettingsFile, WriteFailsWithoutAUserDataFolder)
{
    kit::TempFolder folder;
    // The program folder is a file, so UserData cannot be made beneath it.
    const std::string blocker = pathToUtf8(folder.write("blocker", "x"));
    setProgramFolderOverride(blocker + "/");
    // Both calls must come before the override changes again, as they depend on the path set
    // above.
    const bool written = writeSettings(Settings{});
    const Settings read = readSettings();
    setProgramFolderOverride("");
    EXPECT_FALSE(written);
    EXPECT_EQ(read, Settings{});
}

TEST_F(SettingsFileTest, ApplyingKeyBindingsMakesThemLiveAndSavesThem)
{
    Settings settings;
    // Rebinding puts the new code in the first slot and keeps the second, so Use goes from {18,
    // 57} to {16, 57}.
    ASSERT_TRUE(rebindKey(settings.keyBindings, KeyAction::Use, 16));
    KeyBindings live;
    setDefaultKeyBindings(live);
    applyKeyBindings(settings, live);
    EXPECT_EQ(live, settings.keyBindings);
    EXPECT_EQ(live[KeyAction::Use], (KeyBinding{16, 57}));
    // No writeSettings call is made here; the file read back was saved by applyKeyBindings itself.
    EXPECT_EQ(readSettings(), settings);
}

// Value cycles.

struct StepCase {
    int value;
    // Number of entries to move; negative goes backwards, and 0 still replaces a value outside the
    // cycle.
    int delta;
    int expected;
};

// The cycle is 0, 2, 4, 8 and wraps both ways. A value outside it counts as 0, so 3 goes to 2 or
// 8. Large steps reduce to the remainder by four: from 8, the fourth entry, 1000001 is one step on
// and gives 0. INT_MIN is a multiple of four and stays on 0.
TEST(SettingsCycles, AntialiasingSteps)
{
    const std::vector<StepCase> cases = {
        {0, 1, 2},  {2, 1, 4},   {4, 1, 8},   {8, 1, 0},    {0, -1, 8},  {3, -1, 8},
        {3, 1, 2},  {16, 1, 2},  {-5, 0, 0},  {4, 0, 4},    {2, 4, 2},   {2, -9, 0},
        {8, 1000001, 0},         {0, INT_MIN, 0},           {0, INT_MAX, 8},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(stepAntialiasing(c.value, c.delta), c.expected) << c.value << " by " << c.delta;
}

// The order is 0, 30, 60, 120, 144. A value outside the cycle counts as 60, not as the first
// entry: 75 goes to 120 or 30. INT_MAX leaves remainder 2 by five, and INT_MIN steps as +2 would,
// so both lead from 60 to 144.
TEST(SettingsCycles, FrameRateLimitSteps)
{
    const std::vector<StepCase> cases = {
        {30, 1, 60}, {60, 1, 120}, {120, 1, 144}, {144, 1, 0},  {0, 1, 30},   {75, 1, 120},
        {75, -1, 30}, {30, -1, 0}, {0, -1, 144},  {1000, 0, 60}, {60, 5, 60}, {60, -6, 30},
        {60, INT_MIN, 144},        {60, INT_MAX, 144},
    };
    for (const StepCase& c : cases)
        EXPECT_EQ(stepFrameRateLimit(c.value, c.delta), c.expected) << c.value << " by " << c.delta;
}

TEST(SettingsCycles, ResolutionLeavesOutTheDesktopHeight)
{
    // On a 1080-line desktop: 0, 480, 720, 1440, 2160, 0.
    std::vector<int> walk = {0};
    for (int i = 0; i < 5; ++i)
        walk.push_back(stepResolutionForDesktop(walk.back(), 1, 1080));
    EXPECT_EQ(walk, (std::vector<int>{0, 480, 720, 1440, 2160, 0}));

    // Unlisted heights, and 1080 itself here, count as the automatic entry 0, so one step back
    // from 1200 gives 2160. With five entries, -7 from 480 lands on 2160 after wrapping twice.
    const std::vector<StepCase> onFullHd = {
        {1200, 1, 480}, {1200, -1, 2160}, {1080, 1, 480}, {0, -1, 2160}, {720, 1, 1440},
        {1440, -1, 720}, {2160, 2, 480}, {480, -7, 2160},
    };
    for (const StepCase& c : onFullHd)
        EXPECT_EQ(stepResolutionForDesktop(c.value, c.delta, 1080), c.expected)
            << c.value << " by " << c.delta;
}

TEST(SettingsCycles, ResolutionKeepsEveryHeightWithoutADesktop)
{
    std::vector<int> walk = {0};
    for (int i = 0; i < 6; ++i)
        walk.push_back(stepResolutionForDesktop(walk.back(), 1, std::nullopt));
    EXPECT_EQ(walk, (std::vector<int>{0, 480, 720, 1080, 1440, 2160, 0}));
    // A desktop height that is no candidate leaves the whole cycle.
    EXPECT_EQ(stepResolutionForDesktop(1080, 1, 1200), 1440);
    // The automatic entry is never left out.
    EXPECT_EQ(stepResolutionForDesktop(2160, 1, 0), 0);
    // With 480 left out, 720 is the first height after the automatic entry.
    EXPECT_EQ(stepResolutionForDesktop(0, 1, 480), 720);
    // Without 720 the cycle has five entries, and INT_MIN steps as +2 would.
    EXPECT_EQ(stepResolutionForDesktop(0, INT_MIN, 720), 1080);
}

// Sizes.

struct WindowCase {
    int resolution;
    std::optional<DisplaySize> desktop;
    std::optional<DisplaySize> usable;
    DisplaySize expected;
};

// The height is the resolution, or the desktop height for 0, or 960 without either. A known usable
// area limits it to its height less 40 and to three quarters of its width, but the result is at
// least 480. The width is four thirds of the height, rounded down: 768 - 40 = 728 gives 970, not
// 971. A width beyond the int range stops at INT_MAX.
TEST(SettingsSizes, WindowHeightFollowsResolutionDesktopAndUsableArea)
{
    const DisplaySize fullHd{1920, 1080};
    const DisplaySize fullHdUsable{1920, 1040};
    const std::vector<WindowCase> cases = {
        {0, fullHd, fullHdUsable, {1333, 1000}},  // 1080 limited to 1000
        {720, fullHd, fullHdUsable, {960, 720}},
        {300, fullHd, fullHdUsable, {640, 480}},
        {2160, fullHd, fullHdUsable, {1333, 1000}},
        {0, std::nullopt, std::nullopt, {1280, 960}},
        {0, fullHd, std::nullopt, {1440, 1080}},
        {4320, std::nullopt, std::nullopt, {5760, 4320}},
        {0, std::nullopt, fullHdUsable, {1280, 960}},
        {0, DisplaySize{1024, 768}, DisplaySize{1024, 768}, {970, 728}},
        {0, DisplaySize{800, 1280}, DisplaySize{800, 1280}, {800, 600}},  // three quarters of 800
        {0, DisplaySize{640, 400}, DisplaySize{640, 400}, {640, 480}},    // never below 480
        {-5, std::nullopt, std::nullopt, {1280, 960}},
        {1000, fullHd, DisplaySize{INT_MAX, INT_MAX}, {1333, 1000}},
        {0, DisplaySize{INT_MAX, INT_MAX}, std::nullopt, {INT_MAX, INT_MAX}},
    };
    for (const WindowCase& c : cases) {
        EXPECT_EQ(windowSizeForDisplay(c.resolution, c.desktop, c.usable), c.expected)
            << "resolution " << c.resolution;
    }
}

// Full screen takes the desktop's proportions, a window 4:3. Widths round to the nearest here,
// unlike the window sizes: 720 * 2560 / 1080 = 1706.67 gives 1707. The last case would exceed an
// int, and its expected width is the largest float below 2^31.
TEST(SettingsSizes, RenderSizeUsesTheDesktopAspectOnlyInFullScreen)
{
    struct Case {
        bool fullscreen;
        int resolution;
        DisplaySize desktop;
        DisplaySize expected;
    };
    const std::vector<Case> cases = {
        {true, 720, {2560, 1080}, {1707, 720}},
        {false, 720, {2560, 1080}, {960, 720}},
        {true, 0, {1920, 1080}, {1920, 1080}},
        {false, 0, {1920, 1080}, {1440, 1080}},
        {true, 1080, {1280, 1024}, {1350, 1080}},
        {true, 480, {1920, 1200}, {768, 480}},
        {false, 1000, {1920, 1200}, {1333, 1000}},
        {true, 4320, {INT_MAX, 1}, {2147483520, 4320}},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.fullscreen = c.fullscreen;
        settings.resolution = c.resolution;
        // Starts from impossible sizes, so outputs left unset cannot pass for a result.
        int width = -1, height = -1;
        ASSERT_TRUE(renderSizeForDesktop(settings, c.desktop, width, height));
        EXPECT_EQ((DisplaySize{width, height}), c.expected)
            << (c.fullscreen ? "full screen " : "window ") << c.resolution;
    }
}

// A desktop with a zero side is refused like an absent one, even though the resolution is set. The
// 11 and 22 show that a refusal leaves the caller's variables untouched.
TEST(SettingsSizes, RenderSizeNeedsADesktop)
{
    Settings settings;
    settings.resolution = 720;
    int width = 11, height = 22;
    EXPECT_FALSE(renderSizeForDesktop(settings, std::nullopt, width, height));
    EXPECT_FALSE(renderSizeForDesktop(settings, DisplaySize{0, 1080}, width, height));
    EXPECT_FALSE(renderSizeForDesktop(settings, DisplaySize{1920, 0}, width, height));
    EXPECT_EQ(width, 11);
    EXPECT_EQ(height, 22);
}

}  // namespace
}  // namespace duskward
