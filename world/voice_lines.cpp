// Saying the game's voice lines: the level scripts' and the scenes' voice operations.
//
// A line's sound is made on its first play and kept for the run under the line's number: the
// user's `.wav` override when the "Dialog" folder has one, else the line's archive entry decoded
// (audio/voice_lines.h). A line that gives neither is remembered as -1 and stays silent, with one
// play-log line that says why; its later plays only log that it was said. Numbers outside the
// index are never remembered, so scripts cannot grow the table with lines that do not exist.
//
// One line plays at a time, in the Dialogue group: a new line stops the one before. The `Viewer`
// keeps who says it for lip sync: the hero of a dialogue file ("HA_..." or "MI_..."), and for a
// scene's line the speaker that the built-in table gives for the scene file and the line, which a
// radio message's voice may correct (`checkRadioVoiceSpeaker`).
#include "world/viewer.h"

#include "app/play_log.h"
#include "common/files.h"
#include "world/viewer_radio.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {
namespace {

// What the play log says of a line without an override file.
constexpr const char* kArchiveLineText = "(xa)";
constexpr const char* kTooLongText = "too long";
constexpr const char* kTableReason = "the scene's table";

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string speakerText(std::int32_t speaker)
{
    if (speaker < 0)
        return "nobody seen";
    if (speaker == kVoiceSpeakerHero)
        return "the hero";
    if (speaker < kVoiceSpeakerFirstObject)
        return "the scene's character " + std::to_string(speaker - 1);
    return "the level's thing " + std::to_string(speaker - kVoiceSpeakerFirstObject);
}

} // namespace

std::int32_t Viewer::loadVoiceSound(VoiceLine line, const std::string& wavPath)
{
    const std::string prefix = "voice " + std::to_string(line) + " ";
    std::int32_t id = -1;
    if (!wavPath.empty()) {
        WavFileError error = WavFileError::None;
        id = loadWavSound(resolveGamePath(wavPath), &error);
        if (id < 0)
            logLine(prefix + fileNameOf(wavPath) + " not loaded: " + wavFileErrorText(error));
    }
    if (id >= 0)
        return id;

    std::vector<std::int16_t> samples;
    int rate = 0;
    VoiceReadError error = VoiceReadError::None;
    const char* reason = nullptr;
    if (readVoiceFromArchive(voiceIndex, line, samples, rate, &error)) {
        id = addPcm16Sound(samples.data(), static_cast<int>(samples.size()), rate);
        if (id < 0)
            reason = kTooLongText; // past the mixer's longest clip
    } else if (error != VoiceReadError::NoLine) {
        reason = voiceReadErrorText(error);
    }
    if (reason) {
        const VoiceLineEntry& where = voiceIndex.lines[static_cast<std::size_t>(line)];
        logLine(prefix + "not loaded: " + voiceArchiveName(where.archive) + " entry " + std::to_string(where.entry) +
                ": " + reason);
    }
    return id;
}

void Viewer::playVoiceLine(VoiceLine line)
{
    std::int32_t id = -1;
    const char* file = nullptr; // the override's file name, when the line's sound came from one
    if (const auto found = voiceSounds.find(line); found != voiceSounds.end()) {
        id = found->second;
        if (const auto name = voiceFileNames.find(line); name != voiceFileNames.end())
            file = name->second.c_str();
    } else {
        const std::string wavPath = voiceWavPath(voiceIndex, line);
        id = loadVoiceSound(line, wavPath);
        if (line >= 0 && static_cast<std::size_t>(line) < voiceIndex.lines.size()) {
            voiceSounds.emplace(line, id);
            if (!wavPath.empty())
                file = voiceFileNames.emplace(line, fileNameOf(wavPath)).first->second.c_str();
        }
    }

    stopSound(voiceHandle);
    voiceHandle = id >= 0 ? playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Dialogue) : kNoSound;
    voiceHero = file ? speakingHeroOfVoiceFile(file) : 0;
    voiceSoundId = id;
    voiceFromScene = false;
    voiceSpeaker = kVoiceSpeakerNobody;

    // The line's text is built only for a log that is written: a line said again then costs the
    // mixer's work alone.
    if (!isPlayLogOn())
        return;
    std::string message = "voice " + std::to_string(line) + " " + (file ? file : kArchiveLineText);
    if (voiceHero != 0)
        message += std::string(" said by ") + voiceHero;
    logLine(message);
}

bool Viewer::isVoicePlaying() const
{
    return voiceHandle >= 0 && isSoundPlaying(voiceHandle);
}

float Viewer::voicePitch()
{
    if (voiceSoundId < 0)
        return 0.0f;
    const auto found = voicePitches.find(voiceSoundId);
    if (found != voicePitches.end())
        return found->second;
    return voicePitches.emplace(voiceSoundId, estimateSoundPitch(voiceSoundId)).first->second;
}

void Viewer::logVoiceSpeaker(const std::string& reason)
{
    const float pitch = voicePitch();
    const long hertz = std::isfinite(pitch) ? static_cast<long>(pitch) : 0;
    logLine("voice said by " + speakerText(voiceSpeaker) + " (" + reason + ", pitch " + std::to_string(hertz) + " Hz)");
}

// A radio message is heard, not seen: the table gives its lines to the hero or to nobody, and
// where it is wrong the voice tells. A clearly high voice (above 240 Hz) is a woman's, a clearly
// low one (below 190 Hz) a man's; in between nothing is changed.
const char* checkRadioVoiceSpeaker(Viewer& v)
{
    constexpr float kWomanAboveHz = 240.0f;
    constexpr float kManBelowHz = 190.0f;
    constexpr std::string_view kRadioFolder = "radio\\";
    if (!std::string_view(v.sceneName).starts_with(kRadioFolder) ||
        (v.voiceSpeaker != kVoiceSpeakerHero && v.voiceSpeaker != kVoiceSpeakerNobody) ||
        v.heroIndex >= v.heroes.size())
        return kTableReason;
    const MouthRig* rig = v.mouthRigFor(v.heroes[v.heroIndex].model);
    const float pitch = v.voicePitch();
    const char letter = pitch > kWomanAboveHz ? 'F' : pitch > 0.0f && pitch < kManBelowHz ? 'M' : 0;
    if (!rig || letter == 0)
        return kTableReason;
    if (v.voiceSpeaker == kVoiceSpeakerHero && letter != rig->voiceLetter) {
        v.voiceSpeaker = kVoiceSpeakerNobody;
        return "the scene's table, not the hero's voice";
    }
    if (letter == 'F' && rig->voiceLetter == 'F' && v.voiceSpeaker == kVoiceSpeakerNobody) {
        v.voiceSpeaker = kVoiceSpeakerHero;
        return "the scene's table, the hero's voice";
    }
    return kTableReason;
}

void ViewerRadio::playVoiceLine(VoiceLine line)
{
    Viewer& v = viewer();
    std::int32_t previous = v.voiceFromScene ? v.voiceSpeaker : kVoiceSpeakerNobody;
    v.playVoiceLine(line);
    v.voiceFromScene = true;
    v.voiceScene = v.sceneStep;
    if (previous < 0)
        previous = v.previousSpeaker;
    v.previousSpeaker = previous;

    v.voiceSpeaker = lookUpVoiceSpeaker(v.sceneName, line);
    // A line the table does not know keeps kVoiceSpeakerUnknown and writes no speaker line: its
    // speaker is for lip sync to guess.
    if (v.voiceSpeaker == kVoiceSpeakerUnknown)
        return;
    v.logVoiceSpeaker(checkRadioVoiceSpeaker(v));
}

} // namespace duskward
