#pragma once
// The player of the game's songs, a member of the `Viewer`. It holds the songs loaded so far and
// eight music channels; each channel plays one sequence of a song in 5 ms ticks and turns its
// notes into mixer voices of the Music group, with each program's sample taken from the
// instrument tables of the sound catalogue. Markers inside the sequences are gathered for the
// level scripts, which start entry 32000 + marker number for each.
//
// A channel has two levels, left and right, 0..127: their average is its volume and their ratio
// its balance. Each note is a `MusicVoice`: held until a note off, a new note on its track or the
// end of the sequence releases it, then faded out by 16 levels per sixtieth of a second. At most
// 12 notes sound at once over all channels; further notes are dropped.
//
// Songs live in a deque, so a song keeps its place (and the channels' pointers into it stay
// valid) while others are appended; a reloaded song is replaced in place after the channels that
// played from it were stopped and let go of it.
//
// `MusicChannelState` is the `Viewer`'s record of what a channel plays, kept for save games.
// Main thread only; the voices go through the mixer's own locking.
#include "audio/mixer.h"
#include "audio/sequencer.h"
#include "audio/song_file.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace duskward {

struct SoundCatalogue;

inline constexpr std::int32_t kMusicPlayerChannels = 8;
// Channels 0..4 fade; fades asked of channels 5..7 are not carried out.
inline constexpr std::int32_t kFadingChannelCount = 5;
inline constexpr std::size_t kMaxMusicVoices = 12;
inline constexpr float kMusicTickMs = 5.0f;
inline constexpr int kMaxTicksPerUpdate = 100;

// A marker that a song passed.
struct MusicMarker {
    std::int32_t number = 0;
    std::int32_t value = 0;

    bool operator==(const MusicMarker&) const = default;
};

// What one music channel plays, as a save game records it.
struct MusicChannelState {
    std::int32_t channel = 0;
    std::string sequence;
    std::int32_t left = 127;
    std::int32_t right = 127;
    std::int32_t section = 0;
    std::int32_t times = 0;
    // The last levels given to the channel of which at least one was above 0; -1 when none.
    std::int32_t lastLeft = -1;
    std::int32_t lastRight = -1;

    bool operator==(const MusicChannelState&) const = default;
};

struct MusicChannel {
    SequencePlayer player;
    std::int32_t songIndex = -1; // in `MusicPlayer::songs`; -1 none

    bool active() const { return player.playing; }
};

// One note that sounds now.
struct MusicVoice {
    SoundHandle handle = kNoSound; // -1 once stopped
    std::int32_t channel = 0;
    std::int32_t track = 0;
    float volume = 0.0f;      // 0..1, at the note's start or the last track volume change
    float releaseAge = -1.0f; // ms since the release; -1 while held

    bool held() const { return releaseAge < 0.0f; }
};

// Sample name -> sound id, -1 on failure.
using SampleLoader = std::function<std::int32_t(const std::string&)>;

struct MusicPlayer {
    MusicPlayer();

    // The instrument tables and the loader of their samples. Without either, notes are silent.
    void setSampleLoader(const SoundCatalogue* soundCatalogue, SampleLoader loader);
    // Reads a song file (relative to the data folder). A loaded song with the same id or name is
    // replaced in place, its channels stopped first; otherwise the song is appended. False, with
    // nothing changed and the reason in `error` when given, when the file cannot be read.
    bool loadSong(const std::string& dataFolder, const std::string& relativeName, SongFileError* error = nullptr);
    // Plays the first sequence of that name (songs in load order, sequences in file order) on a
    // channel 0..7. On a channel that plays that very sequence only the levels change. False for
    // another channel or when no loaded song holds the name; the channel then keeps what it plays.
    bool playSequence(std::int32_t channel, const std::string& sequenceName, std::int32_t left, std::int32_t right,
                      std::int32_t section, std::int32_t times);
    // On an active channel, for a section of its sequence.
    void selectSection(std::int32_t channel, std::int32_t section, std::int32_t times);
    // On an active channel: ends a fade and sets both levels (clamped to 0..127).
    void setChannelLevels(std::int32_t channel, std::int32_t left, std::int32_t right);
    // On an active channel 0..4: fades both levels over `seconds`.
    void fadeChannel(std::int32_t channel, std::int32_t left, std::int32_t right, std::int32_t seconds);
    // The channel becomes inactive and its voices stop; nothing for a channel outside 0..7.
    void stopChannel(std::int32_t channel);
    void stopAll();
    // Advances every active channel in 5 ms ticks (at most 100 per call; later time is dropped)
    // and fades the released notes by the elapsed time.
    void update(float elapsedMs);
    // The markers gathered since the previous call; the list is emptied.
    std::vector<MusicMarker> takeMarkers();

    // A track's volume 0..1 (more for track volumes above 127): the channel's average level x the
    // track volume / 127, over 127. 0 for a channel or track out of range.
    float trackVolume(std::int32_t channel, std::int32_t track) const;
    // A track's pan 0..1: the track pan moved by the channel's balance. 0.5 out of range.
    float trackPan(std::int32_t channel, std::int32_t track) const;
    // Carries out one event of a channel's sequence (used by the operations above).
    void handleEvent(std::int32_t channel, const SequenceEvent& event);

    const SoundCatalogue* catalogue = nullptr; // not owned; null until the loader is set
    SampleLoader sampleLoader;
    std::deque<Song> songs;
    std::array<MusicChannel, kMusicPlayerChannels> channels{};
    std::vector<MusicVoice> voices; // room for 12 from the start
    std::vector<MusicMarker> markers; // gathered since the markers were last taken
    float tickAccumulator = 0.0f;     // milliseconds not yet played as 5 ms ticks

private:
    MusicChannel* channelAt(std::int32_t channel);
    const MusicChannel* channelAt(std::int32_t channel) const;
    MusicChannel* activeChannel(std::int32_t channel);
    void releaseHeldNote(std::int32_t channel, std::int32_t track);
    void startNote(std::int32_t channel, const SequenceEvent& event);
    // Every held note of the channel takes its track's present volume and pan.
    void refreshTrackLevels(std::int32_t channel);
    void removeStoppedVoices();
    std::vector<SequenceEvent> tickEvents_; // one tick's events, reused
};

} // namespace duskward
