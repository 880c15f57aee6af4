#pragma once
// The `Viewer`'s side of `ScriptWorld`: what the level scripts' world operations do to the
// running game. `main` builds one beside the `Viewer` on its own stack and stores its address in
// the level-script player before the first frame; both live until `main` returns.
//
// The operations only store what the world reads in its next frames: the scripts' hold on the
// hero (`scriptControl`, `forcedInput`, the scripted animation, the walk path, the timed turn),
// the fade, the shake, the bands and the end-of-game word; the questions answer from the hero's
// facing, its hand and the frame's input. `playVoice` says a voice line at once
// (`Viewer::playVoiceLine`, world/voice_lines.cpp) and `isSpeaking` is true while it plays. The
// operations that the scenes' `ViewerRadio` has too share its bodies
// (world/viewer_interfaces.cpp). A point is an index into the level's waypoints; an operation
// given one outside the list does nothing, and a test answers false.
#include "script/script_world.h"

#include <cstdint>
#include <string>

namespace duskward {

struct Viewer;

class ViewerWorld final : public ScriptWorld {
public:
    explicit ViewerWorld(Viewer& viewer) : viewer_(&viewer) {}

    Viewer& viewer() const { return *viewer_; }

    void startFade(std::int32_t mode, std::int32_t from, std::int32_t to, std::int32_t durationMs) override;
    void fadeOut(std::int32_t durationMs) override;
    void shakeScreen(std::int32_t strength, std::int32_t durationMs) override;
    void setBands(bool on) override;
    void rumble(std::int32_t strength, std::int32_t durationMs) override;
    void playVoice(std::int32_t voiceLine) override;
    bool isSpeaking() override;
    void showDocument(const std::string& name) override;
    void setStateWord(std::int32_t value) override;
    void setLedByGame(bool on) override;
    void setControl(std::uint32_t bits) override;
    void playHeroAnimation(std::int32_t animation, bool onFloor, bool secondFlag) override;
    bool isHeroAnimating() override;
    void turnTo(std::int32_t point, std::int32_t durationMs, bool flip) override;
    // Starts the hero's walk along the straight line between two points: the five parameters are
    // the idle, forward and backward animations and the forward and backward input masks; the
    // hero starts at `speed` (0..1) of the way, on the floor found there.
    void walkPath(std::int32_t fromPoint, std::int32_t toPoint, const std::array<std::int32_t, 5>& parameters,
                  float speed) override;
    void endPath() override;
    bool isPointInBeam(std::int32_t point) override;
    bool isFacing(std::int32_t point, std::int32_t degrees) override;
    std::int32_t getFacing() override;
    // The number after the last "hand" in the name of the hero's current hand variant
    // ("lefthand/harrowell/hand2" gives 2); -1 without one.
    std::int32_t getHandPose() override;
    // 0 the frame's held input bits, 1 those newly held, 2 the end-of-game word; 0 for any other
    // index (its low byte counts).
    std::int32_t getStateWord(std::int32_t index) override;

private:
    Viewer* viewer_;
};

// The book a script names, as a path in the game folder: leading '\' and '/' dropped, every '\'
// made '/'. Empty when the shared name check refuses it (it would leave the game folder).
std::string scriptDocumentPath(const std::string& name);

// Degrees brought into 0..359 the way the scripts read a facing: rounded to the nearest whole
// degree, halves away from zero, then taken modulo 360; 0 for a value that is not finite.
std::int32_t compassDegrees(double degrees);

} // namespace duskward
