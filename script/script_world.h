#pragma once
// The interface through which the level scripts act on the world without knowing the `Viewer`.
// The level-script player holds a pointer to it (the `ViewerWorld` that `main` builds beside the
// `Viewer`); natives that need the world do nothing while that pointer is empty.
//
// The operations keep the order in which the natives know them. A point is an index into the
// level's waypoint list; an operation ignores a point that is negative or past the list, and a
// test then answers false.
#include <array>
#include <cstdint>
#include <string>

namespace duskward {

class ScriptWorld {
public:
    virtual ~ScriptWorld() = default;

    // A fade of the picture from one level (0-255) to another over the duration.
    virtual void startFade(std::int32_t mode, std::int32_t from, std::int32_t to, std::int32_t durationMs) = 0;
    // A fade to black that keeps the picture black once it has ended.
    virtual void fadeOut(std::int32_t durationMs) = 0;
    virtual void shakeScreen(std::int32_t strength, std::int32_t durationMs) = 0;
    // The letterbox bands.
    virtual void setBands(bool on) = 0;
    // Rumbles the gamepad; strength 0-255.
    virtual void rumble(std::int32_t strength, std::int32_t durationMs) = 0;
    virtual void playVoice(std::int32_t voiceLine) = 0;
    virtual bool isSpeaking() = 0;
    // Opens the book of that name.
    virtual void showDocument(const std::string& name) = 0;
    // The scripts' end-of-game request.
    virtual void setStateWord(std::int32_t value) = 0;
    // The game leads the hero (on) or gives it back to the player (off).
    virtual void setLedByGame(bool on) = 0;
    // The input the game gives the hero while it leads it: HeldInput bits.
    virtual void setControl(std::uint32_t bits) = 0;
    virtual void playHeroAnimation(std::int32_t animation, bool onFloor, bool secondFlag) = 0;
    virtual bool isHeroAnimating() = 0;
    // Turns the hero toward a point over the duration (half a turn further when flipped).
    virtual void turnTo(std::int32_t point, std::int32_t durationMs, bool flip) = 0;
    // Walks the hero along the straight path between two points.
    virtual void walkPath(std::int32_t fromPoint, std::int32_t toPoint,
                          const std::array<std::int32_t, 5>& parameters, float speed) = 0;
    virtual void endPath() = 0;
    virtual bool isPointInBeam(std::int32_t point) = 0;
    // Whether the aiming hero faces the point within the given degrees.
    virtual bool isFacing(std::int32_t point, std::int32_t degrees) = 0;
    // The hero's facing in whole degrees, 0-359.
    virtual std::int32_t getFacing() = 0;
    // The number of the hero's current hand pose; -1 when there is none.
    virtual std::int32_t getHandPose() = 0;
    virtual std::int32_t getStateWord(std::int32_t index) = 0;
};

} // namespace duskward
