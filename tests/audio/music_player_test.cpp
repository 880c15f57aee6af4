/*
 * Drives a music player from song file to mixer voice: the tests write a short sequence, load it,
 * start it on a channel and advance it with `update`. Results are read from the player's channels
 * and voices and from the mixer voice behind a handle, while script markers and the play log show
 * which ticks and sections were run. Notes start inside ticks, so an `update` has to come between
 * `playSequence` and a look at a note. A large delta before the end event keeps a sequence active
 * while its held notes are examined.
 */
#include "audio/music_player.h"

#include "app/play_log.h"
#include "audio/mixer_state.h"
#include "common/files.h"
#include "common/paths.h"
#include "data/sound_catalogue.h"
#include "kit/paused_mixer_test.h"
#include "kit/song_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Bytes = std::vector<std::uint8_t>;

// With this value a delta of 1 passes in one 5 ms tick, so events are placed by counting ticks:
// `noteOn(1, ...)` sounds in the first `update(5.0f)`, and a delta of 0 puts an event in the same
// tick as the one before it.
constexpr std::uint32_t kOneUnitPerTick = 200000;
// Note 60 at this base frequency (100 x 261.6256 Hz, middle C) plays at the sample's own speed.
constexpr float kMiddleC = 26162.56f;

// The mixer opened and paused (voices keep playing until stopped), a song folder, an in-memory
// catalogue and a sample loader that records the names it is asked for.
class MusicPlayerTest : public PausedMixerTest {
protected:
    void SetUp() override
    {
        // Has to come first: it prepares the mixer that the clip below is added to.
        PausedMixerTest::SetUp();
        const std::vector<float> samples(4410, 0.25f);
        clip = addFloatClip(samples);
        ASSERT_GE(clip, 0);
        catalogue.firstInstruments[0] = {"piano", true, kMiddleC};
        catalogue.firstInstruments[5] = {"brass", true, kMiddleC};
        catalogue.secondInstruments[5] = {"strings", true, kMiddleC};
        // The player is given the catalogue's address and a loader that reads `clip` through
        // `this`, so a test can still change catalogue entries after this call and the notes it
        // starts later will use them.
        music.setSampleLoader(&catalogue, [this](const std::string& name) {
            requested.push_back(name);
            return clip;
        });
    }

    // Writes a song file of one sequence and loads it.
    void load(const std::string& file, std::uint8_t id, const std::string& sequence, const kit::SequenceWriter& writer)
    {
        // Written under `midi/` but asked for as `\midi\...`, so a load also depends on the
        // leading backslash and the backslash separators being understood.
        folder.write("midi/" + file, kit::songFile(id, sequence, writer.chunk()));
        ASSERT_TRUE(music.loadSong(dataFolder(), "\\midi\\" + file));
    }
    std::string dataFolder() const { return pathToUtf8(folder.path()); }
    // Plays the sequence "note" on a channel: one note (file note 72, track 0) at the first tick,
    // then nothing for a long time. Its song is loaded the first time.
    void playNote(std::int32_t channel, std::int32_t left = 127, std::int32_t right = 127)
    {
        // Loading the song again would replace it, as name and id are the same, and so stop the
        // channels that already play it.
        if (music.songs.empty()) {
            kit::SequenceWriter writer(kOneUnitPerTick);
            writer.noteOn(1, 0, 72).end(100000);
            load("note", 1, "note", writer);
        }
        // On a channel that already plays "note" this would only set the levels; the channel must
        // be stopped first for the note to start anew.
        ASSERT_TRUE(music.playSequence(channel, "note", left, right, 0, 0));
    }

    // The mixer's voice of a handle.
    static const MixerVoice& mixerVoice(SoundHandle handle) { return mixerState().voices[handle & 31]; }
    // Counts the mixer's own slots rather than the player's list, so a sound that the player
    // dropped without stopping would still be counted. A negative `soundId` marks a free slot.
    static int playingMixerVoices()
    {
        int n = 0;
        for (const MixerVoice& voice : mixerState().voices)
            n += voice.soundId >= 0 ? 1 : 0;
        return n;
    }

    kit::TempFolder folder;
    SoundCatalogue catalogue;
    // Declared after `catalogue`, whose address it is given, so that it is destroyed first.
    MusicPlayer music;
    // Ids of added clips are 0 or more; -1 stands for no clip.
    int clip = -1;
    // Names in the order the notes asked for them. A note dropped before it needs a sample leaves
    // no entry here.
    std::vector<std::string> requested;
};

// A sequence with one script marker every tick (numbers 0, 1, 2, ...).
kit::SequenceWriter markerEveryTick(int count)
{
    // A number is split into a low part below 128 and a high part: i = 130 is written as 2 and 1.
    // No end event follows, so `count` has to exceed the ticks a test runs.
    kit::SequenceWriter writer(kOneUnitPerTick);
    for (int i = 0; i < count; ++i)
        writer.scriptMarker(1, i % 128, i / 128);
    return writer;
}

TEST_F(MusicPlayerTest, ANewPlayerHasEveryChannelInactiveAtFullLevel)
{
    const MusicPlayer fresh;
    for (const MusicChannel& channel : fresh.channels) {
        EXPECT_FALSE(channel.active());
        EXPECT_EQ(channel.player.sequence, nullptr);
        // 16256 is 127 << 7. The seven extra bits let a fade move by less than one level of the 0
        // to 127 scale in a tick. A target of -1 means that no fade is running.
        EXPECT_EQ(channel.player.leftLevel, 16256);
        EXPECT_EQ(channel.player.rightLevel, 16256);
        EXPECT_EQ(channel.player.leftTarget, -1);
        EXPECT_EQ(channel.player.section, 0);
        EXPECT_EQ(channel.songIndex, -1);
    }
    EXPECT_TRUE(fresh.voices.empty());
    // Room for as many notes as the limit allows is reserved at construction, so the list need not
    // be reallocated while notes start.
    EXPECT_GE(fresh.voices.capacity(), kMaxMusicVoices);
    EXPECT_EQ(fresh.tickAccumulator, 0.0f);
}

TEST_F(MusicPlayerTest, UpdatesRunWholeTicksOfFiveMillisecondsAtMost100PerCall)
{
    // One marker per tick turns the markers into a tick counter: their number tells how many ticks
    // ran, and their values tell which ones. The test uses 104 of the 400.
    load("ticks", 1, "ticks", markerEveryTick(400));
    ASSERT_TRUE(music.playSequence(0, "ticks", 127, 127, 0, 0));

    music.update(12.5f); // two ticks, 2.5 ms kept
    EXPECT_EQ(music.takeMarkers(), (std::vector<MusicMarker>{{0, 0}, {1, 0}}));
    EXPECT_FLOAT_EQ(music.tickAccumulator, 2.5f);
    EXPECT_TRUE(music.takeMarkers().empty()); // handed over and emptied

    music.update(2.5f); // one more tick
    EXPECT_EQ(music.takeMarkers().size(), 1u);
    EXPECT_FLOAT_EQ(music.tickAccumulator, 0.0f);

    music.update(1000.0f); // 100 ticks; 5 ms kept, the rest dropped
    const std::vector<MusicMarker> markers = music.takeMarkers();
    ASSERT_EQ(markers.size(), 100u);
    // Markers 0 to 2 were taken above, so these 100 ticks give 3 to 102. The 1000 ms would have
    // made 200 ticks.
    EXPECT_EQ(markers.front(), (MusicMarker{3, 0}));
    EXPECT_EQ(markers.back(), (MusicMarker{102 % 128, 0}));
    EXPECT_FLOAT_EQ(music.tickAccumulator, 5.0f);

    music.update(0.0f); // the 5 ms kept make one tick
    EXPECT_EQ(music.takeMarkers(), (std::vector<MusicMarker>{{103, 0}}));

    // Time that is no number, or negative, advances nothing.
    music.update(std::nanf(""));
    // The kept time is 0 here, so a negative time added to it would show in the check below.
    music.update(-50.0f);
    EXPECT_TRUE(music.takeMarkers().empty());
    EXPECT_FLOAT_EQ(music.tickAccumulator, 0.0f);
}

TEST_F(MusicPlayerTest, FileNote72PlaysAtItsSamplesOwnSpeedInTheMusicGroup)
{
    playNote(1);
    music.update(5.0f);
    ASSERT_EQ(music.voices.size(), 1u);
    const MusicVoice& voice = music.voices[0];
    EXPECT_EQ(voice.channel, 1);
    EXPECT_EQ(voice.track, 0);
    EXPECT_TRUE(voice.held());
    EXPECT_FLOAT_EQ(voice.volume, 1.0f);
    EXPECT_EQ(requested, std::vector<std::string>{"piano"});
    const MixerVoice& sound = mixerVoice(voice.handle);
    EXPECT_EQ(sound.soundId, clip);
    // File note 72 sounds 12 notes lower, as note 60: 261.6256 Hz x 100 / 26162.56 = 1.
    EXPECT_NEAR(sound.rate, 1.0f, 1e-5f);
    EXPECT_TRUE(sound.loop);
    EXPECT_EQ(sound.volumeGroup, static_cast<std::int32_t>(VolumeGroup::Music));
    // Balance 63 places a track of pan 64 at 63/127.
    EXPECT_FLOAT_EQ(sound.leftGain, 1.0f);
    // Left of the centre the left side stays at full gain and the right one is twice the pan, here
    // about 0.992.
    EXPECT_FLOAT_EQ(sound.rightGain, 2.0f * 63.0f / 127.0f);
}

// The expected rate is the frequency of note `fileNote` - 12, times 100, divided by `baseRate`,
// then limited to the mixer's range. File note 84 is note 72 at 523.25 Hz, twice middle C, so the
// rate is 2.
struct RateCase {
    int fileNote;
    float baseRate;
    float rate;
};

TEST_F(MusicPlayerTest, TheRateFollowsTheNoteAndTheBaseFrequency)
{
    // The two limits in numbers: file note 10 would be note -2 and is taken as 0, five octaves
    // below middle C, so its rate of 0.03125 is raised to 0.05. File note 200 is taken as 127,
    // whose rate of about 48 is cut to 8.
    const RateCase cases[] = {
        {72, kMiddleC, 1.0f},
        {84, kMiddleC, 2.0f},
        {60, kMiddleC, 0.5f},
        {72, kMiddleC / 2.0f, 2.0f},
        {81, 44000.0f, 1.0f},  // A at 440 Hz
        {10, kMiddleC, 0.05f}, // a note below 0 plays as note 0, then the mixer's lowest rate
        {200, kMiddleC, 8.0f}, // above 127 as 127, then the highest
    };
    for (const RateCase& c : cases) {
        // A player for each case, so `voices[0]` is the note of this case.
        MusicPlayer player;
        catalogue.firstInstruments[0].baseRate = c.baseRate;
        player.setSampleLoader(&catalogue, [this](const std::string&) { return clip; });
        kit::SequenceWriter writer(kOneUnitPerTick);
        writer.noteOn(1, 0, c.fileNote).end(1000);
        folder.write("midi/rate", kit::songFile(1, "rate", writer.chunk()));
        ASSERT_TRUE(player.loadSong(dataFolder(), "midi\\rate"));
        ASSERT_TRUE(player.playSequence(0, "rate", 127, 127, 0, 0));
        player.update(5.0f);
        ASSERT_EQ(player.voices.size(), 1u) << c.fileNote;
        EXPECT_NEAR(mixerVoice(player.voices[0].handle).rate, c.rate, 1e-4f) << c.fileNote << " " << c.baseRate;
        // Frees the mixer voice before the next case; the mixer is shared by these players.
        player.stopAll();
    }
}

TEST_F(MusicPlayerTest, AProgramOfKind2PlaysFromTheSecondTable)
{
    // One kind per program number. Kind 2 selects `secondInstruments`, while kind 1, like a
    // program or song without a kind, selects `firstInstruments`.
    std::vector<std::uint8_t> kinds(128, 1);
    kinds[5] = 2;
    // The key is the song's name as the player keeps it, with a dot after the file name, not the
    // name of the sequence.
    catalogue.songKinds["tune."] = kinds;
    catalogue.songKinds["short."] = {2, 2}; // no entry for program 5
    kit::SequenceWriter writer(kOneUnitPerTick);
    // The program changes have a delta of 0 and come before the notes, so both are in force when
    // the first tick starts them.
    writer.program(0, 0, 5).noteOn(1, 0, 72).program(0, 1, 0).noteOn(0, 1, 72).end(1000);
    load("tune", 1, "tune", writer);
    load("other", 2, "other", writer);
    load("short", 3, "short", writer);
    // Track 0 plays program 5, track 1 program 0. "short." has kinds for programs 0 and 1 only:
    // its program 0 comes from the second table, which has no sample there.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"tune", {"strings", "piano"}},
        {"other", {"brass", "piano"}},
        {"short", {"brass"}},
    };
    for (const auto& [sequence, names] : cases) {
        // Cleared for each sequence, so the comparison covers the names and their order for this
        // one alone. An instrument without a sample name adds nothing to the list.
        requested.clear();
        ASSERT_TRUE(music.playSequence(3, sequence, 127, 127, 0, 0));
        music.update(5.0f);
        EXPECT_EQ(requested, names) << sequence;
        music.stopAll();
    }
}

TEST_F(MusicPlayerTest, AtMost12NotesSoundAtOnce)
{
    // Thirteen notes in one tick, each on its own track, because a second note on a track would
    // release the first and mix that rule into the test.
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 72);
    for (int track = 1; track < 13; ++track)
        writer.noteOn(0, track, 72);
    writer.end(1000);
    load("many", 1, "many", writer);
    ASSERT_TRUE(music.playSequence(0, "many", 127, 127, 0, 0));
    music.update(5.0f);
    EXPECT_EQ(music.voices.size(), 12u);
    EXPECT_EQ(requested.size(), 12u); // the 13th note was dropped before its sample was asked for
    EXPECT_EQ(playingMixerVoices(), 12);
    // The list keeps the order in which notes started, so track i at index i shows that the late
    // note was refused and no older one gave way to it.
    for (std::size_t i = 0; i < music.voices.size(); ++i)
        EXPECT_EQ(music.voices[i].track, static_cast<std::int32_t>(i));
}

TEST_F(MusicPlayerTest, AReleasedNoteFadesBy16LevelsPerSixtiethAndEndsAtAbout133Ms)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 72).noteOff(1, 0).end(100000);
    load("fade", 1, "fade", writer);
    ASSERT_TRUE(music.playSequence(0, "fade", 127, 127, 0, 0));
    music.update(5.0f);
    ASSERT_EQ(music.voices.size(), 1u);
    // Kept apart because the list entry is gone at the end, when the handle is still needed to ask
    // the mixer.
    const SoundHandle handle = music.voices[0].handle;

    // Released in the next tick; its age counts the whole time of each update from then on.
    float age = 0.0f;
    while (age < 130.0f) {
        music.update(5.0f);
        age += 5.0f;
        ASSERT_EQ(music.voices.size(), 1u) << age;
        EXPECT_FLOAT_EQ(music.voices[0].releaseAge, age);
        // A level is lost in whole steps: at 15 ms none has passed and the level is 127, at 20 ms
        // one has and it is 111, at 130 ms seven have and it is 15. The eighth, seen at 135 ms,
        // would give -1, which ends the note.
        const float level = 127.0f - 16.0f * std::floor(age * 60.0f / 1000.0f);
        // The track is slightly left of centre, where the left gain equals the volume, so the fade
        // can be read from it directly.
        EXPECT_NEAR(mixerVoice(handle).leftGain, level / 127.0f, 1e-6f) << age;
        EXPECT_TRUE(isSoundPlaying(handle));
    }
    music.update(5.0f); // 135 ms: 127 - 8 x 16 < 1
    EXPECT_TRUE(music.voices.empty());
    EXPECT_FALSE(isSoundPlaying(handle));
}

TEST_F(MusicPlayerTest, ANewNoteOnATrackReleasesTheHeldOne)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 72).noteOn(0, 1, 72).noteOn(1, 0, 74).end(100000);
    load("legato", 1, "legato", writer);
    ASSERT_TRUE(music.playSequence(0, "legato", 127, 127, 0, 0));
    music.update(5.0f);
    music.update(5.0f);
    // The released note keeps its entry while it fades, so track 0 has two entries for a while and
    // both count towards the list's size.
    ASSERT_EQ(music.voices.size(), 3u);
    EXPECT_FALSE(music.voices[0].held()); // track 0's first note
    EXPECT_TRUE(music.voices[1].held());  // track 1
    EXPECT_TRUE(music.voices[2].held());  // track 0's new note
}

TEST_F(MusicPlayerTest, LevelsGiveTheVolumeAndTheBalance)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.pan(0, 1, 100).noteOn(1, 0, 72).end(100000);
    load("levels", 1, "levels", writer);

    // The volume is half the sum of both levels, rounded down: 127 and 0 give 63. The balance runs
    // from 0 (left only) to 127 (right only), and is 63 for equal full levels and 64 for two
    // zeros. A track's pan shifts it by pan - 64 within 0 to 127: pan 100 adds 36, so 63 becomes
    // 99, while 127 stays 127.
    struct Case {
        std::int32_t left;
        std::int32_t right;
        float volume;
        float pan0;  // track pan 64
        float pan1;  // track pan 100
    };
    const Case cases[] = {
        {127, 127, 1.0f, 63.0f / 127.0f, 99.0f / 127.0f},
        {0, 0, 0.0f, 64.0f / 127.0f, 100.0f / 127.0f},
        {127, 0, 63.0f / 127.0f, 0.0f, 36.0f / 127.0f},
        {0, 127, 63.0f / 127.0f, 127.0f / 127.0f, 127.0f / 127.0f},
        {300, -5, 63.0f / 127.0f, 0.0f, 36.0f / 127.0f}, // clamped to 127 and 0
    };
    ASSERT_TRUE(music.playSequence(4, "levels", 127, 127, 0, 0));
    // Runs the event that sets track 1's pan to 100 as well as starting the note; the `pan1`
    // values depend on it.
    music.update(5.0f);
    for (const Case& c : cases) {
        music.setChannelLevels(4, c.left, c.right);
        EXPECT_FLOAT_EQ(music.trackVolume(4, 0), c.volume) << c.left << "," << c.right;
        EXPECT_FLOAT_EQ(music.trackPan(4, 0), c.pan0) << c.left << "," << c.right;
        EXPECT_FLOAT_EQ(music.trackPan(4, 1), c.pan1) << c.left << "," << c.right;
        // The held note follows.
        ASSERT_EQ(music.voices.size(), 1u);
        // No `update` runs between the change of levels and these checks, so `setChannelLevels`
        // itself has to reach the mixer voice. The note is on track 0, hence `pan0`.
        float left = 0.0f;
        float right = 0.0f;
        panToGains(c.volume, c.pan0, left, right);
        EXPECT_FLOAT_EQ(mixerVoice(music.voices[0].handle).leftGain, left);
        EXPECT_FLOAT_EQ(mixerVoice(music.voices[0].handle).rightGain, right);
    }
    // Out of range: no volume, a centred pan.
    EXPECT_EQ(music.trackVolume(8, 0), 0.0f);
    EXPECT_EQ(music.trackVolume(0, 16), 0.0f);
    EXPECT_EQ(music.trackPan(-1, 0), 0.5f);
    EXPECT_EQ(music.trackPan(0, -1), 0.5f);
}

TEST_F(MusicPlayerTest, NotesOfASilentChannelPlayAtVolumeZero)
{
    playNote(0, 0, 0);
    music.update(5.0f);
    // A silent note still takes one of the 12 places. It stays held, so raising the channel's
    // levels can make it heard.
    ASSERT_EQ(music.voices.size(), 1u);
    EXPECT_EQ(music.voices[0].volume, 0.0f);
    EXPECT_EQ(mixerVoice(music.voices[0].handle).leftGain, 0.0f);
}

TEST_F(MusicPlayerTest, PlayingTheSequenceThatPlaysOnlyChangesTheLevels)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 72).noteOn(5, 0, 74).end(100000);
    load("same", 1, "same", writer);
    ASSERT_TRUE(music.playSequence(0, "same", 127, 127, 1, 3));
    // Over 10 s, so the fade is still running when the sequence is played again after 10 ms.
    music.fadeChannel(0, 0, 0, 10);
    music.update(10.0f);
    // A copy, because the call below changes the channel's player in place; `after` is a reference
    // to that same player.
    const SequencePlayer before = music.channels[0].player;
    ASSERT_EQ(music.voices.size(), 1u);

    ASSERT_TRUE(music.playSequence(0, "same", 40, 90, 7, 9));
    const SequencePlayer& after = music.channels[0].player;
    EXPECT_EQ(after.readPosition, before.readPosition);
    EXPECT_EQ(after.clock, before.clock);
    // The section and count of the second call, 7 and 9, are ignored: the channel keeps the 1 and
    // 3 it was started with.
    EXPECT_EQ(after.section, 1);
    EXPECT_EQ(after.times, 3);
    EXPECT_EQ(after.leftLevel, 40 << 7);
    EXPECT_EQ(after.rightLevel, 90 << 7);
    EXPECT_EQ(after.leftTarget, -1); // the fade ended
    EXPECT_EQ(after.rightTarget, -1);
    ASSERT_EQ(music.voices.size(), 1u); // still held
    EXPECT_TRUE(isSoundPlaying(music.voices[0].handle));
    // (40 + 90) / 2 = 65.
    EXPECT_FLOAT_EQ(music.voices[0].volume, 65.0f / 127.0f);

    // Another sequence restarts the channel and stops its notes.
    kit::SequenceWriter other(kOneUnitPerTick);
    other.end(100000);
    load("other", 2, "other", other);
    // The handle is taken before the switch, since the old note's list entry cannot be relied on
    // afterwards.
    const SoundHandle held = music.voices[0].handle;
    ASSERT_TRUE(music.playSequence(0, "other", 127, 127, 0, 0));
    EXPECT_FALSE(isSoundPlaying(held));
    EXPECT_EQ(music.channels[0].songIndex, 1);
    EXPECT_EQ(music.channels[0].player.readPosition, 16);
}

// A loaded song is replaced when either its id or its name matches, and only the channels playing
// it are stopped; with no match the new song is appended.
TEST_F(MusicPlayerTest, ASongWithTheIdOfALoadedOneReplacesItAndStopsItsChannels)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 72).end(100000);
    load("first", 5, "one", writer);
    load("keep", 6, "two", writer);
    ASSERT_TRUE(music.playSequence(2, "one", 127, 127, 0, 0));
    ASSERT_TRUE(music.playSequence(3, "two", 127, 127, 0, 0));
    music.update(5.0f);
    ASSERT_EQ(music.voices.size(), 2u);
    // Channel 2 is expected to run before channel 3, which makes the first entry its note.
    const SoundHandle firstNote = music.voices[0].handle;
    const Song* keptSong = &music.songs[1];

    load("second", 5, "three", writer); // same id, another name
    ASSERT_EQ(music.songs.size(), 2u);
    EXPECT_EQ(music.songs[0].name, "second.");
    // The same address shows that the replacement happened in place, without moving the song that
    // channel 3 is playing.
    EXPECT_EQ(&music.songs[1], keptSong);
    EXPECT_FALSE(music.channels[2].active());
    EXPECT_EQ(music.channels[2].player.sequence, nullptr);
    EXPECT_EQ(music.channels[2].songIndex, -1);
    EXPECT_FALSE(isSoundPlaying(firstNote));
    EXPECT_TRUE(music.channels[3].active()); // the other song plays on
    EXPECT_FALSE(music.playSequence(2, "one", 127, 127, 0, 0));
    EXPECT_TRUE(music.playSequence(2, "three", 127, 127, 0, 0));

    load("keep", 9, "four", writer); // same name, another id
    EXPECT_EQ(music.songs.size(), 2u);
    // The name matched this time, so the slot stays and its id changes from 6 to 9.
    EXPECT_EQ(music.songs[1].id, 9);
    EXPECT_FALSE(music.channels[3].active());
    EXPECT_TRUE(music.channels[2].active());

    load("third", 7, "five", writer); // neither: appended
    EXPECT_EQ(music.songs.size(), 3u);
}

TEST_F(MusicPlayerTest, ASongThatCannotBeReadChangesNothing)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.end(100000);
    load("good", 1, "good", writer);
    ASSERT_TRUE(music.playSequence(0, "good", 127, 127, 0, 0));
    // The data folder of these reads is "midi"; "good" lies beside it.
    folder.write("midi/bad", Bytes{'M', 'I', 'D', 'B', 1, 1, 0, 40, 0, 0, 0, 's', 'o', 'n', 'g', 0, 0, 0, 0, 'D', 'S'});
    // A valid file with the id of the loaded song: if `..\good` were accepted, it would replace
    // that song, and the sequence name checked at the end would be "evil".
    folder.write("good", kit::songFile(1, "evil", writer.chunk()));
    struct Case {
        std::string name;
        SongFileError error;
    };
    const Case cases[] = {
        {"missing", SongFileError::Missing},
        {"bad", SongFileError::EntryPastEnd},
        {"..\\good", SongFileError::RefusedName},
        {"", SongFileError::RefusedName},
    };
    for (const Case& c : cases) {
        // Reset for each case, so an error left by the case before cannot pass for this one's.
        SongFileError error = SongFileError::None;
        EXPECT_FALSE(music.loadSong(dataFolder() + "/midi", c.name, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(music.songs.size(), 1u);
    EXPECT_EQ(music.songs[0].sequences[0].name, "good");
    EXPECT_TRUE(music.channels[0].active());
}

TEST_F(MusicPlayerTest, PlayingASequenceThatNoSongHoldsFails)
{
    EXPECT_FALSE(music.playSequence(0, "none", 127, 127, 0, 0)); // no song loaded
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.end(100000);
    load("song", 1, "song", writer);
    ASSERT_TRUE(music.playSequence(0, "song", 127, 127, 0, 0));
    EXPECT_FALSE(music.playSequence(0, "none", 1, 1, 0, 0));
    EXPECT_FALSE(music.playSequence(0, "SONG", 1, 1, 0, 0)); // names match exactly
    EXPECT_TRUE(music.channels[0].active());
    // Still 127 << 7: a failed call does not apply its levels of 1 either.
    EXPECT_EQ(music.channels[0].player.leftLevel, 16256);
}

TEST_F(MusicPlayerTest, ChannelsOutsideZeroToSevenChangeNothing)
{
    // Four table entries make two sections, so section 1 is a valid choice and a call that reached
    // a real channel would show in its `section`.
    kit::SequenceWriter writer(kOneUnitPerTick, 4);
    writer.noteOn(1, 0, 72).end(100000);
    load("song", 1, "song", writer);
    for (std::int32_t c = 0; c < kMusicPlayerChannels; ++c)
        ASSERT_TRUE(music.playSequence(c, "song", 100, 100, 0, 0));
    music.update(5.0f);
    // Eight channels with one note each stay below the limit of 12, so a voice on every channel is
    // there to be lost or released.
    const std::size_t voices = music.voices.size();
    for (const std::int32_t channel : {-1, 8, 1000, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_FALSE(music.playSequence(channel, "song", 1, 1, 1, 1));
        music.selectSection(channel, 1, 1);
        music.setChannelLevels(channel, 0, 0);
        music.fadeChannel(channel, 0, 0, 1);
        music.stopChannel(channel);
        music.handleEvent(channel, {SequenceEvent::ReleaseAll, 0, 60, 0});
    }
    for (const MusicChannel& channel : music.channels) {
        EXPECT_TRUE(channel.active());
        EXPECT_EQ(channel.player.leftLevel, 100 << 7);
        EXPECT_EQ(channel.player.leftTarget, -1);
        EXPECT_EQ(channel.player.section, 0);
    }
    EXPECT_EQ(music.voices.size(), voices);
    for (const MusicVoice& voice : music.voices)
        EXPECT_TRUE(voice.held());
}

// Channels 5 to 7 ignore the fade and keep the target -1. For the others the left target of 0 is
// what tells a started fade from none.
TEST_F(MusicPlayerTest, OnlyChannelsZeroToFourFade)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.end(100000);
    load("song", 1, "song", writer);
    for (std::int32_t c = 0; c < kMusicPlayerChannels; ++c) {
        ASSERT_TRUE(music.playSequence(c, "song", 127, 127, 0, 0));
        music.fadeChannel(c, 0, 64, 1);
        EXPECT_EQ(music.channels[static_cast<std::size_t>(c)].player.leftTarget, c < 5 ? 0 : -1) << c;
    }
    // An inactive channel does not fade either.
    music.stopChannel(1);
    // Clears what the fade started in the loop may have left, so the last check sees only the
    // effect of the call on the stopped channel.
    music.channels[1].player.leftTarget = -1;
    music.fadeChannel(1, 0, 0, 1);
    EXPECT_EQ(music.channels[1].player.leftTarget, -1);
}

TEST_F(MusicPlayerTest, AFadeMovesTheHeldNotesWithIt)
{
    playNote(0);
    music.update(5.0f);
    music.fadeChannel(0, 0, 0, 1);
    // The fade of 1 s is 200 ticks, and 16256 / 200 rounds down to 81 per tick. The 500 ms are
    // exactly the 100 ticks that one call may run, so none are dropped.
    music.update(500.0f); // 100 ticks of -81
    const std::int32_t level = music.channels[0].player.leftLevel;
    EXPECT_EQ(level, 16256 - 100 * 81);
    ASSERT_EQ(music.voices.size(), 1u);
    // The level is 16256 - 8100 = 8156, and 8156 >> 7 is 63. Both sides fade alike, so their mean
    // is that same value.
    EXPECT_FLOAT_EQ(music.voices[0].volume, static_cast<float>(level >> 7) / 127.0f);
}

TEST_F(MusicPlayerTest, SectionsAreSelectedOnlyWithinTheTable)
{
    // A section takes two table entries, its start and its loop point. Four entries therefore
    // allow sections 0 and 1, and 2 is the first one outside.
    kit::SequenceWriter writer(kOneUnitPerTick, 4);
    writer.end(100000);
    load("song", 1, "song", writer);
    ASSERT_TRUE(music.playSequence(0, "song", 127, 127, 0, 0));
    music.selectSection(0, 1, 4);
    EXPECT_EQ(music.channels[0].player.section, 1);
    EXPECT_EQ(music.channels[0].player.times, 4);
    for (const std::int32_t section : {2, -1, 1000}) {
        music.selectSection(0, section, 9);
        EXPECT_EQ(music.channels[0].player.section, 1) << section;
    }
    music.stopChannel(0);
    // Section 0 is in the table, so only the channel being inactive can refuse it.
    music.selectSection(0, 0, 9); // an inactive channel
    EXPECT_EQ(music.channels[0].player.section, 1);
}

TEST_F(MusicPlayerTest, TrackVolumeChangesReachHeldNotesOnly)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 72).noteOn(0, 1, 72).noteOff(1, 1).volume(1, 0, 64).volume(0, 1, 10).end(100000);
    load("song", 1, "song", writer);
    ASSERT_TRUE(music.playSequence(0, "song", 127, 127, 0, 0));
    // Three ticks: both notes start, track 1's is released, then both track volumes change. The
    // released note is far from the end of its fade, so its entry can still be checked.
    music.update(15.0f);
    ASSERT_EQ(music.voices.size(), 2u);
    EXPECT_FLOAT_EQ(music.voices[0].volume, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ(mixerVoice(music.voices[0].handle).leftGain, 64.0f / 127.0f);
    EXPECT_FALSE(music.voices[1].held());
    EXPECT_FLOAT_EQ(music.voices[1].volume, 1.0f); // released before the change
}

TEST_F(MusicPlayerTest, TheEndOfASequenceReleasesHeldNotesAndStopsReleasingOnes)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    // The end has a delta of 0 and so falls in the same tick as the note off: track 1's note is
    // already releasing when the end arrives, track 0's is still held.
    writer.noteOn(1, 0, 72).noteOn(0, 1, 72).noteOff(1, 1).end(0);
    load("song", 1, "song", writer);
    ASSERT_TRUE(music.playSequence(6, "song", 127, 127, 0, 0));
    music.update(5.0f);
    ASSERT_EQ(music.voices.size(), 2u);
    const SoundHandle releasing = music.voices[1].handle;
    music.update(5.0f); // note off on track 1, then the end
    EXPECT_FALSE(music.channels[6].active());
    ASSERT_EQ(music.voices.size(), 1u);
    EXPECT_EQ(music.voices[0].track, 0);
    // The channel is inactive by now, yet its last held note stays in the list to fade out.
    EXPECT_FALSE(music.voices[0].held());
    EXPECT_FALSE(isSoundPlaying(releasing));
}

TEST_F(MusicPlayerTest, StoppingAChannelStopsItsNotesOnly)
{
    for (const std::int32_t c : {0, 1, 2})
        playNote(c);
    music.update(5.0f);
    ASSERT_EQ(music.voices.size(), 3u);
    music.stopChannel(1);
    EXPECT_FALSE(music.channels[1].active());
    EXPECT_EQ(playingMixerVoices(), 2);
    // The stopped sound is gone from the mixer at once, but the list is counted after an `update`,
    // which drops entries whose sound has ended even when no time passes.
    music.update(0.0f);
    EXPECT_EQ(music.voices.size(), 2u);
    music.stopAll();
    EXPECT_EQ(playingMixerVoices(), 0);
    for (const MusicChannel& channel : music.channels)
        EXPECT_FALSE(channel.active());
    music.update(0.0f);
    EXPECT_TRUE(music.voices.empty());
}

TEST_F(MusicPlayerTest, ANoteWhoseSoundEndedIsForgotten)
{
    playNote(0);
    music.update(5.0f);
    ASSERT_EQ(music.voices.size(), 1u);
    // Ends the sound without telling the player, which has to find out from the mixer in its next
    // `update`.
    stopAllSounds();
    music.update(5.0f);
    EXPECT_TRUE(music.voices.empty());
}

TEST_F(MusicPlayerTest, NotesWithoutAnInstrumentAreSilent)
{
    struct Case {
        std::string what;
        InstrumentEntry instrument;
        std::int32_t loaderResult;
    };
    const Case cases[] = {
        {"no sample name", {"", true, kMiddleC}, 0},
        {"base frequency 0", {"piano", true, 0.0f}, 0},
        {"a negative base frequency", {"piano", true, -5.0f}, 0},
        {"a base frequency that is no number", {"piano", true, std::nanf("")}, 0},
        {"an infinite base frequency", {"piano", true, std::numeric_limits<float>::infinity()}, 0},
        {"a sample that cannot be loaded", {"piano", true, kMiddleC}, -1},
    };
    for (const Case& c : cases) {
        catalogue.firstInstruments[0] = c.instrument;
        // Cases marked 0 get the real clip, so their silence can only come from the instrument
        // entry. The lambda copies the result because the player keeps the loader beyond this turn
        // of the loop.
        const std::int32_t result = c.loaderResult < 0 ? -1 : clip;
        music.setSampleLoader(&catalogue, [result](const std::string&) { return result; });
        playNote(0);
        music.update(5.0f);
        EXPECT_TRUE(music.voices.empty()) << c.what;
        EXPECT_EQ(playingMixerVoices(), 0) << c.what;
        // Without this the next `playNote` would find the sequence still playing, change only its
        // levels and start no note, and the next case would pass without testing anything.
        music.stopAll();
    }
    // Without a catalogue or a loader nothing sounds either.
    catalogue.firstInstruments[0] = {"piano", true, kMiddleC};
    // The instrument is valid again, so in each turn one thing is missing: first the catalogue,
    // then the loader.
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            music.setSampleLoader(nullptr, [this](const std::string&) { return clip; });
        else
            music.setSampleLoader(&catalogue, {});
        playNote(0);
        music.update(5.0f);
        EXPECT_TRUE(music.voices.empty()) << i;
        music.stopAll();
    }
}

// The play log, in a program folder of the test's own.
class MusicPlayerLogTest : public MusicPlayerTest {
protected:
    void SetUp() override
    {
        MusicPlayerTest::SetUp();
        // Set before the log is started, so that its file goes to the test's folder. A log that
        // was already running is stopped in between.
        setProgramFolderOverride(pathToUtf8(program.path()));
        stopPlayLog();
        startPlayLog();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the log is closed while its folder is still in force, and only
        // then is the override removed.
        stopPlayLog();
        setProgramFolderOverride("");
        MusicPlayerTest::TearDown();
    }
    std::vector<std::string> lines() const
    {
        // The file is read while the log is still open, so the check relies on lines being in the
        // file as soon as they are logged.
        std::ifstream in(program.path() / "UserData" / "play.log", std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    kit::TempFolder program;
};

TEST_F(MusicPlayerLogTest, AChangeOfTheMarkedSectionIsLogged)
{
    // Section 1 is chosen: the first marker (section 0's) sends the channel to section 1's start,
    // its own marker then passes.
    kit::SequenceWriter writer(kOneUnitPerTick, 4);
    writer.noteOn(1, 0, 72).sectionMarker(1, 0).noteOn(1, 0, 72);
    // Entries 2 and 3 are section 1's start and loop point. By the deltas the four ticks of 20 ms
    // hold a note, marker 0, marker 1 and a note, so marker 2 is not reached.
    writer.section(2, writer.here()).sectionMarker(1, 1).noteOn(1, 0, 72).sectionMarker(1, 2);
    writer.section(3, writer.here()).end(100000);
    load("song", 1, "song", writer);
    ASSERT_TRUE(music.playSequence(3, "song", 127, 127, 1, 0));
    music.update(20.0f);
    EXPECT_EQ(music.channels[3].player.markerSection, 1);
    ASSERT_TRUE(music.playSequence(5, "song", 127, 127, 0, 0));
    // Channel 3 got its section when it was started; channel 5 starts with section 0 and is
    // switched before its first marker, which must lead to section 1 just the same.
    music.selectSection(5, 1, 0);
    music.update(20.0f);
    const std::vector<std::string> log = lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "            music channel 5 plays section 1");
}

} // namespace
} // namespace duskward
