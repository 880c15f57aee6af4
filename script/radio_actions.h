#pragma once
// The interface through which scene command files (radio messages and scripted scenes) act on
// the world without knowing the `Viewer`: the scene player (scene_player.h) calls it, and the
// world's `ViewerRadio` carries it out.
//
// The operations keep the order in which the scene commands know them. A point is an index into
// the level's waypoint list; a character, actor or object is an index into the level's scene
// characters, actors or objects. Every operation ignores an index that is negative or past its
// list, and a test then answers false.
#include <cstdint>

namespace duskward {

class RadioActions {
public:
    virtual ~RadioActions() = default;

    virtual void setCamera(std::int32_t camera) = 0;
    // The current camera number; -1 when the level has no camera list.
    virtual std::int32_t getCamera() = 0;
    // Whether the level has a camera of that number. A scene's camera change waits until the
    // camera is current, which never happens for a camera the level lacks: such a wait ends at once.
    virtual bool hasCamera(std::int32_t camera) = 0;
    virtual void setLedByGame(bool on) = 0;
    // HeldInput bits.
    virtual void setControl(std::uint32_t bits) = 0;
    virtual void walkLine(std::int32_t point) = 0;
    virtual bool isWalkingLine() = 0;
    virtual void turnTo(std::int32_t point, std::int32_t durationMs) = 0;
    virtual bool isTurning() = 0;
    virtual void playHeroAnimation(std::int32_t animation, bool flag) = 0;
    virtual bool isHeroAnimating() = 0;
    virtual void setBands(bool on) = 0;
    virtual void playVoice(std::int32_t voiceLine) = 0;
    virtual bool isSpeaking() = 0;
    // Gives the item and announces it.
    virtual void giveItem(std::int32_t item) = 0;
    // Sets the state of one of the level's animated parts.
    virtual void setAnim(std::int32_t index, std::int32_t value) = 0;
    // The flashlight.
    virtual void setLight(bool on) = 0;
    virtual void placeHero(std::int32_t point) = 0;
    // Plays a sound of the level's bank; levels 0-127.
    virtual void queueSound(std::int32_t soundIndex, std::int32_t note, std::int32_t left, std::int32_t right) = 0;
    virtual void addItem(std::int32_t item) = 0;
    // Whether a received item is still announced.
    virtual bool isItemShown() = 0;
    // Switches an effect emitter; a non-zero low byte of `on` restarts its effect.
    virtual void setEffect(std::int32_t emitter, std::int32_t on) = 0;
    virtual void setCharState(std::int32_t character, std::int32_t value) = 0;
    virtual void sendCharTo(std::int32_t character, std::int32_t point) = 0;
    virtual bool isCharGoing(std::int32_t character, std::int32_t point) = 0;
    virtual void walkChar(std::int32_t character, std::int32_t point) = 0;
    virtual bool isCharMoving(std::int32_t character) = 0;
    virtual void turnChar(std::int32_t character, std::int32_t point, std::int32_t durationMs) = 0;
    virtual bool isCharTurning(std::int32_t character) = 0;
    virtual void placeChar(std::int32_t character, std::int32_t point) = 0;
    // The actor's behaviour.
    virtual void setActor(std::int32_t actor, std::int32_t value) = 0;
    // Sends the actor to a row of the level's target list.
    virtual void moveActor(std::int32_t actor, std::int32_t target) = 0;
    virtual bool isActorMoving(std::int32_t actor) = 0;
    virtual void placeActor(std::int32_t actor, std::int32_t point) = 0;
    virtual void enableActor(std::int32_t actor) = 0;
    virtual void disableActor(std::int32_t actor) = 0;
    virtual void fadeOut(std::int32_t durationMs) = 0;
    // The light level, 0-255.
    virtual void setBrightness(std::int32_t level) = 0;
    virtual void shakeScreen(std::int32_t strength, std::int32_t durationMs) = 0;
    // Remembers the hero's current model variant, and puts it back.
    virtual void saveVariant() = 0;
    virtual void restoreVariant() = 0;
    virtual void useWeapon(std::int32_t weapon) = 0;
    virtual void examine(std::int32_t object) = 0;
    virtual void endExamine() = 0;
    virtual void playObjectAnimation(std::int32_t object, std::int32_t animation) = 0;
    virtual bool isObjectAnimating(std::int32_t object) = 0;
};

} // namespace duskward
