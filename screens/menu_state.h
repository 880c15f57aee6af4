#pragma once
// The front end's record, the `Viewer` member `menu`. The game shows either the game view or one
// full-screen screen in the 640 x 480 picture space; which one runs is the `ScreenType`. The main
// loop hands a frame to the front end whenever the screen type is not Playing.
#include <cstdint>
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

struct MenuState {
    ScreenType screenType = ScreenType::MainMenu;
    std::int32_t hero = 0;     // the hero highlighted on the character choice
    bool gameRunning = false;  // a game was started or loaded and not left
    // The start fade after a hero was accepted: 128 at the accept, counted down; -1 idle.
    float startCountdown = -1.0f;
    bool waitingForKey = false; // the controller setup waits for a key to bind
    std::int32_t stereoMode = 1; // the option screens' copy of the settings' stereo mode
    // RGBA words row by row, `atlasWidth` x `atlasHeight`; empty until the front end is loaded.
    std::vector<std::uint32_t> atlasPixels;
    std::int32_t atlasWidth = 0;
    std::int32_t atlasHeight = 0;
    std::vector<AtlasEntry> atlasEntries;
    // The load screen's list: the label and the save name ("quick", "save%02d") of each save that
    // can be loaded, and the screen's caption.
    std::vector<std::string> saveLabels;
    std::vector<std::string> saveNames;
    std::string loadCaption;

    // Whether the atlas holds its whole picture.
    bool hasAtlas() const
    {
        return atlasWidth > 0 && atlasHeight > 0 &&
               atlasPixels.size() == static_cast<std::size_t>(atlasWidth) * static_cast<std::size_t>(atlasHeight);
    }
};

} // namespace duskward
