// Events pushed into SDL's queue on the dummy video driver: command codes, pressed key codes,
// quitting, the cursor, and test mode with injected keys.
#include "app/platform.h"
#include "kit/environment.h"

#include "platform_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using test::PlatformSession;
using test::pushKeyDown;
using test::pushPlainEvent;
using Codes = std::vector<std::int32_t>;

// One key-down as plain data, so that the same list can go through SDL's queue or straight into
// handleKeyDown. The scancode (physical key) decides the pressed code and the keycode (layout key)
// decides the command.
struct KeyEvent {
    SDL_Scancode scancode;
    SDL_Keycode key;
    SDL_Keymod modifiers;
    bool repeat;
};

KeyEvent press(SDL_Scancode scancode, SDL_Keycode key, SDL_Keymod modifiers = SDL_KMOD_NONE)
{
    return {scancode, key, modifiers, false};
}

// A further key-down of a key that is still held. In the table below it gives no pressed code, and
// only Back, QuickSave and QuickLoad are queued again for it.
KeyEvent repeat(SDL_Scancode scancode, SDL_Keycode key, SDL_Keymod modifiers = SDL_KMOD_NONE)
{
    return {scancode, key, modifiers, true};
}

struct KeyCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<KeyEvent> events;
    // The exact lists expected after all events, in the order of the events; the two are compared
    // separately, so the order between a command and a code is not checked.
    Codes commands;
    Codes pressed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in KeyCase's namespace;
// without it a failure would print the struct as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

// Held in the element type of Codes, so that they can stand in its braced lists.
constexpr std::int32_t kConfirm = InputCommand::Confirm;
constexpr std::int32_t kBack = InputCommand::Back;
constexpr std::int32_t kToggle = InputCommand::ToggleFullscreen;
constexpr std::int32_t kTools = InputCommand::ToolsPanel;
constexpr std::int32_t kSave = InputCommand::QuickSave;
constexpr std::int32_t kLoad = InputCommand::QuickLoad;

// Commands and codes are looked up independently. The CapsLock position with the layout key Escape
// gives code 58 and Back, while the Escape position with the layout key CapsLock gives code 1 and
// no command. Return with Alt is special: it gives the full-screen toggle and no pressed code,
// whereas F11 gives the same toggle together with its code 87.
const KeyCase kKeyCases[] = {
    {"ReturnConfirmsAndPressesOncePerPress",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN), repeat(SDL_SCANCODE_RETURN, SDLK_RETURN),
      repeat(SDL_SCANCODE_RETURN, SDLK_RETURN)},
     {kConfirm},
     {28}},
    {"TwoReturnPressesConfirmTwice",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN), press(SDL_SCANCODE_RETURN, SDLK_RETURN)},
     {kConfirm, kConfirm},
     {28, 28}},
    {"AltReturnHeldDownTogglesFullScreenOnce",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT),
      repeat(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT),
      repeat(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT)},
     {kToggle},
     {}},
    {"RightAltReturnTogglesFullScreen",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_RALT)},
     {kToggle},
     {}},
    {"AltWithOtherModifiersStillToggles",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT | SDL_KMOD_LSHIFT | SDL_KMOD_NUM)},
     {kToggle},
     {}},
    {"AltKeypadEnterTogglesFullScreen",
     {press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, SDL_KMOD_LALT)},
     {kToggle},
     {}},
    {"KeypadEnterConfirmsWithItsOwnCode",
     {press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), repeat(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)},
     {kConfirm},
     {156}},
    {"ShiftReturnStillConfirms",
     {press(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LSHIFT)},
     {kConfirm},
     {28}},
    {"EscapeQueuesBackOnThePressAndEveryRepeat",
     {press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), repeat(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
      repeat(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)},
     {kBack, kBack, kBack},
     {1}},
    {"F1HeldDownOpensTheToolsPanelOnce",
     {press(SDL_SCANCODE_F1, SDLK_F1), repeat(SDL_SCANCODE_F1, SDLK_F1), repeat(SDL_SCANCODE_F1, SDLK_F1)},
     {kTools},
     {59}},
    {"F5QuickSavesOnEveryRepeat",
     {press(SDL_SCANCODE_F5, SDLK_F5), repeat(SDL_SCANCODE_F5, SDLK_F5)},
     {kSave, kSave},
     {63}},
    {"F8QuickLoadsOnEveryRepeat",
     {press(SDL_SCANCODE_F8, SDLK_F8), repeat(SDL_SCANCODE_F8, SDLK_F8)},
     {kLoad, kLoad},
     {66}},
    {"F11TogglesFullScreenOnce",
     {press(SDL_SCANCODE_F11, SDLK_F11), repeat(SDL_SCANCODE_F11, SDLK_F11)},
     {kToggle},
     {87}},
    {"ALetterPressesItsCodeOnceAndQueuesNothing",
     {press(SDL_SCANCODE_A, SDLK_A), repeat(SDL_SCANCODE_A, SDLK_A)},
     {},
     {30}},
    {"F4HasACodeButNoCommand", {press(SDL_SCANCODE_F4, SDLK_F4, SDL_KMOD_LALT)}, {}, {62}},
    {"NumlockHasNoRowAndNoCommand", {press(SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR)}, {}, {}},
    {"ScrollLockHasNoRowAndNoCommand", {press(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK)}, {}, {}},
    {"CodesFollowThePhysicalKey",
     {press(SDL_SCANCODE_Q, SDLK_A), press(SDL_SCANCODE_SEMICOLON, SDLK_M)},
     {},
     {16, 39}},
    {"CommandsFollowTheLayoutKey",
     {press(SDL_SCANCODE_CAPSLOCK, SDLK_ESCAPE), repeat(SDL_SCANCODE_CAPSLOCK, SDLK_ESCAPE),
      press(SDL_SCANCODE_ESCAPE, SDLK_CAPSLOCK)},
     {kBack, kBack},
     {58, 1}},
    {"AKeyWithoutARowStillGivesItsCommand", {press(SDL_SCANCODE_UNKNOWN, SDLK_F5)}, {kSave}, {}},
    {"AltEscapeStillGoesBack", {press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, SDL_KMOD_LALT)}, {kBack}, {1}},
    {"KeysKeepTheirOrder",
     {press(SDL_SCANCODE_A, SDLK_A), press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
      press(SDL_SCANCODE_RETURN, SDLK_RETURN), press(SDL_SCANCODE_B, SDLK_B),
      press(SDL_SCANCODE_F5, SDLK_F5)},
     {kBack, kConfirm, kSave},
     {30, 1, 28, 48, 63}},
};

// Runs every row twice, once through SDL's queue and once by direct calls.
class PlatformKeyEvents : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PlatformKeyEvents, GiveTheirCommandsAndPressedCodes)
{
    // A session per row starts with an empty queue, so no events of another row reach this one.
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    const KeyCase& c = GetParam();
    for (const KeyEvent& e : c.events)
        pushKeyDown(e.scancode, e.key, e.modifiers, e.repeat);

    Codes commands, pressed;
    // True means that the poll met no quit or close request; no row contains one.
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(pressed, c.pressed);
}

// Needs no session, as neither a window nor the queue is involved. A row that fails only in the
// test above therefore points at the queue or at pollEvents, not at the mapping of keys.
TEST_P(PlatformKeyEvents, GiveTheSameThroughHandleKeyDown)
{
    const KeyCase& c = GetParam();
    Codes commands, pressed;
    for (const KeyEvent& e : c.events)
        handleKeyDown(e.scancode, e.key, e.modifiers, e.repeat, commands, pressed);
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(pressed, c.pressed);
}

// Names each instance after its row instead of its index, so that a single case can be picked with
// a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformKeyEvents, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(PlatformEvents, ListsAreAppendedToNotReplaced)
{
    // The markers 99 and 98 stand for entries from earlier events; Escape must put Back and code 1
    // behind them.
    Codes commands{99}, pressed{98};
    handleKeyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, SDL_KMOD_NONE, false, commands, pressed);
    EXPECT_EQ(commands, (Codes{99, kBack}));
    EXPECT_EQ(pressed, (Codes{98, 1}));
}

TEST(PlatformEvents, QuitEndsThePollAndLeavesLaterEventsQueued)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    // The first poll takes A (code 30), stops at the quit and returns false. B stays in the queue,
    // and the second poll delivers it as code 48.
    pushKeyDown(SDL_SCANCODE_A, SDLK_A, SDL_KMOD_NONE, false);
    pushPlainEvent(SDL_EVENT_QUIT);
    pushKeyDown(SDL_SCANCODE_B, SDLK_B, SDL_KMOD_NONE, false);

    Codes commands, pressed;
    EXPECT_FALSE(pollEvents(commands, pressed));
    EXPECT_EQ(pressed, (Codes{30}));

    // Needed because pollEvents appends: without it the list would read 30, 48.
    pressed.clear();
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_EQ(pressed, (Codes{48}));
    EXPECT_TRUE(commands.empty());
}

TEST(PlatformEvents, WindowCloseRequestEndsThePoll)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    pushPlainEvent(SDL_EVENT_WINDOW_CLOSE_REQUESTED);
    Codes commands, pressed;
    EXPECT_FALSE(pollEvents(commands, pressed));
    // The request is reported by one poll only, so a caller has to act on the first false it gets.
    EXPECT_TRUE(pollEvents(commands, pressed));
}

TEST(PlatformEvents, WindowCloseRequestEndsThePollInTestMode)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    // Test mode drops this key, although it lies ahead of the close request, but it still lets the
    // request through.
    pushKeyDown(SDL_SCANCODE_A, SDLK_A, SDL_KMOD_NONE, false);
    pushPlainEvent(SDL_EVENT_WINDOW_CLOSE_REQUESTED);
    Codes commands, pressed;
    EXPECT_FALSE(pollEvents(commands, pressed));
    EXPECT_TRUE(pressed.empty());
}

TEST(PlatformEvents, QuitEndsThePollInTestModeBeforeInjectedKeys)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    injectKey(57, true);
    pushPlainEvent(SDL_EVENT_QUIT);
    Codes commands, pressed;
    EXPECT_FALSE(pollEvents(commands, pressed));
    EXPECT_TRUE(pressed.empty());
    // The poll ended at the quit before it reached the injected keys, so the held state has not
    // changed either.
    EXPECT_FALSE(isKeyHeld(57));
    // The injected press waits for the next poll.
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_EQ(pressed, (Codes{57}));
}

TEST(PlatformEvents, PlatformKeysComeBeforeInjectedKeys)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    // Injected first, yet listed last: a poll works through SDL's queue before it applies injected
    // keys, whatever the order in which they arrived.
    injectKey(48, true);
    pushKeyDown(SDL_SCANCODE_A, SDLK_A, SDL_KMOD_NONE, false);
    Codes commands, pressed;
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_EQ(pressed, (Codes{30, 48}));
}

TEST(PlatformEvents, KeyboardStateAloneDecidesHeldKeysOutsideTestMode)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    // Injection fills both lists outside test mode too; only the question whether a key is held is
    // answered differently there.
    injectKey(28, true);
    Codes commands, pressed;
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_EQ(pressed, (Codes{28}));
    EXPECT_EQ(commands, (Codes{kConfirm}));
    // The scripted flag is set, but outside test mode the keyboard is asked, and nothing is down.
    EXPECT_FALSE(isKeyHeld(28));
}

TEST(PlatformEvents, KeysWithoutRowsAreNeverHeldOutsideTestMode)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    // 69 and 70 are small codes without a row. The negative codes and those around 255/256 and
    // 511/512 try the edges, where a lookup without a range check would go wrong first.
    for (std::int32_t code : {69, 70, -1, 0, 84, 255, 256, 511, 512, -100})
        EXPECT_FALSE(isKeyHeld(code)) << code;
}

TEST(PlatformEvents, CursorShowsForKeysAndMouseAndHidesForGamepadMotion)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    Codes commands, pressed;
    // Queues a motion of the right stick's horizontal axis. The return values of the polls are
    // ignored in this test, since only the cursor matters.
    auto axis = [](Sint16 value) {
        SDL_Event event{};
        event.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
        event.gaxis.which = 12345;  // no open pad has this id
        event.gaxis.axis = SDL_GAMEPAD_AXIS_RIGHTX;
        event.gaxis.value = value;
        SDL_PushEvent(&event);
    };

    ASSERT_TRUE(SDL_CursorVisible());
    axis(10922);
    axis(-10922);
    pollEvents(commands, pressed);
    EXPECT_TRUE(SDL_CursorVisible()) << "motion within a third of the range";

    // A third of 32767 is 10922.33, so 10923 is the first whole value beyond it and 10922 above
    // was the last one within.
    axis(10923);
    pollEvents(commands, pressed);
    EXPECT_FALSE(SDL_CursorVisible());

    // Brings the cursor back, so that the next check sees a new hiding and not the one left by the
    // previous motion.
    pushKeyDown(SDL_SCANCODE_A, SDLK_A, SDL_KMOD_NONE, false);
    pollEvents(commands, pressed);
    EXPECT_TRUE(SDL_CursorVisible());

    // The size of the motion counts, not its direction.
    axis(-10923);
    pollEvents(commands, pressed);
    EXPECT_FALSE(SDL_CursorVisible());

    pushPlainEvent(SDL_EVENT_MOUSE_MOTION);
    pollEvents(commands, pressed);
    EXPECT_TRUE(SDL_CursorVisible());

    pushPlainEvent(SDL_EVENT_GAMEPAD_BUTTON_DOWN);
    pollEvents(commands, pressed);
    EXPECT_FALSE(SDL_CursorVisible());

    pushPlainEvent(SDL_EVENT_MOUSE_WHEEL);
    pollEvents(commands, pressed);
    EXPECT_TRUE(SDL_CursorVisible());

    // Both events fall into one poll, and the later one decides.
    pushPlainEvent(SDL_EVENT_GAMEPAD_BUTTON_DOWN);
    pushPlainEvent(SDL_EVENT_MOUSE_BUTTON_DOWN);
    pollEvents(commands, pressed);
    EXPECT_TRUE(SDL_CursorVisible());

    // Releases and key-ups leave the cursor as it is.
    pushPlainEvent(SDL_EVENT_GAMEPAD_BUTTON_DOWN);
    pushPlainEvent(SDL_EVENT_MOUSE_BUTTON_UP);
    pushPlainEvent(SDL_EVENT_KEY_UP);
    pollEvents(commands, pressed);
    EXPECT_FALSE(SDL_CursorVisible());
}

// Test mode: platform input is dropped, injected keys drive everything.

TEST(PlatformTestMode, DropsPlatformKeyEvents)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    // Outside test mode these three would give Back with code 1, code 30, and the full-screen
    // toggle.
    pushKeyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, SDL_KMOD_NONE, false);
    pushKeyDown(SDL_SCANCODE_A, SDLK_A, SDL_KMOD_NONE, false);
    pushKeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, SDL_KMOD_LALT, false);
    Codes commands, pressed;
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(pressed.empty());
}

TEST(PlatformTestMode, InjectedPressActsLikeAKeyAndIsHeld)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    injectKey(28, true);
    EXPECT_FALSE(isKeyHeld(28)) << "applied only by pollEvents";

    Codes commands, pressed;
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_EQ(commands, (Codes{kConfirm}));
    EXPECT_EQ(pressed, (Codes{28}));
    EXPECT_TRUE(isKeyHeld(28));

    // A release changes only the held state. The lists are cleared first, so that finding them
    // empty shows that it adds neither a command nor a code.
    injectKey(28, false);
    commands.clear();
    pressed.clear();
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(pressed.empty());
    EXPECT_FALSE(isKeyHeld(28));
}

TEST(PlatformTestMode, PressingAKeyThatIsDownCountsAsARepeat)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    Codes commands, pressed;
    // Both keys are up at this point, so each counts as a fresh press and gives its command and
    // its code.
    injectKey(1, true);
    injectKey(28, true);
    pollEvents(commands, pressed);
    EXPECT_EQ(commands, (Codes{kBack, kConfirm}));
    EXPECT_EQ(pressed, (Codes{1, 28}));

    // Again while down: Escape fires again, Return does not, and no code is pressed.
    commands.clear();
    pressed.clear();
    injectKey(28, true);
    injectKey(1, true);
    // Key 63 was up, so its first injection is a press, with code 63 and QuickSave, and its second
    // is a repeat, with QuickSave alone.
    injectKey(63, true);
    injectKey(63, true);
    pollEvents(commands, pressed);
    EXPECT_EQ(commands, (Codes{kBack, kSave, kSave}));
    EXPECT_EQ(pressed, (Codes{63}));
}

TEST(PlatformTestMode, ReleaseBetweenPressesMakesTwoPresses)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    Codes commands, pressed;
    // The held state has to follow each injected key in turn, not once per poll. Key 30 goes down,
    // up and down, which makes two presses; key 59 goes down twice without a release, so the
    // second counts as a repeat and adds neither a code nor another ToolsPanel.
    injectKey(30, true);
    injectKey(59, true);
    injectKey(30, false);
    injectKey(30, true);
    injectKey(59, true);
    pollEvents(commands, pressed);
    EXPECT_EQ(pressed, (Codes{30, 59, 30}));
    EXPECT_EQ(commands, (Codes{kTools}));
    EXPECT_TRUE(isKeyHeld(30));
    EXPECT_TRUE(isKeyHeld(59));
}

TEST(PlatformTestMode, CodesOutsideTheScriptedRangeAreIgnored)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    Codes commands, pressed;
    // 512 is the first code above the scripted range; 511 is still accepted, as the next test
    // shows.
    for (std::int32_t code : {-1, -512, 512, 600, 100000})
        injectKey(code, true);
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(pressed.empty());
    for (std::int32_t code : {-1, 512, 600})
        EXPECT_FALSE(isKeyHeld(code)) << code;
}

// The held state and the pressed list have separate rules: a scripted code within the range can be
// held without a table row, but only a code with a row is listed as pressed.
TEST(PlatformTestMode, CodesWithoutRowsAreHeldButNotPressed)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    Codes commands, pressed;
    for (std::int32_t code : {0, 69, 300, 511})
        injectKey(code, true);
    EXPECT_TRUE(pollEvents(commands, pressed));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(pressed.empty());
    for (std::int32_t code : {0, 69, 300, 511})
        EXPECT_TRUE(isKeyHeld(code)) << code;
    // Never injected, so its flag is still clear; being held comes from the injection, not from
    // the missing row.
    EXPECT_FALSE(isKeyHeld(70));
}

TEST(PlatformTestMode, RightMouseAndMouseButtonsAreNeverHeld)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    Codes commands, pressed;
    // This code is the exception among scripted keys: even after the poll it is neither held nor
    // listed as pressed.
    injectKey(kKeyRightMouse, true);
    pollEvents(commands, pressed);
    EXPECT_FALSE(isKeyHeld(kKeyRightMouse));
    EXPECT_FALSE(isMouseButtonHeld(true));
    EXPECT_FALSE(isMouseButtonHeld(false));
    EXPECT_TRUE(pressed.empty());
}

TEST(PlatformTestMode, ClosingForgetsScriptedKeys)
{
    {
        // The inner scope closes the platform while key 42 is held and key 43 still waits for a
        // poll.
        PlatformSession session(true);
        ASSERT_TRUE(session.started()) << session.error();
        Codes commands, pressed;
        injectKey(42, true);
        pollEvents(commands, pressed);
        ASSERT_TRUE(isKeyHeld(42));
        injectKey(43, true);  // never polled
    }
    // A second session in the same process would reveal leftovers: 42 as held at once, 43 as a
    // pressed code and as held after the first poll.
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    EXPECT_FALSE(isKeyHeld(42));
    Codes commands, pressed;
    pollEvents(commands, pressed);
    EXPECT_TRUE(pressed.empty());
    EXPECT_FALSE(isKeyHeld(43));
}

TEST(PlatformTestMode, WindowIsNotFocusable)
{
    PlatformSession session(true);
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_NE(session.window(), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(session.window()) & SDL_WINDOW_NOT_FOCUSABLE);
}

TEST(PlatformWindowFlags, WindowOutsideTestModeIsFocusable)
{
    PlatformSession session(false);
    ASSERT_TRUE(session.started()) << session.error();
    // Must stop the test here: window() can return null, for which SDL reports no flags at all,
    // and the check below would then pass without a window.
    ASSERT_NE(session.window(), nullptr);
    EXPECT_FALSE(SDL_GetWindowFlags(session.window()) & SDL_WINDOW_NOT_FOCUSABLE);
}

// Key names as the platform spells them, '_' standing for a space.

struct NameCase {
    const char* name;
    // -1 when the name leads to no code.
    std::int32_t code;
};

TEST(PlatformKeyNames, GiveTheCodeOfTheirTableRow)
{
    // Case does not matter, and an underscore and a space are interchangeable: Left_Shift, Left
    // Shift and left_shift all give 42. A name that the platform knows but that has no row gets
    // the same -1 as an unknown one, so a caller cannot tell the two apart.
    const NameCase cases[] = {
        {"Left_Shift", 42}, {"Left Shift", 42}, {"left_shift", 42}, {"Return", 28},
        {"Escape", 1},      {"Space", 57},      {"Up", 200},        {"Keypad_Enter", 156},
        {"A", 30},          {"F12", 88},        {"Right_Ctrl", 157}, {"Delete", 211},
        {"Keypad_*", 55},   {"Right_Alt", 184}, {"`", 41},          {"Backspace", 14},
        // Known to the platform but without a row, or unknown.
        {"Numlock", -1},    {"ScrollLock", -1}, {"Left_GUI", -1},   {"Frobnicate", -1},
        {"", -1},           {"__", -1},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(keyCodeFromName(c.name), c.code) << '"' << c.name << '"';
}

TEST(PlatformClock, TicksRunFromTheStartOfThePlatform)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    const std::uint64_t first = getTicks();
    SDL_Delay(20);
    const std::uint64_t second = getTicks();
    // SDL_Delay waits for at least the given time, so 20 milliseconds is a firm lower bound. The
    // upper bound leaves room for a slow machine and still catches a wrong unit: the same wait in
    // microseconds would be 20000 or more.
    EXPECT_GE(second - first, 20u);
    EXPECT_LT(second - first, 5000u);
}

// EXPECT_EXIT runs the block in a process of its own, so the changed environment does not reach
// other tests. Exit code 7 shows that showErrorBox returned to its caller. The last argument is a
// pattern matched against standard error, hence the escaped full stop; it expects the title, a
// colon and the text on one line.
TEST(PlatformErrors, ErrorBoxAlsoWritesToStandardError)
{
    // Without any display the box cannot be shown; the text still reaches the user.
    EXPECT_EXIT(
        {
            kit::removeVariable("DISPLAY");
            kit::removeVariable("WAYLAND_DISPLAY");
            kit::setVariable("SDL_VIDEO_DRIVER", "dummy");
            showErrorBox("Duskward: Rekindled", "The renderer could not be started.", 1);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "Duskward: Rekindled: The renderer could not be started\\.");
}

TEST(PlatformErrors, PlatformErrorIsSdlsLastError)
{
    // SDL keeps its error text without being started, so no session is needed. It formats the
    // message like printf, which makes the expected text "seen 42".
    SDL_SetError("seen %d", 42);
    EXPECT_EQ(getPlatformError(), "seen 42");
}

}  // namespace
}  // namespace duskward
