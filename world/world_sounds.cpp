// The world's sound effects: samples, banks, sounds placed in the scene, the hero's own sounds and
// the level scripts' sound commands.
//
// The game names its effects in sound banks of the catalogue read from its executable: a bank key
// such as "menu\menu2." or "levels\3\harrowell01." lists sample names, and a sound is chosen by
// its index in that list. A sample is the file of its name in the "Sound2" folder with ".wav"
// added, decoded once into the mixer's clip table; `soundFiles` remembers every name's sound id,
// -1 for one that could not be loaded, which is logged once and never tried again, so repeated
// menu sounds cost no file access. The current level's own bank is `levelSounds`, the list the
// level scripts name sounds by.
//
// A sound placed in the world is heard as the fixed camera of the view sees it: the game has no
// listener of its own. Its screen x sets the balance (the far side keeps at least 60 of 127), its
// distance from the camera lowers both sides beyond 400 units down to a third at 1500, and a
// minimum level keeps the hero's own sounds audible. Without a ready view, or behind the camera,
// a sound is centred. Levels are the game's 0-127 per side; the mixer takes their sum as the
// volume and their ratio as the pan, and a note other than 60 changes the pitch by semitones.
//
// The scripts' sounds are named by keys (the script player hands them out, 16 in turn):
// `levelSoundMap` holds the handle last started under each key, so that a replay under a key that
// still sounds stops the old sound, and a script can stop its sound by key.
#include "audio/mixer.h"
#include "common/files.h"
#include "data/sound_catalogue.h"
#include "script/script_player.h"
#include "world/viewer.h"
#include "world/viewer_radio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr const char* kSoundFolder = "Sound2";
constexpr const char* kSoundExtension = ".wav";
constexpr const char* kRefusedNameText = "refused name";

constexpr std::int64_t kFullLevel = 127;
constexpr std::int32_t kOwnPitch = 60;
// A scene's sound plays at a note 0-127.
constexpr std::uint32_t kNoteMask = 0x7F;
constexpr float kSemitonesPerOctave = 12.0f;
// The picture's width; its middle divides the balance of the two sides.
constexpr float kPictureWidth = 640.0f;
constexpr float kPictureMiddle = kPictureWidth / 2.0f;
// The far side of a placed sound keeps at least this level.
constexpr float kFarSideFloor = 60.0f;
// Places at or closer than this depth in front of the camera are heard centred.
constexpr float kNearestDepth = 1.0f;
// Distance attenuation: none up to kQuietFrom units from the camera, then falling evenly to a
// third of the level at kQuietest and beyond; a side keeps at least kQuietFloor.
constexpr double kQuietFrom = 400.0;
constexpr double kQuietest = 1500.0;
constexpr float kQuietSpan = 3300.0f; // a side loses 2 / kQuietSpan of itself per unit
constexpr float kQuietFloor = 8.0f;
// The hero's sounds: from its place raised by kHeroSoundHeight, a little above their own pitch,
// never quieter than kHeroSoundMinimum on either side.
constexpr float kHeroSoundHeight = 100.0f;
constexpr std::int32_t kHeroSoundNote = 64;
constexpr std::int32_t kHeroSoundMinimum = 50;

// The level of a side from the picture x of the place, measured from that side's edge.
std::int64_t balanceLevel(float fromEdge)
{
    const float level = std::clamp(fromEdge * static_cast<float>(kFullLevel) / kPictureMiddle, kFarSideFloor,
                                   static_cast<float>(kFullLevel));
    return static_cast<std::int64_t>(level);
}

// A side's level `beyond` units past kQuietFrom (above 0, at most kQuietest - kQuietFrom). The
// game works it out in floats and truncates the result.
std::int64_t attenuated(std::int64_t side, float beyond)
{
    const auto level = static_cast<float>(side);
    const float quieter = level - level * beyond * 2.0f / kQuietSpan;
    return std::max<std::int64_t>(static_cast<std::int64_t>(quieter), static_cast<std::int64_t>(kQuietFloor));
}

// Plays a sound at the given side levels (negative ones count as 0): the volume is their sum over
// two full sides, the pan the right side's share (the middle when both are 0).
SoundHandle playAtLevels(std::int32_t sound, std::int64_t left, std::int64_t right, std::int32_t note, bool loop)
{
    left = std::max<std::int64_t>(left, 0);
    right = std::max<std::int64_t>(right, 0);
    const std::int64_t sum = left + right;
    const double volume = std::min(1.0, static_cast<double>(sum) * 0.5 / static_cast<double>(kFullLevel));
    const double pan = sum == 0 ? 0.5 : static_cast<double>(right) / static_cast<double>(sum);
    const double rate = std::exp2(static_cast<double>(std::int64_t{note} - kOwnPitch) / kSemitonesPerOctave);
    return playSound(sound, static_cast<float>(volume), static_cast<float>(pan), static_cast<float>(rate), loop,
                     VolumeGroup::Effects);
}

std::int32_t masked(std::int32_t value, std::uint32_t mask)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & mask);
}

// A bank key as the game writes it: the path's '/' as '\', and the final '.'.
std::string bankKey(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    path += '.';
    return path;
}

} // namespace

std::int32_t Viewer::loadSoundFile(const std::string& sampleName)
{
    // Broken rows of a bank leave an empty name: no file, and nothing to say about it.
    if (sampleName.empty())
        return -1;
    if (const auto found = soundFiles.find(sampleName); found != soundFiles.end())
        return found->second;
    const std::string file = std::string(kSoundFolder) + '\\' + sampleName + kSoundExtension;
    std::int32_t id = -1;
    const char* reason = kRefusedNameText;
    if (isSafeGameName(sampleName)) {
        WavFileError error = WavFileError::None;
        id = loadWavSound(resolveGamePath(dataFolder + '\\' + file), &error);
        reason = wavFileErrorText(error);
    }
    if (id < 0)
        logLine("sound file " + file + " not loaded: " + reason);
    soundFiles.emplace(sampleName, id);
    return id;
}

std::vector<std::int32_t> Viewer::lookUpSoundBank(const std::string& bankName)
{
    std::vector<std::int32_t> sounds;
    const auto bank = soundCatalogue.banks.find(bankName);
    if (bank == soundCatalogue.banks.end())
        return sounds;
    sounds.reserve(bank->second.size());
    for (const std::string& sample : bank->second)
        sounds.push_back(loadSoundFile(sample));
    return sounds;
}

void Viewer::playBankSound(const std::string& bankName, std::int32_t index)
{
    if (bankSoundHook)
        bankSoundHook(bankName, index);
    const std::vector<std::int32_t> sounds = lookUpSoundBank(bankName);
    if (index >= 0 && static_cast<std::size_t>(index) < sounds.size())
        playSoundAt(sounds[static_cast<std::size_t>(index)], std::nullopt, kOwnPitch, 0, false);
}

SoundHandle Viewer::playBankSoundAt(const std::string& bankPath, std::int32_t index, const std::array<float, 3>& place,
                                    bool loop)
{
    if (index < 0)
        return kNoSound;
    const std::vector<std::int32_t> sounds = lookUpSoundBank(bankKey(bankPath));
    if (static_cast<std::size_t>(index) >= sounds.size())
        return kNoSound;
    return playSoundAt(sounds[static_cast<std::size_t>(index)], place, kOwnPitch, 0, loop);
}

SoundHandle Viewer::playSoundAt(std::int32_t sound, const std::optional<std::array<float, 3>>& place, std::int32_t note,
                                std::int32_t minimumLevel, bool loop)
{
    if (sound < 0)
        return kNoSound;
    std::int64_t left = kFullLevel;
    std::int64_t right = kFullLevel;
    if (place && cameraViewReady) {
        std::array<float, 3> seen{};
        cameraView.worldToCamera(*place, seen);
        // A place behind the camera, or one whose picture x is not a number, is heard centred.
        if (seen[1] > kNearestDepth) {
            float x = 0.0f;
            float y = 0.0f;
            cameraView.project(seen, x, y);
            if (std::isfinite(x)) {
                if (x <= kPictureMiddle)
                    right = balanceLevel(x);
                else
                    left = balanceLevel(kPictureWidth - x);
            }
        }
        // In doubles: the squares of a far place's coordinates pass the floats' range. A distance
        // that is not a number lowers nothing.
        const double distance = std::sqrt(double{seen[0]} * seen[0] + double{seen[1]} * seen[1] +
                                          double{seen[2]} * seen[2]);
        if (std::isfinite(distance) && distance > kQuietFrom) {
            const auto beyond = static_cast<float>(std::min(distance, kQuietest) - kQuietFrom);
            left = attenuated(left, beyond);
            right = attenuated(right, beyond);
        }
    }
    left = std::max<std::int64_t>(left, minimumLevel);
    right = std::max<std::int64_t>(right, minimumLevel);
    return playAtLevels(sound, left, right, note, loop);
}

SoundHandle Viewer::playHeroSound(std::int32_t slot, bool loop)
{
    if (heroIndex >= heroes.size())
        return kNoSound;
    const Hero& hero = heroes[heroIndex];
    if (hero.currentVariant >= hero.modelVariants.size())
        return kNoSound;
    const ModelVariant& variant = hero.modelVariants[hero.currentVariant];
    if (slot < 0 || static_cast<std::size_t>(slot) >= variant.byteIndices.size())
        return kNoSound;
    const std::int32_t index = variant.byteIndices[static_cast<std::size_t>(slot)];
    if (index < 0)
        return kNoSound;
    const std::vector<std::int32_t> sounds = lookUpSoundBank(bankKey(variant.name));
    if (static_cast<std::size_t>(index) >= sounds.size())
        return kNoSound;
    std::array<float, 3> place = heroState.position;
    place[2] += kHeroSoundHeight;
    return playSoundAt(sounds[static_cast<std::size_t>(index)], place, kHeroSoundNote, kHeroSoundMinimum, loop);
}

void ViewerRadio::queueSound(std::int32_t soundIndex, std::int32_t note, std::int32_t left, std::int32_t right)
{
    ScriptPlayer& scripts = viewer().scripts;
    const std::int32_t key = scripts.nextSoundKey();
    scripts.soundCommands.push_back({SoundCommand::Play, key, soundIndex, masked(note, kNoteMask), left, right});
}

void Viewer::updateSounds()
{
    runMusicCommands();
    for (const SoundCommand& command : scripts.takeSoundCommands()) {
        const auto playing = levelSoundMap.find(command.key);
        switch (command.kind) {
        case SoundCommand::Play: {
            if (playing != levelSoundMap.end())
                stopSound(playing->second);
            const bool listed = command.index >= 0 && static_cast<std::size_t>(command.index) < levelSounds.size();
            const std::int32_t sound = listed ? levelSounds[static_cast<std::size_t>(command.index)] : -1;
            levelSoundMap[command.key] = playAtLevels(sound, command.left, command.right, command.note, false);
            break;
        }
        case SoundCommand::Stop:
            if (playing != levelSoundMap.end())
                stopSound(playing->second);
            break;
        case SoundCommand::StopAll:
            stopAllSounds();
            break;
        default:
            break;
        }
    }
}

} // namespace duskward
