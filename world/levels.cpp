// Choosing the level and camera, entering a camera view, placing the hero, the level change that a
// script requests, and the resets and the timed turn that level changes, new games and loaded
// games share. Reading a level and what comes with it is in level_loading.cpp.
#include "world/viewer.h"

#include "app/platform.h"
#include "app/play_log.h"
#include "audio/mixer.h"
#include "data/level_folders.h"
#include "data/view_image.h"
#include "render/hd_backgrounds.h"
#include "render/image_files.h"
#include "render/renderer.h"
#include "world/animation_movement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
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

// The layer brought to width x height, from `kept` when it holds that picture at that size, else
// resized anew into it. Empty when the resize fails (`kept` is then emptied too).
std::span<const std::uint32_t> resizedLayer(ResizedLayer& kept, std::span<const std::uint32_t> pixels,
                                            std::int32_t fromWidth, std::int32_t fromHeight, std::int32_t width,
                                            std::int32_t height)
{
    if (kept.fromWidth == fromWidth && kept.fromHeight == fromHeight && kept.width == width &&
        kept.height == height && !kept.pixels.empty() && std::ranges::equal(kept.from, pixels))
        return kept.pixels;
    kept = {};
    kept.pixels = resizeImageRgba(pixels, fromWidth, fromHeight, width, height);
    if (kept.pixels.empty())
        return {};
    kept.from.assign(pixels.begin(), pixels.end());
    kept.fromWidth = fromWidth;
    kept.fromHeight = fromHeight;
    kept.width = width;
    kept.height = height;
    return kept.pixels;
}

// Hands the renderer the view's two layers: the game's `base` and `second`, or in their place
// the user's own pictures (HD backgrounds) where they exist, both brought to the larger width and
// the larger height. True when the user's pictures are in use, and so may their mask be. A pair
// that cannot be made (a common size beyond the limits, or no memory to resize) leaves the game's
// pair, and its mask, rather than show a black view.
bool handOverPictures(Viewer& viewer, std::int32_t level, std::int32_t camera, std::int32_t variant,
                      const std::vector<std::uint32_t>& base, const std::vector<std::uint32_t>& second)
{
    if (!viewer.settings.hdBackgrounds) {
        viewer.customImages = {};
        viewer.resizedLayers = {};
        setPicturePair(kViewWidth, kViewHeight, base, second);
        return false;
    }
    CustomImageSearch search;
    search.level = level;
    search.camera = camera;
    search.variant = variant;
    search.backgroundsFolder = userDataSubfolder("Backgrounds");
    search.masksFolder = userDataSubfolder("Masks");
    search.limits.maxSide = textureSideLimit();
    viewer.customImages = loadCustomViewImages(search, std::move(viewer.customImages));
    for (const std::string& line : customPictureNotices(viewer.customImages))
        writeLogLine(line);

    struct Layer {
        std::span<const std::uint32_t> pixels;
        std::int32_t width = kViewWidth;
        std::int32_t height = kViewHeight;
        const CustomPictureFile* file = nullptr; // the user's picture, or none for the game's
        std::int32_t variant = 0;
    };
    const CustomViewImages& custom = viewer.customImages;
    std::array<Layer, 2> layers{Layer{base}, Layer{second}};
    if (custom.backgroundWidth > 0)
        layers[0] = {custom.backgroundPixels, custom.backgroundWidth, custom.backgroundHeight, &custom.backgroundFile,
                     variant};
    if (custom.litWidth > 0)
        layers[1] = {custom.litPixels, custom.litWidth, custom.litHeight, &custom.litFile, kViewVariantFlashlight};
    const std::int32_t width = std::max(layers[0].width, layers[1].width);
    const std::int32_t height = std::max(layers[0].height, layers[1].height);

    bool made = imageSizeFits(width, height, search.limits);
    for (std::size_t i = 0; i < layers.size() && made; ++i) {
        if (layers[i].width == width && layers[i].height == height) {
            viewer.resizedLayers[i] = {};
            continue;
        }
        layers[i].pixels = resizedLayer(viewer.resizedLayers[i], layers[i].pixels, layers[i].width,
                                        layers[i].height, width, height);
        made = !layers[i].pixels.empty();
    }
    std::string description;
    for (const Layer& layer : layers) {
        if (layer.file && made)
            description += " " + customImageBaseName(level, camera, layer.variant);
        else if (layer.file)
            writeLogLine(customPictureNotUsedLine(layer.file->path, width, height));
    }
    if (!made) {
        setPicturePair(kViewWidth, kViewHeight, base, second);
        return false;
    }
    setPicturePair(width, height, layers[0].pixels, layers[1].pixels);
    if (!description.empty())
        writeLogLine("custom background:" + description + " (" + std::to_string(width) + "x" +
                     std::to_string(height) + ")");
    return true;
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
    // The user's pictures are looked up for the picture the view shows: a lit view without a
    // lights-on picture shows, and takes the user's picture of, its lights-off one.
    const std::int32_t baseVariant = baseIsLit ? kViewVariantLightsOn : kViewVariantBase;
    const bool customPictures = cameraViewHasPicture &&
                                handOverPictures(*this, levelNumber, camera, baseVariant, viewImageRgba(image), second);

    ViewMask glass;
    cameraViewReady = cameraViewHasPicture && readCameraView(dataFolder, levelNumber, camera, cameraView);
    if (cameraViewReady)
        glass = buildViewMask(cameraView, levelNumber, camera);
    setGlassMask(glass.bytes, glass.width, glass.height);

    if (cameraViewReady) {
        std::size_t firstGroup = 0;
        const std::vector<std::uint32_t> triangles = cameraView.maskTriangles(&firstGroup);
        // The user's mask takes the game's place at its own size and is drawn smooth: its edges are
        // filtered, and the foreground blends along them.
        if (customPictures && customImages.maskWidth > 0) {
            writeLogLine("custom mask: " + customImageBaseName(levelNumber, camera, baseVariant) + "_mask (" +
                         std::to_string(customImages.maskWidth) + "x" + std::to_string(customImages.maskHeight) +
                         ")");
            setBackgroundGeometry(cameraView.maskVertices, triangles, firstGroup, customImages.maskWidth,
                                  customImages.maskHeight, customImages.maskBytes, true);
        } else {
            const std::vector<std::uint8_t> mask = viewMaskBytes(image);
            setBackgroundGeometry(cameraView.maskVertices, triangles, firstGroup, image.width, image.height, mask,
                                  false);
        }
        setFocalLength(cameraView.focalLength);
    } else {
        setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
        setFocalLength(0.0f);
    }
    updateWindowTitle();
}

void Viewer::enterLevel(bool keepCamera)
{
    if (std::uint8_t* byte = levelIndex < levelNumbers.size() ? scripts.levelByte(currentLevelNumber()) : nullptr)
        *byte |= kLevelVisited;
    heroPlaced = false;
    triggerProbe.valid = false;

    const EntryPoint* entry = placeHeroAtStart();
    if (!entry)
        return;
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

const EntryPoint* Viewer::placeHeroAtStart()
{
    // An entry with a place that is not a number counts as none.
    const EntryPoint* entry = levelLoaded ? level.pickStart(startEntryId) : nullptr;
    if (entry && placeHero({entry->x, entry->y, entry->z}, entry->heading))
        return entry;
    for (const auto& place : kFallbackPlaces)
        if (placeHeroAtScreenPoint(place[0], place[1]))
            break;
    return nullptr;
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

bool Viewer::switchCamera(std::int32_t camera)
{
    const auto found = std::find(cameraNumbers.begin(), cameraNumbers.end(), camera);
    if (found == cameraNumbers.end())
        return false;
    const auto index = static_cast<std::size_t>(found - cameraNumbers.begin());
    if (index == cameraIndex)
        return false;
    cameraIndex = index;
    enterCameraView();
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
    barsHeight = 0.0f;
    walkPathActive = false;
    examinedObject = -1;
    setCinemaBars(0.0f);
    setFades(0.0f, 0.0f);
    setShake(0.0f, 0.0f);
}

void Viewer::resetHeroControl()
{
    endScriptControl(*this);
    voiceHandle = kNoSound;
    scripts.caption.clear();
}

void Viewer::leaveCredits()
{
    stopSound(creditsState.handle);
    creditsState.handle = kNoSound;
    menu.screenType = ScreenType::MainMenu;
    resetMenuInput();
    menu.rebuildItems(MenuItem::Credits);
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
