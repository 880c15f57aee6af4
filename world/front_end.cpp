// The front end's screens: screen changes and the input rules of each screen.
//
// Every input of a front-end frame (a newly pressed key, or the accept and back commands that the
// Return and Escape keys and the gamepad give) goes through `handleMenuKey`, which decodes the key
// against the live bindings (Forward is up, Back down, Use accepts) and runs the rules of the
// current screen. Its sounds are those of two banks: "menu\menu2." for the title menus and
// "menu\select2." for the character choice.
#include "world/settings_apply.h"
#include "world/viewer.h"

#include "common/files.h"
#include "render/renderer.h"

#include <algorithm>
#include <utility>

namespace duskward {
namespace {

constexpr const char* kMenuBank = "menu\\menu2.";
constexpr const char* kSelectBank = "menu\\select2.";
// Sounds of "menu\menu2.".
constexpr std::int32_t kBackSound = 1;
constexpr std::int32_t kMoveSound = 2;
constexpr std::int32_t kAcceptSound = 3;
constexpr std::int32_t kRefusedSound = 4; // also a changed slider
// Sounds of "menu\select2.".
constexpr std::int32_t kSelectBackSound = 0;
constexpr std::int32_t kHeroChangedSound = 1;
constexpr std::int32_t kHeroAcceptedSounds[] = {2, 3};

// Stopped when a new game, a loaded game or the credits begin from the title; the last two leave
// it alone while a game runs.
constexpr std::int32_t kTitleChannel = 0;
constexpr std::int32_t kNewGameMovie = 2;
constexpr const char* kCreditsSoundFile = "Dialog\\Ashcombe.wav";

// The volume slider's steps: 8 a press, and what falls below 10 is silence.
constexpr std::int32_t kSliderStep = 8;
constexpr std::int32_t kSliderFloor = 10;
constexpr std::int32_t kFullVolume = 127;

// The video options' rows in `changeOption` order.
std::int32_t videoOption(std::int32_t item)
{
    // Items are matched by id, so the menu may list its rows in another order than `changeOption`
    // numbers them. Any id not named here counts as option 5.
    switch (item) {
    case MenuItem::Display:
        return 0;
    case MenuItem::Resolution:
        return 1;
    case MenuItem::Antialiasing:
        return 2;
    case MenuItem::Shadows:
        return 3;
    case MenuItem::FrameRate:
        return 4;
    default:
        return 5;
    }
}

// Points into `settings`, so a write through the result changes the setting itself. Null for an
// item that is not one of the three volumes; a caller that has not already narrowed the item down
// must check.
std::int32_t* volumeOf(Settings& settings, std::int32_t item)
{
    switch (item) {
    case MenuItem::EffectsVolume:
        return &settings.effectsVolume;
    case MenuItem::MusicVolume:
        return &settings.musicVolume;
    case MenuItem::DialogueVolume:
        return &settings.dialogueVolume;
    default:
        return nullptr;
    }
}

// The menu's input times and pointer as a screen change leaves them, without the atlas.
void resetMenuTimers(Viewer& viewer)
{
    // A negative countdown means none is running, so a screen change also cancels a start that was
    // under way and lets the character choice take input again.
    viewer.menu.startCountdown = -1.0f;
    // One clock reading serves both times, so they start out exactly equal.
    const std::uint64_t now = viewer.clock();
    viewer.inputEdges.lastInputTime = now;
    viewer.inputEdges.menuStartTime = now;
    viewer.inputEdges.useLatch = true;
    getGlobalMousePosition(viewer.inputEdges.mouseX, viewer.inputEdges.mouseY);
    viewer.inputEdges.mouseButtonHeld = isMouseButtonHeld(false);
}

// Without a menu atlas this does nothing, and the overlay keeps whatever atlas it was given last.
void handMenuAtlas(const MenuState& menu)
{
    if (menu.hasAtlas())
        setOverlayAtlas(menu.atlasWidth, menu.atlasHeight, menu.atlasPixels, true);
}

// A change of screen inside the front end.
void changeScreen(Viewer& viewer, ScreenType type, std::int32_t select)
{
    // The type is stored before the list is rebuilt, because `rebuildItems` is told only which
    // item to select, not which screen it builds for.
    viewer.menu.screenType = type;
    viewer.resetMenuInput();
    viewer.menu.rebuildItems(select);
}

// The decoded input of one call.
struct MenuInput {
    // The flags are decoded separately and several can be set in one call, for instance when one
    // key is bound to two actions. The order of the tests in each handler decides which one wins.
    bool accept = false;
    bool back = false;
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
};

// Returns true on every path: choosing Quit merely opens the confirmation, and it is that screen's
// handler that can answer false. Back is tested before accept and wins when both are set.
bool handleMainMenu(Viewer& viewer, const MenuInput& in)
{
    MenuState& menu = viewer.menu;
    if (in.back) {
        viewer.playBankSound(kMenuBank, kBackSound);
        if (menu.gameRunning)
            viewer.setScreenType(ScreenType::Playing);
        else
            changeScreen(viewer, ScreenType::QuitConfirm, MenuItem::ContinuePlaying);
        return true;
    }
    if (!in.accept)
        return true;
    viewer.playBankSound(kMenuBank, kAcceptSound);
    switch (menu.selectedItemId()) {
    case MenuItem::NewGame:
        // While a game runs the item reads "Resume Game".
        if (menu.gameRunning) {
            viewer.setScreenType(ScreenType::Playing);
        } else {
            viewer.music.stopChannel(kTitleChannel);
            menu.typedCharacters = -1.0f;
            // The type is set directly instead of through `changeScreen`, so the item list is not
            // rebuilt here. The screen is already the character choice while the movie is still
            // queued.
            menu.screenType = ScreenType::CharacterChoice;
            viewer.resetMenuInput();
            viewer.queueMovies({{kNewGameMovie, true}}, MovieFollowUp::CharacterChoice);
        }
        break;
    case MenuItem::LoadSavedGame:
        viewer.openLoadScreen();
        break;
    case MenuItem::Options:
        changeScreen(viewer, ScreenType::Options, MenuItem::EffectsVolume);
        break;
    case MenuItem::Credits:
        viewer.startCredits();
        break;
    case MenuItem::Quit:
        changeScreen(viewer, ScreenType::QuitConfirm, MenuItem::ContinuePlaying);
        break;
    default:
        break;
    }
    return true;
}

// False means the player confirmed quitting, and `handleMenuKey` passes it on to its caller.
// Accepting any other item, or going back, returns to the main menu with Quit selected; only back
// makes a sound.
bool handleQuitConfirm(Viewer& viewer, const MenuInput& in)
{
    if (in.accept && viewer.menu.selectedItemId() == MenuItem::ConfirmQuit)
        return false;
    if (in.back)
        viewer.playBankSound(kMenuBank, kBackSound);
    if (in.accept || in.back)
        changeScreen(viewer, ScreenType::MainMenu, MenuItem::Quit);
    return true;
}

void handleOptions(Viewer& viewer, const MenuInput& in)
{
    MenuState& menu = viewer.menu;
    Settings& settings = viewer.settings;
    if (in.back) {
        viewer.playBankSound(kMenuBank, kBackSound);
        writeSettings(settings);
        changeScreen(viewer, ScreenType::MainMenu, MenuItem::Options);
        return;
    }
    if (!in.accept)
        return;
    viewer.playBankSound(kMenuBank, kAcceptSound);
    const std::int32_t item = menu.selectedItemId();
    switch (item) {
    case MenuItem::Stereo:
        // Steps through 0, 1, 2 and back to 0, whatever number the settings held. From 2: 3 % 3 =
        // 0. From -5: -4 % 3 = -1, plus 3 is 2, and 2 % 3 = 2. The 64-bit sum keeps the largest
        // 32-bit value from overflowing.
        settings.stereoMode = static_cast<std::int32_t>(((std::int64_t{settings.stereoMode} + 1) % 3 + 3) % 3);
        menu.stereoMode = settings.stereoMode;
        applyVolumeSettings(settings);
        writeSettings(settings);
        break;
    case MenuItem::ControllerConfiguration:
        viewer.buildBindingTexts();
        menu.controlsRow = 0;
        // Cleared so that the first key on the new screen moves or accepts instead of being taken
        // as a new binding.
        menu.waitingForKey = false;
        changeScreen(viewer, ScreenType::ControllerSetup, 0);
        break;
    case MenuItem::EffectsVolume:
    case MenuItem::MusicVolume:
    case MenuItem::DialogueVolume:
        // `sliderItem` tells the slider screen which setting to change and, on leaving, which
        // options row to select again.
        menu.sliderItem = item;
        // The result needs no null check, since these three cases are exactly the items `volumeOf`
        // knows.
        menu.sliderValue = *volumeOf(settings, item);
        changeScreen(viewer, ScreenType::VolumeSlider, 0);
        break;
    case MenuItem::Video:
        changeScreen(viewer, ScreenType::VideoOptions, MenuItem::Display);
        break;
    default:
        break;
    }
}

// Each step goes straight into the settings and is applied at once, so there is no old value to
// return to: accept and back both keep the change and write it out. They differ only in the back
// sound.
void handleVolumeSlider(Viewer& viewer, const MenuInput& in)
{
    MenuState& menu = viewer.menu;
    std::int32_t value = menu.sliderValue;
    if (in.left) {
        // From 16 a press gives 8, which is below 10 and so becomes 0; from 24 it gives 16 and
        // stays.
        value -= kSliderStep;
        if (value < kSliderFloor)
            value = 0;
    }
    // From 120 a press would give 128 and is held at 127.
    if (in.right)
        value = std::min(value + kSliderStep, kFullVolume);
    // At either end the value does not move, so nothing is applied and no sound is played.
    if (value != menu.sliderValue) {
        menu.sliderValue = value;
        if (std::int32_t* volume = volumeOf(viewer.settings, menu.sliderItem))
            *volume = value;
        applyVolumeSettings(viewer.settings);
        viewer.playBankSound(kMenuBank, kRefusedSound);
    }
    if (in.back)
        viewer.playBankSound(kMenuBank, kBackSound);
    if (in.accept || in.back) {
        writeSettings(viewer.settings);
        changeScreen(viewer, ScreenType::Options, menu.sliderItem);
    }
}

void handleControllerSetup(Viewer& viewer, std::int32_t key, const MenuInput& in)
{
    MenuState& menu = viewer.menu;
    // While a row waits, the raw key is looked at before any movement, so a key now bound to
    // Forward or Use can be given to another action instead of moving the row.
    if (menu.waitingForKey) {
        // A negative key is a command that came without one. Accept given this way leaves the wait
        // running.
        if (key < 0) {
            // Back without a key cancels the wait (a gamepad has no key to give).
            if (in.back) {
                menu.waitingForKey = false;
                viewer.playBankSound(kMenuBank, kRefusedSound);
            }
            return;
        }
        // Ends the wait before the key is judged, so a refused key also needs a fresh accept on
        // the row.
        menu.waitingForKey = false;
        // Back is tested first, so a key that arrives with it cancels and never reaches
        // `rebindKey`.
        if (in.back || !viewer.rebindKey(menu.controlsRow, key)) {
            viewer.playBankSound(kMenuBank, kRefusedSound);
        } else {
            viewer.playBankSound(kMenuBank, kAcceptSound);
            viewer.applyKeyBindings();
        }
        return;
    }
    if (in.down) {
        menu.controlsRow = (menu.controlsRow + 1) % kControlsRows;
    } else if (in.up) {
        // Adding the row count before subtracting keeps the remainder from going negative: up from
        // row 0 gives the last row.
        menu.controlsRow = (menu.controlsRow + kControlsRows - 1) % kControlsRows;
    } else if (in.back) {
        viewer.playBankSound(kMenuBank, kBackSound);
        changeScreen(viewer, ScreenType::Options, MenuItem::ControllerConfiguration);
    } else if (in.accept) {
        if (menu.controlsRow == kRestoreDefaultsRow) {
            // This changes the copy in the settings, whereas `handleMenuKey` decodes with the
            // viewer's own `keyBindings`; hence the `applyKeyBindings` call that follows.
            setDefaultKeyBindings(viewer.settings.keyBindings);
            viewer.applyKeyBindings();
        } else {
            menu.waitingForKey = true;
        }
    }
}

void handleLoadGame(Viewer& viewer, const MenuInput& in)
{
    MenuState& menu = viewer.menu;
    if (in.back) {
        viewer.playBankSound(kMenuBank, kBackSound);
        changeScreen(viewer, ScreenType::MainMenu, MenuItem::LoadSavedGame);
        return;
    }
    if (!in.accept)
        return;
    // With nothing to load, accept acts as a silent way back to the main menu.
    if (menu.items.empty() || menu.saveNames.empty()) {
        changeScreen(viewer, ScreenType::MainMenu, MenuItem::LoadSavedGame);
        return;
    }
    // Save items are numbered upwards from `SaveSlot`, so `SaveSlot` + 2 is the third name. An id
    // below `SaveSlot` is held at 0, the first save, which also makes the unsigned comparison
    // below valid.
    const std::int64_t index = std::max<std::int64_t>(std::int64_t{menu.selectedItemId()} - MenuItem::SaveSlot, 0);
    // A selection beyond the list loads nothing (the game took the quick save then).
    if (static_cast<std::uint64_t>(index) >= menu.saveNames.size())
        return;
    viewer.playBankSound(kMenuBank, kAcceptSound);
    if (!menu.gameRunning)
        viewer.music.stopChannel(kTitleChannel);
    // The switch to play depends on the load succeeding; otherwise this handler leaves the load
    // screen up.
    if (viewer.loadGame(menu.saveNames[static_cast<std::size_t>(index)])) {
        menu.gameRunning = true;
        viewer.setScreenType(ScreenType::Playing);
    }
}

void handleCharacterChoice(Viewer& viewer, const MenuInput& in)
{
    MenuState& menu = viewer.menu;
    // Once a hero is accepted the choice is final: until the countdown is negative again, neither
    // back nor another hero is taken.
    if (menu.startCountdown >= 0.0f)
        return;
    if (in.left || in.right) {
        // The first hero's picture is on the right half, the second's on the left.
        const std::int32_t hero = in.left ? 1 : 0;
        // Pressing towards the hero already chosen changes nothing, so `typedCharacters` is not
        // reset and no sound repeats.
        if (hero != menu.hero) {
            menu.hero = hero;
            menu.typedCharacters = -1.0f;
            viewer.playBankSound(kSelectBank, kHeroChangedSound);
        }
    } else if (in.back) {
        viewer.playBankSound(kSelectBank, kSelectBackSound);
        changeScreen(viewer, ScreenType::MainMenu, MenuItem::NewGame);
        // Needed because choosing New Game stopped the title channel.
        viewer.playTitleMusic();
    } else if (in.accept) {
        // Both sounds are started in the same call, without waiting for the first to end.
        for (const std::int32_t sound : kHeroAcceptedSounds)
            viewer.playBankSound(kSelectBank, sound);
        menu.startCountdown = kStartCountdown;
    }
}

// Accept and right both step the option forwards and left steps it backwards; left decides when it
// comes together with accept.
void handleVideoOptions(Viewer& viewer, const MenuInput& in)
{
    if (in.back) {
        viewer.playBankSound(kMenuBank, kBackSound);
        changeScreen(viewer, ScreenType::Options, MenuItem::Video);
    } else if (in.accept || in.left || in.right) {
        viewer.playBankSound(kMenuBank, kAcceptSound);
        viewer.changeOption(videoOption(viewer.menu.selectedItemId()), in.left ? -1 : 1);
    }
}

} // namespace

// `setScreenType` calls `resetMenuTimers` instead of this, because play and the inventory may need
// another atlas than the menu's.
void Viewer::resetMenuInput()
{
    resetMenuTimers(*this);
    handMenuAtlas(menu);
}

// Unlike `changeScreen`, this does not rebuild the item list, so a screen that needs its own items
// must have them built separately.
void Viewer::setScreenType(ScreenType type)
{
    menu.screenType = type;
    resetMenuTimers(*this);
    switch (type) {
    case ScreenType::Playing:
        pauseAllSounds(false);
        if (frontEndLoaded)
            handMenuAtlas(menu);
        else if (!fontAtlas.empty())
            setOverlayAtlas(fontAtlas.width, fontAtlas.height, fontAtlas.pixels, false);
        // Emptied so that quads laid out for the screen being left do not stay over the game.
        setOverlayQuads({});
        break;
    case ScreenType::Inventory:
        if (inventoryScreen.loaded)
            setOverlayAtlas(inventoryScreen.atlas.width, inventoryScreen.atlas.height, inventoryScreen.atlas.pixels,
                            true);
        break;
    default:
        handMenuAtlas(menu);
        break;
    }
}

// Returns false when quitting was confirmed, or when the in-game menu's handler says so; every
// other path returns true. `key` may be negative for a command that has no key behind it.
bool Viewer::handleMenuKey(std::int32_t key, bool accept, bool back)
{
    const auto bound = [this, key](KeyAction action) { return isKeyBoundToAction(keyBindings, action, key); };
    MenuInput in;
    in.accept = accept || bound(KeyAction::Use);
    // Back comes from the caller alone. The action named `KeyAction::Back` is the walking key and
    // means down here.
    in.back = back;
    in.up = bound(KeyAction::Forward);
    in.down = bound(KeyAction::Back);
    in.left = bound(KeyAction::Left);
    in.right = bound(KeyAction::Right);

    const ScreenType type = menu.screenType;
    // List screens share this movement, and it returns before the screen's own rules run, so an
    // accept or back in the same call is dropped. Down wins over up.
    if (isListScreen(type) && (in.up || in.down)) {
        const std::int32_t before = menu.selection;
        menu.moveSelection(in.down ? 1 : -1);
        if (menu.selection != before)
            playBankSound(kMenuBank, kMoveSound);
        return true;
    }
    switch (type) {
    case ScreenType::MainMenu:
        return handleMainMenu(*this, in);
    case ScreenType::QuitConfirm:
        return handleQuitConfirm(*this, in);
    case ScreenType::Options:
        handleOptions(*this, in);
        return true;
    case ScreenType::VolumeSlider:
        handleVolumeSlider(*this, in);
        return true;
    case ScreenType::ControllerSetup:
        handleControllerSetup(*this, key, in);
        return true;
    case ScreenType::Credits:
        if (in.accept || in.back)
            leaveCredits();
        return true;
    case ScreenType::LoadGame:
        handleLoadGame(*this, in);
        return true;
    case ScreenType::CharacterChoice:
        handleCharacterChoice(*this, in);
        return true;
    case ScreenType::VideoOptions:
        handleVideoOptions(*this, in);
        return true;
    case ScreenType::InGameMenu:
        return handleInGameMenuKey(key, in.accept, in.back, in.up, in.down, in.left, in.right);
    case ScreenType::Inventory:
        // The inventory and the book get the caller's `accept`, without the Use key folded in as
        // it is for the other screens, and decode `key` themselves.
        handleInventoryInput(key, accept, back);
        return true;
    case ScreenType::Book:
        handleBookInput(key, accept, back);
        return true;
    case ScreenType::Playing:
        return true;
    }
    return true;
}

void Viewer::startCredits()
{
    if (!menu.gameRunning)
        music.stopChannel(kTitleChannel);
    // -2 means the file has not been tried yet, -1 that loading failed. Storing -1 keeps later
    // visits to the credits from trying again.
    if (creditsState.sound == -2) {
        const int sound = loadWavSound(resolveGamePath(dataFolder + '\\' + kCreditsSoundFile));
        creditsState.sound = sound >= 0 ? sound : -1;
    }
    // Reset first, so that without a sound the handle does not keep the value of an earlier visit.
    creditsState.handle = kNoSound;
    if (creditsState.sound >= 0)
        creditsState.handle = playSound(creditsState.sound, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Music);
    menu.creditsScroll = 480.0f;
    menu.screenType = ScreenType::Credits;
    resetMenuInput();
}

void Viewer::returnToMainMenu()
{
    music.stopAll();
    stopAllSounds();
    // Lifts a pause left over from the game after everything is stopped, so old sounds cannot
    // resume and the menu's own can be heard.
    pauseAllSounds(false);
    resetHeroControl();
    resetFades();
    // Cleared before the list is rebuilt, since the first item reads differently while a game
    // runs.
    menu.gameRunning = false;
    changeScreen(*this, ScreenType::MainMenu, MenuItem::NewGame);
}

// Replaces the queue instead of adding to it: movies still waiting, and their follow-up, are
// dropped.
void Viewer::queueMovies(std::vector<MovieEntry> movies, MovieFollowUp followUp)
{
    movieQueue = std::move(movies);
    movieFollowUp = followUp;
    movieOpen = false;
}

} // namespace duskward
