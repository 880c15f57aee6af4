/*
 * Checks the way from a key or pad button to an action: the tables that pair each action with a
 * primary and a secondary key code, the rules for changing them, and the code that turns held keys
 * and button presses into bits, key codes and commands. The table tests call plain functions on a
 * local KeyBindings, where -1 marks an empty slot. The keys.bin tests write a file into a
 * temporary folder and expect a refused file to leave the original layout. The held-input tests
 * need a started platform session, then inject keys or drive a virtual pad before they read the
 * state back.
 */
#include "app/key_bindings.h"

#include "app/gamepad.h"
#include "app/platform.h"
#include "common/files.h"

#include "kit/gzip.h"
#include "kit/keys_file.h"
#include "kit/temp_folder.h"
#include "platform_fixture.h"
#include "virtual_gamepad.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Codes = std::vector<std::int32_t>;

// Returns a fresh table by value, so a test can change its copy and still compare it with an
// untouched one from a second call.
KeyBindings defaults()
{
    KeyBindings bindings;
    setDefaultKeyBindings(bindings);
    return bindings;
}

// A refused keys.bin must leave exactly this table behind, so the loader tests compare with it.
KeyBindings originalLayout()
{
    KeyBindings bindings;
    setOriginalKeyBindings(bindings);
    return bindings;
}

// The game's own layout, spelt out: primaries only.
const std::array<std::int32_t, kKeyActionCount> kOriginalPrimaries = {200, 208, 203, 205, 57, 31,
                                                                      30,  23,  50,  19,  42, 29};

TEST(KeyBindingTables, DefaultsAreTheBuiltInPairs)
{
    // Slots follow the action order, primary first and -1 for an empty place: slot 4 is Use with
    // 18 and 57, slot 11 is Aim with 257, the right mouse button, and 29.
    const std::array<KeyBinding, kKeyActionCount> expected = {{
        {17, 200}, {31, 208}, {30, 203}, {32, 205}, {18, 57}, {33, -1},
        {42, -1}, {15, 23}, {50, -1}, {19, -1}, {16, -1}, {257, 29},
    }};
    KeyBindings bindings;
    // Filling every slot with 5 first makes one that the function fails to write show up, the
    // empty secondaries included.
    bindings.keys.fill({5, 5});
    setDefaultKeyBindings(bindings);
    EXPECT_EQ(bindings.keys, expected);
}

TEST(KeyBindingTables, OriginalLayoutHasNoSecondaries)
{
    KeyBindings bindings;
    // The prefill matters most for the secondaries here: they must be overwritten with -1, not
    // left as they were.
    bindings.keys.fill({5, 5});
    setOriginalKeyBindings(bindings);
    for (int i = 0; i < kKeyActionCount; ++i) {
        EXPECT_EQ(bindings.keys[static_cast<std::size_t>(i)],
                  (KeyBinding{kOriginalPrimaries[static_cast<std::size_t>(i)], -1}))
            << "action " << i;
    }
}

TEST(KeyBindingTables, ActionNamesFollowTheActionOrder)
{
    // The array index is the enum value, so inserting or moving an action breaks this list and the
    // other tables here that are indexed the same way.
    const char* names[] = {"forward", "back", "left",      "right", "use",      "flashlight",
                           "run",     "inventory", "map", "radio", "freelook", "aim"};
    for (int i = 0; i < kKeyActionCount; ++i)
        EXPECT_EQ(keyActionName(static_cast<KeyAction>(i)), names[i]);
    // -1 and 12 lie just outside the valid range of 0 to 11 and must give empty text.
    EXPECT_EQ(keyActionName(static_cast<KeyAction>(-1)), "");
    EXPECT_EQ(keyActionName(static_cast<KeyAction>(12)), "");
}

TEST(KeyBindingTables, GamepadButtonsOfTheActions)
{
    using B = GamepadButton;
    // The outer index is the action. Use is the one entry with two buttons, and Freelook in slot
    // 10 has none. Start, the right shoulder and the stick directions belong to no action; the
    // translation tests below show what they give.
    const std::vector<std::vector<B>> expected = {
        {B::DpadUp},   {B::DpadDown}, {B::DpadLeft},     {B::DpadRight},
        {B::South, B::RightTrigger},  {B::West},         {B::East},
        {B::North},    {B::BackButton}, {B::LeftShoulder}, {},
        {B::LeftTrigger},
    };
    for (int i = 0; i < kKeyActionCount; ++i)
        EXPECT_EQ(gamepadButtonsOf(static_cast<KeyAction>(i)), expected[static_cast<std::size_t>(i)])
            << "action " << i;
    EXPECT_TRUE(gamepadButtonsOf(static_cast<KeyAction>(99)).empty());
}

TEST(KeyNames, TableNamesAndTheRightMouseButton)
{
    struct Case {
        std::int32_t code;
        const char* name;
    };
    // The mouse button shares the number space of the keys: 257 lies above the keyboard codes, so
    // it fits into the same binding slots.
    const std::vector<Case> cases = {
        {257, "Right Mouse"}, {2, "1"},          {11, "0"},           {12, "-"},
        {14, "Backspace"},    {15, "Tab"},       {16, "Q"},           {28, "Return"},
        {29, "Left CTRL"},    {41, "#"},         {42, "Left Shift"},  {43, "\\"},
        {53, "/"},            {55, "NUMPAD *"},  {56, "Left ALT"},    {57, "Spacebar"},
        {58, "Capslock"},     {68, "F10"},       {69, "Numlock"},     {70, "Scroll-lock"},
        {83, "NUMPAD ,"},     {87, "F11"},       {88, "F12"},         {156, "NUMPAD Enter"},
        {157, "Right CTRL"},  {181, "NUMPAD /"}, {184, "Right ALT"},  {199, "Home"},
        {200, "Up"},          {201, "Page Up"},  {203, "Left"},       {205, "Right"},
        {207, "End"},         {208, "Down"},     {209, "Page Down"},  {210, "Insert"},
        {211, "Delete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getKeyName(c.code), c.name) << c.code;
}

TEST(KeyNames, CodesWithoutANameGiveEmptyText)
{
    // Escape, code 1, has no name although it is a real key, while Return, 28, has one, so
    // rebindKey cannot refuse both by the missing name alone. 256 and 258 flank the mouse code
    // 257.
    for (const std::int32_t code : {1, -1, 0, 84, 85, 86, 89, 155, 202, 204, 206, 212, 255, 256,
                                    258, 511, 512, INT_MIN, INT_MAX}) {
        EXPECT_EQ(getKeyName(code), "") << code;
    }
}

TEST(KeyNames, NinetyEightKeysAndTheMouseHaveNames)
{
    int named = 0;
    // The sweep runs past both ends of the code range and counts each non-empty name, so a stray
    // name on a code that the lists above leave out still fails here.
    for (std::int32_t code = -2; code < 1024; ++code)
        named += getKeyName(code).empty() ? 0 : 1;
    EXPECT_EQ(named, 99);
}

TEST(KeyBindingQueries, BoundKeysArePrimaryOrSecondaryButNeverNone)
{
    const KeyBindings bindings = defaults();
    EXPECT_TRUE(isKeyBoundToAction(bindings, KeyAction::Use, 18));
    EXPECT_TRUE(isKeyBoundToAction(bindings, KeyAction::Use, 57));
    // 17 is a bound key, but it is Forward's, so the query must look at the given action alone.
    EXPECT_FALSE(isKeyBoundToAction(bindings, KeyAction::Use, 17));
    EXPECT_TRUE(isKeyBoundToAction(bindings, KeyAction::Aim, 257));
    // Flashlight has no secondary (-1), and -1 is never bound.
    EXPECT_FALSE(isKeyBoundToAction(bindings, KeyAction::Flashlight, -1));
    // A default-constructed table serves as one without keys, and asking for -1 must not match its
    // empty slots.
    KeyBindings none;
    EXPECT_FALSE(isKeyBoundToAction(none, KeyAction::Forward, -1));
    // 18 is bound to Use, so the false result has to come from the action being out of range.
    EXPECT_FALSE(isKeyBoundToAction(bindings, static_cast<KeyAction>(12), 18));
    EXPECT_FALSE(isKeyBoundToAction(bindings, static_cast<KeyAction>(-1), 18));
}

// Rebinding.

TEST(KeyRebinding, TakingAnotherActionsKeyHandsItTheOldPrimary)
{
    // Use starts as {18, 57} and Freelook as {16, -1}. Taking 16 puts Use's old primary 18 into
    // the slot that held 16, while Use keeps its secondary 57.
    KeyBindings bindings = defaults();
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Use, 16));  // Q, held by Freelook
    EXPECT_EQ(bindings[KeyAction::Use], (KeyBinding{16, 57}));
    EXPECT_EQ(bindings[KeyAction::Freelook], (KeyBinding{18, -1}));
    // Comparing whole tables shows that the exchange touched no third action.
    KeyBindings expected = defaults();
    expected[KeyAction::Use] = {16, 57};
    expected[KeyAction::Freelook] = {18, -1};
    EXPECT_EQ(bindings, expected);
}

TEST(KeyRebinding, OwnSecondaryBecomesPrimaryAlone)
{
    // Moving 57 up must clear the secondary, or one key would fill both slots. The old primary 18
    // is dropped, not moved into the secondary, and ends up bound to nothing.
    KeyBindings bindings = defaults();
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Use, 57));
    EXPECT_EQ(bindings[KeyAction::Use], (KeyBinding{57, -1}));
    KeyBindings expected = defaults();
    expected[KeyAction::Use] = {57, -1};
    EXPECT_EQ(bindings, expected);
}

TEST(KeyRebinding, SecondariesOfOtherActionsAreExchangedToo)
{
    // The old primary goes into the very slot that held the key: Forward {17, 200} becomes {17,
    // 42}, with its own primary untouched.
    KeyBindings bindings = defaults();
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Run, 200));  // Up, Forward's secondary
    EXPECT_EQ(bindings[KeyAction::Run], (KeyBinding{200, -1}));
    EXPECT_EQ(bindings[KeyAction::Forward], (KeyBinding{17, 42}));
}

TEST(KeyRebinding, AnEmptyOldPrimaryLeavesTheOtherActionWithout)
{
    // With no old primary to hand over, the -1 itself moves: Radio's 19 becomes -1 and Radio is
    // left without a key.
    KeyBindings bindings = defaults();
    bindings[KeyAction::Map] = {-1, -1};
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Map, 19));  // R, Radio's primary
    EXPECT_EQ(bindings[KeyAction::Map], (KeyBinding{19, -1}));
    EXPECT_EQ(bindings[KeyAction::Radio], (KeyBinding{-1, -1}));
}

TEST(KeyRebinding, EveryHolderOfTheKeyGivesItUp)
{
    KeyBindings bindings = defaults();
    // The defaults hold no key twice, so the duplicates are set by hand: Map has 44 in both slots
    // and Radio has it as secondary. All three slots receive Forward's old 17, so a search that
    // stops at the first match would fail.
    bindings[KeyAction::Map] = {44, 44};
    bindings[KeyAction::Radio] = {19, 44};
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Forward, 44));
    EXPECT_EQ(bindings[KeyAction::Forward], (KeyBinding{44, 200}));
    EXPECT_EQ(bindings[KeyAction::Map], (KeyBinding{17, 17}));
    EXPECT_EQ(bindings[KeyAction::Radio], (KeyBinding{19, 17}));
}

TEST(KeyRebinding, RightMouseIsAccepted)
{
    // Aim holds 257 as its primary, so it receives Use's 18 in exchange and keeps 29.
    KeyBindings bindings = defaults();
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Use, 257));
    EXPECT_EQ(bindings[KeyAction::Use], (KeyBinding{257, 57}));
    EXPECT_EQ(bindings[KeyAction::Aim], (KeyBinding{18, 29}));
}

TEST(KeyRebinding, EscapeReturnAndNamelessKeysAreRefused)
{
    // Each code meets a fresh table that must come out unchanged, so the refusal has to happen
    // before the first slot is written.
    for (const std::int32_t code : {1, 28, 86, -1, 0, 256, 258, 1000, INT_MIN, INT_MAX}) {
        KeyBindings bindings = defaults();
        EXPECT_FALSE(rebindKey(bindings, KeyAction::Use, code)) << code;
        EXPECT_EQ(bindings, defaults()) << code;
    }
    KeyBindings bindings = defaults();
    // 44 was accepted for Forward above, so here the refusal comes from the action.
    EXPECT_FALSE(rebindKey(bindings, static_cast<KeyAction>(12), 44));
    EXPECT_FALSE(rebindKey(bindings, static_cast<KeyAction>(-1), 44));
    EXPECT_EQ(bindings, defaults());
}

// keys.bin.

class OriginalKeysTest : public ::testing::Test {
protected:
    const std::string folderPath() const { return pathToUtf8(game.path()); }
    void writeKeys(const std::vector<std::uint8_t>& bytes) const { game.write("keys.bin", bytes); }

    // Starts from a table that matches neither layout, so a partial fill would show.
    KeyBindings scrambled() const
    {
        KeyBindings bindings;
        bindings.keys.fill({99, 98});
        return bindings;
    }

    // GoogleTest builds a new fixture for each test, so there is no keys.bin until the test writes
    // one.
    kit::TempGameFolder game;
};

// One code for each action, in action order. The last two, 1 and 255, are the ends of the accepted
// range. Each code differs from the original layout's primary in the same slot, so a fallback to
// that layout cannot pass for a loaded file.
const Codes kGoodCodes = {44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 1, 255};

TEST_F(OriginalKeysTest, NinetySixBytesWithGoodCodesAreTaken)
{
    // Twelve records of eight bytes make 96, the shortest length accepted. A record yields a
    // primary only; the secondaries come out as -1 although the table held 98 there.
    writeKeys(kit::keysFile(kGoodCodes, 96, 0x7FFFFFFF));
    KeyBindings bindings = scrambled();
    ASSERT_TRUE(loadOriginalKeyBindings(folderPath(), bindings));
    for (int i = 0; i < kKeyActionCount; ++i)
        EXPECT_EQ(bindings.keys[static_cast<std::size_t>(i)],
                  (KeyBinding{kGoodCodes[static_cast<std::size_t>(i)], -1}));
}

TEST_F(OriginalKeysTest, NinetyFiveBytesAreRefused)
{
    // One byte less leaves the twelfth record incomplete. The result is the original layout, not
    // eleven loaded codes and not the earlier contents.
    writeKeys(kit::keysFile(kGoodCodes, 95));
    KeyBindings bindings = scrambled();
    EXPECT_FALSE(loadOriginalKeyBindings(folderPath(), bindings));
    EXPECT_EQ(bindings, originalLayout());
}

TEST_F(OriginalKeysTest, AZeroCodeInTheLastRecordRefusesTheWholeFile)
{
    Codes codes = kGoodCodes;
    // The eleven records before this one are good, so a loader that stores codes while it reads
    // and then gives up would leave them in the table.
    codes[11] = 0;
    writeKeys(kit::keysFile(codes));
    KeyBindings bindings = scrambled();
    EXPECT_FALSE(loadOriginalKeyBindings(folderPath(), bindings));
    EXPECT_EQ(bindings, originalLayout());
}

TEST_F(OriginalKeysTest, CodesOutsideTheGamesRangeAreRefused)
{
    for (const std::int32_t bad : {0, -1, 256, 257, INT_MIN, INT_MAX}) {
        // The first record and a middle one are tried here, and the last one in the test above.
        // 257 is refused although rebindKey takes it: the file may hold 1 to 255, which leaves out
        // the mouse button.
        for (const std::size_t record : {std::size_t{0}, std::size_t{5}}) {
            Codes codes = kGoodCodes;
            codes[record] = bad;
            writeKeys(kit::keysFile(codes));
            KeyBindings bindings = scrambled();
            EXPECT_FALSE(loadOriginalKeyBindings(folderPath(), bindings)) << bad;
            EXPECT_EQ(bindings, originalLayout()) << bad << " in record " << record;
        }
    }
}

TEST_F(OriginalKeysTest, BytesAfterTheTwelveRecordsAreNotRead)
{
    Codes codes = kGoodCodes;
    codes.push_back(0);  // a thirteenth record that would be refused
    writeKeys(kit::keysFile(codes, 200));
    KeyBindings bindings = scrambled();
    ASSERT_TRUE(loadOriginalKeyBindings(folderPath(), bindings));
    // Aim is the twelfth record, so its 255 shows that reading went up to the last one that
    // counts.
    EXPECT_EQ(bindings[KeyAction::Aim], (KeyBinding{255, -1}));
}

TEST_F(OriginalKeysTest, MissingOrEmptyFileLeavesTheGamesLayout)
{
    // Nothing has been written yet, so this call meets a folder without the file. The table is
    // scrambled again before each later call, or the layout left by the previous one would hide a
    // loader that does nothing.
    KeyBindings bindings = scrambled();
    EXPECT_FALSE(loadOriginalKeyBindings(folderPath(), bindings));
    EXPECT_EQ(bindings, originalLayout());

    writeKeys({});
    bindings = scrambled();
    EXPECT_FALSE(loadOriginalKeyBindings(folderPath(), bindings));
    EXPECT_EQ(bindings, originalLayout());

    bindings = scrambled();
    EXPECT_FALSE(loadOriginalKeyBindings("", bindings));
    EXPECT_EQ(bindings, originalLayout());
}

TEST_F(OriginalKeysTest, FolderWithTrailingSeparatorAndCompressedFileAreRead)
{
    // The data has to be unpacked before its records can be checked, and the added slash must not
    // spoil the joined path.
    const std::vector<std::uint8_t> plain = kit::keysFile(kGoodCodes);
    writeKeys(kit::gzip(plain));
    KeyBindings bindings = scrambled();
    ASSERT_TRUE(loadOriginalKeyBindings(folderPath() + "/", bindings));
    EXPECT_EQ(bindings[KeyAction::Forward], (KeyBinding{44, -1}));
    EXPECT_EQ(bindings[KeyAction::Freelook], (KeyBinding{1, -1}));
}

TEST_F(OriginalKeysTest, FileNameCaseDoesNotMatter)
{
    // The capitals matter on file systems that tell case apart, where a plain open of keys.bin
    // would miss this file.
    game.write("KEYS.BIN", kit::keysFile(kGoodCodes));
    KeyBindings bindings = scrambled();
    ASSERT_TRUE(loadOriginalKeyBindings(folderPath(), bindings));
    EXPECT_EQ(bindings[KeyAction::Back], (KeyBinding{45, -1}));
}

// Gamepad presses turned into key presses and commands.

struct TranslateCase {
    const char* what;
    // Decides whether South and East give a command or a key, and whether the stick gives
    // anything.
    bool menuMode;
    std::vector<GamepadButton> presses;
    // The entries that the presses must add, in order, behind what the lists already hold.
    Codes pressed;
    Codes commands;
};

TEST(GamepadTranslation, PressesBecomeKeysAndCommands)
{
    using B = GamepadButton;
    // With the default keys, South gives Use's 18 in the game but command 5 in a menu, and East
    // gives 42 or command 21. The stick works the other way round: movement keys in a menu,
    // nothing in the game. In the "order kept" row North and StickUp become keys 15 and 17 while
    // South and Start become commands 5 and 21, each list in press order.
    const std::vector<TranslateCase> cases = {
        {"start in game", false, {B::Start}, {}, {21}},
        {"start in menu", true, {B::Start}, {}, {21}},
        {"south in menu", true, {B::South}, {}, {5}},
        {"south in game", false, {B::South}, {18}, {}},
        {"right trigger in game", false, {B::RightTrigger}, {18}, {}},
        {"right trigger in menu", true, {B::RightTrigger}, {18}, {}},
        {"east in menu", true, {B::East}, {}, {21}},
        {"east in game", false, {B::East}, {42}, {}},
        {"stick in menu", true, {B::StickUp, B::StickDown, B::StickLeft, B::StickRight},
         {17, 31, 30, 32}, {}},
        {"stick in game", false, {B::StickUp, B::StickDown, B::StickLeft, B::StickRight}, {}, {}},
        {"d-pad in game", false, {B::DpadUp, B::DpadDown, B::DpadLeft, B::DpadRight},
         {17, 31, 30, 32}, {}},
        {"d-pad in menu", true, {B::DpadRight}, {32}, {}},
        {"face buttons", false, {B::West, B::North}, {33, 15}, {}},
        {"back and shoulder", false, {B::BackButton, B::LeftShoulder}, {50, 19}, {}},
        {"left trigger", false, {B::LeftTrigger}, {257}, {}},
        {"unbound button", false, {B::RightShoulder}, {}, {}},
        {"order kept", true, {B::North, B::South, B::Start, B::StickUp}, {15, 17}, {5, 21}},
        {"nothing", false, {}, {}, {}},
    };
    const KeyBindings bindings = defaults();
    for (const TranslateCase& c : cases) {
        // The 7 and the 8 stand for entries already collected; the function must append to them
        // and not clear them.
        Codes pressed = {7};
        Codes commands = {8};
        translateGamepadButtons(bindings, c.menuMode, c.presses, pressed, commands);
        Codes expectedPressed = {7};
        expectedPressed.insert(expectedPressed.end(), c.pressed.begin(), c.pressed.end());
        Codes expectedCommands = {8};
        expectedCommands.insert(expectedCommands.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(pressed, expectedPressed) << c.what;
        EXPECT_EQ(commands, expectedCommands) << c.what;
    }
}

TEST(GamepadTranslation, PressingAnActionTakesItsFirstKey)
{
    KeyBindings bindings = defaults();
    bindings[KeyAction::Use] = {-1, 57};
    bindings[KeyAction::Flashlight] = {-1, -1};
    Codes pressed, commands;
    translateGamepadButtons(bindings, false,
                            {GamepadButton::South, GamepadButton::West, GamepadButton::RightTrigger},
                            pressed, commands);
    // South and the right trigger both mean Use, whose first filled slot is the secondary 57, and
    // each press adds it, so repeats are not merged. West means Flashlight, which has no key and
    // adds nothing.
    EXPECT_EQ(pressed, (Codes{57, 57}));
    EXPECT_TRUE(commands.empty());

    pressed.clear();
    // The stick takes its key from the bindings, so an empty Forward silences it; there is no
    // fallback to 17.
    bindings[KeyAction::Forward] = {-1, -1};
    translateGamepadButtons(bindings, true, {GamepadButton::StickUp}, pressed, commands);
    EXPECT_TRUE(pressed.empty());
}

// Held actions and the held-input mask from scripted keys (test mode: the keyboard and the
// gamepad are ignored, keys are held only by injection).

class ScriptedKeysTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test here runs without a
    // started session.
    void SetUp() override { ASSERT_TRUE(session.started()) << session.error(); }

    // Keys stay down until releaseAll names them, so successive calls add up.
    void hold(const Codes& codes)
    {
        for (const std::int32_t code : codes)
            injectKey(code, true);
        pump();
    }
    void releaseAll(const Codes& codes)
    {
        for (const std::int32_t code : codes)
            injectKey(code, false);
        pump();
    }
    void pump()
    {
        // The tests of this fixture look at held state alone, so what the poll reports is dropped.
        Codes commands, pressed;
        ASSERT_TRUE(pollEvents(commands, pressed));
    }

    test::PlatformSession session{true, "dummy"};
};

TEST_F(ScriptedKeysTest, EachBoundKeySetsItsBits)
{
    struct Case {
        std::int32_t code;
        std::uint32_t mask;
    };
    const std::uint32_t useBits = HeldInput::Use | HeldInput::Accept;
    // Flashlight sets its own bit and MenuKey; Inventory, Map, Radio and Freelook set MenuKey
    // alone. Escape, 1, and Return, 28, are in no default slot and still set bits. 156 is the
    // keypad's Enter, which does not count as Return.
    const std::vector<Case> cases = {
        {17, HeldInput::Forward},   {200, HeldInput::Forward},  {31, HeldInput::Back},
        {208, HeldInput::Back},     {30, HeldInput::Left},      {203, HeldInput::Left},
        {32, HeldInput::Right},     {205, HeldInput::Right},    {18, useBits},
        {57, useBits},              {42, HeldInput::Run},
        {33, HeldInput::Flashlight | HeldInput::MenuKey},
        {15, HeldInput::MenuKey},   {23, HeldInput::MenuKey},   {50, HeldInput::MenuKey},
        {19, HeldInput::MenuKey},   {16, HeldInput::MenuKey},   {1, HeldInput::MenuKey},
        {28, HeldInput::Return | HeldInput::Accept},
        {29, 0},  // Aim's key: Aim is not read here
        {44, 0},  {156, 0},
    };
    const KeyBindings bindings = defaults();
    ASSERT_EQ(readHeldInputMask(bindings), 0u);
    for (const Case& c : cases) {
        hold({c.code});
        EXPECT_EQ(readHeldInputMask(bindings), c.mask) << "key " << c.code;
        // Releasing the key and checking for zero keeps its bits out of the next case.
        releaseAll({c.code});
        EXPECT_EQ(readHeldInputMask(bindings), 0u) << "after key " << c.code;
    }
}

TEST_F(ScriptedKeysTest, HeldKeysCombine)
{
    const KeyBindings bindings = defaults();
    hold({17, 32, 18, 42});
    EXPECT_EQ(readHeldInputMask(bindings), HeldInput::Forward | HeldInput::Right | HeldInput::Use |
                                               HeldInput::Accept | HeldInput::Run);
    hold({28, 33});
    EXPECT_EQ(readHeldInputMask(bindings),
              HeldInput::Forward | HeldInput::Right | HeldInput::Use | HeldInput::Accept |
                  HeldInput::Run | HeldInput::Return | HeldInput::Flashlight | HeldInput::MenuKey);
    // Use's key goes up, yet Accept stays because Return sets it too, and MenuKey stays through
    // Flashlight's key 33.
    releaseAll({17, 32, 18});
    EXPECT_EQ(readHeldInputMask(bindings), HeldInput::Run | HeldInput::Return | HeldInput::Accept |
                                               HeldInput::Flashlight | HeldInput::MenuKey);
    releaseAll({42, 28, 33});
    EXPECT_EQ(readHeldInputMask(bindings), 0u);
}

TEST_F(ScriptedKeysTest, TheMaskFollowsTheGivenBindings)
{
    KeyBindings bindings = defaults();
    // Forward becomes {44, 200}. No action held 44, so the old 17 is bound to nothing afterwards.
    ASSERT_TRUE(rebindKey(bindings, KeyAction::Forward, 44));
    hold({17});
    EXPECT_EQ(readHeldInputMask(bindings), 0u);
    hold({44});
    EXPECT_EQ(readHeldInputMask(bindings), HeldInput::Forward);
    // Return and Escape count whatever the bindings say.
    KeyBindings none;
    // 17 and 44 are still down, so the missing Forward bit also shows that an empty table gives
    // them no meaning.
    hold({28, 1});
    EXPECT_EQ(readHeldInputMask(none), HeldInput::Return | HeldInput::Accept | HeldInput::MenuKey);
}

TEST_F(ScriptedKeysTest, ActionsAreHeldByEitherKey)
{
    const KeyBindings bindings = defaults();
    for (int i = 0; i < kKeyActionCount; ++i)
        EXPECT_FALSE(isActionHeld(bindings, static_cast<KeyAction>(i))) << "action " << i;
    // Held keys pile up through this test: 208, 29 and 16 are all down at the last check, where
    // Back still counts as not held because the table is empty.
    hold({208});
    EXPECT_TRUE(isActionHeld(bindings, KeyAction::Back));
    EXPECT_FALSE(isActionHeld(bindings, KeyAction::Forward));
    hold({29});
    EXPECT_TRUE(isActionHeld(bindings, KeyAction::Aim));  // its secondary
    hold({16});
    EXPECT_TRUE(isActionHeld(bindings, KeyAction::Freelook));
    EXPECT_FALSE(isActionHeld(bindings, static_cast<KeyAction>(12)));
    KeyBindings none;
    EXPECT_FALSE(isActionHeld(none, KeyAction::Back));
}

// Held actions and the held-input mask from a gamepad (no test mode; nothing holds a key).

class GamepadHeldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.started()) << session.error();
        // The gamepad support starts before the virtual pad is attached, and the poll comes after
        // it, so that the pad's arrival is handled before a test uses it.
        ASSERT_TRUE(initGamepads()) << SDL_GetError();
        pad.emplace();
        ASSERT_TRUE(pad->attached()) << SDL_GetError();
        pad->release();
        // The pad arrives like a plugged-in one: through its "added" event.
        Codes commands, pressed;
        ASSERT_TRUE(pollEvents(commands, pressed));
        // Drops presses recorded during the setup, so a test starts with none pending.
        takeGamepadPresses();
    }
    // Removes the pad while the session member is still alive.
    void TearDown() override { pad.reset(); }

    test::PlatformSession session{false, "dummy"};
    std::optional<test::VirtualGamepad> pad;
};

TEST_F(GamepadHeldTest, EachButtonSetsItsBits)
{
    struct Case {
        SDL_GamepadButton button;
        std::uint32_t mask;
    };
    // The right shoulder, Start, Guide and the left stick's click are in no action's button list
    // and set no bit. Start acts as a command when pressed instead.
    const std::vector<Case> cases = {
        {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, HeldInput::Right},
        {SDL_GAMEPAD_BUTTON_DPAD_LEFT, HeldInput::Left},
        {SDL_GAMEPAD_BUTTON_DPAD_UP, HeldInput::Forward},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, HeldInput::Back},
        {SDL_GAMEPAD_BUTTON_SOUTH, HeldInput::Use | HeldInput::Accept},
        {SDL_GAMEPAD_BUTTON_EAST, HeldInput::Run},
        {SDL_GAMEPAD_BUTTON_WEST, HeldInput::Flashlight | HeldInput::MenuKey},
        {SDL_GAMEPAD_BUTTON_NORTH, HeldInput::MenuKey},
        {SDL_GAMEPAD_BUTTON_BACK, HeldInput::MenuKey},
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, HeldInput::MenuKey},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0},
        {SDL_GAMEPAD_BUTTON_START, 0},
        {SDL_GAMEPAD_BUTTON_GUIDE, 0},
        {SDL_GAMEPAD_BUTTON_LEFT_STICK, 0},
    };
    const KeyBindings bindings = defaults();
    ASSERT_EQ(readHeldInputMask(bindings), 0u);
    for (const Case& c : cases) {
        pad->setButton(c.button, true);
        EXPECT_EQ(readHeldInputMask(bindings), c.mask) << "button " << c.button;
        pad->setButton(c.button, false);
        EXPECT_EQ(readHeldInputMask(bindings), 0u) << "after button " << c.button;
    }
}

TEST_F(GamepadHeldTest, TriggersAndStick)
{
    const KeyBindings bindings = defaults();
    pad->setAxis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, SDL_JOYSTICK_AXIS_MAX);
    EXPECT_EQ(readHeldInputMask(bindings), HeldInput::Use | HeldInput::Accept);
    EXPECT_TRUE(isActionHeld(bindings, KeyAction::Use));
    // Letting go of everything between the parts keeps Use's bits out of the next check.
    pad->release();
    pad->setAxis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, SDL_JOYSTICK_AXIS_MAX);
    EXPECT_EQ(readHeldInputMask(bindings), 0u);  // Aim is not read into the mask
    EXPECT_TRUE(isActionHeld(bindings, KeyAction::Aim));
    pad->release();
    // SDL's vertical axis grows downwards, so its minimum is the stick pushed fully up.
    pad->setAxis(SDL_GAMEPAD_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    EXPECT_EQ(readHeldInputMask(bindings), 0u);  // the stick steers elsewhere
    EXPECT_FALSE(isActionHeld(bindings, KeyAction::Forward));
}

TEST_F(GamepadHeldTest, ButtonsHoldActionsEvenWithoutKeys)
{
    KeyBindings none;
    pad->setButton(SDL_GAMEPAD_BUTTON_WEST, true);
    EXPECT_TRUE(isActionHeld(none, KeyAction::Flashlight));
    EXPECT_EQ(readHeldInputMask(none), HeldInput::Flashlight | HeldInput::MenuKey);
    // West belongs to Flashlight alone, so holding it must not make another action count as held.
    for (int i = 0; i < kKeyActionCount; ++i) {
        if (static_cast<KeyAction>(i) != KeyAction::Flashlight) {
            EXPECT_FALSE(isActionHeld(none, static_cast<KeyAction>(i))) << "action " << i;
        }
    }
    // ... but an action without keys gets no key press from its button.
    pad->setButton(SDL_GAMEPAD_BUTTON_WEST, false);
    Codes commands, pressed;
    ASSERT_TRUE(pollEvents(commands, pressed));
    // Clearing what the poll delivered leaves just the translation's own output to check.
    pressed.clear();
    translateGamepadPresses(none, false, pressed, commands);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(commands.empty());
}

TEST_F(GamepadHeldTest, FramePressesAreTranslatedByMode)
{
    const KeyBindings bindings = defaults();
    Codes commands, pressed;

    // The button goes down and up before the poll and still counts as one press, so a quick tap
    // within a frame is not lost.
    pad->setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad->setButton(SDL_GAMEPAD_BUTTON_SOUTH, false);
    ASSERT_TRUE(pollEvents(commands, pressed));
    translateGamepadPresses(bindings, false, pressed, commands);
    EXPECT_EQ(pressed, (Codes{18}));
    EXPECT_TRUE(commands.empty());

    // The translation appends, so the 18 from the game-mode part has to go before the menu-mode
    // part.
    pressed.clear();
    pad->setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad->setButton(SDL_GAMEPAD_BUTTON_SOUTH, false);
    ASSERT_TRUE(pollEvents(commands, pressed));
    translateGamepadPresses(bindings, true, pressed, commands);
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(commands, (Codes{InputCommand::Confirm}));

    commands.clear();
    pad->setAxis(SDL_GAMEPAD_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    ASSERT_TRUE(pollEvents(commands, pressed));
    translateGamepadPresses(bindings, true, pressed, commands);
    EXPECT_EQ(pressed, (Codes{17}));
    // Still pushed: no second press.
    translateGamepadPresses(bindings, true, pressed, commands);
    // The list was not cleared in between, so an unchanged {17} means that the second call added
    // nothing.
    EXPECT_EQ(pressed, (Codes{17}));
    EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace duskward
