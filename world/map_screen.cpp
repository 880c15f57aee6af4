// The map screen in the running game: opening it on the hero's plan, and its frame while it is
// open. The map takes the frame before the other in-game layers until it has faded out; then the
// game view comes back as it was (the camera view entered again, the 2D layer given back to the
// in-game texts).
#include "world/viewer.h"

#include "app/gamepad.h"
#include "screens/in_game_menu.h"

#include <algorithm>
#include <string>

namespace duskward {
namespace {

// The heroes' sets follow the first letter of the current hero's model name: the second hero's
// model is "Mireva01".
constexpr char kSecondHeroInitial = 'M';

constexpr const char* kOpenBank = "menu\\ingame2.";
constexpr std::int32_t kOpenSound = 4;
// The bank numbers run against the order of the heroes: map1 goes with the second hero's set and
// map2 with the first's.
constexpr const char* kSecondHeroBank = "int\\map1.";
constexpr const char* kFirstHeroBank = "int\\map2.";
// The scroll loop's place in the set's bank.
constexpr std::size_t kScrollSound = 6;
constexpr std::int32_t kOwnPitch = 60;

// The most time one frame may pass to the map. After a 400 ms stall the map moves on by 100 ms, so
// a held direction doesn't make it leap.
constexpr std::uint64_t kMapFrameCapMs = 100;

// Answers from the list of keys handed in, not from what is held down, so it suits actions that
// must happen once per press. An empty list gives false.
bool newlyBound(const Viewer& viewer, const std::vector<std::int32_t>& keys, KeyAction action)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](std::int32_t key) { return isKeyBoundToAction(viewer.keyBindings, action, key); });
}

bool held(const Viewer& viewer, KeyAction action, GamepadButton button)
{
    return isActionHeld(viewer.keyBindings, action) || isGamepadButtonHeld(button);
}

} // namespace

// A bad level or hero index, or a set that fails to load, returns before the sound, the overlay
// atlas and the clock are touched.
void Viewer::openMapScreen()
{
    if (levelIndex >= levelNumbers.size() || heroIndex >= heroes.size())
        return;
    const std::string& model = heroes[heroIndex].modelName;
    // The empty check must come first, as front() needs a character. A hero without a model name
    // gets the first hero's set.
    const std::int32_t set =
        !model.empty() && model.front() == kSecondHeroInitial ? kSecondHeroMapSet : kFirstHeroMapSet;
    // A loaded set is kept from one opening to the next and read again only when the hero's set
    // differs.
    if (!mapScreen.loaded || set != mapScreen.mapSet) {
        if (!mapScreen.load(dataFolder, set, menu.inGameScreen))
            return;
    }

    const std::int32_t camera = cameraNumbers.empty() ? 0 : std::max(currentCameraNumber(), 0);
    // The result only changes the log line: a plan without meshes still opens the map.
    const bool hasMeshes = mapScreen.selectPlan(dataFolder, currentLevelNumber(), camera, heroState.position[0],
                                                heroState.position[1], heroState.heading, scripts.sharedMemory);
    logLine("map opened: plan " + std::to_string(mapScreen.plan) + (hasMeshes ? "" : " (none)") + ", " +
            std::to_string(mapScreen.plans.size()) + " plans, hero " + (mapScreen.heroShown ? "shown" : "not shown"));

    playBankSound(kOpenBank, kOpenSound);
    const ScreenAtlas& atlas = mapScreen.atlas;
    setOverlayAtlas(atlas.width, atlas.height, atlas.pixels, true);
    // Makes the first step count 0 ms, whatever time passes before it.
    mapJustOpened = true;
    mapLastTicks = clock();
}

MapInput Viewer::readMapInput(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands) const
{
    MapInput input;
    input.left = held(*this, KeyAction::Left, GamepadButton::DpadLeft);
    input.right = held(*this, KeyAction::Right, GamepadButton::DpadRight);
    input.up = held(*this, KeyAction::Forward, GamepadButton::DpadUp);
    input.down = held(*this, KeyAction::Back, GamepadButton::DpadDown);
    input.zoomIn = held(*this, KeyAction::Run, GamepadButton::East);
    input.zoomOut = held(*this, KeyAction::Inventory, GamepadButton::North);
    input.nextPlan = newlyBound(*this, keys, KeyAction::Aim);
    input.previousPlan = newlyBound(*this, keys, KeyAction::Freelook);
    input.centre = newlyBound(*this, keys, KeyAction::Use);
    input.close = newlyBound(*this, keys, KeyAction::Map) || newlyBound(*this, keys, KeyAction::Radio) ||
                  std::find(commands.begin(), commands.end(), InputCommand::Back) != commands.end();
    return input;
}

// True when the map has drawn this frame; false when it isn't open or has just closed.
bool Viewer::stepMapScreen(const MapInput& input)
{
    if (!mapScreen.open)
        return false;

    const std::uint64_t now = clock();
    // The ticks are unsigned, so a clock reading behind the last one would wrap to a huge span; it
    // counts as 0 instead.
    const std::uint64_t since = now > mapLastTicks ? now - mapLastTicks : 0;
    const float elapsed = mapJustOpened ? 0.0f : static_cast<float>(std::min(since, kMapFrameCapMs));
    mapLastTicks = now;
    const MapFrameResult result = mapScreen.handleInput(dataFolder, input, elapsed, scripts.sharedMemory);
    mapJustOpened = false;

    const char* bank = mapScreen.mapSet == kSecondHeroMapSet ? kSecondHeroBank : kFirstHeroBank;
    for (const std::int32_t sound : result.sounds)
        playBankSound(bank, sound);

    // The handle doubles as the "already playing" mark, without which each moving frame would
    // start another loop. A bank of six sounds or fewer has no scroll loop.
    if (result.moving && mapLoopSound == kNoSound) {
        const std::vector<std::int32_t> sounds = lookUpSoundBank(bank);
        if (sounds.size() > kScrollSound)
            mapLoopSound = playSoundAt(sounds[kScrollSound], std::nullopt, kOwnPitch, 0, true);
    }
    // Comes after the start above, so a loop begun in a frame that is already closing is stopped
    // at once and can't outlast the map.
    if (mapLoopSound != kNoSound && (!result.moving || mapScreen.closing || result.closed)) {
        stopSound(mapLoopSound);
        mapLoopSound = kNoSound;
    }

    if (result.closed) {
        setScreenPrimitives({});
        logLine("map closed");
        setScreenType(ScreenType::Playing);
        enterCameraView();
        return false;
    }

    // Last frame's overlay goes before the new texts are set.
    clearOverlayLayers();
    setScreenPrimitives(mapScreen.buildDrawList(scripts.progress.levels, scripts.sharedMemory));
    setOverlayQuads(mapScreen.drawTexts());
    return true;
}

bool Viewer::updateMapScreen(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands)
{
    if (!mapScreen.open)
        return false;
    return stepMapScreen(readMapInput(keys, commands));
}

} // namespace duskward
