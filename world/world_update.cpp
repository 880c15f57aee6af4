// The world update of a frame: the hero's way through the level's trigger planes and zones, the
// level scripts, the level's own things (world/level_entities.cpp), and what the scripts ask of
// the world (a camera, a place for the hero, another level). Also the use key's zone action and
// the hero's walk along a script's path.
//
// The hero meets trigger planes and zones through a probe: the hero's place raised by 100, kept
// from frame to frame in `triggerProbe`. A move of the probe that crosses a trigger plane starts
// the plane's entering or leaving script, when the plane's row applies to the current camera;
// each zone reports the probe coming in or going out. Every placement of the hero makes the probe
// invalid, so that the next frame counts no crossing for the jump and tests every zone afresh: a
// placed hero gets the "in" of every zone it stands in, also of those it stood in before.
//
// A level change (the last request taken) replaces the level's rows and models: nothing here
// holds on to them across it.
#include "world/viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace duskward {
namespace {

constexpr float kProbeHeight = 100.0f;
// A zone with this flag starts its action only while the hero faces its direction.
constexpr std::int32_t kZoneFacingTest = 2;
constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

bool hasZoneRow(const Viewer& viewer, std::int32_t zone)
{
    return zone >= 0 && static_cast<std::size_t>(zone) < viewer.level.zoneRows.size();
}

// The trigger planes crossed by the probe's move since the last frame, each starting its row's
// script when the row applies to the current camera.
void passTriggerPlanes(Viewer& viewer, const std::array<float, 3>& probe)
{
    const TriggerProbe& last = viewer.triggerProbe;
    if (!viewer.levelLoaded || !last.valid || (last.x == probe[0] && last.y == probe[1] && last.z == probe[2]))
        return;
    viewer.level.triggers.collectCrossings({last.x, last.y, last.z}, probe, viewer.triggerCrossings);
    const std::int32_t camera = viewer.currentCameraNumber();
    for (const TriggerCrossing& crossing : viewer.triggerCrossings) {
        if (crossing.trigger < 0 || static_cast<std::size_t>(crossing.trigger) >= viewer.level.triggerRows.size())
            continue;
        const TriggerRow& row = viewer.level.triggerRows[static_cast<std::size_t>(crossing.trigger)];
        if (row.camera >= 0 && row.camera != camera)
            continue;
        viewer.logLine("pass trigger " + std::to_string(crossing.trigger) +
                       (crossing.startedInFront ? " entering" : " leaving"));
        viewer.scripts.startAt(crossing.startedInFront ? row.enterScript : row.leaveScript);
    }
}

// Which zones hold the probe. While the probe is not valid (the hero was placed) every zone
// starts out as not holding it.
void passZones(Viewer& viewer, const std::array<float, 3>& probe)
{
    const std::size_t rows = viewer.levelLoaded ? viewer.level.zoneRows.size() : 0;
    if (!viewer.triggerProbe.valid || viewer.zonesInside.size() != rows) {
        viewer.zonesInside.assign(rows, false);
        viewer.activeZones.clear();
        viewer.actionZone = -1;
    }
    const std::size_t volumes = viewer.levelLoaded ? viewer.level.triggers.zones.size() : 0;
    const std::size_t tested = std::min(viewer.zonesInside.size(), volumes);
    for (std::size_t i = 0; i < tested; ++i) {
        const bool inside = TriggerZones::volumeContains(viewer.level.triggers.zones[i], probe);
        if (inside != viewer.zonesInside[i]) {
            viewer.zonesInside[i] = inside;
            viewer.onZoneChange(static_cast<std::int32_t>(i), inside);
        }
    }
}

void takeHeroPlacement(Viewer& viewer)
{
    const std::int32_t point = viewer.scripts.takeHeroPlacement();
    if (point < 0 || static_cast<std::size_t>(point) >= viewer.level.waypoints.size())
        return;
    const LevelWaypoint waypoint = viewer.level.waypoints[static_cast<std::size_t>(point)];
    viewer.placeHero({waypoint.x, waypoint.y, waypoint.z}, waypoint.heading);
}

} // namespace

void Viewer::updateWorld(float elapsedMs)
{
    if (heroPlaced && heroIndex < heroes.size()) {
        const auto& place = heroState.position;
        const std::array<float, 3> probe{place[0], place[1], place[2] + kProbeHeight};
        passTriggerPlanes(*this, probe);
        passZones(*this, probe);
        triggerProbe = {probe[0], probe[1], probe[2], true};
    }

    scripts.update(elapsedMs);

    if (!cameraNumbers.empty() && isLevelLit() != viewLit)
        enterCameraView();

    updateScenePlayer(elapsedMs);
    updateObjectMoves(elapsedMs);
    updateSceneCharacters(elapsedMs);

    if (receivedItemShown)
        receivedItemTimer += elapsedMs;
    // The glints spin and pulse with periods that divide kGlintPeriodMs (render/scene_sprites.h):
    // a clock kept modulo it shows the same glints and keeps its precision however long the game runs.
    glintTime = std::fmod(glintTime + elapsedMs, kGlintPeriodMs);

    updateLevelEntities(wholeMilliseconds(elapsedMs));

    const std::int32_t cameraRequest = scripts.takeCameraRequest();
    if (cameraRequest >= 0)
        switchCamera(cameraRequest);
    takeHeroPlacement(*this);
    const std::int32_t levelRequest = scripts.takeLevelRequest();
    if (levelRequest >= 0)
        changeLevel(levelRequest);

    if (scripts.missingNatives.size() != titleNativeCount) {
        titleNativeCount = scripts.missingNatives.size();
        updateWindowTitle();
    }
}

void Viewer::onZoneChange(std::int32_t zone, bool inside)
{
    if (!hasZoneRow(*this, zone))
        return;
    logLine("zone " + std::to_string(zone) + (inside ? " in" : " out"));
    const ZoneRow& row = level.zoneRows[static_cast<std::size_t>(zone)];
    scripts.startAt(inside ? row.enterScript : row.leaveScript);
    if (inside)
        activeZones.push_back(zone);
    else
        std::erase(activeZones, zone);

    // The use key starts the action of the zone entered last among those that have one.
    actionZone = -1;
    for (auto it = activeZones.rbegin(); it != activeZones.rend(); ++it)
        if (hasZoneRow(*this, *it) && level.zoneRows[static_cast<std::size_t>(*it)].actionScript != 0) {
            actionZone = *it;
            break;
        }
}

void Viewer::tryZoneAction()
{
    if (!heroPlaced || heroIndex >= heroes.size() || scripts.question.waiting() || scripts.message.pending)
        return;
    if (!hasZoneRow(*this, actionZone)) {
        scripts.startAt(level.actionScript);
        return;
    }
    const ZoneRow& row = level.zoneRows[static_cast<std::size_t>(actionZone)];
    if (!heroFacesZone(row))
        return;
    std::string line = "zone " + std::to_string(actionZone) + " action";
    if (!scripts.startAt(row.actionScript))
        line += " not started: " + std::to_string(scripts.runningContextCount()) + " scripts busy";
    logLine(line);
}

bool Viewer::heroFacesZone(const ZoneRow& row) const
{
    if ((row.flags & kZoneFacingTest) == 0)
        return true;
    // The angle of the facing direction (-sin h, cos h), in degrees: 90 faces +y.
    const float heading = heroState.heading;
    const float facing = std::atan2(std::cos(heading), -std::sin(heading)) * kDegreesPerRadian;
    return std::fabs(facing - static_cast<float>(row.facingDirection)) <= static_cast<float>(row.facingTolerance);
}

void WalkPath::clampProgress()
{
    const float end = length > 0.0f ? length : 0.0f;
    if (!(progress > 0.0f))
        progress = 0.0f;
    else if (progress > end)
        progress = end;
}

void Viewer::followWalkPath(const Model& model, float elapsedMs)
{
    const bool forward = (heldInputSnapshot & walkPath.forwardMask) != 0;
    const bool backward = !forward && (heldInputSnapshot & walkPath.backwardMask) != 0;
    const std::int32_t number =
        forward ? walkPath.forwardAnimation : backward ? walkPath.backwardAnimation : walkPath.idleAnimation;
    std::int32_t animation = model.animationIndex(number);
    if (animation < 0)
        animation = model.animationIndex(walkPath.idleAnimation);

    // The animation plays and turns the hero where it stands; only its forward travel moves the
    // hero, along the path.
    const AnimationMotion motion = heroState.play(model, animation, elapsedMs);
    heroState.heading = std::remainder(heroState.heading + motion.turn, kTwoPi);
    const float travel = motion.travel[1];
    if (forward)
        walkPath.progress += travel;
    else if (backward)
        walkPath.progress -= travel;
    walkPath.clampProgress();

    const auto& points = level.waypoints;
    const auto valid = [&points](std::int32_t point) {
        return point >= 0 && static_cast<std::size_t>(point) < points.size();
    };
    if (!valid(walkPath.fromPoint) || !valid(walkPath.toPoint))
        return;
    const LevelWaypoint& from = points[static_cast<std::size_t>(walkPath.fromPoint)];
    const LevelWaypoint& to = points[static_cast<std::size_t>(walkPath.toPoint)];
    const float along = walkPath.length > 0.0f ? walkPath.progress / walkPath.length : 0.0f;
    const std::array<float, 3> onPath{from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along,
                                      from.z + (to.z - from.z) * along};
    const float turned = from.heading + std::remainder(to.heading - from.heading, kTwoPi) * along;
    // Waypoints that are not numbers leave the hero where it stands.
    if (std::isfinite(onPath[0]) && std::isfinite(onPath[1]) && std::isfinite(onPath[2]) && std::isfinite(turned)) {
        heroState.position = onPath;
        heroState.heading = turned;
    }
}

} // namespace duskward
