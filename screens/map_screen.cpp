// The map screen's set, its choice of plans and its input.
//
// A set is read once for the hero whose plans it holds: its screen file's tables say which plans
// belong to a level (the pairs, in the order the page counter counts them) and which plan a
// camera opens on (the triples). A plan is read from its own file each time it is shown, because
// a few plans have a second state: the level scripts' shared memory says whether a door was
// blown or a wing reached, and until then the plan's "b" file, drawn before the change, stands
// in for it.
//
// Input runs on the game's 33 ms step (c = elapsed / 33): the fade climbs 16 a step while open
// and falls 32 a step while closing, scrolling moves faster the further the zoom stands from the
// limit, and the hero beeps once each 1024 ms while his own plan is shown.
#include "screens/map_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace duskward {
namespace {

constexpr const char* kSecondHeroScreen = "INT/MAP1";
constexpr const char* kFirstHeroScreen = "INT/MAP2";

constexpr std::int32_t kKindRoom = 8;
constexpr std::int32_t kKindBox1 = 50; // the plan's extent: the fit zoom and the scroll limits
constexpr std::int32_t kKindBox2 = 51; // the smallest detail: the zoom limit
constexpr std::int32_t kLastRoom = 151;
constexpr std::int64_t kZoomSpan = 81920;
constexpr std::int32_t kScrollMarginX = 80;
constexpr std::int32_t kScrollMarginY = 60;

// Plans whose rooms are outlined in the lit-plan grey.
constexpr std::array<std::int32_t, 7> kLitPlans{30, 31, 33, 34, 131, 140, 141};

// The plans with a second state, and the byte of the scripts' shared memory that decides it.
constexpr std::int32_t kSharedPlan = 102; // in both sets
constexpr std::int32_t kFirstHeroWingPlan = 145;
constexpr std::size_t kSecondHeroPlan102Byte = 108;
constexpr std::size_t kFirstHeroPlan145Byte = 157;
constexpr std::size_t kFirstHeroPlan102Byte = 140;
constexpr std::uint8_t kPlanReachedBit = 0x08;

// The sounds of a map set's bank.
constexpr std::int32_t kPageSound = 0;
constexpr std::int32_t kBeepSound = 5;

constexpr float kStepMs = 33.0f;
constexpr float kFullFade = 255.0f;
constexpr float kBlinkPeriod = 64.0f;
constexpr std::int32_t kHighlightStart = 256;
constexpr std::int32_t kScrollSpeed = 130;
constexpr float kPulseLow = 200.0f;
constexpr float kPulseHigh = 256.0f;
constexpr float kPulseRate = 16.0f;
constexpr float kTitleRightEnd = 620.0f;

// A place or heading turned into an int as the game does, but without the undefined conversion:
// a value that is not finite or lies beyond the int range counts as 0.
std::int32_t wholeOrZero(double v)
{
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0)
        return 0;
    return static_cast<std::int32_t>(v);
}

// (int)(v) for the input's steps, whose floats stay far inside the int range for any elapsed
// time the frame hands over; clamped all the same.
std::int64_t truncatedStep(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15));
}

std::int32_t narrowed(std::int64_t v)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t midpoint(std::int32_t low, std::int32_t high)
{
    return narrowed(-((static_cast<std::int64_t>(low) + high) >> 1));
}

bool bitSet(std::span<const std::uint8_t> variables, std::size_t byte, std::uint8_t bit)
{
    return variables.size() > byte && (variables[byte] & bit) != 0;
}

struct Box {
    bool any = false;
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;

    void add(const MapVertex& v)
    {
        if (!any) {
            any = true;
            minX = maxX = v.x;
            minY = maxY = v.y;
            return;
        }
        minX = std::min<std::int32_t>(minX, v.x);
        maxX = std::max<std::int32_t>(maxX, v.x);
        minY = std::min<std::int32_t>(minY, v.y);
        maxY = std::max<std::int32_t>(maxY, v.y);
    }
    std::int32_t smallerSide() const { return std::min(maxX - minX, maxY - minY); }
};

} // namespace

bool MapScreen::load(const std::string& gameFolder, std::int32_t set, const ScreenFile& inGameScreen)
{
    *this = MapScreen{};
    if (!readScreenFile(gameFolder, set == kSecondHeroMapSet ? kSecondHeroScreen : kFirstHeroScreen, screenFile))
        return false;
    mapSet = set;
    info = readMapScreenInfo(screenFile);
    for (const ScreenBitmap& bitmap : screenFile.bitmaps)
        addToAtlas(bitmap);
    if (const ScreenBitmap* fontBitmap = inGameScreen.findBitmap(kMapFontName))
        addToAtlas(*fontBitmap);
    for (const ScreenFont& candidate : inGameScreen.fonts)
        if (candidate.name == kMapFontName)
            font = candidate;
    loaded = true;
    return true;
}

bool MapScreen::selectPlan(const std::string& gameFolder, std::int32_t levelNumber, std::int32_t camera, float x,
                           float y, float heading, std::span<const std::uint8_t> variables)
{
    level = levelNumber;
    plans.clear();
    for (const MapPlanRoom& pair : info.planRooms)
        if (pair.room == level)
            plans.push_back(pair.plan);

    plan = level;
    planIndex = 0;
    for (const MapViewPlan& triple : info.viewPlans) {
        if (triple.room != level || triple.camera != camera)
            continue;
        plan = triple.plan;
        const auto last = std::find(plans.rbegin(), plans.rend(), triple.plan);
        if (last != plans.rend())
            planIndex = static_cast<std::int32_t>(plans.rend() - last - 1);
    }
    homeIndex = planIndex;
    heroShown = std::find(info.hiddenRooms.begin(), info.hiddenRooms.end(), level) == info.hiddenRooms.end();
    if (!plans.empty())
        plan = plans[static_cast<std::size_t>(planIndex)];

    loadPlan(gameFolder, variables);

    heroX = wholeOrZero(x);
    heroY = wholeOrZero(y);
    const double angle = std::isfinite(heading) ? heading : 0.0;
    headingX = wholeOrZero(-std::sin(angle) * 128);
    headingY = wholeOrZero(std::cos(angle) * 128);
    centreX = midpoint(roomMinX, roomMaxX);
    centreY = midpoint(roomMinY, roomMaxY);
    zoom = std::clamp(zoom, fitZoom, std::max(fitZoom, zoomLimit));
    blink = kBlinkPeriod;
    fade = 0;
    closing = false;
    open = true;
    return !meshes.empty();
}

std::string MapScreen::planFileName(std::span<const std::uint8_t> variables) const
{
    bool second = false;
    if (mapSet == kSecondHeroMapSet)
        second = plan == kSharedPlan && !bitSet(variables, kSecondHeroPlan102Byte, kPlanReachedBit);
    else if (plan == kFirstHeroWingPlan)
        second = variables.size() > kFirstHeroPlan145Byte &&
                 static_cast<std::int8_t>(variables[kFirstHeroPlan145Byte]) < 0;
    else
        second = plan == kSharedPlan && !bitSet(variables, kFirstHeroPlan102Byte, kPlanReachedBit);
    std::string name = std::to_string(plan);
    if (second)
        name += 'b';
    return name;
}

void MapScreen::loadPlan(const std::string& gameFolder, std::span<const std::uint8_t> variables)
{
    if (!readMapMeshes(gameFolder, mapSet != kSecondHeroMapSet, planFileName(variables), meshes))
        meshes.clear();
    title.clear();
    const auto titled = std::find(info.planNumbers.begin(), info.planNumbers.end(), plan);
    if (titled != info.planNumbers.end()) {
        const auto at = static_cast<std::size_t>(titled - info.planNumbers.begin());
        if (at < screenFile.texts.size())
            title = screenFile.texts[at];
    }
    titleX = 640;
    computeBounds();
    zoom = fitZoom;
    highlightCountdown = 0;
    lit = std::find(kLitPlans.begin(), kLitPlans.end(), plan) != kLitPlans.end();
}

void MapScreen::computeBounds()
{
    Box box1;
    Box box2;
    Box rooms;
    for (const MapMesh& mesh : meshes) {
        Box* box = mesh.kind == kKindBox1 ? &box1 : mesh.kind == kKindBox2 ? &box2 : nullptr;
        if (mesh.kind == kKindRoom) {
            const std::int32_t room = mesh.rooms > kLastRoom ? 0 : mesh.rooms;
            if (room == level)
                box = &rooms;
        }
        if (box != nullptr)
            for (const MapVertex& v : mesh.vertices)
                box->add(v);
    }
    zoomLimit = 60;
    fitZoom = 16;
    if (box2.smallerSide() != 0)
        zoomLimit = narrowed(kZoomSpan / box2.smallerSide());
    if (box1.smallerSide() != 0)
        fitZoom = narrowed(kZoomSpan / box1.smallerSide());
    minX = box1.minX - kScrollMarginX;
    maxX = box1.maxX + kScrollMarginX;
    minY = box1.minY - kScrollMarginY;
    maxY = box1.maxY + kScrollMarginY;
    if (rooms.any) {
        roomMinX = rooms.minX;
        roomMinY = rooms.minY;
        roomMaxX = rooms.maxX;
        roomMaxY = rooms.maxY;
    } else {
        roomMinX = minX;
        roomMinY = minY;
        roomMaxX = maxX;
        roomMaxY = maxY;
    }
}

void MapScreen::recentre()
{
    if (heroShown && planIndex == homeIndex) {
        centreX = narrowed(-static_cast<std::int64_t>(heroX));
        centreY = narrowed(-static_cast<std::int64_t>(heroY));
    } else {
        centreX = midpoint(roomMinX, roomMaxX);
        centreY = midpoint(roomMinY, roomMaxY);
    }
}

void MapScreen::changePlan(const std::string& gameFolder, std::int32_t direction,
                           std::span<const std::uint8_t> variables, MapFrameResult& result)
{
    if (plans.empty())
        return;
    const auto n = static_cast<std::int64_t>(plans.size());
    planIndex = static_cast<std::int32_t>((n + (static_cast<std::int64_t>(planIndex) + direction) % n) % n);
    plan = plans[static_cast<std::size_t>(planIndex)];
    loadPlan(gameFolder, variables);
    result.sounds.push_back(kPageSound);
    recentre();
}

MapFrameResult MapScreen::handleInput(const std::string& gameFolder, const MapInput& input, float elapsed,
                                      std::span<const std::uint8_t> variables)
{
    MapFrameResult result;
    const float c = elapsed / kStepMs;
    lastElapsed = elapsed;

    if (closing) {
        fade -= 32 * c;
        if (fade <= 0) {
            fade = 0;
            open = false;
            result.closed = true;
        }
        return result;
    }
    fade = std::min(fade + 16 * c, kFullFade);
    if (input.close) {
        closing = true;
        return result;
    }

    if (input.previousPlan && !plans.empty())
        changePlan(gameFolder, -1, variables, result);
    if (input.nextPlan && !plans.empty())
        changePlan(gameFolder, +1, variables, result);

    const bool onHome = heroShown && planIndex == homeIndex;
    if (input.centre) {
        result.sounds.push_back(kPageSound);
        recentre();
        if (highlightCountdown < 1)
            highlightCountdown = kHighlightStart;
        zoom = onHome ? zoomLimit : fitZoom;
    }

    const std::int64_t speed =
        fitZoom == zoomLimit
            ? kScrollSpeed
            : (static_cast<std::int64_t>(fitZoom) - zoom) * 64 / (static_cast<std::int64_t>(zoomLimit) - fitZoom) +
                  kScrollSpeed;
    const std::int64_t step = truncatedStep(static_cast<double>(speed) * c);
    std::int64_t x = centreX;
    std::int64_t y = centreY;
    if (input.right)
        x -= step;
    else if (input.left)
        x += step;
    if (input.up)
        y -= step;
    else if (input.down)
        y += step;
    result.moving = input.left || input.right || input.up || input.down;
    centreX = narrowed(std::clamp<std::int64_t>(x, -static_cast<std::int64_t>(maxX), -static_cast<std::int64_t>(minX)));
    centreY = narrowed(std::clamp<std::int64_t>(y, -static_cast<std::int64_t>(maxY), -static_cast<std::int64_t>(minY)));

    const std::int64_t zoomStep = truncatedStep(static_cast<double>(c) * 256) >> 7;
    if (input.zoomOut)
        zoom = narrowed(std::max<std::int64_t>(zoom - zoomStep, fitZoom));
    if (input.zoomIn)
        zoom = narrowed(std::min<std::int64_t>(zoom + zoomStep, zoomLimit));

    blink -= elapsed * 0.0625f;
    if (blink < 0) {
        blink = kBlinkPeriod;
        if (onHome)
            result.sounds.push_back(kBeepSound);
    }

    phase += elapsed * 32 / 200;
    pulse += elapsed * pulseRate / 200;
    if (pulse > kPulseHigh) {
        pulse = kPulseHigh;
        pulseRate = -kPulseRate;
    } else if (pulse < kPulseLow) {
        pulse = kPulseLow;
        pulseRate = kPulseRate;
    }

    if (highlightCountdown > 0)
        highlightCountdown -= narrowed(truncatedStep(16 * c + 0.5));

    titleX = ((kTitleRightEnd - textWidth(font, title)) + 3 * titleX) * 0.25f;
    return result;
}

} // namespace duskward
