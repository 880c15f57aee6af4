#include "app/main_loop.h"

#include "app/test_driver.h"
#include "audio/mixer.h"
#include "render/renderer.h"
#include "screens/in_game_menu.h"
#include "screens/script_picture.h"
#include "world/hero_movement.h"
#include "world/save_game.h"
#include "world/settings_apply.h"
#include "world/viewer.h"

#include <algorithm>
#include <limits>

namespace duskward {
namespace {

// The script end-of-game requests.
constexpr std::int32_t kRequestEnding = 0;
constexpr std::int32_t kRequestGameOver = 1;
// The picture the game shows when it ends badly, dismissed by Use, Return or a menu key.
constexpr const char* kGameOverPicture = "\\DOC\\GAMEOVER";
constexpr std::int32_t kGameOverKeys = 0x60000010;

// The front end's movies: the chosen hero's (the first hero's, the second's) and the main menu's
// attract movie after 120,000 ms without input.
constexpr std::int32_t kFirstHeroMovie = 5;
constexpr std::int32_t kSecondHeroMovie = 4;
constexpr std::int32_t kIdleMovie = 3;
constexpr std::int32_t kEndingMovie = 1;
constexpr std::uint64_t kMenuIdleMs = 120000;
constexpr std::int32_t kTitleChannel = 0;
// The character choice's sound of newly typed letters.
constexpr const char* kSelectBank = "menu\\select2.";
constexpr std::int32_t kLettersTypedSound = 1;

void drawWholeFrame()
{
    int width = 0;
    int height = 0;
    getWindowPixelSize(width, height);
    drawFrame(width, height);
}

// The common end of the layers that take the whole frame before the screens (the movie and the
// tools panel): the pass counts as activity, its input is dropped, no music step, the frame drawn.
void endWholeFrameLayer(Viewer& viewer, MainLoop& loop)
{
    viewer.inputEdges.lastInputTime = loop.now();
    loop.keys.clear();
    loop.commands.clear();
    loop.previousTime = loop.now();
    drawWholeFrame();
}

bool isBound(const Viewer& viewer, KeyAction action, std::int32_t key)
{
    return isKeyBoundToAction(viewer.keyBindings, action, key);
}

bool anyActorHunting(const Viewer& viewer)
{
    return std::any_of(viewer.level.actors.begin(), viewer.level.actors.end(),
                       [](const LevelActor& actor) { return actor.mode == 1 || actor.mode == 3; });
}

bool heroCanCallRadio(const Viewer& viewer)
{
    const std::int32_t state = viewer.heroState.state;
    return state != kHeroDead && state != kHeroHurt && state != kHeroHeld;
}

// The screens over which the menu model sways: the main menu, the quit question and the option
// screens with their volume slider.
bool showsMenuMesh(ScreenType type)
{
    return type == ScreenType::MainMenu || type == ScreenType::QuitConfirm || type == ScreenType::Options ||
           type == ScreenType::VolumeSlider || type == ScreenType::VideoOptions;
}

} // namespace

float frameTime(std::uint64_t now, std::uint64_t previous)
{
    if (now <= previous)
        return 0.0f;
    return static_cast<float>(std::min(now - previous, kFrameTimeCapMs));
}

bool runLoopPass(Viewer& viewer, TestDriver& driver, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    const bool ready = viewer.levelLoaded || viewer.menu.screenType != ScreenType::Playing;
    if (!driver.step(loop.now(), ready))
        return false;

    if (loop.passCounter == 1)
        showWindow();
    if (loop.passCounter < 2)
        ++loop.passCounter;

    translateGamepadPresses(viewer.keyBindings, viewer.menu.screenType != ScreenType::Playing, loop.keys,
                            loop.commands);
    handleFullscreenCommands(viewer, loop.commands);

    // The movie layer's follow-up and the world frame are what can go back to the main menu.
    const bool moviePlayed = runMovieLayer(viewer, loop);
    if (mainMenuEndsRun(viewer))
        return false;
    bool goOn = true;
    if (!moviePlayed && !runToolsPanelLayer(viewer, loop)) {
        if (viewer.menu.screenType != ScreenType::Playing)
            goOn = runFrontEndFrame(viewer, loop);
        else if (!runMapLayer(viewer, loop) && !runPuzzleLayer(viewer, loop) && !runPictureLayer(viewer, loop) &&
                 !runBlockingFade(viewer, loop))
            goOn = runWorldFrame(viewer, loop) && !mainMenuEndsRun(viewer);
    }
    if (!goOn)
        return false;

    return pollEvents(loop.commands, loop.keys);
}

bool mainMenuEndsRun(const Viewer& viewer)
{
    return !viewer.frontEndLoaded && viewer.menu.screenType == ScreenType::MainMenu;
}

bool runMovieLayer(Viewer& viewer, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    if (!viewer.updateMovieSequence(loop.keys, loop.commands))
        return false;
    // A movie counts as activity: the main menu's idle time starts after it.
    endWholeFrameLayer(viewer, loop);
    return true;
}

bool runToolsPanelLayer(Viewer& viewer, MainLoop& loop)
{
    if (!viewer.updateToolsPanel(loop.keys, loop.commands))
        return false;
    // The user is at the panel: the time spent there is not idle time of the main menu, which
    // would otherwise start its attract movie as soon as the panel closes.
    endWholeFrameLayer(viewer, loop);
    return true;
}

void runMainLoop(Viewer& viewer, TestDriver& driver, MainLoop& loop)
{
    while (runLoopPass(viewer, driver, loop)) {
    }
}

void handleFullscreenCommands(Viewer& viewer, std::vector<std::int32_t>& commands)
{
    const auto toggles = std::count(commands.begin(), commands.end(), InputCommand::ToggleFullscreen);
    if (toggles == 0)
        return;
    commands.erase(std::remove(commands.begin(), commands.end(), InputCommand::ToggleFullscreen), commands.end());
    for (std::ptrdiff_t i = 0; i < toggles; ++i) {
        viewer.settings.fullscreen = !viewer.settings.fullscreen;
        applyWindowSettings(viewer.settings);
        viewer.syncOptionsFromSettings();
        applyRendererSettings(viewer.settings);
        writeSettings(viewer.settings);
    }
}

bool handleFrontEndInput(Viewer& viewer, std::vector<std::int32_t>& keys, std::vector<std::int32_t>& commands)
{
    // One press must not both end a wait for a key (the controller setup's or the in-game menu's
    // controls page) and act as a command: Escape arrives as a key and as Back, Return as a key
    // and as Confirm.
    const auto waiting = [&viewer] {
        return viewer.menu.waitingForKey ||
               (viewer.menu.screenType == ScreenType::InGameMenu && viewer.menu.inGameMenu.waitingForKey);
    };
    const bool waitedForKey = waiting();
    const bool keyCame = !keys.empty();
    bool goOn = true;
    for (const std::int32_t key : keys) {
        if (!viewer.handleMenuKey(key, false, false)) {
            goOn = false;
            break;
        }
    }
    if (goOn && waitedForKey) {
        // Without a key, Back cancels the wait (so a gamepad can) and Confirm is dropped.
        if (!keyCame && std::find(commands.begin(), commands.end(), InputCommand::Back) != commands.end())
            viewer.handleMenuKey(-1, false, true);
    } else if (goOn && !waiting()) {
        for (const std::int32_t command : commands) {
            if (command != InputCommand::Confirm && command != InputCommand::Back)
                continue;
            if (!viewer.handleMenuKey(-1, command == InputCommand::Confirm, command == InputCommand::Back)) {
                goOn = false;
                break;
            }
        }
    }
    keys.clear();
    commands.clear();
    return goOn;
}

bool runFrontEndFrame(Viewer& viewer, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    const std::uint64_t now = loop.now();
    const float dt = frameTime(now, loop.previousTime);
    setEffectQuads({});
    // The front end has no hand light and no sprites of its own; its atlas holds the menu mesh's
    // texture.
    viewer.buildEffectAtlas(HandLight{}, {});
    // The main menus sway the menu model's mesh behind them; the other screens draw no sprites.
    if (showsMenuMesh(viewer.menu.screenType)) {
        const std::uint64_t since = loop.lastMenuTick == 0 || now < loop.lastMenuTick ? 0 : now - loop.lastMenuTick;
        setSprites(viewer.buildSwayingMenuMesh(static_cast<std::int32_t>(std::min<std::uint64_t>(since, kFrameTimeCapMs))));
    } else {
        setSprites({});
    }
    loop.lastMenuTick = now;

    if (!loop.keys.empty() || !loop.commands.empty()) {
        getGlobalMousePosition(viewer.inputEdges.mouseX, viewer.inputEdges.mouseY);
        viewer.inputEdges.lastInputTime = now;
    }
    if (!handleFrontEndInput(viewer, loop.keys, loop.commands))
        return false;
    if (!viewer.handleMenuMouse())
        return false;

    MenuState& menu = viewer.menu;
    if (menu.screenType == ScreenType::CharacterChoice && menu.startCountdown >= 0.0f) {
        if (advanceStartFade(menu, dt)) {
            menu.startCountdown = -1.0f;
            menu.gameRunning = true;
            viewer.queueMovies({{menu.hero == 0 ? kFirstHeroMovie : kSecondHeroMovie, false}}, MovieFollowUp::NewGame);
        }
    } else if (menu.screenType == ScreenType::CharacterChoice) {
        if (advanceCharacterSlide(menu, dt) > 0)
            viewer.playBankSound(kSelectBank, kLettersTypedSound);
    }
    // The credits end once their last line has left the screen.
    if (menu.screenType == ScreenType::Credits && !advanceCredits(menu, dt))
        viewer.leaveCredits();

    // Only time spent idle on the main menu outside a game counts toward its idle timer.
    if (menu.screenType == ScreenType::MainMenu && !menu.gameRunning) {
        if (now > viewer.inputEdges.lastInputTime && now - viewer.inputEdges.lastInputTime > kMenuIdleMs) {
            viewer.music.stopChannel(kTitleChannel);
            viewer.queueMovies({{kIdleMovie, true}}, MovieFollowUp::MainMenu);
            viewer.inputEdges.lastInputTime = now;
        }
    } else {
        viewer.inputEdges.lastInputTime = now;
    }
    advanceMenuAnimation(menu, dt);
    if (menu.screenType == ScreenType::Inventory) {
        InventoryScreen& inventory = viewer.inventoryScreen;
        if (inventory.tick(dt))
            viewer.playInventorySound(InventorySound::Heartbeat);
        if (inventory.mode == InventoryMode::Message)
            viewer.turnExaminedItem(dt);
        setShadowPolygons({}, 0.0f);
        setShadowVolumes({});
        viewer.drawInventoryItemModel(dt);
        setOverlayQuads(inventory.buildDrawList());
    } else if (menu.screenType == ScreenType::Book) {
        // The book draws only its own layer: what the world left in the others goes.
        clearOverlayLayers();
    } else if (menu.screenType == ScreenType::InGameMenu) {
        advanceInGameMenuSlide(menu, dt);
        viewer.buildBindingTexts();
        const Settings& settings = viewer.settings;
        buildInGameMenuDrawList(viewer.inGameMenuFrame, menu, viewer.gameMessages,
                                {settings.effectsVolume, settings.musicVolume, settings.dialogueVolume},
                                menu.bindingTexts);
        setOverlayQuads(viewer.inGameMenuFrame.quads);
    } else if (menu.screenType != ScreenType::Playing) {
        // An input that went back to the game this frame leaves the picture to the game.
        const std::uint64_t start = viewer.inputEdges.menuStartTime;
        const float seconds = now > start ? static_cast<float>(now - start) / 1000.0f : 0.0f;
        buildFrontEndDrawList(viewer.frontEndFrame, menu, seconds);
        setOverlayQuads(viewer.frontEndFrame.quads);
    }

    int width = 0;
    int height = 0;
    getWindowPixelSize(width, height);
    // The music stands still on the in-game menu.
    if (menu.screenType != ScreenType::InGameMenu)
        advanceMusic(viewer, dt, false);
    loop.previousTime = loop.now();
    drawFrame(width, height);
    return true;
}

void endScreenLayerFrame(Viewer& viewer, MainLoop& loop)
{
    loop.keys.clear();
    loop.commands.clear();
    const std::uint64_t now = loop.now();
    const float dt = frameTime(now, loop.previousTime);
    loop.previousTime = now;
    advanceMusic(viewer, dt, false);
    drawWholeFrame();
}

bool runMapLayer(Viewer& viewer, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    if (!viewer.updateMapScreen(loop.keys, loop.commands))
        return false;
    endScreenLayerFrame(viewer, loop);
    return true;
}

bool runPuzzleLayer(Viewer& viewer, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    if (!viewer.updatePuzzleScreen())
        return false;
    // The puzzle reads only the held input: Escape and Back reach it as the MenuKey bit, and
    // neither opens the in-game menu nor, without a front end, ends the run.
    endScreenLayerFrame(viewer, loop);
    return true;
}

bool runPictureLayer(Viewer& viewer, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    if (!viewer.showPicture(loop.keys, loop.commands))
        return false;
    endScreenLayerFrame(viewer, loop);
    return true;
}

bool runBlockingFade(Viewer& viewer, MainLoop& loop)
{
    if (!viewer.stayFaded)
        return false;
    const std::uint64_t now = loop.now();
    const float dt = frameTime(now, loop.previousTime);
    loop.previousTime = now;
    viewer.fade.elapsed += dt;
    const float black = std::min(1.0f, viewer.fade.elapsed / std::max(viewer.fade.duration, 1.0f));
    setFades(black, 0.0f);
    if (black >= 1.0f) {
        viewer.fade.active = false;
        viewer.stayFaded = false;
        viewer.inputDropped = true;
    }
    loop.keys.clear();
    loop.commands.clear();
    advanceMusic(viewer, dt, false);
    drawWholeFrame();
    return true;
}

void handleWorldKeys(Viewer& viewer, std::vector<std::int32_t>& keys)
{
    const ScriptQuestion& question = viewer.scripts.question;
    for (const std::int32_t key : keys) {
        // An earlier key of the same frame may have answered the question.
        const bool questionWaits = question.waiting();
        const bool gameLeads = viewer.radio.running || viewer.scriptControl;
        const bool menusAllowed = viewer.frontEndLoaded && !questionWaits && !gameLeads;
        if (isBound(viewer, KeyAction::Use, key)) {
            // A text on screen takes the key; else it goes to the zone, unless the game leads the
            // hero or the hero aims. The key is used up either way.
            if (!viewer.advanceScriptText() && !gameLeads && !isAimingState(viewer.heroState.state) &&
                !isActionHeld(viewer.keyBindings, KeyAction::Aim))
                viewer.tryZoneAction();
        } else if (questionWaits && (isBound(viewer, KeyAction::Left, key) || isBound(viewer, KeyAction::Right, key))) {
            viewer.choiceIndex =
                moveChoice(viewer.choiceIndex, isBound(viewer, KeyAction::Right, key), question.choices.size());
        } else if (isBound(viewer, KeyAction::Inventory, key) && menusAllowed) {
            viewer.openInventory();
        } else if (isBound(viewer, KeyAction::Map, key) && menusAllowed) {
            viewer.openMapScreen();
        } else if (isBound(viewer, KeyAction::Radio, key) && !questionWaits && !gameLeads &&
                   heroCanCallRadio(viewer) && viewer.levelLoaded && !anyActorHunting(viewer)) {
            viewer.scripts.useRadio(true);
        } else if (isBound(viewer, KeyAction::Flashlight, key) && !gameLeads) {
            viewer.flashlightOn = !viewer.flashlightOn;
            viewer.enterCameraView();
        }
    }
    keys.clear();
}

bool handleWorldCommands(Viewer& viewer, std::vector<std::int32_t>& commands, std::uint64_t now)
{
    bool goOn = true;
    ScriptPlayer& scripts = viewer.scripts;
    for (const std::int32_t command : commands) {
        switch (command) {
        case InputCommand::Confirm:
            if (scripts.question.waiting())
                scripts.answerQuestion(viewer.choiceIndex);
            else if (scripts.message.pending)
                scripts.message.pending = false;
            break;
        case InputCommand::QuickSave:
            viewer.quickSave(now);
            break;
        case InputCommand::QuickLoad:
            viewer.loadGame(kQuickSaveName);
            break;
        case InputCommand::Back:
            // Without a front end Back ends the game once the other commands of the pass have
            // been handled; with one it opens the in-game menu over the stopped world.
            if (!viewer.frontEndLoaded) {
                goOn = false;
            } else if (viewer.menu.screenType == ScreenType::Playing) {
                viewer.menu.gameRunning = true;
                pauseAllSounds(true);
                resetInGameMenu(viewer.menu);
                viewer.setScreenType(ScreenType::InGameMenu);
            }
            break;
        default:
            break;
        }
    }
    commands.clear();
    return goOn;
}

HeldActions readWorldHeldActions(Viewer& viewer)
{
    const KeyBindings& bindings = viewer.keyBindings;
    HeldActions held;
    held.forward = isActionHeld(bindings, KeyAction::Forward);
    held.back = isActionHeld(bindings, KeyAction::Back);
    held.left = isActionHeld(bindings, KeyAction::Left);
    held.right = isActionHeld(bindings, KeyAction::Right);
    held.run = isActionHeld(bindings, KeyAction::Run);
    held.aim = isActionHeld(bindings, KeyAction::Aim);
    const bool useHeld = isActionHeld(bindings, KeyAction::Use);
    bool& latch = viewer.inputEdges.useLatch;
    if (latch && !useHeld && !isKeyHeld(kKeyReturn))
        latch = false;
    held.use = useHeld && !latch;
    return held;
}

std::uint32_t heldInputBits(const HeldActions& held, bool flashlightHeld)
{
    std::uint32_t bits = 0;
    if (held.right)
        bits |= HeldInput::Right;
    if (held.left)
        bits |= HeldInput::Left;
    if (held.forward)
        bits |= HeldInput::Forward;
    if (held.back)
        bits |= HeldInput::Back;
    if (held.use)
        bits |= HeldInput::Use;
    if (held.run)
        bits |= HeldInput::Run;
    if (flashlightHeld)
        bits |= HeldInput::Flashlight;
    if (held.aim)
        bits |= HeldInput::Aim;
    return bits;
}

void storeHeldInput(Viewer& viewer, std::uint32_t bits)
{
    viewer.pressedInputSnapshot = bits & ~viewer.heldInputSnapshot;
    viewer.heldInputSnapshot = bits;
}

void handleEndOfGameRequest(Viewer& viewer)
{
    if (viewer.scriptStateWord < 0)
        return;
    const std::int32_t request = viewer.scriptStateWord;
    viewer.scriptStateWord = -1;
    if (request == kRequestEnding) {
        // The ending: the music and the sounds stop, the game no longer counts as running, and
        // the closing movie leads to the main menu.
        viewer.music.stopAll();
        stopAllSounds();
        viewer.resetFades();
        viewer.menu.gameRunning = false;
        viewer.queueMovies({{kEndingMovie, false}}, MovieFollowUp::MainMenu);
    } else if (request == kRequestGameOver) {
        viewer.gameOverPending = true;
    } else {
        // Without a front end this ends the run (`mainMenuEndsRun`).
        viewer.returnToMainMenu();
    }
}

void showGameOverPicture(Viewer& viewer)
{
    if (!viewer.gameOverPending)
        return;
    ScriptPlayer& scripts = viewer.scripts;
    if (!viewer.gameOverShown) {
        scripts.showPictureAndWait(kGameOverPicture, -1, kGameOverKeys);
        viewer.gameOverShown = true;
    }
    if (scripts.picture.active && !scripts.picture.done)
        return;
    // Dismissed (or never shown, when it cannot be read): the request is cleared and the game
    // goes back to the main menu, which without a front end ends the run.
    scripts.showPictureAndWait("", -1, 0);
    viewer.gameOverPending = false;
    viewer.gameOverShown = false;
    viewer.returnToMainMenu();
}

void applyAmbientLight(const Viewer& viewer)
{
    const std::int32_t levelNumber = viewer.currentLevelNumber();
    const bool lit = levelNumber >= 0 && static_cast<std::size_t>(levelNumber) < kProgressLevelCount &&
                     (viewer.scripts.progress.levels[static_cast<std::size_t>(levelNumber)] & kLevelLitBits) ==
                         kLevelLitBits;
    const auto& colour = lit ? viewer.level.litAmbient : viewer.level.darkAmbient;
    setAmbientColour(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f);
}

void advanceMusic(Viewer& viewer, float dt, bool startMarkerEntries)
{
    viewer.music.update(dt);
    const std::vector<MusicMarker> markers = viewer.music.takeMarkers();
    if (!startMarkerEntries)
        return;
    for (const MusicMarker& marker : markers) {
        const std::int64_t entry = std::int64_t{kMusicMarkerEntryBase} + marker.number;
        if (entry > std::numeric_limits<std::int32_t>::max())
            continue;
        const std::int32_t argument = marker.value;
        viewer.scripts.startEntry(static_cast<std::int32_t>(entry), {&argument, 1});
    }
}

bool runWorldFrame(Viewer& viewer, MainLoop& loop)
{
    viewer.clock = loop.ticks;
    if (viewer.inputDropped) {
        loop.keys.clear();
        loop.commands.clear();
    }
    handleWorldKeys(viewer, loop.keys);
    if (!handleWorldCommands(viewer, loop.commands, loop.now()))
        return false;

    int width = 0;
    int height = 0;
    getWindowPixelSize(width, height);
    const std::uint64_t now = loop.now();
    const float dt = frameTime(now, loop.previousTime);
    monitorSlowMotion(viewer, loop.slowMotion, now, now >= loop.previousTime ? now - loop.previousTime : 0);

    // The left stick steers before the held input is stored, so the scripts see the keys it
    // holds; free look comes after, so the turn and walk keys it takes still reach the scripts.
    HeldActions held = readWorldHeldActions(viewer);
    viewer.steerHeroWithStick(held, dt);
    storeHeldInput(viewer, heldInputBits(held, isActionHeld(viewer.keyBindings, KeyAction::Flashlight)));
    viewer.updateFreeLook(held, dt);

    // The hero takes no action while a text of the scripts is up.
    const ScriptPlayer& scripts = viewer.scripts;
    std::uint32_t actions = 0;
    if (!scripts.question.waiting() && !scripts.message.pending && viewer.itemTakenText.empty()) {
        viewer.choiceIndex = 0;
        actions = viewer.heroInputTracker.update(held, dt);
    }
    viewer.stepFrame(actions, dt);

    viewer.inputDropped = false;
    traceStateChanges(viewer, now);
    viewer.updateScreenEffects(dt);
    handleEndOfGameRequest(viewer);
    showGameOverPicture(viewer);
    viewer.submitSceneEffects();
    applyAmbientLight(viewer);
    viewer.updateSounds();
    advanceMusic(viewer, dt, true);

    loop.previousTime = now;
    viewer.announceReceivedItems();
    viewer.drawScriptTexts();
    drawFrame(width, height);
    return true;
}

} // namespace duskward
