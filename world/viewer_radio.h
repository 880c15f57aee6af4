#pragma once
// The `Viewer`'s side of `RadioActions`: what the commands of scene files do to the running game.
// `Viewer::updateScenePlayer` makes one on its stack for each call.
//
// Like `ViewerWorld`, whose shared operations have the same bodies (world/viewer_interfaces.cpp),
// the operations only store what the world reads in its next frames: the camera is the one
// exception, entered at once. `queueSound` queues a sound of the level's list under the next of
// the keys that the scripts' sounds take in turn (world/world_sounds.cpp); the world frame plays
// it with theirs. `playVoice` says a voice line and names its speaker (world/voice_lines.cpp);
// `isSpeaking` is true while it plays. The hero's animation, a scene character sent off and a
// level object's animation are also noted with the scene step, for the guess of who speaks the
// scene's voice lines. Indices outside their lists (points, characters, actors, objects, emitters, the
// level's animated parts, path nodes) are ignored, and a test about one answers false.
#include "script/radio_actions.h"

#include <cstdint>

namespace duskward {

struct Viewer;

class ViewerRadio final : public RadioActions {
public:
    explicit ViewerRadio(Viewer& viewer) : viewer_(&viewer) {}

    Viewer& viewer() const { return *viewer_; }

    void setCamera(std::int32_t camera) override;
    std::int32_t getCamera() override;
    bool hasCamera(std::int32_t camera) override;
    void setLedByGame(bool on) override;
    void setControl(std::uint32_t bits) override;
    void walkLine(std::int32_t point) override;
    bool isWalkingLine() override;
    void turnTo(std::int32_t point, std::int32_t durationMs) override;
    bool isTurning() override;
    void playHeroAnimation(std::int32_t animation, bool flag) override;
    bool isHeroAnimating() override;
    void setBands(bool on) override;
    void playVoice(std::int32_t voiceLine) override;
    bool isSpeaking() override;
    void giveItem(std::int32_t item) override;
    void setAnim(std::int32_t index, std::int32_t value) override;
    void setLight(bool on) override;
    void placeHero(std::int32_t point) override;
    void queueSound(std::int32_t soundIndex, std::int32_t note, std::int32_t left, std::int32_t right) override;
    void addItem(std::int32_t item) override;
    bool isItemShown() override;
    void setEffect(std::int32_t emitter, std::int32_t on) override;
    void setCharState(std::int32_t character, std::int32_t value) override;
    // The character plays animation `point` once (state 4); the scenes call the animation a point.
    void sendCharTo(std::int32_t character, std::int32_t point) override;
    bool isCharGoing(std::int32_t character, std::int32_t point) override;
    void walkChar(std::int32_t character, std::int32_t point) override;
    bool isCharMoving(std::int32_t character) override;
    void turnChar(std::int32_t character, std::int32_t point, std::int32_t durationMs) override;
    bool isCharTurning(std::int32_t character) override;
    void placeChar(std::int32_t character, std::int32_t point) override;
    void setActor(std::int32_t actor, std::int32_t value) override;
    void moveActor(std::int32_t actor, std::int32_t target) override;
    bool isActorMoving(std::int32_t actor) override;
    void placeActor(std::int32_t actor, std::int32_t point) override;
    void enableActor(std::int32_t actor) override;
    void disableActor(std::int32_t actor) override;
    void fadeOut(std::int32_t durationMs) override;
    void setBrightness(std::int32_t level) override;
    void shakeScreen(std::int32_t strength, std::int32_t durationMs) override;
    void saveVariant() override;
    void restoreVariant() override;
    void useWeapon(std::int32_t weapon) override;
    void examine(std::int32_t object) override;
    void endExamine() override;
    void playObjectAnimation(std::int32_t object, std::int32_t animation) override;
    bool isObjectAnimating(std::int32_t object) override;

    // Says a scene's voice line (world/voice_lines.cpp): `Viewer::playVoiceLine`, then the line
    // is marked as the scene's, stamped with the scene step, and its speaker is the built-in
    // table's for the scene file and the line, logged with the reason "the scene's table" (for a
    // "radio\" scene corrected by the voice's pitch against the hero's mouth rig, and the reason
    // says so); a line
    // the table does not know keeps kVoiceSpeakerUnknown and no speaker line, for lip sync to
    // guess. The speaker of the scene's line before (the one before that when it was nobody) is
    // kept as `previousSpeaker`.
    void playVoiceLine(std::int32_t voiceLine);

private:
    Viewer* viewer_;
};

// The check of a radio message's speaker by its voice, for a line that `voiceSpeaker` gives to the
// hero or to nobody while a hero plays and the scene file lies in "radio\": with the hero's mouth
// rig and the voice's pitch, a line given to the hero whose voice is not of the rig's letter goes
// to nobody ("the scene's table, not the hero's voice"), and a woman's line given to nobody goes
// to a heroine ("the scene's table, the hero's voice"). Otherwise the speaker stays. The reason
// for the speaker's log line: "the scene's table" when nothing changed.
const char* checkRadioVoiceSpeaker(Viewer& viewer);

} // namespace duskward
