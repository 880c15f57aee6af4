// Saying voice lines: the level scripts' line with its override or archive sound, made once and
// kept, the play log's lines, one line at a time; and a scene's line with its speaker from the
// table. The mixer is open with its device paused; the game folder holds the index, an archive,
// the executable's entry names and the overrides a test writes.
#include "world_frame_fixture.h"

#include "audio/mixer.h"
#include "kit/game_tables.h"
#include "kit/mixer_fixture.h"
#include "kit/scene_writer.h"
#include "kit/text_scramble.h"
#include "kit/voice_writer.h"
#include "kit/wav_writer.h"
#include "world/viewer_radio.h"
#include "world/viewer_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace duskward::worldtest {
namespace {

using Names = std::array<std::string, 16>;
using Entries = std::vector<std::vector<std::uint8_t>>;

// Entry 0 of archive 0 is the anchor "HA_ING_12"; entry 1 "MI_FOUR", entry 2 "CY_BOX".
Names archiveNames()
{
    Names names;
    // Every slot gets a distinct filler first. Entries 3 to 15 keep theirs, and no index row
    // written here points to them.
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = "XX_" + std::to_string(i);
    names[0] = "HA_ING_12";
    names[1] = "MI_FOUR";
    names[2] = "CY_BOX";
    return names;
}

// A tone of 0.1 s at 22050 Hz, as an override file.
std::vector<std::uint8_t> toneWav(double hertz)
{
    std::vector<std::int16_t> samples(2205);
    // The amplitude of 8000 stays well inside the 16-bit range, so the cast cannot overflow.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            8000.0 * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / 22050.0));
    return kit::pcm16Wav(samples, 1, 22050);
}

// Opens the mixer and offers the steps for building a game folder. The files come first, then
// loadIndex, then the lines. newMessages() hands over the log messages since its last call, so
// tests call it once just to drop those of the setup.
class VoiceLines : public WorldFrame {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without a
    // mixer.
    void SetUp() override { ASSERT_TRUE(audio.isOpen()); }

    // "Xa.txt" with `lines` rows: row n is entry n % 3 of archive 0.
    void writeIndex(std::size_t lines)
    {
        std::string text;
        for (std::size_t n = 0; n < lines; ++n)
            text += "0," + std::to_string(n % 3) + "\n";
        game.write("Xa.txt", kit::scrambleText(text));
        kit::SoundTables tables = kit::anchorSoundTables();
        // The executable supplies the entry names, and the name is what leads to an override:
        // entry 0 of archive 0 is looked for as Dialog/HA_ING_12.wav.
        tables.voiceArchives = {archiveNames()};
        game.write("gloam4.exe", kit::soundExecutable(tables));
    }
    void writeArchive()
    {
        // The entries last 0.1, 0.2 and 0.4 s at 22050 Hz, so the length of a decoded sound tells
        // them apart.
        game.write("xa/Xa00.xa",
                   kit::afsArchive(Entries{kit::adxSpeech(22050, 2205), kit::adxSpeech(22050, 4410),
                                           kit::adxSpeech(22050, 8820)}));
    }
    // A failed ASSERT returns only from this helper; the calling test goes on, with the failure
    // recorded.
    void loadIndex() { ASSERT_TRUE(loadVoiceIndex(viewer.voiceIndex, viewer.dataFolder)); }

    // A folder with an index of `lines` rows, the archive and the override of entry 0.
    void writeGame(std::size_t lines = 3)
    {
        writeIndex(lines);
        writeArchive();
        game.write("Dialog/HA_ING_12.wav", toneWav(200.0));
        loadIndex();
        newMessages();
    }

    // Plays a clip of its own on every free voice of the mixer.
    void fillTheMixer()
    {
        const std::vector<float> samples(44100, 0.25f);
        const int id = addFloatClip(samples);
        // A negative handle means that no voice is free, which ends the loop. The device is
        // paused, so the clips already started do not run out and free their voices meanwhile.
        while (playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects) >= 0) {
        }
    }

    // Being a member of the derived fixture, it is built after the WorldFrame part and destroyed
    // before it.
    PausedAudio audio;
};

TEST_F(VoiceLines, AnOverrideIsPlayedAndNamedWithItsHero)
{
    writeGame(4); // line 3 is entry 0 again
    // The log message carries the number of the line asked for, 3, although name and sound come
    // from entry 0.
    viewer.playVoiceLine(3);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice 3 HA_ING_12.wav said by H"});
    ASSERT_GE(viewer.voiceHandle, 0);
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    EXPECT_EQ(viewer.voiceHero, 'H');
    EXPECT_GE(viewer.voiceSoundId, 0);
    EXPECT_FALSE(viewer.voiceFromScene);
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerNobody);
    // The override's 0.1 s, not the archive entry's.
    EXPECT_NEAR(static_cast<double>(soundLoudnessEnvelope(viewer.voiceSoundId, 0.01f).size()), 10.0, 1.0);
}

TEST_F(VoiceLines, ALineWithoutAnOverrideIsDecodedFromItsArchive)
{
    writeGame();
    // Written after the index was loaded and still used below: an override is looked for when its
    // line is said, not when the index is read.
    game.write("Dialog/CY_BOX.wav", toneWav(300.0)); // names no hero
    viewer.playVoiceLine(1);
    viewer.playVoiceLine(2);
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"voice 1 (xa)", "voice 2 CY_BOX.wav"}));
    // Said again so that the checks below see the archive's sound and not that of CY_BOX. In steps
    // of 0.01 s, its 0.2 s give about 20 envelope values.
    viewer.playVoiceLine(1);
    EXPECT_EQ(viewer.voiceHero, 0);
    ASSERT_GE(viewer.voiceSoundId, 0);
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    // Entry 1: 4410 samples at 22050 Hz, 0.2 s in the mixer.
    EXPECT_NEAR(static_cast<double>(soundLoudnessEnvelope(viewer.voiceSoundId, 0.01f).size()), 20.0, 1.0);
}

TEST_F(VoiceLines, ANewLineStopsThePreviousOne)
{
    writeGame();
    viewer.playVoiceLine(0);
    // Copied because the next playVoiceLine overwrites viewer.voiceHandle, and the old handle is
    // needed to see that its sound was stopped.
    const SoundHandle first = viewer.voiceHandle;
    ASSERT_TRUE(isSoundPlaying(first));
    viewer.playVoiceLine(1);
    EXPECT_FALSE(isSoundPlaying(first));
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    EXPECT_EQ(viewer.voiceHero, 0) << "the hero of the line before is forgotten";
    viewer.playVoiceLine(1);
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle)) << "the same line again starts anew";
}

TEST_F(VoiceLines, EachLinesSoundIsMadeOnceAndKept)
{
    writeGame();
    viewer.playVoiceLine(0);
    viewer.playVoiceLine(1);
    // A copy, not a reference, so that the comparison at the end can show that no sound was added
    // or replaced.
    const std::map<VoiceLine, std::int32_t> sounds = viewer.voiceSounds;
    ASSERT_EQ(sounds.size(), 2u);
    // Neither the override nor the archive is read again.
    std::filesystem::remove_all(game.path() / "xa");
    std::filesystem::remove_all(game.path() / "Dialog");
    viewer.playVoiceLine(0);
    EXPECT_EQ(viewer.voiceSoundId, sounds.at(0));
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    EXPECT_EQ(viewer.voiceHero, 'H');
    viewer.playVoiceLine(1);
    EXPECT_EQ(viewer.voiceSoundId, sounds.at(1));
    EXPECT_EQ(viewer.voiceSounds, sounds);
    // The name and hero of the override are still logged after its file is gone, so they too are
    // kept from the first time.
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"voice 0 HA_ING_12.wav said by H", "voice 1 (xa)",
                                                       "voice 0 HA_ING_12.wav said by H", "voice 1 (xa)"}));
}

TEST_F(VoiceLines, AFailureIsLoggedOnceAndStaysCachedAfterTheFileAppears)
{
    writeIndex(3);
    loadIndex();
    newMessages();
    viewer.playVoiceLine(1);
    EXPECT_EQ(viewer.voiceHandle, kNoSound);
    EXPECT_EQ(viewer.voiceSoundId, -1);
    // The failure is stored as sound -1 under its line. That entry is what keeps later calls from
    // trying the file again.
    EXPECT_EQ(viewer.voiceSounds.at(1), -1);
    // Two messages: the reason, written only on the first attempt, and then the line's usual
    // message, which appears whether or not anything is heard.
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"voice 1 not loaded: Xa00.xa entry 1: missing", "voice 1 (xa)"}));

    writeArchive();
    viewer.playVoiceLine(1);
    EXPECT_EQ(viewer.voiceHandle, kNoSound);
    EXPECT_EQ(viewer.voiceSounds.at(1), -1);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice 1 (xa)"});
}

TEST_F(VoiceLines, DamagedFilesNameTheArchiveEntryAndReason)
{
    writeIndex(3);
    // Entry 1 has only three bytes and cannot be decoded; its neighbours are whole, so the failure
    // must stay with this one entry.
    game.write("xa/Xa00.xa", kit::afsArchive(Entries{kit::adxSpeech(22050, 100), {0x80, 0x00, 0x00},
                                                     kit::adxSpeech(22050, 100)}));
    game.write("Dialog/HA_ING_12.wav", "RIFF, but no more");
    loadIndex();
    newMessages();
    viewer.playVoiceLine(1);
    viewer.playVoiceLine(0); // the override fails: the archive's entry plays
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    // The last message still names the override although the archive's entry is playing: the name
    // in the log tells which override belongs to the line, not where the sound came from.
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"voice 1 not loaded: Xa00.xa entry 1: damaged stream",
                                                       "voice 1 (xa)", "voice 0 HA_ING_12.wav not loaded: damaged",
                                                       "voice 0 HA_ING_12.wav said by H"}));
}

TEST_F(VoiceLines, LinesOutsideTheIndexAreSilentLoggedAndNotKept)
{
    writeGame();
    // With three rows the valid lines are 0 to 2, so 3 is the first one past the end.
    for (VoiceLine line : {812, -1, 3}) {
        viewer.playVoiceLine(line);
        EXPECT_EQ(viewer.voiceHandle, kNoSound) << line;
    }
    // Unlike a failed load of a valid line, which is kept as -1, a line outside the index leaves
    // no entry.
    EXPECT_TRUE(viewer.voiceSounds.empty());
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"voice 812 (xa)", "voice -1 (xa)", "voice 3 (xa)"}));
}

TEST_F(VoiceLines, WithoutTheIndexEveryLineIsSilentAndStillLogged)
{
    writeArchive();
    game.write("Dialog/HA_ING_12.wav", toneWav(200.0));
    EXPECT_FALSE(loadVoiceIndex(viewer.voiceIndex, viewer.dataFolder));
    newMessages();
    viewer.playVoiceLine(0);
    EXPECT_EQ(viewer.voiceHandle, kNoSound);
    EXPECT_EQ(viewer.voiceHero, 0);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice 0 (xa)"});
}

TEST_F(VoiceLines, WithEveryMixerVoiceBusyTheLineIsSilent)
{
    writeGame();
    viewer.playVoiceLine(0); // made before the mixer is full
    // Stopped before the mixer is filled, so that this voice is taken as well. Otherwise the next
    // line would get it back by stopping its predecessor.
    stopSound(viewer.voiceHandle);
    fillTheMixer();
    viewer.playVoiceLine(0);
    EXPECT_EQ(viewer.voiceHandle, kNoSound);
    // The sound itself was found, so its id and hero are set; only the handle shows that nothing
    // plays.
    EXPECT_GE(viewer.voiceSoundId, 0);
    EXPECT_EQ(viewer.voiceHero, 'H');
}

TEST_F(VoiceLines, TheLinePlayingNowFreesItsVoiceForTheNext)
{
    writeGame();
    viewer.playVoiceLine(1);
    stopSound(viewer.voiceHandle);
    viewer.playVoiceLine(0);
    fillTheMixer();
    viewer.playVoiceLine(1);
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
}

TEST_F(VoiceLines, TheScriptsSpeakingTestFollowsTheLine)
{
    writeGame();
    // One ViewerRadio is kept through the whole test: it answers from the viewer's present state,
    // so it notices lines started and stopped after it was built.
    ViewerRadio radio(viewer);
    EXPECT_FALSE(radio.isSpeaking());
    viewer.playVoiceLine(0);
    EXPECT_TRUE(radio.isSpeaking());
    stopSound(viewer.voiceHandle);
    EXPECT_FALSE(radio.isSpeaking());
    viewer.playVoiceLine(812);
    EXPECT_FALSE(radio.isSpeaking());
}

TEST_F(VoiceLines, TheLevelScriptsSayLinesThroughTheirWorld)
{
    writeGame();
    ViewerWorld world(viewer);
    EXPECT_FALSE(world.isSpeaking());
    // The same log messages and hero as with a direct playVoiceLine show that the world hands the
    // line on to the viewer.
    world.playVoice(0);
    EXPECT_TRUE(world.isSpeaking());
    EXPECT_EQ(viewer.voiceHero, 'H');
    EXPECT_FALSE(viewer.voiceFromScene);
    world.playVoice(1);
    EXPECT_TRUE(world.isSpeaking());
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"voice 0 HA_ING_12.wav said by H", "voice 1 (xa)"}));
    stopSound(viewer.voiceHandle);
    EXPECT_FALSE(world.isSpeaking());
}

// ---- A scene's line ---------------------------------------------------------------------------

// Lines 555 and 556 of "cs\a100_101" (the scene's character 0 and the hero), 675 of "cs\200_00"
// (nobody seen) and 502 of "cs\a125_097" (the level's thing 0) are rows of the built-in table.
class SceneVoice : public VoiceLines {
protected:
    void SetUp() override
    {
        // Overriding hides the base version, so it is called explicitly to keep the check that the
        // mixer is open.
        VoiceLines::SetUp();
        writeGame(700);
        newMessages();
    }

    void say(const std::string& scene, VoiceLine line)
    {
        // Set before playing because the speaker is looked up by scene name and line together. The
        // ViewerRadio may be a temporary, since what the tests check stays in the viewer.
        viewer.sceneName = scene;
        ViewerRadio radio(viewer);
        radio.playVoice(line);
    }

    // The speaker line that follows the voice's own, with the pitch taken out.
    std::vector<std::string> speakerLines()
    {
        std::vector<std::string> lines;
        for (const std::string& message : newMessages()) {
            if (message.starts_with("voice said by "))
                lines.push_back(message.substr(0, message.find(", pitch ")));
        }
        return lines;
    }
};

TEST_F(SceneVoice, TheTableNamesTheSpeakerAndTheLineIsStamped)
{
    viewer.sceneStep = 41;
    say("cs\\a100_101", 556);
    EXPECT_TRUE(viewer.voiceFromScene);
    // The scene step at the moment of speaking is copied into voiceScene, which ties the line to
    // that run of the scene.
    EXPECT_EQ(viewer.voiceScene, 41u);
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerHero);
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    const std::vector<std::string> messages = newMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "voice 556 (xa)");
    EXPECT_TRUE(messages[1].starts_with("voice said by the hero (the scene's table, pitch ")) << messages[1];
    EXPECT_TRUE(messages[1].ends_with(" Hz)")) << messages[1];
}

TEST_F(SceneVoice, SceneNamesAreLookedUpInAnySpelling)
{
    // Leading slash, slash direction, capitals and the ".scn" ending all differ from the table's
    // "cs\a100_101" and must not matter.
    say("/CS/A100_101.scn", 555);
    // Speaker numbers share one range: 0 is the hero, character n is n + 1 and level thing n is
    // 1000 + n. Character 0 is therefore 1, and thing 0 below is 1000.
    EXPECT_EQ(viewer.voiceSpeaker, 1);
    say("\\cs\\a125_097", 502);
    EXPECT_EQ(viewer.voiceSpeaker, 1000);
    EXPECT_EQ(speakerLines(), (std::vector<std::string>{"voice said by the scene's character 0 (the scene's table",
                                                        "voice said by the level's thing 0 (the scene's table"}));
}

TEST_F(SceneVoice, ALineTheTableDoesNotKnowWritesNoSpeakerLine)
{
    say("radio\\12", 3);
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerUnknown);
    EXPECT_TRUE(viewer.voiceFromScene);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice 3 HA_ING_12.wav said by H"});
    say("cs\\a100_101", 557); // a known scene, another line
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerUnknown);
    EXPECT_TRUE(speakerLines().empty());
}

TEST_F(SceneVoice, TheSpeakerBeforeIsKeptUnlessItWasNobody)
{
    say("cs\\a100_101", 555); // character 0
    EXPECT_EQ(viewer.previousSpeaker, kVoiceSpeakerNobody) << "no scene line before";
    say("cs\\a100_101", 556); // the hero
    EXPECT_EQ(viewer.previousSpeaker, 1);
    say("cs\\200_00", 675); // nobody seen
    EXPECT_EQ(viewer.previousSpeaker, 0);
    say("cs\\a100_101", 555);
    EXPECT_EQ(viewer.previousSpeaker, 0) << "nobody is passed over";
    // Sets the speaker to nobody, so the scene line after it has nothing to take over and the
    // earlier 0 stays.
    viewer.playVoiceLine(0); // a script's line between
    say("cs\\a100_101", 556);
    EXPECT_EQ(viewer.previousSpeaker, 0) << "a script's line has no speaker of its own";
    EXPECT_FALSE(viewer.voiceSounds.empty());
}

TEST_F(SceneVoice, AScriptsLineIsNoLongerTheScenes)
{
    say("cs\\a100_101", 556);
    viewer.playVoiceLine(1);
    EXPECT_FALSE(viewer.voiceFromScene);
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerNobody);
}

// A speaker number and the complete log message expected for it.
struct SpeakerText {
    std::int32_t speaker;
    const char* text;
};

TEST_F(SceneVoice, ASceneFileSaysItsLineAndWaitsUntilItHasBeenSaid)
{
    constexpr std::uint16_t kVoiceCommand = 13;
    kit::SceneWriter scene;
    scene.sequence();
    // The second argument, 556, is the voice line the scene is to say.
    scene.latent(kVoiceCommand, 1, {0, 556});
    scene.sequence();
    game.write("CS/A100_101.scn", scene.file());
    viewer.scripts.scene = {"\\CS\\A100_101.scn", -1};
    // The scene may need some frames before it speaks. The limit of three turns a scene that never
    // does into a failure instead of an endless loop.
    for (int frame = 0; frame < 3 && !viewer.voiceFromScene; ++frame)
        viewer.updateScenePlayer(10.0f);
    ASSERT_TRUE(viewer.voiceFromScene);
    EXPECT_EQ(viewer.voiceScene, viewer.sceneStep);
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerHero) << "the game's own spelling of the scene";
    EXPECT_EQ(speakerLines(), std::vector<std::string>{"voice said by the hero (the scene's table"});
    viewer.updateScenePlayer(10.0f);
    EXPECT_TRUE(viewer.radio.running) << "the line plays";
    // With the device paused the line would not end by itself, so stopping it plays the part of
    // its last sample. Two more frames are then allowed for the scene to finish.
    stopSound(viewer.voiceHandle);
    viewer.updateScenePlayer(10.0f);
    viewer.updateScenePlayer(10.0f);
    EXPECT_FALSE(viewer.radio.running);
}

TEST_F(SceneVoice, TheSpeakerLineNamesWhoAndThePitchInWholeHertz)
{
    // No sound has to exist under this id, because a pitch already kept for it is used as it is.
    // The 187.9 is cut to 187 in the message, not rounded to 188.
    viewer.voiceSoundId = 12345;
    viewer.voicePitches[12345] = 187.9f;
    const SpeakerText cases[] = {
        {0, "voice said by the hero (why, pitch 187 Hz)"},
        {5, "voice said by the scene's character 4 (why, pitch 187 Hz)"},
        {999, "voice said by the scene's character 998 (why, pitch 187 Hz)"},
        {1003, "voice said by the level's thing 3 (why, pitch 187 Hz)"},
        {-1, "voice said by nobody seen (why, pitch 187 Hz)"},
        {-2, "voice said by nobody seen (why, pitch 187 Hz)"},
    };
    for (const SpeakerText& c : cases) {
        viewer.voiceSpeaker = c.speaker;
        viewer.logVoiceSpeaker("why");
        EXPECT_EQ(newMessages(), std::vector<std::string>{c.text}) << c.speaker;
    }
    // Without a sound there is nothing to measure, and the pitch is written as 0.
    viewer.voiceSoundId = -1;
    viewer.logVoiceSpeaker("no sound");
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice said by nobody seen (no sound, pitch 0 Hz)"});
}

TEST_F(SceneVoice, ThePitchIsMeasuredOncePerSound)
{
    viewer.playVoiceLine(0); // the override: a 200 Hz tone
    const std::int32_t id = viewer.voiceSoundId;
    ASSERT_GE(id, 0);
    const float pitch = viewer.voicePitch();
    EXPECT_NEAR(pitch, estimateSoundPitch(id), 1e-6);
    ASSERT_EQ(viewer.voicePitches.count(id), 1u);
    // Replaced by a value that the 200 Hz tone would not give, so getting 321 back proves that the
    // kept pitch is used.
    viewer.voicePitches[id] = 321.0f;
    EXPECT_EQ(viewer.voicePitch(), 321.0f) << "kept, not measured again";
}

} // namespace
} // namespace duskward::worldtest
