// What the level scripts (`ViewerWorld`) and the scene files (`ViewerRadio`) do to the running
// game. Both only write members of the `Viewer` and of the level's rows, which the world step,
// the main loop and the renderer's setters read later; nothing is drawn or played at once, except
// a scene's camera change, which enters the view there and then.
//
// The two interfaces overlap: the game's hold on the hero, its input and scripted animation, the
// fade to black, the shake and the bands mean the same whoever asks, and have one body below.
//
// Everything these operations are handed comes from game data: indices into the level's lists
// (waypoints, scene characters, creatures, objects, emitters, animated parts, path nodes) are
// checked against the list and a bad one changes nothing; tests about one answer false.
#include "world/viewer_radio.h"
#include "world/viewer_world.h"

#include "app/gamepad.h"
#include "common/files.h"
#include "data/animation_state.h"
#include "data/collision_grid.h"
#include "data/level_file.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

namespace duskward {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr std::int32_t kFullLevel = 255;
// A light flash shows for this long, whatever its level.
constexpr std::int32_t kLightFlashMs = 100;
// A fade to black: mode 1 from 0 to 255.
constexpr std::int32_t kFadeToBlack = 1;
// A scene character in this state plays its target animation once, then stands again.
constexpr std::int32_t kCharacterPlaysTarget = 4;
// A creature in this behaviour walks to its goal.
constexpr std::int32_t kActorGoesToGoal = 5;
// The speaker number of the hero in the scenes' voice lines.
constexpr std::int32_t kHeroSpeaker = 0;

// The row of a level list at an index; null for an index outside it.
template <class Rows>
auto rowAt(Rows& rows, std::int32_t index) -> decltype(&rows[0])
{
    return index >= 0 && static_cast<std::size_t>(index) < rows.size() ? &rows[static_cast<std::size_t>(index)]
                                                                         : nullptr;
}

const LevelWaypoint* waypointAt(const Viewer& viewer, std::int32_t point)
{
    return rowAt(viewer.level.waypoints, point);
}

Hero* currentHero(Viewer& viewer)
{
    return viewer.heroIndex < viewer.heroes.size() ? &viewer.heroes[viewer.heroIndex] : nullptr;
}

const Hero* currentHero(const Viewer& viewer)
{
    return viewer.heroIndex < viewer.heroes.size() ? &viewer.heroes[viewer.heroIndex] : nullptr;
}

// The operations both interfaces have.

// The game takes the hero (on) or gives it back (off): either way the hero stands free of every
// script hold, with no input, no scripted animation, no walk and no turn.
void leadHero(Viewer& viewer, bool on)
{
    viewer.scriptControl = on;
    viewer.holdPosition = false;
    viewer.forcedInput = 0;
    viewer.scriptAnimation = -1;
    viewer.scriptAnimationOnFloor = true;
    viewer.scriptAnimationFlag = true;
    viewer.walkPathActive = false;
    viewer.targetPoint = -1;
    viewer.turn.active = false;
}

void setForcedInput(Viewer& viewer, std::uint32_t bits)
{
    viewer.forcedInput = bits;
    viewer.scriptAnimation = -1;
}

void startScreenFade(Viewer& viewer, std::int32_t mode, std::int32_t from, std::int32_t to, std::int32_t durationMs)
{
    ScreenFade& fade = viewer.fade;
    fade.active = durationMs > 0;
    fade.mode = static_cast<std::uint8_t>(mode);
    fade.from = from;
    fade.to = to;
    fade.elapsed = 0.0f;
    fade.duration = static_cast<float>(durationMs);
}

// A fade to black that stays: the main loop runs it in place of the world until it has ended.
void fadeToBlack(Viewer& viewer, std::int32_t durationMs)
{
    startScreenFade(viewer, kFadeToBlack, 0, kFullLevel, durationMs);
    viewer.stayFaded = durationMs > 0;
}

void shakePicture(Viewer& viewer, std::int32_t strength, std::int32_t durationMs)
{
    viewer.shake.amplitude = strength;
    viewer.shake.remainingMs = static_cast<float>(durationMs);
}

bool playsScriptAnimation(const Viewer& viewer)
{
    return viewer.scriptAnimation >= 0;
}


void takeGivenItem(Viewer& viewer, std::int32_t item)
{
    ScriptPlayer& scripts = viewer.scripts;
    scripts.progress.inventory.addItem(item, 1, scripts.heroWeapons());
    scripts.givenItems.push_back({item, 1});
}

// The world rebuilds the hero's shown model from the current variant.
void rebuildHeroModel(Viewer& viewer)
{
    viewer.modelSlots[0] = ModelSlot{};
}

} // namespace

std::string scriptDocumentPath(const std::string& name)
{
    const std::size_t start = name.find_first_not_of("\\/");
    std::string path = start == std::string::npos ? std::string() : name.substr(start);
    std::replace(path.begin(), path.end(), '\\', '/');
    return isSafeGameName(path) ? path : std::string();
}

std::int32_t compassDegrees(double degrees)
{
    if (!std::isfinite(degrees))
        return 0;
    double wrapped = std::fmod(std::round(degrees), 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return static_cast<std::int32_t>(wrapped);
}

// ViewerWorld ------------------------------------------------------------------------------------

void ViewerWorld::startFade(std::int32_t mode, std::int32_t from, std::int32_t to, std::int32_t durationMs)
{
    startScreenFade(viewer(), mode, from, to, durationMs);
}

void ViewerWorld::fadeOut(std::int32_t durationMs)
{
    fadeToBlack(viewer(), durationMs);
}

void ViewerWorld::shakeScreen(std::int32_t strength, std::int32_t durationMs)
{
    shakePicture(viewer(), strength, durationMs);
}

void ViewerWorld::setBands(bool on)
{
    viewer().cinemaBars = on;
}

void ViewerWorld::rumble(std::int32_t strength, std::int32_t durationMs)
{
    rumbleGamepad(static_cast<float>(std::clamp(strength, 0, kFullLevel)) / static_cast<float>(kFullLevel),
                  durationMs);
}

void ViewerWorld::playVoice(std::int32_t voiceLine)
{
    viewer().playVoiceLine(voiceLine);
}

bool ViewerWorld::isSpeaking()
{
    return viewer().isVoicePlaying();
}

void ViewerWorld::showDocument(const std::string& name)
{
    // A name that would leave the game folder is refused by the book's load like a missing
    // file, under the name the script gave.
    const std::string path = scriptDocumentPath(name);
    Viewer& v = viewer();
    v.bookFromScript = true;
    v.openBook(path.empty() ? name : path, false);
}

void ViewerWorld::setStateWord(std::int32_t value)
{
    viewer().scriptStateWord = value;
}

void ViewerWorld::setLedByGame(bool on)
{
    leadHero(viewer(), on);
}

void ViewerWorld::setControl(std::uint32_t bits)
{
    setForcedInput(viewer(), bits);
}

void ViewerWorld::playHeroAnimation(std::int32_t animation, bool onFloor, bool secondFlag)
{
    Viewer& v = viewer();
    v.scriptAnimation = animation;
    v.scriptAnimationOnFloor = onFloor;
    v.scriptAnimationFlag = secondFlag;
}

bool ViewerWorld::isHeroAnimating()
{
    return playsScriptAnimation(viewer());
}

void ViewerWorld::turnTo(std::int32_t point, std::int32_t durationMs, bool flip)
{
    viewer().turnHeroToward(point, static_cast<float>(durationMs), flip);
}

void ViewerWorld::walkPath(std::int32_t fromPoint, std::int32_t toPoint, const std::array<std::int32_t, 5>& parameters,
                           float speed)
{
    Viewer& v = viewer();
    const LevelWaypoint* from = waypointAt(v, fromPoint);
    const LevelWaypoint* to = waypointAt(v, toPoint);
    if (!from || !to)
        return;
    v.walkPathActive = true;
    v.scriptControl = false;
    v.holdPosition = false;

    WalkPath& path = v.walkPath;
    path.fromPoint = fromPoint;
    path.toPoint = toPoint;
    path.idleAnimation = parameters[0];
    path.forwardAnimation = parameters[1];
    path.backwardAnimation = parameters[2];
    path.forwardMask = static_cast<std::uint32_t>(parameters[3]);
    path.backwardMask = static_cast<std::uint32_t>(parameters[4]);
    const std::array<float, 3> start{from->x, from->y, from->z};
    const std::array<float, 3> end{to->x, to->y, to->z};
    const float dx = end[0] - start[0];
    const float dy = end[1] - start[1];
    const float dz = end[2] - start[2];
    path.length = std::sqrt(dx * dx + dy * dy + dz * dz);
    path.progress = path.length * speed;
    path.clampProgress();
    v.heroState.time = 0.0f;

    // The hero's floor is the one under its place on the path (none found: the floor of no face).
    if (const CollisionGrid* grid = v.collisionGrid()) {
        AnimationState probe;
        probe.position = pointAlong(start, end, path.length > 0.0f ? path.progress / path.length : 0.0f);
        dropToFloor(probe, *grid);
        v.heroState.floorTag = probe.floorTag;
        v.heroState.floorFlags = probe.floorFlags;
        v.heroState.floorNormal = probe.floorNormal;
    }
}

void ViewerWorld::endPath()
{
    Viewer& v = viewer();
    v.walkPathActive = false;
    v.scriptControl = false;
    v.holdPosition = true;
}

bool ViewerWorld::isPointInBeam(std::int32_t point)
{
    const LevelWaypoint* waypoint = waypointAt(viewer(), point);
    return waypoint && viewer().lampReaches({waypoint->x, waypoint->y, waypoint->z});
}

bool ViewerWorld::isFacing(std::int32_t point, std::int32_t degrees)
{
    const Viewer& v = viewer();
    const LevelWaypoint* waypoint = waypointAt(v, point);
    const float heading = v.heroState.heading;
    if (!currentHero(v) || !isAimingState(v.heroState.state) || !waypoint || !std::isfinite(heading))
        return false;
    const auto& hero = v.heroState.position;
    const double direction = std::atan2(static_cast<double>(hero[0]) - waypoint->x,
                                        static_cast<double>(waypoint->y) - hero[1]);
    const double off = std::remainder(direction - heading, 2.0 * kPi);
    return static_cast<double>(degrees) >= std::fabs(off) * 180.0 / kPi;
}

std::int32_t ViewerWorld::getFacing()
{
    const Viewer& v = viewer();
    if (!currentHero(v))
        return 0;
    // The angle of the facing direction (-sin h, cos h): 90 faces +y.
    const double heading = v.heroState.heading;
    return compassDegrees(std::atan2(std::cos(heading), -std::sin(heading)) * 180.0 / kPi);
}

std::int32_t ViewerWorld::getHandPose()
{
    const Hero* hero = currentHero(viewer());
    if (!hero || hero->currentHand >= hero->handVariants.size())
        return -1;
    const std::string_view name = hero->handVariants[hero->currentHand].name;
    constexpr std::string_view kHand = "hand";
    const std::size_t at = name.size() > 3 ? name.rfind(kHand) : std::string_view::npos;
    if (at == std::string_view::npos)
        return -1;
    std::int32_t pose = -1;
    const char* digits = name.data() + at + kHand.size();
    const std::from_chars_result read = std::from_chars(digits, name.data() + name.size(), pose);
    return read.ec == std::errc{} ? pose : -1;
}

std::int32_t ViewerWorld::getStateWord(std::int32_t index)
{
    const Viewer& v = viewer();
    switch (index & 0xFF) {
    case 0:
        return static_cast<std::int32_t>(v.heldInputSnapshot);
    case 1:
        return static_cast<std::int32_t>(v.pressedInputSnapshot);
    case 2:
        return v.scriptStateWord;
    default:
        return 0;
    }
}

// ViewerRadio ------------------------------------------------------------------------------------

void ViewerRadio::setCamera(std::int32_t camera)
{
    viewer().switchCamera(camera);
}

std::int32_t ViewerRadio::getCamera()
{
    return viewer().currentCameraNumber();
}

bool ViewerRadio::hasCamera(std::int32_t camera)
{
    const auto& cameras = viewer().cameraNumbers;
    return std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
}

void ViewerRadio::setLedByGame(bool on)
{
    leadHero(viewer(), on);
}

void ViewerRadio::setControl(std::uint32_t bits)
{
    setForcedInput(viewer(), bits);
}

void ViewerRadio::walkLine(std::int32_t point)
{
    Viewer& v = viewer();
    v.targetPoint = waypointAt(v, point) ? point : -1;
    v.rememberedPlace = v.heroState.position;
}

bool ViewerRadio::isWalkingLine()
{
    return viewer().targetPoint >= 0;
}

void ViewerRadio::turnTo(std::int32_t point, std::int32_t durationMs)
{
    viewer().turnHeroToward(point, static_cast<float>(durationMs), false);
}

bool ViewerRadio::isTurning()
{
    return viewer().turn.active;
}

void ViewerRadio::playHeroAnimation(std::int32_t animation, bool flag)
{
    Viewer& v = viewer();
    v.scriptAnimation = animation;
    v.scriptAnimationOnFloor = flag;
    v.scriptAnimationFlag = flag;
    v.heroAddressee = {v.sceneStep, kHeroSpeaker, animation};
}

bool ViewerRadio::isHeroAnimating()
{
    return playsScriptAnimation(viewer());
}

void ViewerRadio::setBands(bool on)
{
    viewer().cinemaBars = on;
}

void ViewerRadio::playVoice(std::int32_t voiceLine)
{
    playVoiceLine(voiceLine);
}

bool ViewerRadio::isSpeaking()
{
    return viewer().isVoicePlaying();
}

void ViewerRadio::giveItem(std::int32_t item)
{
    takeGivenItem(viewer(), item);
}

void ViewerRadio::setAnim(std::int32_t index, std::int32_t value)
{
    if (std::int32_t* state = rowAt(viewer().emitterStates, index))
        *state = value;
}

void ViewerRadio::setLight(bool on)
{
    // Only a hand that holds the flashlight can switch it.
    Viewer& v = viewer();
    const Hero* hero = currentHero(v);
    if (hero && hero->flashlightHandPose(true) == 1)
        v.flashlightOn = on;
}

void ViewerRadio::placeHero(std::int32_t point)
{
    Viewer& v = viewer();
    if (waypointAt(v, point))
        v.scripts.heroPlacement = point;
}

void ViewerRadio::addItem(std::int32_t item)
{
    takeGivenItem(viewer(), item);
}

bool ViewerRadio::isItemShown()
{
    const Viewer& v = viewer();
    return !v.itemTakenText.empty() || v.receivedItemShown;
}

void ViewerRadio::setEffect(std::int32_t emitter, std::int32_t on)
{
    // The game calls the level's animated lights its effect emitters. A start counted with the
    // low byte set makes the world start the light's animation again.
    AnimatedLight* light = rowAt(viewer().level.animatedLights, emitter);
    if (!light)
        return;
    light->switchedOn = on != 0;
    if ((on & 0xFF) != 0)
        light->switchOnCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(light->switchOnCount) + 1u);
}

void ViewerRadio::setCharState(std::int32_t character, std::int32_t value)
{
    if (SceneCharacter* row = rowAt(viewer().level.sceneCharacters, character))
        row->state = value;
}

void ViewerRadio::sendCharTo(std::int32_t character, std::int32_t point)
{
    Viewer& v = viewer();
    SceneCharacter* row = rowAt(v.level.sceneCharacters, character);
    if (!row)
        return;
    row->targetAnimation = point;
    row->state = kCharacterPlaysTarget;
    v.characterAddressee = {v.sceneStep, character, point};
}

bool ViewerRadio::isCharGoing(std::int32_t character, std::int32_t point)
{
    const SceneCharacter* row = rowAt(viewer().level.sceneCharacters, character);
    return row && row->state == kCharacterPlaysTarget && row->targetAnimation == point;
}

void ViewerRadio::walkChar(std::int32_t character, std::int32_t point)
{
    Viewer& v = viewer();
    SceneCharacter* row = rowAt(v.level.sceneCharacters, character);
    const LevelWaypoint* waypoint = waypointAt(v, point);
    if (!row || !waypoint)
        return;
    row->walkStart = row->anim.position;
    row->walkTarget = {waypoint->x, waypoint->y, waypoint->z};
    row->walking = true;
    // The arrival of an earlier walk must not end the wait for this one.
    row->arrived = false;
}

bool ViewerRadio::isCharMoving(std::int32_t character)
{
    const SceneCharacter* row = rowAt(viewer().level.sceneCharacters, character);
    return row && row->walking && !row->arrived;
}

void ViewerRadio::turnChar(std::int32_t character, std::int32_t point, std::int32_t durationMs)
{
    Viewer& v = viewer();
    SceneCharacter* row = rowAt(v.level.sceneCharacters, character);
    const LevelWaypoint* waypoint = waypointAt(v, point);
    if (!row || !waypoint)
        return;
    AnimationState& anim = row->anim;
    const float direction = std::atan2(-(waypoint->x - anim.position[0]), waypoint->y - anim.position[1]);
    const float duration = static_cast<float>(durationMs);
    row->turnFrom = anim.heading;
    row->turnTo = anim.heading + std::remainder(direction - anim.heading, kTwoPi);
    row->turnElapsed = 0.0f;
    row->turnDuration = duration;
    row->turning = duration > 0.0f;
    if (duration < 1.0f)
        anim.heading = std::remainder(row->turnTo, kTwoPi);
}

bool ViewerRadio::isCharTurning(std::int32_t character)
{
    const SceneCharacter* row = rowAt(viewer().level.sceneCharacters, character);
    return row && row->turning;
}

void ViewerRadio::placeChar(std::int32_t character, std::int32_t point)
{
    Viewer& v = viewer();
    SceneCharacter* row = rowAt(v.level.sceneCharacters, character);
    const LevelWaypoint* waypoint = waypointAt(v, point);
    if (!row || !waypoint)
        return;
    row->anim.position = {waypoint->x, waypoint->y, waypoint->z};
    row->anim.heading = waypoint->heading;
    if (const CollisionGrid* grid = v.collisionGrid())
        dropToFloor(row->anim, *grid);
}

void ViewerRadio::setActor(std::int32_t actor, std::int32_t value)
{
    if (LevelActor* row = rowAt(viewer().level.actors, actor)) {
        row->aiState = value;
        row->newState = true;
    }
}

void ViewerRadio::moveActor(std::int32_t actor, std::int32_t target)
{
    Viewer& v = viewer();
    LevelActor* row = rowAt(v.level.actors, actor);
    const PathNode* node = rowAt(v.level.pathNodes, target);
    if (!row || !node)
        return;
    row->scriptTarget = target;
    row->arrivalEntry = -1;
    row->goal = {node->x, node->y, node->z};
    row->aiState = kActorGoesToGoal;
    row->newState = true;
}

bool ViewerRadio::isActorMoving(std::int32_t actor)
{
    const LevelActor* row = rowAt(viewer().level.actors, actor);
    return row && row->aiState == kActorGoesToGoal;
}

void ViewerRadio::placeActor(std::int32_t actor, std::int32_t point)
{
    Viewer& v = viewer();
    LevelActor* row = rowAt(v.level.actors, actor);
    const LevelWaypoint* waypoint = waypointAt(v, point);
    if (!row || !waypoint)
        return;
    // The creature's stored start place stays: only where it stands now changes.
    row->anim.position = {waypoint->x, waypoint->y, waypoint->z};
    row->anim.heading = waypoint->heading;
}

void ViewerRadio::enableActor(std::int32_t actor)
{
    LevelActor* row = rowAt(viewer().level.actors, actor);
    if (row && row->mode == kActorOff) {
        row->mode = kActorActive;
        row->active = true;
    }
}

void ViewerRadio::disableActor(std::int32_t actor)
{
    LevelActor* row = rowAt(viewer().level.actors, actor);
    if (row && row->mode == kActorActive) {
        row->mode = kActorOff;
        row->active = false;
    }
}

void ViewerRadio::fadeOut(std::int32_t durationMs)
{
    fadeToBlack(viewer(), durationMs);
}

void ViewerRadio::setBrightness(std::int32_t level)
{
    Viewer& v = viewer();
    v.flashLevel = static_cast<float>(std::clamp(level, 0, kFullLevel)) / static_cast<float>(kFullLevel);
    v.flashCountdown = kLightFlashMs;
}

void ViewerRadio::shakeScreen(std::int32_t strength, std::int32_t durationMs)
{
    shakePicture(viewer(), strength, durationMs);
}

void ViewerRadio::saveVariant()
{
    Viewer& v = viewer();
    const Hero* hero = currentHero(v);
    v.savedVariant = hero && hero->currentVariant < hero->modelVariants.size()
                         ? static_cast<std::int32_t>(hero->currentVariant)
                         : -1;
}

void ViewerRadio::restoreVariant()
{
    Viewer& v = viewer();
    Hero* hero = currentHero(v);
    if (!hero)
        return;
    if (v.savedVariant >= 0 && static_cast<std::size_t>(v.savedVariant) < hero->modelVariants.size())
        hero->currentVariant = static_cast<std::uint64_t>(v.savedVariant);
    rebuildHeroModel(v);
}

void ViewerRadio::useWeapon(std::int32_t weapon)
{
    Viewer& v = viewer();
    Hero* hero = currentHero(v);
    if (!hero)
        return;
    // A weapon without a variant leaves the hand as it is.
    hero->currentVariant = hero->variantForWeapon(weapon);
    rebuildHeroModel(v);
}

void ViewerRadio::examine(std::int32_t object)
{
    Viewer& v = viewer();
    if (!rowAt(v.level.objects, object))
        return;
    v.examinedObject = object;
    v.examineClosing = false;
    v.examineTimer = 0.0f;
    v.examinedPose.reset();
}

void ViewerRadio::endExamine()
{
    Viewer& v = viewer();
    if (v.examinedObject < 0)
        return;
    v.examineClosing = true;
    v.examineTimer = 0.0f;
}

void ViewerRadio::playObjectAnimation(std::int32_t object, std::int32_t animation)
{
    Viewer& v = viewer();
    LevelObject* row = rowAt(v.level.objects, object);
    if (!row)
        return;
    row->moveAnimation = animation;
    row->moving = true;
    v.objectAddressee = {v.sceneStep, object, animation};
}

bool ViewerRadio::isObjectAnimating(std::int32_t object)
{
    const LevelObject* row = rowAt(viewer().level.objects, object);
    return row && row->moving;
}

} // namespace duskward
