// Key bindings: which keys drive the twelve player actions, and the two input words that the game
// reads each frame.
//
// Every action has a primary and a secondary key, named by the game's DirectInput codes (1-255;
// 257 the right mouse button; -1 none), and a fixed gamepad button (Use has two, Freelook none).
// The game keeps two tables: the live bindings that play reads, and the copy inside the settings,
// which the controls screen edits with rebindKey until it is made live and saved (applyKeyBindings
// in app/settings.h). The game's own keys.bin layout can replace the live table for a run.
//
// The held-input word (HeldInput) is the game's own input-word layout, read by the level scripts,
// the picture screen and the puzzle screens.
#pragma once

#include "app/gamepad.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

enum class KeyAction : std::int32_t {
    Forward = 0,
    Back = 1,
    Left = 2,
    Right = 3,
    Use = 4,
    Flashlight = 5,
    Run = 6,
    Inventory = 7,
    Map = 8,
    Radio = 9,
    Freelook = 10,
    Aim = 11,
};

constexpr int kKeyActionCount = 12;

struct KeyBinding {
    std::int32_t primary = -1;
    std::int32_t secondary = -1;
    bool operator==(const KeyBinding&) const = default;
};

// One entry per KeyAction, in KeyAction order.
struct KeyBindings {
    std::array<KeyBinding, kKeyActionCount> keys{};

    // `action` must be a valid KeyAction (see isValidKeyAction).
    KeyBinding& operator[](KeyAction action) { return keys[static_cast<std::size_t>(action)]; }
    const KeyBinding& operator[](KeyAction action) const
    {
        return keys[static_cast<std::size_t>(action)];
    }
    bool operator==(const KeyBindings&) const = default;
};

// The held-input bit mask, in the game's own input-word layout.
struct HeldInput {
    enum : std::uint32_t {
        Right = 0x1,
        Left = 0x2,
        Forward = 0x4,
        Back = 0x8,
        Use = 0x10,
        Run = 0x20,
        Flashlight = 0x80,
        Aim = 0x100,
        Return = 0x800000,
        MenuKey = 0x20000000,
        Accept = 0x40000000,
    };
};

// The seven held flags of a world frame, handed to the hero's input tracker.
struct HeldActions {
    bool forward = false;
    bool back = false;
    bool left = false;
    bool right = false;
    bool run = false;
    bool aim = false;
    bool use = false;
};

constexpr std::int32_t kKeyEscape = 1;
constexpr std::int32_t kKeyReturn = 28;

bool isValidKeyAction(KeyAction action);
// The action's name in settings.ini ("forward", ..., "aim"); empty for an invalid action.
std::string keyActionName(KeyAction action);

// The built-in bindings.
void setDefaultKeyBindings(KeyBindings& out);
// The game's own layout: primaries only.
void setOriginalKeyBindings(KeyBindings& out);

// True when `code` is not -1 and is the action's primary or secondary.
bool isKeyBoundToAction(const KeyBindings& bindings, KeyAction action, std::int32_t code);

// The name shown for a key: "Right Mouse" for 257, a table name for the keyboard keys that have
// one, else empty (Escape, -1 and unknown codes among them).
std::string getKeyName(std::int32_t code);
// The same name as a view of the built-in table, for the screens that show it every frame.
std::string_view keyNameView(std::int32_t code);

// The keys.bin of the game folder into `out`: twelve records of 8 bytes in KeyAction order, each
// starting with a key code 1-255 that becomes the primary (secondaries none). A missing file, a
// file under 96 bytes or any code outside 1-255 leaves the game's own layout and gives false.
bool loadOriginalKeyBindings(const std::string& gameFolder, KeyBindings& out);

// The gamepad buttons of an action (Use has two, Freelook none); empty for an invalid action.
std::vector<GamepadButton> gamepadButtonsOf(KeyAction action);

// Either key of the action is held, else one of its gamepad buttons.
bool isActionHeld(const KeyBindings& bindings, KeyAction action);

// The controls screen's rebinding, on the settings copy of the bindings: Escape, Return and keys
// without a name are refused (false, nothing changed). Otherwise the key becomes the action's
// primary; an action that held it (primary or secondary) takes the action's old primary instead,
// and the action's own secondary is cleared when it was that key.
bool rebindKey(KeyBindings& bindings, KeyAction action, std::int32_t code);

// Turns gamepad presses into key presses (appended to `pressed`) and InputCommand codes (appended
// to `commands`). Start gives Back. In menu mode South gives Confirm, East Back, and the stick's
// directions press Forward, Back, Left, Right; every other press presses each action whose
// button it is. To press an action is to append its primary, else its secondary, else nothing.
void translateGamepadButtons(const KeyBindings& bindings, bool menuMode,
                             const std::vector<GamepadButton>& presses,
                             std::vector<std::int32_t>& pressed, std::vector<std::int32_t>& commands);
// The same for this frame's gamepad presses (takeGamepadPresses).
void translateGamepadPresses(const KeyBindings& bindings, bool menuMode,
                             std::vector<std::int32_t>& pressed, std::vector<std::int32_t>& commands);

// The HeldInput word of the picture and puzzle screens from the live bindings, the keyboard and
// the gamepad. It never carries Aim; Use comes with Accept, Flashlight with MenuKey, Return with
// Accept, and the keys that leave a screen (Escape, Inventory, Map, Radio, Freelook) set MenuKey.
std::uint32_t readHeldInputMask(const KeyBindings& bindings);

}  // namespace duskward
