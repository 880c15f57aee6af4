// The in-game menu's keys. The panel, its rows and its drawing are screens/in_game_menu.h; here
// the keys change the settings, the bindings and the screen.
//
// Nothing is taken while the panel slides (it takes keys once it is open to 512 pixels), so a
// page change cannot be answered before its rows show. The controls page waits for a key after
// Accept on an action; the next key is bound, Back alone cancels.
#include "world/settings_apply.h"
#include "world/viewer.h"

#include "app/settings.h"
#include "screens/ui_text.h"

#include <algorithm>

namespace duskward {
namespace {

constexpr const char* kInGameBank = "menu\\ingame2.";
constexpr std::int32_t kAcceptSound = 0;
constexpr std::int32_t kBoundSound = 1;
constexpr std::int32_t kRefusedSound = 2;
constexpr std::int32_t kMoveSound = 3;
constexpr std::int32_t kBackSound = 4;

// The captions, as the game's 1-based text numbers.
constexpr std::int32_t kRootCaption = 5;
constexpr std::int32_t kQuitCaption = 19;
constexpr std::int32_t kOptionsCaption = 21;
constexpr UiText kVideoCaption = 1;

// From 127 the steps down are 111, 95 and so on to 15, then 0; from 0 the steps up are 16, 32 and
// so on to 112, then 127, because the clamp shortens the last step.
constexpr std::int32_t kVolumeStep = 16;
constexpr std::int32_t kFullVolume = 127;
constexpr std::int32_t kVolumeRows = 3;
constexpr std::int32_t kVideoOptionRows = 6;

// Rows of the options page after the volumes.
constexpr std::int32_t kControlsRow = 3;
constexpr std::int32_t kVideoRow = 4;
constexpr std::int32_t kOptionsBackRow = 5;

// Sets only the target and the caption. `page` keeps its old value here, and `handleInGameMenuKey`
// ignores keys until the two agree again.
void goToPage(MenuState& menu, InGameMenuPage page, std::string_view caption)
{
    menu.inGameMenu.targetPage = page;
    menu.inGameMenu.caption.assign(caption);
}

// Returns a reference so that the caller changes the setting in place. Any row but 0 and 1 gives
// the dialogue volume, so the caller must first check that the row is a volume row.
std::int32_t& volumeOfRow(Settings& settings, std::int32_t row)
{
    if (row == 0)
        return settings.effectsVolume;
    if (row == 1)
        return settings.musicVolume;
    return settings.dialogueVolume;
}

} // namespace

// Every path returns true, also when the key did nothing. The steps run in order within one call:
// the wait for a new binding, the row move, left and right, back, then accept; accept therefore
// acts on the row as already moved.
bool Viewer::handleInGameMenuKey(std::int32_t key, bool accept, bool back, bool up, bool down, bool left, bool right)
{
    InGameMenuState& state = menu.inGameMenu;
    if (state.page != state.targetPage || state.panelWidth < kInGamePanelReady)
        return true;

    if (state.waitingForKey) {
        // A negative key is a call without a key to bind: the wait goes on unless Back cancels it.
        if (key < 0) {
            if (back) {
                state.waitingForKey = false;
                playBankSound(kInGameBank, kRefusedSound);
            }
            return true;
        }
        // The wait ends before the binding is tried, so a refused key also returns to normal row
        // movement. The bindings are applied only after `rebindKey` succeeds.
        state.waitingForKey = false;
        if (!back && rebindKey(state.row, key)) {
            playBankSound(kInGameBank, kBoundSound);
            applyKeyBindings();
        } else {
            playBankSound(kInGameBank, kRefusedSound);
        }
        return true;
    }

    const std::int32_t n = countInGameMenuRows(menu, gameMessages);
    // A page without rows would make the modulo divide by zero, so the divisor is at least 1. With
    // 5 rows, up from row 0 gives (5 + 0 - 1) % 5 = 4, and down from row 4 gives 5 % 5 = 0. If
    // both are pressed, down wins.
    const std::int64_t m = std::max(n, 1);
    if (up && !down) {
        state.row = static_cast<std::int32_t>(((std::int64_t{n} + state.row - 1) % m + m) % m);
        playBankSound(kInGameBank, kMoveSound);
    } else if (down) {
        state.row = static_cast<std::int32_t>(((std::int64_t{state.row} + 1) % m + m) % m);
        playBankSound(kInGameBank, kMoveSound);
    }

    // Only the first six rows hold options; the row after them leads back and ignores left and
    // right.
    if (state.page == InGameMenuPage::Video && state.row < kVideoOptionRows && (left || right)) {
        playBankSound(kInGameBank, kMoveSound);
        changeOption(state.row, left ? -1 : 1);
    }
    if (state.page == InGameMenuPage::Options && state.row >= 0 && state.row < kVolumeRows && (left || right)) {
        std::int32_t& volume = volumeOfRow(settings, state.row);
        const std::int32_t changed = std::clamp(right ? volume + kVolumeStep : volume - kVolumeStep, 0, kFullVolume);
        // At a limit the clamped value equals the old one, for example 127 + 16 cut back to 127.
        // Then nothing is applied or written and the refusal sound plays.
        if (changed != volume) {
            volume = changed;
            applyVolumeSettings(settings);
            writeSettings(settings);
            playBankSound(kInGameBank, kMoveSound);
        } else {
            playBankSound(kInGameBank, kRefusedSound);
        }
    }

    if (back) {
        playBankSound(kInGameBank, kBackSound);
        // Back climbs one level: the root page closes the menu, the controls and video pages
        // return to the options, and the options and quit pages return to the root.
        switch (state.page) {
        case InGameMenuPage::Root:
            setScreenType(ScreenType::Playing);
            break;
        case InGameMenuPage::Controls:
        case InGameMenuPage::Video:
            goToPage(menu, InGameMenuPage::Options, inGameMenuText(menu, kOptionsCaption));
            break;
        default:
            goToPage(menu, InGameMenuPage::Root, inGameMenuText(menu, kRootCaption));
            break;
        }
    }
    if (!accept)
        return true;

    switch (state.page) {
    case InGameMenuPage::Root:
        playBankSound(kInGameBank, kAcceptSound);
        if (state.row == 0)
            setScreenType(ScreenType::Playing);
        else if (state.row == 1)
            goToPage(menu, InGameMenuPage::QuitConfirm, inGameMenuText(menu, kQuitCaption));
        else
            goToPage(menu, InGameMenuPage::Options, inGameMenuText(menu, kOptionsCaption));
        break;
    // Accept on a volume row only plays the sound, since left and right change those.
    case InGameMenuPage::Options:
        playBankSound(kInGameBank, kAcceptSound);
        if (state.row == kControlsRow)
            goToPage(menu, InGameMenuPage::Controls,
                     gameMessages.empty() ? std::string_view{} : std::string_view(gameMessages.front()));
        else if (state.row == kVideoRow)
            goToPage(menu, InGameMenuPage::Video, upperCaseLatin1(uiText(menu.language, kVideoCaption)));
        else if (state.row == kOptionsBackRow)
            goToPage(menu, InGameMenuPage::Root, inGameMenuText(menu, kRootCaption));
        break;
    case InGameMenuPage::QuitConfirm:
        playBankSound(kInGameBank, kAcceptSound);
        if (state.row == 0)
            goToPage(menu, InGameMenuPage::Root, inGameMenuText(menu, kRootCaption));
        else
            returnToMainMenu();
        break;
    case InGameMenuPage::Controls: {
        // The rows act by what they show: the action names the game has, restore defaults when it
        // is shown, and back as the last row.
        const InGameControlsRows shown = inGameControlsRows(gameMessages);
        // With 10 actions and restore defaults shown, rows 0 to 9 wait for a key, row 10 restores
        // and row 11 goes back; without it, row 10 already goes back.
        if (state.row < shown.actions) {
            playBankSound(kInGameBank, kAcceptSound);
            state.waitingForKey = true;
        } else if (shown.restoreDefaults && state.row == shown.actions) {
            setDefaultKeyBindings(settings.keyBindings);
            applyKeyBindings();
            playBankSound(kInGameBank, kBoundSound);
        } else {
            playBankSound(kInGameBank, kBackSound);
            goToPage(menu, InGameMenuPage::Options, inGameMenuText(menu, kOptionsCaption));
        }
        break;
    }
    case InGameMenuPage::Video:
        // Accept steps an option forward just as right does.
        if (state.row < kVideoOptionRows) {
            playBankSound(kInGameBank, kMoveSound);
            changeOption(state.row, 1);
        } else {
            playBankSound(kInGameBank, kBackSound);
            goToPage(menu, InGameMenuPage::Options, inGameMenuText(menu, kOptionsCaption));
        }
        break;
    }
    return true;
}

} // namespace duskward
