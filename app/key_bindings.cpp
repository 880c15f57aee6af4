/*
 * Maps keys and gamepad buttons to player actions through one constant table, kActions, which is
 * indexed by KeyAction. The bindings themselves belong to the caller: the functions here fill them
 * with a layout, edit them on a rebind and read them for held tests. Gamepad presses are
 * translated into the key codes currently bound, so both devices end in the same list, while held
 * state is asked of the keys and the pad directly. No state is kept here between calls, but
 * translateGamepadPresses empties the gamepad queue.
 */
#include "app/key_bindings.h"

#include "app/platform.h"
#include "common/files.h"

#include <cstddef>

namespace duskward {
namespace {

// One row per action, in KeyAction order: its name in settings.ini, its built-in keys, its key in
// the game's own layout, and its gamepad buttons.
struct ActionRow {
    KeyAction action;
    const char* name;
    KeyBinding defaults;
    std::int32_t original;
    // Only the first buttonCount entries of buttons are meaningful. The unused ones are zero,
    // which is the value of South, so reading past the count would give the action a button it
    // does not have.
    int buttonCount;
    std::array<GamepadButton, 2> buttons;
};

using Pad = GamepadButton;

constexpr std::array<ActionRow, kKeyActionCount> kActions = {{
    {KeyAction::Forward, "forward", {17, 200}, 200, 1, {Pad::DpadUp}},
    {KeyAction::Back, "back", {31, 208}, 208, 1, {Pad::DpadDown}},
    {KeyAction::Left, "left", {30, 203}, 203, 1, {Pad::DpadLeft}},
    {KeyAction::Right, "right", {32, 205}, 205, 1, {Pad::DpadRight}},
    {KeyAction::Use, "use", {18, 57}, 57, 2, {Pad::South, Pad::RightTrigger}},
    {KeyAction::Flashlight, "flashlight", {33, -1}, 31, 1, {Pad::West}},
    {KeyAction::Run, "run", {42, -1}, 30, 1, {Pad::East}},
    {KeyAction::Inventory, "inventory", {15, 23}, 23, 1, {Pad::North}},
    {KeyAction::Map, "map", {50, -1}, 50, 1, {Pad::BackButton}},
    {KeyAction::Radio, "radio", {19, -1}, 19, 1, {Pad::LeftShoulder}},
    {KeyAction::Freelook, "freelook", {16, -1}, 42, 0, {}},
    {KeyAction::Aim, "aim", {kKeyRightMouse, 29}, 29, 1, {Pad::LeftTrigger}},
}};

constexpr bool actionRowsInOrder()
{
    for (std::size_t i = 0; i < kActions.size(); ++i) {
        if (static_cast<std::size_t>(kActions[i].action) != i)
            return false;
    }
    return true;
}
// rowOf indexes the table by action value without searching, so a misplaced row would give one
// action the keys and buttons of another. This makes such a row a compile error.
static_assert(actionRowsInOrder(), "action rows must follow KeyAction order");

struct KeyNameRow {
    std::int32_t code;
    const char* name;
};

// Searched first to last. Escape (1) has no name, so it can never be bound.
constexpr std::array<KeyNameRow, 98> kKeyNames = {{
    {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
    {11, "0"}, {12, "-"}, {13, "="}, {14, "Backspace"}, {15, "Tab"}, {16, "Q"}, {17, "W"},
    {18, "E"}, {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"},
    {26, "["}, {27, "]"}, {28, "Return"}, {29, "Left CTRL"}, {30, "A"}, {31, "S"}, {32, "D"},
    {33, "F"}, {34, "G"}, {35, "H"}, {36, "J"}, {37, "K"}, {38, "L"}, {39, ";"}, {40, "'"},
    {41, "#"}, {42, "Left Shift"}, {43, "\\"}, {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"},
    {48, "B"}, {49, "N"}, {50, "M"}, {51, ","}, {52, "."}, {53, "/"}, {54, "Right Shift"},
    {55, "NUMPAD *"}, {56, "Left ALT"}, {57, "Spacebar"}, {58, "Capslock"}, {59, "F1"},
    {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"},
    {67, "F9"}, {68, "F10"}, {69, "Numlock"}, {70, "Scroll-lock"}, {71, "NUMPAD 7"},
    {72, "NUMPAD 8"}, {73, "NUMPAD 9"}, {74, "NUMPAD -"}, {75, "NUMPAD 4"}, {76, "NUMPAD 5"},
    {77, "NUMPAD 6"}, {78, "NUMPAD +"}, {79, "NUMPAD 1"}, {80, "NUMPAD 2"}, {81, "NUMPAD 3"},
    {82, "NUMPAD 0"}, {83, "NUMPAD ,"}, {87, "F11"}, {88, "F12"}, {156, "NUMPAD Enter"},
    {157, "Right CTRL"}, {181, "NUMPAD /"}, {184, "Right ALT"}, {199, "Home"}, {200, "Up"},
    {201, "Page Up"}, {203, "Left"}, {205, "Right"}, {207, "End"}, {208, "Down"},
    {209, "Page Down"}, {210, "Insert"}, {211, "Delete"},
}};

constexpr const char* kRightMouseName = "Right Mouse";

// keys.bin: twelve records of 8 bytes, the key code in the first four.
constexpr std::size_t kKeysFileRecord = 8;
// 12 records of 8 bytes make 96. A longer file is accepted and its tail ignored.
constexpr std::size_t kKeysFileSize = kKeysFileRecord * kKeyActionCount;
constexpr std::int32_t kLowestGameKey = 1;
constexpr std::int32_t kHighestGameKey = 255;

// Null for a value outside the enum, so callers must test the result before using it.
const ActionRow* rowOf(KeyAction action)
{
    if (!isValidKeyAction(action))
        return nullptr;
    return &kActions[static_cast<std::size_t>(action)];
}

// The kNoKey tests keep an empty slot from being looked up as if it were a key code.
bool areKeysHeld(const KeyBinding& binding)
{
    return (binding.primary != kNoKey && isKeyHeld(binding.primary)) ||
           (binding.secondary != kNoKey && isKeyHeld(binding.secondary));
}

bool isAnyButtonHeld(const ActionRow& row)
{
    for (int i = 0; i < row.buttonCount; ++i) {
        if (isGamepadButtonHeld(row.buttons[static_cast<std::size_t>(i)]))
            return true;
    }
    return false;
}

// Appends one code at most, so a single button press never counts twice for an action with two
// keys. An action with both slots empty cannot be pressed from the pad, though isActionHeld still
// sees its button.
void pressAction(const KeyBindings& bindings, KeyAction action, std::vector<std::int32_t>& pressed)
{
    const KeyBinding& binding = bindings[action];
    if (binding.primary != kNoKey)
        pressed.push_back(binding.primary);
    else if (binding.secondary != kNoKey)
        pressed.push_back(binding.secondary);
}

std::string joinGamePath(const std::string& folder, const char* name)
{
    // Without this case an empty folder would give "\keys.bin", a path at the root of the drive
    // instead of a relative one.
    if (folder.empty())
        return name;
    const char last = folder.back();
    if (last == '/' || last == '\\')
        return folder + name;
    return folder + '\\' + name;
}

std::int32_t readI32(const std::uint8_t* p)
{
    // Assembled as little-endian byte by byte, so neither alignment nor the machine's byte order
    // matters: C8 00 00 00 gives 200. The shifts are unsigned because the top byte may reach the
    // sign bit.
    const std::uint32_t value = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool isValidKeyAction(KeyAction action)
{
    const auto index = static_cast<std::int32_t>(action);
    return index >= 0 && index < kKeyActionCount;
}

std::string keyActionName(KeyAction action)
{
    const ActionRow* row = rowOf(action);
    return row ? row->name : "";
}

void setDefaultKeyBindings(KeyBindings& out)
{
    for (const ActionRow& row : kActions)
        out[row.action] = row.defaults;
}

void setOriginalKeyBindings(KeyBindings& out)
{
    // Assigning the whole pair also clears any secondary that the table held before.
    for (const ActionRow& row : kActions)
        out[row.action] = {row.original, kNoKey};
}

bool isKeyBoundToAction(const KeyBindings& bindings, KeyAction action, std::int32_t code)
{
    // Without the kNoKey test, code -1 would match every action that has an empty slot.
    if (code == kNoKey || !isValidKeyAction(action))
        return false;
    const KeyBinding& binding = bindings[action];
    return binding.primary == code || binding.secondary == code;
}

std::string getKeyName(std::int32_t code)
{
    return std::string(keyNameView(code));
}

// The views point at string literals, so they stay valid for the whole run. The first matching row
// wins, and a code without a row gives an empty view.
std::string_view keyNameView(std::int32_t code)
{
    if (code == kKeyRightMouse)
        return kRightMouseName;
    for (const KeyNameRow& row : kKeyNames) {
        if (row.code == code)
            return row.name;
    }
    return {};
}

bool loadOriginalKeyBindings(const std::string& gameFolder, KeyBindings& out)
{
    // The fallback layout goes in first, so a missing or short file can simply return.
    setOriginalKeyBindings(out);
    std::vector<std::uint8_t> data;
    if (!readDataFile(joinGamePath(gameFolder, "keys.bin"), data) || data.size() < kKeysFileSize)
        return false;
    for (const ActionRow& row : kActions) {
        const std::size_t at = static_cast<std::size_t>(row.action) * kKeysFileRecord;
        const std::int32_t code = readI32(data.data() + at);
        if (code < kLowestGameKey || code > kHighestGameKey) {
            // Earlier records have already been written by now, so the layout is set again as a
            // whole. Otherwise a bad sixth record would leave five keys from the file mixed with
            // seven from the fallback.
            setOriginalKeyBindings(out);
            return false;
        }
        out[row.action] = {code, kNoKey};
    }
    return true;
}

std::vector<GamepadButton> gamepadButtonsOf(KeyAction action)
{
    const ActionRow* row = rowOf(action);
    if (!row)
        return {};
    return {row->buttons.begin(), row->buttons.begin() + row->buttonCount};
}

bool isActionHeld(const KeyBindings& bindings, KeyAction action)
{
    const ActionRow* row = rowOf(action);
    if (!row)
        return false;
    // The gamepad block affects only the second test, so keys still count as held while the pad is
    // blocked.
    return areKeysHeld(bindings[action]) || isAnyButtonHeld(*row);
}

bool rebindKey(KeyBindings& bindings, KeyAction action, std::int32_t code)
{
    // Every refusal comes before the first write, so a false result leaves the table unchanged.
    // The empty-name test also turns away -1, so this call cannot be used to unbind an action.
    if (!isValidKeyAction(action) || code == kKeyEscape || code == kKeyReturn ||
        getKeyName(code).empty())
        return false;
    // Must be read before the new key is stored below, as it is what the other actions receive in
    // exchange.
    const std::int32_t oldKey = bindings[action].primary;
    for (const ActionRow& row : kActions) {
        if (row.action == action)
            continue;
        // With the built-in keys, binding Forward (17, 200) to 31 takes that key from Back (31,
        // 208). Back becomes 17, 208 and Forward 31, 200. If the action had no primary, the other
        // action's slot becomes empty instead.
        KeyBinding& other = bindings[row.action];
        if (other.primary == code)
            other.primary = oldKey;
        if (other.secondary == code)
            other.secondary = oldKey;
    }
    KeyBinding& binding = bindings[action];
    binding.primary = code;
    // Keeps one key from filling both slots. Binding Forward (17, 200) to 200 leaves it with 200
    // and no secondary, and 17 is then bound to nothing.
    if (binding.secondary == code)
        binding.secondary = kNoKey;
    return true;
}

void translateGamepadButtons(const KeyBindings& bindings, bool menuMode,
                             const std::vector<GamepadButton>& presses,
                             std::vector<std::int32_t>& pressed, std::vector<std::int32_t>& commands)
{
    for (const GamepadButton button : presses) {
        // Tested ahead of the menu branch, so Start acts the same in both modes and never reaches
        // the action table.
        if (button == GamepadButton::Start) {
            commands.push_back(InputCommand::Back);
            continue;
        }
        if (menuMode) {
            // Each continue moves on to the next press, which keeps South from also pressing Use
            // through the table below. Buttons not listed here, such as the D-pad, leave the
            // switch and are looked up there as in play.
            switch (button) {
            case GamepadButton::South:
                commands.push_back(InputCommand::Confirm);
                continue;
            case GamepadButton::East:
                commands.push_back(InputCommand::Back);
                continue;
            case GamepadButton::StickUp:
                pressAction(bindings, KeyAction::Forward, pressed);
                continue;
            case GamepadButton::StickDown:
                pressAction(bindings, KeyAction::Back, pressed);
                continue;
            case GamepadButton::StickLeft:
                pressAction(bindings, KeyAction::Left, pressed);
                continue;
            case GamepadButton::StickRight:
                pressAction(bindings, KeyAction::Right, pressed);
                continue;
            default:
                break;
            }
        }
        // No row lists a stick direction, so outside menu mode stick pushes append nothing here.
        for (const ActionRow& row : kActions) {
            for (int i = 0; i < row.buttonCount; ++i) {
                if (row.buttons[static_cast<std::size_t>(i)] == button) {
                    pressAction(bindings, row.action, pressed);
                    // Ends only the search within this row. A button listed by several actions
                    // would press each of them once.
                    break;
                }
            }
        }
    }
}

void translateGamepadPresses(const KeyBindings& bindings, bool menuMode,
                             std::vector<std::int32_t>& pressed, std::vector<std::int32_t>& commands)
{
    // Taking the presses empties the queue, so a second call in the same frame would miss those
    // already translated.
    translateGamepadButtons(bindings, menuMode, takeGamepadPresses(), pressed, commands);
}

std::uint32_t readHeldInputMask(const KeyBindings& bindings)
{
    // Which bits each action sets, keys or gamepad button alike. Aim is not read here.
    struct ActionBits {
        KeyAction action;
        std::uint32_t bits;
    };
    static constexpr std::array<ActionBits, 11> kActionBits = {{
        {KeyAction::Right, HeldInput::Right},
        {KeyAction::Left, HeldInput::Left},
        {KeyAction::Forward, HeldInput::Forward},
        {KeyAction::Back, HeldInput::Back},
        {KeyAction::Use, HeldInput::Use | HeldInput::Accept},
        {KeyAction::Run, HeldInput::Run},
        {KeyAction::Flashlight, HeldInput::Flashlight | HeldInput::MenuKey},
        {KeyAction::Inventory, HeldInput::MenuKey},
        {KeyAction::Map, HeldInput::MenuKey},
        {KeyAction::Radio, HeldInput::MenuKey},
        {KeyAction::Freelook, HeldInput::MenuKey},  // keys only: it has no gamepad button
    }};
    std::uint32_t mask = 0;
    for (const ActionBits& entry : kActionBits) {
        // The bits are combined with OR, so several held actions may share MenuKey. Use alone
        // gives 0x10 | 0x40000000 = 0x40000010, and Flashlight alone gives 0x20000080.
        if (isActionHeld(bindings, entry.action))
            mask |= entry.bits;
    }
    // Return and Escape are read by fixed code rather than through an action, so they work
    // whatever the bindings hold.
    if (isKeyHeld(kKeyReturn))
        mask |= HeldInput::Return | HeldInput::Accept;
    if (isKeyHeld(kKeyEscape))
        mask |= HeldInput::MenuKey;
    return mask;
}

}  // namespace duskward
