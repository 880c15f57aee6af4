#pragma once
// The front end's record, the `Viewer` member `menu`. The game shows either the game view or one
// full-screen screen in the 640 x 480 picture space; which one runs is the `ScreenType`. The main
// loop hands a frame to the front end whenever the screen type is not Playing.
//
// The list screens (main menu, quit confirmation, options, load game, video options) show a
// vertical drum of `MenuListItem`s built from the page table by `rebuildItems`. The main menu and
// the options repeat a few items dimmed above and below the list, so that it reads as a turning
// drum; a dimmed copy is drawn fainter and is never selected, so moving the selection skips it.
//
// The record also holds what the front end loaded (the three screen files and the menu atlas,
// screens/menu_resources.h), the option screens' copies of the settings they show, and the load
// screen's list.
#include "data/screen_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskward {

enum class ScreenType : std::int32_t {
    MainMenu = 0,
    QuitConfirm = 1,
    Options = 2,
    VolumeSlider = 3,
    ControllerSetup = 4,
    Credits = 5,
    LoadGame = 6,
    CharacterChoice = 7,
    Inventory = 8,
    Book = 9,
    InGameMenu = 10,
    Playing = 11,
    VideoOptions = 12,
};

// The screens that move a selection with up and down: MainMenu, QuitConfirm, Options, LoadGame
// and VideoOptions.
bool isListScreen(ScreenType type);

// The ids of the list items (i32, as the lists hold them).
struct MenuItem {
    enum : std::int32_t {
        NewGame = 0,
        LoadSavedGame = 1,
        Options = 2,
        Credits = 3,
        Quit = 4,
        ConfirmQuit = 5,
        ContinuePlaying = 6,
        EffectsVolume = 7,
        MusicVolume = 8,
        DialogueVolume = 9,
        Stereo = 10,
        ControllerConfiguration = 11,
        Video = 12,
        FrameRate = 13,
        VerticalSync = 14,
        Display = 15,
        Resolution = 16,
        Antialiasing = 17,
        Shadows = 18,
        SaveSlot = 19, // SaveSlot + n for the n-th entry of the load list
    };
};
// The load list shows at most this many saves.
inline constexpr std::int32_t kLoadListLength = 16;

struct MenuListItem {
    std::int32_t id = 0; // a MenuItem
    bool dimmed = false; // a copy shown above or below the list; never selected

    bool operator==(const MenuListItem&) const = default;
};

// The place of a named bitmap in an atlas.
struct AtlasEntry {
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const AtlasEntry&) const = default;
};

// The menu atlas, built by the front end: every bitmap of the menus and the HUD in one picture.
inline constexpr std::int32_t kMenuAtlasWidth = 2048;
inline constexpr std::int32_t kMenuAtlasHeight = 1024;

// The controller setup's rows: the 12 actions, then restoring the defaults.
inline constexpr std::int32_t kControlsRows = 13;
inline constexpr std::int32_t kRestoreDefaultsRow = 12;

// The start fade's value when a hero was accepted; it counts down to 0.
inline constexpr float kStartCountdown = 128.0f;

// The pages of the in-game menu (screens/in_game_menu.h). The numbers are the game's own.
enum class InGameMenuPage : std::int32_t {
    Root = 0,
    Options = 4,
    QuitConfirm = 8,
    Controls = 9,
    Video = 10,
};

// The in-game menu's panel: the page shown and the page it slides to, the selected row, how far
// the panel is open (it shuts to 0 and opens again to change pages), the title typed so far and
// the pulse of the selected row.
struct InGameMenuState {
    InGameMenuPage page = InGameMenuPage::Root;
    InGameMenuPage targetPage = InGameMenuPage::Root;
    std::int32_t row = 0;
    float panelWidth = 0.0f; // 0..576
    std::uint64_t titleShown = 0; // bytes of the title typed so far
    std::int32_t pulse = 64;      // 64..255
    std::int32_t pulseStep = 8;   // +8 or -8
    std::string caption;          // the page's caption
    float slideTime = 0.0f;       // ms not yet taken by slide steps
    bool waitingForKey = false;   // the controls page waits for a key to bind
};

struct MenuState {
    ScreenFile menuScreen;   // "menu/menu2": the title menu's fonts, bitmaps and texts
    ScreenFile selectScreen; // "menu/select2": the character choice
    ScreenFile inGameScreen; // "menu/ingame2": the in-game menu and its font
    // RGBA words row by row, `atlasWidth` x `atlasHeight`; empty until the front end is loaded.
    std::vector<std::uint32_t> atlasPixels;
    std::int32_t atlasWidth = 0;
    std::int32_t atlasHeight = 0;
    std::vector<AtlasEntry> atlasEntries;
    ScreenType screenType = ScreenType::MainMenu;
    std::int32_t hero = 0;     // the hero highlighted on the character choice
    bool gameRunning = false;  // a game was started or loaded and not left
    float slidePosition = 0.0f;     // x of the character choice's description panel
    float typedCharacters = -1.0f;  // letters of the hero description typed; -1 restarts the slide
    // The start fade after a hero was accepted: kStartCountdown at the accept, counted down; -1 idle.
    float startCountdown = -1.0f;
    std::vector<MenuListItem> items;
    std::int32_t selection = 0; // index into items
    std::vector<float> itemPositions; // the drawn y of each item
    std::int32_t lastSelection = -1;  // the selection the animation last saw; -1 puts every item in place
    std::int32_t glow = 0;            // the selected item's glow, 0..64
    float animationTime = 0.0f;       // ms not yet taken by animation steps
    // The option screens' copies of the settings they show.
    std::int32_t stereoMode = 1; // 0 mono, 1 stereo, 2 sides swapped
    std::int32_t frameRateLimit = 60;
    bool vsync = true;
    bool fullscreen = false;
    std::string resolutionText;
    std::int32_t antialiasing = 4;
    bool softShadows = true;
    std::int32_t sliderItem = MenuItem::EffectsVolume; // the volume the slider edits
    std::int32_t sliderValue = 127;                    // 0..127
    std::vector<std::string> bindingTexts; // the keys of each KeyAction, in KeyAction order
    std::int32_t controlsRow = 0;  // 0..12
    bool waitingForKey = false;    // the controller setup waits for a key to bind
    std::int32_t pulse = 255;      // 64..255, the pulsing highlights
    std::int32_t pulseStep = -8;
    float pulseTime = 0.0f;
    float creditsScroll = 480.0f;  // y of the first credits line
    InGameMenuState inGameMenu;
    // The load screen's list: the label and the save name ("quick", "save%02d") of each save that
    // can be loaded, and the screen's caption.
    std::vector<std::string> saveLabels;
    std::vector<std::string> saveNames;
    std::string loadCaption;
    std::string dataFolder; // the game folder the front end was loaded from
    std::int32_t language = 0; // the Language of that folder

    // Whether the atlas holds its whole picture.
    bool hasAtlas() const
    {
        return atlasWidth > 0 && atlasHeight > 0 &&
               atlasPixels.size() == static_cast<std::size_t>(atlasWidth) * static_cast<std::size_t>(atlasHeight);
    }

    // Fills the items from the page table for the screen type (the load screen: one SaveSlot item
    // per save label, at most 16), selects the first selectable item with the id (else the first
    // item), gives every item a position (new ones 0) and asks the animation to put every item in
    // its place.
    void rebuildItems(std::int32_t id);
    // Moves the selection down (+1) or up (-1) to the next selectable item, wrapping at both ends;
    // it stays when every other item is dimmed.
    void moveSelection(std::int32_t direction);
    // The id of the selected item; -1 when the selection is outside the items.
    std::int32_t selectedItemId() const;
    // Selects the first selectable item with the id; false when there is none.
    bool selectItemById(std::int32_t id);
    // The first atlas entry of exactly that name.
    std::optional<AtlasEntry> findAtlasEntry(const std::string& name) const;
};

// The start fade of the character choice by `elapsedMs`: 0.06 a millisecond, never below 0; true
// once it has reached 0 (about 2.1 s after the accept).
bool advanceStartFade(MenuState& menu, float elapsedMs);

// A movie of the movie queue.
struct MovieEntry {
    std::int32_t number = 0; // a key of the game's movie list
    bool skippable = false;

    bool operator==(const MovieEntry&) const = default;
};

// What runs when the movie queue has played out.
enum class MovieFollowUp : std::int32_t {
    None = 0,
    MainMenu = 1,
    CharacterChoice = 2,
    ScriptMovie = 3,
    NewGame = 4,
};

} // namespace duskward
