// Lip sync in the world: which item's mouth the voice line moves, the rigs kept by model and the
// curves kept by sound (audio/lip_sync.h builds both), and the guess of who says a scene's line
// that the speaker table does not know.
//
// The draw list's collectors call `applyLipSync` for the hero's body (speaker 0), every scene
// character (1 + index) and every shown level object (1000 + index); creatures never talk. A line
// of the level scripts moves the hero's mouth when its dialogue file is his ("HA_..." for the
// hero whose model name begins with H); a scene's line moves its speaker's, the table's or the
// guessed one. The frame's cost is a map lookup for the rig and the curve, one sample and the
// jaw's points: the item's points keep their room from frame to frame, so nothing is allocated
// once a rig and a curve exist.
#include "world/viewer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace duskward {
namespace {

// The loudness of a clip is measured every sixtieth of a second, a frame of the game.
constexpr float kMouthCurveStep = 1.0f / 60.0f;
// Speaker numbers (audio/voice_lines.h): scene characters from 1, level objects from 1000.
constexpr std::int32_t kFirstSceneCharacterSpeaker = 1;
// The hero's animations during which a scene's line is not his: he listens, or has no face to
// the camera.
constexpr std::array<std::int32_t, 4> kHeroSilentAnimations{1, 400, 401, 403};
// The hero's scripted animations in which he talks.
constexpr std::array<std::int32_t, 2> kHeroTalkingAnimations{402, 404};
// A voice above this is a woman's, at or below a man's, for the guess.
constexpr float kGuessWomanAboveHz = 210.0f;
// The candidate whose rig's pitch is nearest the voice wins when the next is this much farther.
constexpr float kGuessPitchMargin = 15.0f;

bool contains(std::span<const std::int32_t> values, std::int32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

const MouthRig* Viewer::mouthRigFor(const Model& model)
{
    const auto count = static_cast<std::int32_t>(
        std::min<std::size_t>(model.points.size(), std::numeric_limits<std::int32_t>::max() - 1) + 1);
    MouthRigEntry& entry = mouthRigs.try_emplace(&model).first->second;
    if (entry.pointCount != count) {
        entry.rig = buildMouthRig(model);
        entry.pointCount = count;
    }
    const MouthRig& rig = entry.rig;
    return rig.headBone < 0 || rig.model.parts.empty() ? nullptr : &rig;
}

const Model* Viewer::modelOfMouthRig(const Model* model) const
{
    for (const auto& [owner, entry] : mouthRigs)
        if (&entry.rig.model == model)
            return owner;
    return model;
}

void Viewer::applyLipSync(const Model& model, std::span<const Matrix4> boneMatrices, SceneDrawItem& item,
                          std::int32_t speaker)
{
    if (!settings.lipSync || voiceHandle < 0 || voiceSoundId < 0)
        return;
    if (voiceFromScene) {
        if (voiceSpeaker == kVoiceSpeakerUnknown) {
            guessVoiceSpeaker();
            logVoiceSpeaker("guessed");
        }
        if (speaker != voiceSpeaker)
            return;
    } else {
        if (speaker != kVoiceSpeakerHero || heroIndex >= heroes.size())
            return;
        const std::string& name = heroes[heroIndex].modelName;
        if (name.empty() || voiceHero != static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))))
            return;
    }
    const float seconds = soundPlaybackTime(voiceHandle);
    if (!(seconds >= 0.0f))
        return;
    const MouthRig* rig = mouthRigFor(model);
    if (!rig)
        return;
    auto curve = mouthCurves.find(voiceSoundId);
    if (curve == mouthCurves.end())
        curve = mouthCurves
                    .emplace(voiceSoundId,
                             buildMouthCurve(soundLoudnessEnvelope(voiceSoundId, kMouthCurveStep), kMouthCurveStep))
                    .first;
    const float opening = curve->second.sampleAt(seconds);
    // A closed mouth, or one the pose cannot take, keeps the plain model: the rig's model names
    // the lip copies, which are only appended when the jaw opens.
    if (opening > 0.0f && applyJawOpening(model, *rig, boneMatrices, opening, item.points))
        item.model = &rig->model;
}

void Viewer::guessVoiceSpeaker()
{
    const float pitch = voicePitch();
    const char letter = !(pitch > 0.0f) ? 0 : pitch > kGuessWomanAboveHz ? 'F' : 'M';
    const auto rigOf = [this](std::int32_t speaker) -> const MouthRig* {
        const Model* model = modelOfCharacter(speaker);
        return model ? mouthRigFor(*model) : nullptr;
    };
    const auto fits = [&](std::int32_t speaker) {
        const MouthRig* rig = rigOf(speaker);
        return rig && (letter == 0 || rig->voiceLetter == letter);
    };

    // What the line's own scene did names the speaker first.
    bool heroExcluded = false;
    if (heroAddressee.index >= 0 && heroAddressee.step == voiceScene) {
        if (contains(kHeroSilentAnimations, heroAddressee.value)) {
            heroExcluded = true;
        } else if (fits(kVoiceSpeakerHero)) {
            voiceSpeaker = kVoiceSpeakerHero;
            return;
        }
    }
    if (characterAddressee.index >= 0 && characterAddressee.step == voiceScene && characterAddressee.value != 1 &&
        characterAddressee.index < kVoiceSpeakerFirstObject - kFirstSceneCharacterSpeaker) {
        const std::int32_t speaker = characterAddressee.index + kFirstSceneCharacterSpeaker;
        if (fits(speaker)) {
            voiceSpeaker = speaker;
            return;
        }
    }
    if (objectAddressee.index >= 0 && objectAddressee.step == voiceScene &&
        objectAddressee.index <= std::numeric_limits<std::int32_t>::max() - kVoiceSpeakerFirstObject) {
        const std::int32_t speaker = objectAddressee.index + kVoiceSpeakerFirstObject;
        if (fits(speaker)) {
            voiceSpeaker = speaker;
            return;
        }
    }

    // Everyone who could say it: scene characters, level objects, then the hero.
    std::vector<std::int32_t> candidates;
    if (levelLoaded) {
        const std::size_t characters =
            std::min<std::size_t>(level.sceneCharacters.size(), kVoiceSpeakerFirstObject - kFirstSceneCharacterSpeaker);
        for (std::size_t i = 0; i < characters; ++i)
            if (const auto speaker = static_cast<std::int32_t>(i) + kFirstSceneCharacterSpeaker; fits(speaker))
                candidates.push_back(speaker);
        const std::size_t objects = std::min<std::size_t>(
            level.objects.size(), std::size_t{std::numeric_limits<std::int32_t>::max() - kVoiceSpeakerFirstObject});
        for (std::size_t i = 0; i < objects; ++i)
            if (const auto speaker = static_cast<std::int32_t>(i) + kVoiceSpeakerFirstObject; fits(speaker))
                candidates.push_back(speaker);
    }
    if (!heroExcluded && fits(kVoiceSpeakerHero))
        candidates.push_back(kVoiceSpeakerHero);

    // A clear winner by pitch, when every candidate's rig gives one.
    if (previousSpeaker >= 0 && pitch > 0.0f && candidates.size() >= 2) {
        float nearest = std::numeric_limits<float>::infinity();
        float second = std::numeric_limits<float>::infinity();
        std::int32_t winner = kVoiceSpeakerNobody;
        bool allPitched = true;
        for (const std::int32_t speaker : candidates) {
            const MouthRig* rig = rigOf(speaker);
            if (!rig || !(rig->voicePitch > 0.0f)) {
                allPitched = false;
                break;
            }
            const float gap = std::fabs(rig->voicePitch - pitch);
            if (gap < nearest) {
                second = nearest;
                nearest = gap;
                winner = speaker;
            } else if (gap < second) {
                second = gap;
            }
        }
        if (allPitched && nearest <= second - kGuessPitchMargin) {
            voiceSpeaker = winner;
            return;
        }
    }

    if (contains(candidates, previousSpeaker))
        voiceSpeaker = previousSpeaker;
    else if (contains(candidates, kVoiceSpeakerHero) && contains(kHeroTalkingAnimations, scriptAnimation))
        voiceSpeaker = kVoiceSpeakerHero;
    else if (candidates.empty())
        voiceSpeaker = kVoiceSpeakerNobody;
    else
        voiceSpeaker = candidates.front();
}

} // namespace duskward
