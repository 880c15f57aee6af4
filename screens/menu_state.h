#pragma once
// The front end's record, the `Viewer` member `menu`. The game shows either the game view or one
// full-screen screen in the 640 x 480 picture space; which one runs is the `ScreenType`. The main
// loop hands a frame to the front end whenever the screen type is not Playing.
#include <cstdint>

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

struct MenuState {
    ScreenType screenType = ScreenType::MainMenu;
    std::int32_t hero = 0;     // the hero highlighted on the character choice
    bool gameRunning = false;  // a game was started or loaded and not left
    // The start fade after a hero was accepted: 128 at the accept, counted down; -1 idle.
    float startCountdown = -1.0f;
    bool waitingForKey = false; // the controller setup waits for a key to bind
};

} // namespace duskward
