#pragma once
// The `Viewer`'s side of `ScriptWorld`: what the level scripts' world operations do to the
// running game. `main` builds one beside the `Viewer` on its own stack and stores its address in
// the level-script player before the first frame; both live until `main` returns.
//
// Not carried out yet: every operation below leaves the `Viewer` unchanged and every test answers
// false (0 or -1 for the numbers), as if the scripts had no world. The operations' effects on the
// `Viewer` replace these bodies one by one.
#include "script/script_world.h"

namespace duskward {

struct Viewer;

class ViewerWorld final : public ScriptWorld {
public:
    explicit ViewerWorld(Viewer& viewer) : viewer_(&viewer) {}

    Viewer& viewer() const { return *viewer_; }

    void startFade(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void fadeOut(std::int32_t) override {}
    void shakeScreen(std::int32_t, std::int32_t) override {}
    void setBands(bool) override {}
    void rumble(std::int32_t, std::int32_t) override {}
    void playVoice(std::int32_t) override {}
    bool isSpeaking() override { return false; }
    void showDocument(const std::string&) override {}
    void setStateWord(std::int32_t) override {}
    void setLedByGame(bool) override {}
    void setControl(std::uint32_t) override {}
    void playHeroAnimation(std::int32_t, bool, bool) override {}
    bool isHeroAnimating() override { return false; }
    void turnTo(std::int32_t, std::int32_t, bool) override {}
    void walkPath(std::int32_t, std::int32_t, const std::array<std::int32_t, 5>&, float) override {}
    void endPath() override {}
    bool isPointInBeam(std::int32_t) override { return false; }
    bool isFacing(std::int32_t, std::int32_t) override { return false; }
    std::int32_t getFacing() override { return 0; }
    std::int32_t getHandPose() override { return -1; }
    std::int32_t getStateWord(std::int32_t) override { return 0; }

private:
    Viewer* viewer_;
};

} // namespace duskward
