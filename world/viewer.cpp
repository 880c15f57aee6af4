/*
 * Answers small read-only questions about the running game's record and writes its play-log lines,
 * whose prefix uses the same level and camera lookups.
 */
#include "world/viewer.h"

#include "app/platform.h"
#include "app/play_log.h"
#include "render/renderer.h"

namespace duskward {
namespace {

std::int32_t numberAt(const std::vector<std::int32_t>& numbers, std::size_t index)
{
    // An empty list or an index at its end gives -1: index 2 of two entries is refused before the
    // read.
    return index < numbers.size() ? numbers[index] : -1;
}

} // namespace

Viewer::Viewer()
{
    setDefaultKeyBindings(keyBindings);
}

std::int32_t Viewer::currentLevelNumber() const
{
    return numberAt(levelNumbers, levelIndex);
}

std::int32_t Viewer::currentCameraNumber() const
{
    return numberAt(cameraNumbers, cameraIndex);
}

const CollisionGrid* Viewer::collisionGrid() const
{
    return levelLoaded && level.hasCollision ? &level.collision : nullptr;
}

bool Viewer::isModeTwoMessageShowing() const
{
    return !scripts.question.waiting() && scripts.message.pending && scripts.message.mode == 2;
}

bool Viewer::lampReaches(const std::array<float, 3>& point) const
{
    const LampLight& lamp = lampLight;
    if (!lamp.lit)
        return false;
    // Any factor above zero counts, so a faintly lit point is reached too.
    return spotFactor({lamp.place[0], lamp.place[1], lamp.place[2]},
                      {lamp.direction[0], lamp.direction[1], lamp.direction[2]}, {point[0], point[1], point[2]},
                      {lamp.range, lamp.cone}) > 0.0f;
}

void Viewer::logLine(const std::string& message) const
{
    const auto& place = heroState.position;
    // Dividing as a double keeps the fraction: 12500 ticks are logged as 12.5 seconds.
    writeLogLine(formatGameLogPrefix(static_cast<double>(getTicks()) / 1000.0, currentLevelNumber(),
                                     currentCameraNumber(), place[0], place[1], place[2]) +
                 message);
}

} // namespace duskward
