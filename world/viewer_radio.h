#pragma once
// The `Viewer`'s side of `RadioActions`: what the commands of scene files do to the running game.
// `Viewer::updateScenePlayer` makes one on its stack for each call.
//
// `queueSound` queues a sound of the level's list under the next of the keys that the scripts'
// sounds take in turn (world/world_sounds.cpp); the world frame plays it with theirs.
//
// Not carried out yet: every other operation below leaves the `Viewer` unchanged and every test
// answers false (-1 for the camera), as if the scenes had no world. A scene therefore runs its
// commands and its timed waits; its other waits end at once, and a camera change ends at once
// because no camera counts as the level's.
#include "script/radio_actions.h"

namespace duskward {

struct Viewer;

class ViewerRadio final : public RadioActions {
public:
    explicit ViewerRadio(Viewer& viewer) : viewer_(&viewer) {}

    Viewer& viewer() const { return *viewer_; }

    void setCamera(std::int32_t) override {}
    std::int32_t getCamera() override { return -1; }
    bool hasCamera(std::int32_t) override { return false; }
    void setLedByGame(bool) override {}
    void setControl(std::uint32_t) override {}
    void walkLine(std::int32_t) override {}
    bool isWalkingLine() override { return false; }
    void turnTo(std::int32_t, std::int32_t) override {}
    bool isTurning() override { return false; }
    void playHeroAnimation(std::int32_t, bool) override {}
    bool isHeroAnimating() override { return false; }
    void setBands(bool) override {}
    void playVoice(std::int32_t) override {}
    bool isSpeaking() override { return false; }
    void giveItem(std::int32_t) override {}
    void setAnim(std::int32_t, std::int32_t) override {}
    void setLight(bool) override {}
    void placeHero(std::int32_t) override {}
    void queueSound(std::int32_t soundIndex, std::int32_t note, std::int32_t left, std::int32_t right) override;
    void addItem(std::int32_t) override {}
    bool isItemShown() override { return false; }
    void setEffect(std::int32_t, std::int32_t) override {}
    void setCharState(std::int32_t, std::int32_t) override {}
    void sendCharTo(std::int32_t, std::int32_t) override {}
    bool isCharGoing(std::int32_t, std::int32_t) override { return false; }
    void walkChar(std::int32_t, std::int32_t) override {}
    bool isCharMoving(std::int32_t) override { return false; }
    void turnChar(std::int32_t, std::int32_t, std::int32_t) override {}
    bool isCharTurning(std::int32_t) override { return false; }
    void placeChar(std::int32_t, std::int32_t) override {}
    void setActor(std::int32_t, std::int32_t) override {}
    void moveActor(std::int32_t, std::int32_t) override {}
    bool isActorMoving(std::int32_t) override { return false; }
    void placeActor(std::int32_t, std::int32_t) override {}
    void enableActor(std::int32_t) override {}
    void disableActor(std::int32_t) override {}
    void fadeOut(std::int32_t) override {}
    void setBrightness(std::int32_t) override {}
    void shakeScreen(std::int32_t, std::int32_t) override {}
    void saveVariant() override {}
    void restoreVariant() override {}
    void useWeapon(std::int32_t) override {}
    void examine(std::int32_t) override {}
    void endExamine() override {}
    void playObjectAnimation(std::int32_t, std::int32_t) override {}
    bool isObjectAnimating(std::int32_t) override { return false; }

private:
    Viewer* viewer_;
};

} // namespace duskward
