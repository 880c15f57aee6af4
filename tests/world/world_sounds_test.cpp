// The world's sound effects: samples loaded once from "Sound2", banks of the catalogue, sounds
// placed by the view's camera, the hero's own sounds, the level's bank and the scripts' sound
// commands. Sounds play on the mixer with its device paused, and what a voice was given is read
// back from the mixer's state: the levels of the two sides from its gains, and its rate.
#include "world_frame_fixture.h"

#include "audio/mixer_state.h"
#include "data/sound_catalogue.h"
#include "kit/camera_writer.h"
#include "kit/game_tables.h"
#include "kit/mixer_fixture.h"
#include "kit/wav_writer.h"
#include "world/viewer_radio.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace duskward::worldtest {
namespace {

using Place = std::optional<std::array<float, 3>>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The two sides' levels (0-127) of a sound as the mixer plays it, and its rate.
struct Heard {
    double left = 0.0;
    double right = 0.0;
    float rate = 0.0f;
};

// Undoes the mixer's pan law: the louder side's gain is the volume, the other side's tells the
// pan; volume x 254 is the sum of the levels, pan x sum the right side's.
Heard heard(SoundHandle handle)
{
    // The low bits of a handle are the index of its voice, so the handle must not be negative
    // here; expectLevels asserts that first.
    const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & (kMixerVoiceCount - 1)));
    const double l = voice.leftGain;
    const double r = voice.rightGain;
    const double volume = std::max(l, r);
    // For levels 127 and 63 the gains are about 0.748 and 0.496. Then r / (2 x volume) gives a pan
    // of 0.332, the sum is 190, and the sides come out as 127 and 63 again. A silent voice has no
    // louder side, so its pan is set to the middle instead of dividing by zero.
    const double pan = volume == 0.0 ? 0.5 : (l >= r ? r / (2.0 * volume) : 1.0 - l / (2.0 * volume));
    const double sum = volume * 254.0;
    return {sum - pan * sum, pan * sum, voice.rate};
}

// Within a thousandth of a level: the levels are whole numbers.
void expectLevels(SoundHandle handle, double left, double right, const std::string& what)
{
    // These assertions leave only this helper, which keeps heard() from looking up a voice for a
    // handle that names none. The calling test goes on to its next case.
    ASSERT_GE(handle, 0) << what;
    ASSERT_TRUE(isSoundPlaying(handle)) << what;
    const Heard h = heard(handle);
    EXPECT_NEAR(h.left, left, 1e-3) << what;
    EXPECT_NEAR(h.right, right, 1e-3) << what;
}

std::vector<std::uint8_t> sampleFile()
{
    // A constant level for a fifth of a second at 22050 samples per second. The content does not
    // matter to the tests, which look at voices and clip ids and not at the sound itself.
    const std::vector<std::int16_t> samples(4410, 8000);
    return kit::pcm16Wav(samples, 1, 22050);
}

// The base of the sound tests: a viewer whose camera is ready without any level being read, and a
// mixer opened for each test. Tests either write sample files under "Sound2" or make clips
// directly in the mixer, then compare the voices with the expected levels.
class WorldSounds : public WorldFrame {
protected:
    WorldSounds()
    {
        // The room's camera: at (0, 0, 100) looking along +y, 640 picture pixels per unit of
        // x / y, so a place at depth y is seen 640 x / y right of the picture's middle.
        readCameraViewBytes(kit::cameraFile(leveltest::floorCamera()), viewer.cameraView);
        // The camera was read straight into the view, without enterCameraView, so the flag is set
        // by hand. While it is false a place has no influence on a sound, as the "no ready view"
        // case below shows.
        viewer.cameraViewReady = true;
    }

    // The check sits here and not in the constructor because a fatal failure in SetUp keeps the
    // test's body from running.
    void SetUp() override { ASSERT_TRUE(audio.isOpen()); }

    void writeSample(const std::string& relative) { game.write("Sound2/" + relative, sampleFile()); }

    // A clip of its own for every test that needs a sound, not read from a file.
    std::int32_t clip()
    {
        const std::vector<float> samples(1000, 0.5f);
        return addFloatClip(samples);
    }

    // Replaces the waiting commands with this one, runs a sound update and returns what the map
    // holds for the key. kNoSound can mean that the key has no entry or that its entry holds no
    // sound. After a stop command the returned handle is that of the stopped sound, since the
    // entry stays.
    SoundHandle runCommand(const SoundCommand& command)
    {
        viewer.scripts.soundCommands = {command};
        viewer.updateSounds();
        const auto found = viewer.levelSoundMap.find(command.key);
        return found == viewer.levelSoundMap.end() ? kNoSound : found->second;
    }

    // As a member it is constructed before the bodies of this class's and the derived fixtures'
    // constructors run, so those may already add clips. It is destroyed before the viewer, which
    // belongs to a base class.
    PausedAudio audio;
};

// --- Placed sounds --------------------------------------------------------------------------

struct PlacedCase {
    const char* what;
    Place place;
    double left;
    double right;
    std::int32_t minimum = 0;
    bool viewReady = true;
};

TEST_F(WorldSounds, APlacedSoundIsBalancedByItsPictureXAndQuieterFarFromTheCamera)
{
    const std::int32_t sound = clip();
    // The picture x is 320 + 640 x / y: at (-50, 200) it is 160, and 127 x 160 / 320 = 63.5 is cut
    // to 63. The quieter side does not fall below 60 through balance alone. Distance then takes
    // both sides down in proportion, from full at 400 units to a third at 1500, so 127 and 60
    // become 42 and 20. A minimum is applied last, to each side.
    const PlacedCase cases[] = {
        {"picture x 160: the right side 127 x 160 / 320", std::array{-50.0f, 200.0f, 100.0f}, 127, 63},
        {"picture x 0: the right side keeps 60", std::array{-100.0f, 200.0f, 100.0f}, 127, 60},
        {"far to the left: still 60", std::array{-390.0f, 10.0f, 100.0f}, 127, 60},
        {"picture x 480: the left side 127 x 160 / 320", std::array{50.0f, 200.0f, 100.0f}, 63, 127},
        {"the middle", std::array{0.0f, 300.0f, 100.0f}, 127, 127},
        {"400 units away: full", std::array{0.0f, 400.0f, 100.0f}, 127, 127},
        {"950 units away: 127 - 127 x 1100 / 3300, truncated", std::array{0.0f, 950.0f, 100.0f}, 84, 84},
        {"1500 units away: a third", std::array{0.0f, 1500.0f, 100.0f}, 42, 42},
        {"beyond 1500: a third still", std::array{0.0f, 90000.0f, 100.0f}, 42, 42},
        {"far and to the left", std::array{-1500.0f, 3000.0f, 100.0f}, 42, 20},
        {"the minimum raises both sides", std::array{-1500.0f, 3000.0f, 100.0f}, 50, 50, 50},
        {"a minimum below the levels changes nothing", std::array{-50.0f, 200.0f, 100.0f}, 127, 63, 20},
        {"behind the camera: centred", std::array{-50.0f, -200.0f, 100.0f}, 127, 127},
        {"at depth 1: centred", std::array{-50.0f, 1.0f, 100.0f}, 127, 127},
        {"behind and far: centred, quieter", std::array{0.0f, -950.0f, 100.0f}, 84, 84},
        {"no place", std::nullopt, 127, 127},
        {"no ready view", std::array{-50.0f, 3000.0f, 100.0f}, 127, 127, 0, false},
        {"a place that is not a number: centred, full", std::array{kNaN, 200.0f, 100.0f}, 127, 127},
        {"an infinite place: centred, full", std::array{kInf, 200.0f, 100.0f}, 127, 127},
        {"a huge place is far", std::array{1e30f, 1e30f, 100.0f}, 20, 42},
        {"a picture x past the floats: centred, far", std::array{3e38f, 3e38f, 100.0f}, 42, 42},
    };
    for (const PlacedCase& c : cases) {
        // Set for every case, since the viewer is shared and the case without a ready view would
        // otherwise affect those after it.
        viewer.cameraViewReady = c.viewReady;
        const SoundHandle handle = viewer.playSoundAt(sound, c.place, 60, c.minimum, false);
        expectLevels(handle, c.left, c.right, c.what);
        // Frees the voice, so that the cases do not use up the mixer's voices between them.
        stopSound(handle);
    }
}

TEST_F(WorldSounds, AtPictureX160TheVoiceHasVolume0748AndPan033)
{
    const SoundHandle handle = viewer.playSoundAt(clip(), std::array{-50.0f, 200.0f, 100.0f}, 60, 0, true);
    ASSERT_GE(handle, 0);
    float left = 0.0f;
    float right = 0.0f;
    // The levels 127 and 63 add up to 190, so the volume is 190 / 254 = 0.748 and the pan 63 / 190
    // = 0.332. The raw gains are compared here without heard(), which would hide a mistake made
    // the same way in both directions.
    panToGains(190.0f * 0.5f / 127.0f, 63.0f / 190.0f, left, right);
    const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & 31));
    EXPECT_FLOAT_EQ(voice.leftGain, left);
    EXPECT_FLOAT_EQ(voice.rightGain, right);
    EXPECT_NEAR(voice.leftGain, 0.748f, 5e-4f);
    EXPECT_TRUE(voice.loop);
    EXPECT_EQ(voice.volumeGroup, static_cast<std::int32_t>(VolumeGroup::Effects));
}

TEST_F(WorldSounds, ANoteChangesThePitchBySemitones)
{
    const std::int32_t sound = clip();
    // The rate is 2 to the power of (note - 60) / 12, so note 67 gives 2^(7/12) = 1.498. The two
    // extreme notes show the limits of the rate, 8 and 0.05.
    const std::pair<std::int32_t, float> notes[] = {
        {60, 1.0f}, {72, 2.0f}, {48, 0.5f}, {67, 1.4983071f}, {INT_MAX, 8.0f}, {INT_MIN, 0.05f},
    };
    for (const auto& [note, rate] : notes) {
        const SoundHandle handle = viewer.playSoundAt(sound, std::nullopt, note, 0, false);
        ASSERT_GE(handle, 0) << "note " << note;
        EXPECT_FLOAT_EQ(heard(handle).rate, rate) << "note " << note;
        stopSound(handle);
    }
}

TEST_F(WorldSounds, NoSoundPlaysNothing)
{
    EXPECT_EQ(viewer.playSoundAt(-1, std::nullopt, 60, 0, false), kNoSound);
    EXPECT_EQ(viewer.playSoundAt(INT_MIN, std::array{0.0f, 200.0f, 0.0f}, 60, 0, false), kNoSound);
    EXPECT_EQ(viewer.playSoundAt(12345, std::nullopt, 60, 0, false), kNoSound); // no such clip
    // A voice with a negative soundId is free, so this shows that no voice was taken at all,
    // whatever handle came back.
    for (const MixerVoice& voice : mixerState().voices)
        EXPECT_LT(voice.soundId, 0);
}

TEST_F(WorldSounds, TheLargestMinimumPlaysCentredAtFullVolume)
{
    // Both sides are raised to the same huge minimum, which removes the balance to the left, and
    // the volume stops at exactly 1.
    const SoundHandle handle = viewer.playSoundAt(clip(), std::array{-50.0f, 200.0f, 100.0f}, 60, INT_MAX, false);
    ASSERT_GE(handle, 0);
    const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & 31));
    EXPECT_EQ(voice.leftGain, 1.0f);
    EXPECT_EQ(voice.rightGain, 1.0f);
}

// --- Samples and banks ----------------------------------------------------------------------

TEST_F(WorldSounds, ASampleIsReadFromSound2InAnyLetterCaseOnceAndKept)
{
    // The folder, the file and the extension differ in case from the name asked for, which also
    // has a backslash and no extension.
    game.write("SOUND2/Sub/Door1.WAV", sampleFile());
    const std::int32_t id = viewer.loadSoundFile("sub\\door1");
    ASSERT_GE(id, 0);
    EXPECT_EQ(mixerState().clips.size(), 1u);
    // With the files gone, the second call can only succeed from the id kept in soundFiles.
    std::filesystem::remove_all(game.path() / "SOUND2");
    EXPECT_EQ(viewer.loadSoundFile("sub\\door1"), id) << "kept, not read again";
    EXPECT_EQ(mixerState().clips.size(), 1u);
    EXPECT_EQ(viewer.soundFiles.at("sub\\door1"), id);
    EXPECT_TRUE(newMessages().empty());
}

TEST_F(WorldSounds, AMissingSampleStaysMissingAfterItsFileAppearsAndIsLoggedOnce)
{
    EXPECT_EQ(viewer.loadSoundFile("wind"), -1);
    // The failure is already kept as -1 in soundFiles, so the new file is not looked for and no
    // second line is logged.
    writeSample("wind.wav");
    EXPECT_EQ(viewer.loadSoundFile("wind"), -1);
    EXPECT_EQ(viewer.soundFiles.at("wind"), -1);
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"sound file Sound2\\wind.wav not loaded: missing"}));
    EXPECT_TRUE(mixerState().clips.empty());
}

TEST_F(WorldSounds, SamplesThatGiveNoSoundAreLoggedWithTheReason)
{
    // A good sample outside "Sound2", at the place the first two names lead to. If such a name
    // were followed the sound would load, so the -1 comes from the refusal of the name and not
    // from a missing file.
    game.write("secret.wav", sampleFile());
    game.write("Sound2/broken.wav", std::string("RIFF...."));
    game.makeFolder("Sound2/folder.wav");
    const std::pair<std::string, std::string> cases[] = {
        {"..\\secret", "sound file Sound2\\..\\secret.wav not loaded: refused name"},
        {"sub/../../secret", "sound file Sound2\\sub/../../secret.wav not loaded: refused name"},
        {"\\secret", "sound file Sound2\\\\secret.wav not loaded: refused name"},
        {"c:\\secret", "sound file Sound2\\c:\\secret.wav not loaded: refused name"},
        {"broken", "sound file Sound2\\broken.wav not loaded: damaged"},
        {"folder", "sound file Sound2\\folder.wav not loaded: unreadable"},
    };
    for (const auto& [name, line] : cases) {
        EXPECT_EQ(viewer.loadSoundFile(name), -1) << name;
        // Reading the log after each case ties the line to its name, and shows that each failure
        // writes exactly one line with the name as it was given.
        EXPECT_EQ(newMessages(), std::vector<std::string>{line}) << name;
    }
    EXPECT_TRUE(mixerState().clips.empty());
}

TEST_F(WorldSounds, AnEmptySampleNameGivesNoSoundWithoutAWord)
{
    EXPECT_EQ(viewer.loadSoundFile(""), -1);
    // Unlike a missing file, an empty name leaves no entry behind.
    EXPECT_TRUE(viewer.soundFiles.empty());
    EXPECT_TRUE(newMessages().empty());
}

TEST_F(WorldSounds, ABankGivesTheSoundsOfItsSamplesInOrder)
{
    writeSample("door1.wav");
    writeSample("step2.wav");
    // The result must keep one entry for each name, because sounds are picked by their position in
    // the bank. The empty and the missing name become -1 in place, and the repeated "door1" shares
    // the first one's id, so only two clips are made.
    viewer.soundCatalogue.banks["book\\docplate."] = {"door1", "", "lost", "step2", "door1"};
    const std::vector<std::int32_t> sounds = viewer.lookUpSoundBank("book\\docplate.");
    ASSERT_EQ(sounds.size(), 5u);
    EXPECT_GE(sounds[0], 0);
    EXPECT_EQ(sounds[1], -1);
    EXPECT_EQ(sounds[2], -1);
    EXPECT_GE(sounds[3], 0);
    EXPECT_NE(sounds[3], sounds[0]);
    EXPECT_EQ(sounds[4], sounds[0]);
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"sound file Sound2\\lost.wav not loaded: missing"}));

    // Looked up again, nothing is read: the files may go.
    std::filesystem::remove_all(game.path() / "Sound2");
    EXPECT_EQ(viewer.lookUpSoundBank("book\\docplate."), sounds);
    EXPECT_TRUE(newMessages().empty());
    EXPECT_EQ(mixerState().clips.size(), 2u);

    EXPECT_TRUE(viewer.lookUpSoundBank("book\\nothing.").empty());
    EXPECT_TRUE(viewer.lookUpSoundBank("BOOK\\DOCPLATE.").empty()) << "the key is taken as it stands";
}

TEST_F(WorldSounds, ABankSoundOfTheScreensPlaysCentredAtFullLevel)
{
    writeSample("select2.wav");
    viewer.soundCatalogue.banks["menu\\select2."] = {"select2"};
    // The bank holds one sample, so 0 is its only valid index; 1 is just past the end.
    for (const std::int32_t index : {1, -1, INT_MIN})
        viewer.playBankSound("menu\\select2.", index);
    viewer.playBankSound("menu\\other.", 0);
    for (const MixerVoice& voice : mixerState().voices)
        EXPECT_LT(voice.soundId, 0) << "no index of the bank, no sound";

    viewer.playBankSound("menu\\select2.", 0);
    // The loop above found every voice free, so the first one taken now belongs to this sound.
    const auto playing = std::find_if(mixerState().voices.begin(), mixerState().voices.end(),
                                      [](const MixerVoice& voice) { return voice.soundId >= 0; });
    ASSERT_NE(playing, mixerState().voices.end());
    EXPECT_EQ(playing->soundId, viewer.soundFiles.at("select2"));
    EXPECT_EQ(playing->leftGain, 1.0f);
    EXPECT_EQ(playing->rightGain, 1.0f);
    EXPECT_EQ(playing->rate, 1.0f);
    EXPECT_FALSE(playing->loop);
}

TEST_F(WorldSounds, ABankPathBecomesTheBankKeyOfAPlacedSound)
{
    writeSample("growl.wav");
    writeSample("bite.wav");
    // A decoy under the path with its slashes only partly turned. It has a single sample, so index
    // 1 can sound only if the lookup uses the full key with backslashes and a closing dot.
    viewer.soundCatalogue.banks["actors/dog\\bark."] = {"growl"};
    viewer.soundCatalogue.banks["actors\\dog\\bark."] = {"growl", "bite"};
    const std::array place{-50.0f, 200.0f, 100.0f};
    const SoundHandle handle = viewer.playBankSoundAt("actors/dog/bark", 1, place, true);
    expectLevels(handle, 127, 63, "the second sound of actors\\dog\\bark.");
    EXPECT_EQ(mixerState().voices.at(static_cast<std::size_t>(handle & 31)).soundId, viewer.soundFiles.at("bite"));
    EXPECT_TRUE(mixerState().voices.at(static_cast<std::size_t>(handle & 31)).loop);
    EXPECT_EQ(viewer.playBankSoundAt("actors/dog/bark", 2, place, false), kNoSound);
    EXPECT_EQ(viewer.playBankSoundAt("actors/dog/bark", -1, place, false), kNoSound);
    EXPECT_EQ(viewer.playBankSoundAt("actors/cat/bark", 0, place, false), kNoSound);
    // A name that is already a finished key is not accepted as a path, so callers must pass the
    // form without the dot.
    EXPECT_EQ(viewer.playBankSoundAt("actors\\dog\\bark.", 0, place, false), kNoSound);
}

// --- The hero's sounds ----------------------------------------------------------------------

class HeroSounds : public WorldSounds {
protected:
    HeroSounds()
    {
        viewer.heroes = {testHero()};
        viewer.heroIndex = 0;
        Hero& hero = viewer.heroes[0];
        hero.currentVariant = kWeaponVariant;
        // Each slot holds an index into the variant's bank: slot 0 takes sample 1 (shot), slots 2
        // and 3 take sample 0 (click). Slots 1 and 5 hold -1, slot 4 points at the empty name, and
        // slot 6 points past the three samples, so these four give no sound.
        hero.modelVariants[kWeaponVariant].byteIndices = {1, -1, 0, 0, 2, -1, 7};
        writeSample("shot.wav");
        writeSample("click.wav");
        // The key is the weapon variant's name, "weapon/harrowell/weapon3", with backslashes and a
        // closing dot.
        viewer.soundCatalogue.banks["weapon\\harrowell\\weapon3."] = {"click", "shot", ""};
    }
};

// Without the raise the distance would be about 412 units and the level 126 instead of 127, which
// expectLevels would not accept.
TEST_F(HeroSounds, EachSlotOfTheVariantPlaysFromItsBankAtTheHerosPlaceRaisedBy100)
{
    // 400 units ahead: raised by 100 it is at the camera's height and heard at full level; below
    // that it would be a little further and quieter.
    viewer.heroState.position = {0.0f, 400.0f, 0.0f};
    struct SlotCase {
        std::int32_t slot;
        const char* sample; // null: no sound
    };
    const SlotCase cases[] = {
        {0, "shot"}, {1, nullptr}, {2, "click"}, {3, "click"}, {4, nullptr}, {5, nullptr}, {6, nullptr},
        {7, nullptr}, {-1, nullptr}, {INT_MIN, nullptr},
    };
    for (const SlotCase& c : cases) {
        // Only slot 2 asks for a loop, so the check below shows that the flag reaches the voice in
        // both states.
        const SoundHandle handle = viewer.playHeroSound(c.slot, c.slot == 2);
        if (!c.sample) {
            EXPECT_EQ(handle, kNoSound) << "slot " << c.slot;
            continue;
        }
        expectLevels(handle, 127, 127, "slot " + std::to_string(c.slot));
        const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & 31));
        EXPECT_EQ(voice.soundId, viewer.soundFiles.at(c.sample)) << "slot " << c.slot;
        // Four semitones above note 60 give a rate of about 1.26.
        EXPECT_FLOAT_EQ(voice.rate, std::exp2(4.0f / 12.0f)) << "note 64";
        EXPECT_EQ(voice.loop, c.slot == 2);
        stopSound(handle);
    }
}

// At the first place both sides would drop to 42 and 20, so the minimum of 50 lifts them and the
// balance is lost. At 950 units the level of 84 is above the minimum and stays.
TEST_F(HeroSounds, AFarHeroIsHeardAt50OrMore)
{
    viewer.heroState.position = {-1500.0f, 3000.0f, 0.0f};
    expectLevels(viewer.playHeroSound(0, false), 50, 50, "far to the left");
    viewer.heroState.position = {0.0f, 950.0f, 0.0f};
    expectLevels(viewer.playHeroSound(0, false), 84, 84, "950 ahead");
}

TEST_F(HeroSounds, WithoutAHeroOrAVariantThereIsNoHeroSound)
{
    // The hero has two variants, so 9 is outside the list.
    viewer.heroes[0].currentVariant = 9;
    EXPECT_EQ(viewer.playHeroSound(0, false), kNoSound);
    viewer.heroes[0].currentVariant = kEmptyHand; // its slots hold no sound
    EXPECT_EQ(viewer.playHeroSound(0, false), kNoSound);
    viewer.heroes[0].currentVariant = kWeaponVariant;
    viewer.heroIndex = 1;
    EXPECT_EQ(viewer.playHeroSound(0, false), kNoSound);
    viewer.heroIndex = 0;
    // With everything put back the same call sounds, so the refusals above came from the changed
    // values and not from the setup.
    EXPECT_GE(viewer.playHeroSound(0, false), 0);
}

// --- The scripts' sound commands ------------------------------------------------------------

SoundCommand play(std::int32_t key, std::int32_t index, std::int32_t note, std::int32_t left, std::int32_t right)
{
    return {SoundCommand::Play, key, index, note, left, right};
}

SoundCommand stop(std::int32_t key)
{
    // A stop is matched by its key; the remaining values are only there to fill the command.
    return {SoundCommand::Stop, key, 0, 60, 127, 127};
}

class ScriptSounds : public WorldSounds {
protected:
    // Indices 0 and 2 hold two different clips, index 1 is in the list but has no clip, and 3 is
    // the first index outside it. The tests below rely on this layout.
    ScriptSounds() { viewer.levelSounds = {clip(), -1, clip()}; }
};

struct CommandCase {
    const char* what;
    SoundCommand command;
    double left;
    double right;
    float rate;
};

TEST_F(ScriptSounds, APlayCommandPlaysASoundOfTheLevelAtItsLevels)
{
    // The volume is the sum of the sides / 254 and the pan is the right side's share. For 100 and
    // 20 that is 120 / 254 = 0.472 and 20 / 120 = 0.167, which heard() turns back into 100 and 20.
    // Each case has its own key, so none of them replaces an earlier sound.
    const CommandCase cases[] = {
        {"both sides", play(0, 0, 60, 127, 127), 127, 127, 1.0f},
        {"left only: volume 0.5, pan 0", play(1, 2, 60, 127, 0), 127, 0, 1.0f},
        {"right only", play(2, 2, 60, 0, 127), 0, 127, 1.0f},
        {"uneven", play(3, 0, 60, 100, 20), 100, 20, 1.0f},
        {"a negative side counts as 0", play(4, 0, 60, -5, 90), 0, 90, 1.0f},
        {"note 72", play(5, 0, 72, 127, 127), 127, 127, 2.0f},
        {"note 48", play(6, 0, 48, 127, 127), 127, 127, 0.5f},
        {"any key", play(INT_MIN, 0, 60, 64, 64), 64, 64, 1.0f},
    };
    for (const CommandCase& c : cases) {
        const SoundHandle handle = runCommand(c.command);
        expectLevels(handle, c.left, c.right, c.what);
        EXPECT_FLOAT_EQ(heard(handle).rate, c.rate) << c.what;
        const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & 31));
        EXPECT_EQ(voice.soundId, viewer.levelSounds[static_cast<std::size_t>(c.command.index)]) << c.what;
        EXPECT_FALSE(voice.loop) << c.what;
        EXPECT_EQ(voice.volumeGroup, static_cast<std::int32_t>(VolumeGroup::Effects)) << c.what;
    }
}

TEST_F(ScriptSounds, LevelsAddUpIn64BitsAndTheVolumeStopsAt1)
{
    // In 32 bits the sum of the two sides would overflow. In 64 bits it is 4294967294, far above
    // 254, so the volume is held at 1 while the equal sides keep the pan in the middle.
    const SoundHandle handle = runCommand(play(0, 0, 60, INT_MAX, INT_MAX));
    ASSERT_GE(handle, 0);
    const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & 31));
    EXPECT_EQ(voice.leftGain, 1.0f);
    EXPECT_EQ(voice.rightGain, 1.0f);
}

TEST_F(ScriptSounds, BothSidesAt0PlaySilently)
{
    // The sum is 0, so the right side's share of it has no value and must not be computed by
    // division. The sound still takes a voice and counts as playing.
    const SoundHandle handle = runCommand(play(0, 0, 60, 0, 0));
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(isSoundPlaying(handle));
    const MixerVoice& voice = mixerState().voices.at(static_cast<std::size_t>(handle & 31));
    EXPECT_EQ(voice.leftGain, 0.0f);
    EXPECT_EQ(voice.rightGain, 0.0f);
}

TEST_F(ScriptSounds, ASoundOutsideTheLevelsListOrWithoutAClipPlaysNothingUnderItsKey)
{
    for (const std::int32_t index : {1, 3, -1, INT_MAX}) {
        EXPECT_EQ(runCommand(play(7, index, 60, 127, 127)), kNoSound) << "index " << index;
        // runCommand returns kNoSound for a missing entry too, so the count is needed to show that
        // the key is in the map and holds no sound.
        EXPECT_EQ(viewer.levelSoundMap.count(7), 1u) << "index " << index;
    }
    for (const MixerVoice& voice : mixerState().voices)
        EXPECT_LT(voice.soundId, 0);
}

TEST_F(ScriptSounds, AReplayUnderASoundingKeyStopsTheOldSound)
{
    const SoundHandle first = runCommand(play(3, 0, 60, 127, 127));
    // A second key is kept sounding throughout, to show that the replay touches only its own key.
    const SoundHandle other = runCommand(play(4, 0, 60, 127, 127));
    const SoundHandle second = runCommand(play(3, 2, 60, 127, 127));
    ASSERT_GE(second, 0);
    EXPECT_FALSE(isSoundPlaying(first));
    EXPECT_TRUE(isSoundPlaying(second));
    EXPECT_TRUE(isSoundPlaying(other));
    // A replay of a sound that is not in the list still stops the one before.
    EXPECT_EQ(runCommand(play(3, 1, 60, 127, 127)), kNoSound);
    // The old sound is stopped even though nothing takes its place, so a failed replay leaves the
    // key silent.
    EXPECT_FALSE(isSoundPlaying(second));
}

TEST_F(ScriptSounds, AStopCommandStopsItsKeyOnlyAndAnUnknownKeyDoesNothing)
{
    const SoundHandle first = runCommand(play(3, 0, 60, 127, 127));
    const SoundHandle other = runCommand(play(4, 0, 60, 127, 127));
    runCommand(stop(9));
    EXPECT_TRUE(isSoundPlaying(first));
    EXPECT_TRUE(isSoundPlaying(other));
    // Looking up an unknown key for a stop must not add an entry to the map.
    EXPECT_EQ(viewer.levelSoundMap.count(9), 0u);
    runCommand(stop(3));
    EXPECT_FALSE(isSoundPlaying(first));
    EXPECT_TRUE(isSoundPlaying(other));
    EXPECT_EQ(viewer.levelSoundMap.at(3), first) << "the entry stays";
    // The entry still holds the old handle, so a second stop reaches a sound that has already
    // ended and must leave the others alone.
    runCommand(stop(3));
    EXPECT_TRUE(isSoundPlaying(other));
}

TEST_F(ScriptSounds, StopAllStopsEveryVoiceTheMusicsNotesAndTheVoiceLineIncluded)
{
    // Four voices of different origin. Only the effect is in levelSoundMap, so stopping the sounds
    // of the map alone would leave the looping note, the voice line and the placed sound playing.
    const SoundHandle effect = runCommand(play(0, 0, 60, 127, 127));
    const SoundHandle note = playSound(clip(), 1.0f, 0.5f, 1.0f, true, VolumeGroup::Music);
    viewer.voiceHandle = playSound(clip(), 1.0f, 0.5f, 1.0f, false, VolumeGroup::Dialogue);
    const SoundHandle placed = viewer.playSoundAt(clip(), std::array{0.0f, 200.0f, 0.0f}, 60, 0, true);
    runCommand({SoundCommand::StopAll, -1, 0, 60, 127, 127});
    for (const SoundHandle handle : {effect, note, viewer.voiceHandle, placed})
        EXPECT_FALSE(isSoundPlaying(handle)) << handle;
    for (const MixerVoice& voice : mixerState().voices)
        EXPECT_LT(voice.soundId, 0);
}

TEST_F(ScriptSounds, CommandsRunInOrderAfterTheMusicsAndOtherKindsAreIgnored)
{
    viewer.scripts.musicCommands = {{MusicCommand::LoadSong, -1, "midi\\nothing", 0, 0, 0, 0}};
    // The kinds 7 and -1 are no commands, but they carry keys that are in use. If the last one
    // were taken for a stop, key 2 would be silent at the end.
    viewer.scripts.soundCommands = {play(1, 0, 60, 127, 127), {7, 1, 0, 60, 127, 127}, stop(1),
                                    play(2, 2, 60, 127, 127), {-1, 2, 0, 60, 127, 127}};
    viewer.updateSounds();
    EXPECT_EQ(viewer.musicFiles, std::vector<std::string>{"midi\\nothing"});
    // Both lists are empty after the update, so a command runs once and is not repeated in the
    // next frame.
    EXPECT_TRUE(viewer.scripts.soundCommands.empty());
    EXPECT_TRUE(viewer.scripts.musicCommands.empty());
    ASSERT_EQ(viewer.levelSoundMap.size(), 2u);
    EXPECT_FALSE(isSoundPlaying(viewer.levelSoundMap.at(1)));
    EXPECT_TRUE(isSoundPlaying(viewer.levelSoundMap.at(2)));
}

TEST_F(ScriptSounds, AScenesSoundIsQueuedUnderTheKeysTheScriptsTakeInTurn)
{
    // The counter starts at the last key, so the two sounds get 15 and then 0, and the next key is
    // 1. Of the notes, 200 is queued as 72 and 60 stays as it is. The side of -20 is queued
    // unchanged and counts as 0 only when the command is played.
    viewer.scripts.soundKeyCounter = 15;
    ViewerRadio radio(viewer);
    radio.queueSound(2, 200, 100, -20);
    radio.queueSound(0, 60, 127, 127);
    EXPECT_EQ(viewer.scripts.soundCommands,
              (std::vector<SoundCommand>{play(15, 2, 72, 100, -20), play(0, 0, 60, 127, 127)}));
    EXPECT_EQ(viewer.scripts.nextSoundKey(), 1);
    viewer.updateSounds();
    expectLevels(viewer.levelSoundMap.at(15), 100, 0, "the scene's sound");
    EXPECT_FLOAT_EQ(heard(viewer.levelSoundMap.at(15)).rate, std::exp2(1.0f));
}

// --- The level's bank -----------------------------------------------------------------------

// The game's executable with the level's bank ("levels\1\harrowell01.": samples "step", "lost",
// an empty name and "step" again).
std::vector<std::uint8_t> executableWithLevelBank()
{
    kit::SoundTables tables = kit::anchorSoundTables();
    std::vector<kit::SampleRecord>& samples = tables.sampleTables[0];
    samples.insert(samples.end(), {{0, "step", 0}, {0, "lost", 0}, {0, "", 0}});
    // The second number of each pair is the sample's position: 0, 1, 2, 0 gives "step", "lost",
    // the empty name and "step" again. The bank's name has capitals here, and the catalogue is
    // expected to hold it in lower case.
    tables.banks.push_back({"Levels\\1\\Harrowell01.", {{0, 0}, {0, 1}, {0, 2}, {0, 0}}});
    return kit::soundExecutable(tables);
}

TEST_F(WorldSounds, ReadingALevelFillsItsSoundsFromTheBankOfItsLevelAndFile)
{
    game.write("gloam4.exe", executableWithLevelBank());
    // The catalogue must be read before the room is entered, because reading the level looks its
    // bank up there.
    ASSERT_TRUE(readSoundCatalogue(viewer.dataFolder, viewer.soundCatalogue));
    ASSERT_EQ(viewer.soundCatalogue.banks.count("levels\\1\\harrowell01."), 1u);
    writeSample("step.wav");
    // A leftover entry from an earlier level, planted to show that reading a level empties the
    // map. Otherwise a script's key could reach a sound that belongs to another level.
    viewer.levelSoundMap = {{3, 99}};
    enterRoom();
    ASSERT_EQ(viewer.levelSounds.size(), 4u);
    EXPECT_EQ(viewer.levelSounds[0], viewer.soundFiles.at("step"));
    EXPECT_GE(viewer.levelSounds[0], 0);
    EXPECT_EQ(viewer.levelSounds[1], -1);
    EXPECT_EQ(viewer.levelSounds[2], -1);
    EXPECT_EQ(viewer.levelSounds[3], viewer.levelSounds[0]);
    EXPECT_TRUE(viewer.levelSoundMap.empty());
    const std::vector<std::string> messages = newMessages();
    // Only this line is counted, so other messages written while the level is entered do not
    // matter. One occurrence is expected for the one missing sample.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "sound file Sound2\\lost.wav not loaded: missing"), 1);

    // A level file read under a name without a bank has no sounds.
    viewer.soundCatalogue.banks.erase("levels\\1\\harrowell01.");
    viewer.levelSoundMap = {{3, 99}};
    // The list from the first reading is still filled at this point, so the empty list below shows
    // that a level without a bank clears it.
    viewer.reloadLevel();
    ASSERT_TRUE(viewer.levelLoaded);
    EXPECT_TRUE(viewer.levelSounds.empty());
    EXPECT_TRUE(viewer.levelSoundMap.empty());
}

} // namespace
} // namespace duskward::worldtest
