// Choosing the level and camera, entering a camera view, placing the hero, the level change that a
// script requests, and the resets and the timed turn that level changes, new games and loaded
// games share. Reading a level and what comes with it is in level_loading.cpp.
#include "world/viewer.h"

#include "app/platform.h"
#include "audio/mixer.h"
#include "data/level_folders.h"
#include "data/view_image.h"
#include "render/renderer.h"
#include "world/animation_movement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace duskward {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Picture points tried in turn when a level has no entry point for the hero.
constexpr std::array<std::array<float, 2>, 4> kFallbackPlaces{{
    {320.0f, 0.5f * 480.0f},
    {320.0f, 0.7f * 480.0f},
    {320.0f, 0.85f * 480.0f},
    {320.0f, 0.3f * 480.0f},
}};

std::int32_t cameraOrZero(const Viewer& viewer)
{
    return viewer.cameraIndex < viewer.cameraNumbers.size() ? viewer.cameraNumbers[viewer.cameraIndex] : 0;
}

// What a level change, a new game and a loaded game end of the scripts' hold on the hero.
void endScriptControl(Viewer& viewer)
{
    viewer.radio.reset();
    viewer.scriptControl = false;
    viewer.holdPosition = false;
    viewer.walkPathActive = false;
    viewer.scriptAnimationOnFloor = true;
    viewer.scriptAnimationFlag = true;
    viewer.forcedInput = 0;
    viewer.scriptAnimation = -1;
    viewer.targetPoint = -1;
    viewer.turn.active = false;
}

} // namespace

bool Viewer::isLevelLit() const
{
    const std::uint8_t* byte = scripts.levelByte(currentLevelNumber());
    return byte && (*byte & kLevelLitBits) == kLevelLitBits;
}

void Viewer::enterCameraView()
{
    const std::int32_t levelNumber = currentLevelNumber();
    const std::int32_t camera = cameraOrZero(*this);
    scripts.cameraNumber = camera;
    const bool haveViews = !cameraNumbers.empty();

    // The base layer is the lights-on picture while the level is lit and has one, else the
    // lights-off picture; the second layer is the view as the flashlight shows it. The base
    // picture, read once, also gives the mask: a lit level whose view has no lights-on picture
    // shows, and masks, the lights-off one.
    ViewImage image;
    std::vector<std::uint32_t> second;
    viewLit = isLevelLit();
    const bool baseIsLit = viewLit && haveViews &&
                           readViewImage(dataFolder, levelNumber, camera, kViewVariantLightsOn, image);
    cameraViewHasPicture = false;
    if (haveViews) {
        const bool haveBase = baseIsLit || readViewImage(dataFolder, levelNumber, camera, kViewVariantBase, image);
        cameraViewHasPicture =
            haveBase && readViewImageRgba(dataFolder, levelNumber, camera, kViewVariantFlashlight, second);
    }
    // The user's own pictures (HD backgrounds) are not looked for yet: the game's own pictures,
    // all 640 x 480, go to the renderer as they are.
    if (cameraViewHasPicture)
        setPicturePair(kViewWidth, kViewHeight, viewImageRgba(image), second);

    ViewMask glass;
    cameraViewReady = cameraViewHasPicture && readCameraView(dataFolder, levelNumber, camera, cameraView);
    if (cameraViewReady)
        glass = buildViewMask(cameraView, levelNumber, camera);
    setGlassMask(glass.bytes, glass.width, glass.height);

    if (cameraViewReady) {
        std::size_t firstGroup = 0;
        const std::vector<std::uint32_t> triangles = cameraView.maskTriangles(&firstGroup);
        const std::vector<std::uint8_t> mask = viewMaskBytes(image);
        setBackgroundGeometry(cameraView.maskVertices, triangles, firstGroup, image.width, image.height, mask,
                              false);
        setFocalLength(cameraView.focalLength);
    } else {
        setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
        setFocalLength(0.0f);
    }
    // The window title shows the camera: it is refreshed here once the title line exists.
}

void Viewer::enterLevel(bool keepCamera)
{
    if (std::uint8_t* byte = levelIndex < levelNumbers.size() ? scripts.levelByte(currentLevelNumber()) : nullptr)
        *byte |= kLevelVisited;
    heroPlaced = false;
    triggerProbe.valid = false;

    // An entry with a place that is not a number counts as none.
    const EntryPoint* entry = levelLoaded ? level.pickStart(startEntryId) : nullptr;
    if (!entry || !placeHero({entry->x, entry->y, entry->z}, entry->heading)) {
        for (const auto& place : kFallbackPlaces)
            if (placeHeroAtScreenPoint(place[0], place[1]))
                break;
        return;
    }
    if (!keepCamera) {
        const auto found = std::find(cameraNumbers.begin(), cameraNumbers.end(), entry->camera);
        if (found != cameraNumbers.end()) {
            const auto index = static_cast<std::size_t>(found - cameraNumbers.begin());
            if (index != cameraIndex) {
                cameraIndex = index;
                enterCameraView();
            }
        }
    }
    scripts.startAt(level.enterScript);
    if (!keepCamera)
        scripts.startAt(entry->arrivalScript);
}

bool Viewer::placeHeroAtScreenPoint(float x, float y)
{
    if (!cameraViewReady)
        return false;
    std::array<float, 3> onFloor{};
    if (!cameraView.screenToFloor(x, y, onFloor))
        return false;
    std::array<float, 3> place{};
    cameraView.cameraToWorld(onFloor, place);
    return placeHero(place, heroState.heading);
}

bool Viewer::placeHero(const std::array<float, 3>& place, float heading)
{
    if (!std::isfinite(place[0]) || !std::isfinite(place[1]) || !std::isfinite(place[2]) || !std::isfinite(heading))
        return false;
    heroState.position = place;
    heroState.heading = heading;
    if (const CollisionGrid* grid = collisionGrid())
        dropToFloor(heroState, *grid);
    heroPlaced = true;
    triggerProbe.valid = false;
    return true;
}

bool Viewer::changeLevel(std::int32_t levelNumber)
{
    const auto found = std::find(levelNumbers.begin(), levelNumbers.end(), levelNumber);
    if (found == levelNumbers.end())
        return false;

    // The old level's own script acts before the level goes.
    if (levelLoaded && scripts.startAt(level.levelChangeScript))
        scripts.update(0.0f);
    storeObjects();
    storeActors();

    startEntryId = currentLevelNumber();
    levelIndex = static_cast<std::size_t>(found - levelNumbers.begin());
    endScriptControl(*this);
    resetFades();

    cameraNumbers = listLevelViews(dataFolder, levelNumber);
    cameraIndex = 0;
    enterCameraView();
    reloadLevel();
    restoreObjects();
    restoreActors();
    enterLevel(false);
    return true;
}

void Viewer::stepLevel(std::int64_t delta)
{
    if (levelNumbers.empty())
        return;
    const auto count = static_cast<std::int64_t>(levelNumbers.size());
    const std::int64_t index = (static_cast<std::int64_t>(levelIndex % levelNumbers.size()) + delta % count + count) % count;
    levelIndex = static_cast<std::size_t>(index);
    cameraNumbers = listLevelViews(dataFolder, levelNumbers[levelIndex]);
    cameraIndex = 0;
}

void Viewer::resetFades()
{
    fade.active = false;
    stayFaded = false;
    shake.remainingMs = 0.0f;
    cinemaBars = false;
    barsHeight = 0;
    walkPathActive = false;
    examinedObject = -1;
    setCinemaBars(0.0f);
    setFades(0.0f, 0.0f);
    setShake(0.0f, 0.0f);
}

void Viewer::resetHeroControl()
{
    endScriptControl(*this);
    voiceSound = kNoSound;
    scripts.caption.clear();
}

void Viewer::leaveCredits()
{
    stopSound(creditsState.handle);
    creditsState.handle = kNoSound;
    menu.screenType = ScreenType::MainMenu;
    menu.startCountdown = -1.0f;
    inputEdges.menuStartTime = getTicks();
    inputEdges.lastInputTime = inputEdges.menuStartTime;
    getGlobalMousePosition(inputEdges.mouseX, inputEdges.mouseY);
    // The front end hands its menu atlas to the renderer and rebuilds the main menu's items with
    // Credits selected here once it exists.
    if (!menu.gameRunning)
        playTitleMusic();
}

void Viewer::turnHeroToward(std::int32_t waypoint, float durationMs, bool turnAway)
{
    if (waypoint < 0 || static_cast<std::size_t>(waypoint) >= level.waypoints.size())
        return;
    const LevelWaypoint& point = level.waypoints[static_cast<std::size_t>(waypoint)];
    const auto& place = heroState.position;
    float direction = std::atan2(-(point.x - place[0]), point.y - place[1]);
    if (turnAway)
        direction += std::numbers::pi_v<float>;
    const float change = std::remainder(direction - heroState.heading, kTwoPi);
    turn.startHeading = heroState.heading;
    turn.targetHeading = heroState.heading + change;
    turn.elapsedMs = 0.0f;
    turn.durationMs = durationMs;
    turn.active = durationMs > 0.0f;
    if (durationMs < 1.0f)
        heroState.heading = std::remainder(turn.targetHeading, kTwoPi);
}

} // namespace duskward
