/*
 * Turns song sequences into mixer voices and keeps those voices in step with the channels that
 * started them. `loadSong` fills the song list, `playSequence` points a channel at one sequence in
 * it, and `update` then ticks the channels and passes the events of each tick to `handleEvent`,
 * which starts, releases or adjusts notes. All channels share one voice list, in which a negative
 * handle marks an entry as dead until `removeStoppedVoices` erases it. Songs must be loaded and
 * the sample loader set before a note can sound, and `update` must be called regularly, since both
 * the ticks and the release fades advance only there.
 */
#include "audio/music_player.h"

#include "app/play_log.h"
#include "data/sound_catalogue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace duskward {
namespace {

// The top of the level range, and also the limit for note and program numbers taken from events.
constexpr std::int32_t kMaxLevel = 127;
// Channel levels are stored with 7 fraction bits, so level 127 is held as 127 << 7 = 16256.
constexpr std::int32_t kLevelShift = 7;
constexpr std::uint8_t kSecondTableKind = 2;
// The frequency in hertz of note 0, and the base frequencies' scale (100 x hertz).
constexpr double kNoteZeroHz = 8.175799;
constexpr double kBaseRateScale = 100.0;
// A released note loses 16 of 127 levels per sixtieth of a second.
constexpr float kReleaseLevelsPerStep = 16.0f;
// A note released at full volume is stopped at the eighth step (127 - 8 x 16 is below 1), about
// 133 ms after its release.
constexpr float kReleaseStepsPerSecond = 60.0f;

bool validHandle(const MusicVoice& voice)
{
    return voice.handle >= 0;
}

} // namespace

MusicPlayer::MusicPlayer()
{
    // `startNote` refuses a note once this many voices exist, so adding a voice never reallocates
    // the list.
    voices.reserve(kMaxMusicVoices);
}

MusicChannel* MusicPlayer::channelAt(std::int32_t channel)
{
    if (channel < 0 || channel >= kMusicPlayerChannels)
        return nullptr;
    return &channels[static_cast<std::size_t>(channel)];
}

const MusicChannel* MusicPlayer::channelAt(std::int32_t channel) const
{
    if (channel < 0 || channel >= kMusicPlayerChannels)
        return nullptr;
    return &channels[static_cast<std::size_t>(channel)];
}

// Null for an inactive channel as well as for one out of range, which is why level, fade and
// section changes do nothing on a stopped channel.
MusicChannel* MusicPlayer::activeChannel(std::int32_t channel)
{
    MusicChannel* found = channelAt(channel);
    return found && found->active() ? found : nullptr;
}

// The catalogue is kept as a plain pointer and read at every note, so it must stay alive while
// this player can start notes.
void MusicPlayer::setSampleLoader(const SoundCatalogue* soundCatalogue, SampleLoader loader)
{
    catalogue = soundCatalogue;
    sampleLoader = std::move(loader);
}

bool MusicPlayer::loadSong(const std::string& dataFolder, const std::string& relativeName, SongFileError* error)
{
    // Reading into a local song first leaves the loaded songs and the playing channels untouched
    // when the read fails.
    Song song;
    if (!readSongFile(dataFolder, relativeName, song, error))
        return false;
    const auto same = std::find_if(songs.begin(), songs.end(), [&song](const Song& loaded) {
        return loaded.id == song.id || loaded.name == song.name;
    });
    if (same == songs.end()) {
        songs.push_back(std::move(song));
        return true;
    }
    // The channels that play from the old song let go of its sequences before they are replaced.
    const auto index = static_cast<std::int32_t>(same - songs.begin());
    for (std::int32_t c = 0; c < kMusicPlayerChannels; ++c) {
        MusicChannel& channel = channels[static_cast<std::size_t>(c)];
        if (channel.songIndex != index)
            continue;
        // Channels that stopped earlier pass through here too, because `stopChannel` alone leaves
        // `songIndex` and the sequence pointer set, and that pointer leads into the song about to
        // be overwritten.
        stopChannel(c);
        channel.player.sequence = nullptr;
        channel.songIndex = -1;
    }
    *same = std::move(song);
    return true;
}

bool MusicPlayer::playSequence(std::int32_t channel, const std::string& sequenceName, std::int32_t left,
                               std::int32_t right, std::int32_t section, std::int32_t times)
{
    MusicChannel* target = channelAt(channel);
    if (!target || songs.empty())
        return false;
    const SongSequence* found = nullptr;
    std::int32_t songIndex = -1;
    // The `break` leaves only the inner loop; the `!found` condition ends the search over the
    // songs.
    for (std::size_t s = 0; s < songs.size() && !found; ++s) {
        for (const SongSequence& sequence : songs[s].sequences) {
            if (sequence.name == sequenceName) {
                found = &sequence;
                songIndex = static_cast<std::int32_t>(s);
                break;
            }
        }
    }
    if (!found)
        return false;
    // The same sequence is recognised by its address, and `section` and `times` are then ignored.
    // If it has already ended, the channel is inactive and the sequence starts afresh.
    if (target->active() && target->player.sequence == found) {
        setChannelLevels(channel, left, right);
        return true;
    }
    // This must come before `start`: it clears `playing`, and a channel without that flag is
    // skipped by `update`.
    stopChannel(channel);
    target->player.start(found, left, right, section, times);
    target->songIndex = songIndex;
    return true;
}

void MusicPlayer::selectSection(std::int32_t channel, std::int32_t section, std::int32_t times)
{
    MusicChannel* target = activeChannel(channel);
    if (target && target->player.sequence && section >= 0 && section < target->player.sequence->sectionCount())
        target->player.selectSection(section, times);
}

void MusicPlayer::setChannelLevels(std::int32_t channel, std::int32_t left, std::int32_t right)
{
    MusicChannel* target = activeChannel(channel);
    if (!target)
        return;
    SequencePlayer& player = target->player;
    // The fade is cancelled before the levels are set, so that a later tick does not move them on
    // towards the old target.
    player.leftTarget = -1;
    player.rightTarget = -1;
    player.leftFadeStep = 0;
    player.rightFadeStep = 0;
    player.leftLevel = std::clamp(left, 0, kMaxLevel) << kLevelShift;
    player.rightLevel = std::clamp(right, 0, kMaxLevel) << kLevelShift;
    // `update` notices only level changes made during a tick, so a change made here has to be
    // passed to the held notes directly.
    refreshTrackLevels(channel);
}

void MusicPlayer::fadeChannel(std::int32_t channel, std::int32_t left, std::int32_t right, std::int32_t seconds)
{
    if (channel >= kFadingChannelCount)
        return;
    if (MusicChannel* target = activeChannel(channel))
        target->player.startFade(left, right, seconds);
}

void MusicPlayer::stopChannel(std::int32_t channel)
{
    MusicChannel* target = channelAt(channel);
    if (!target)
        return;
    // Also useful on an inactive channel, whose released notes may still be fading. The voices are
    // only marked dead here, and the next note or `update` erases them.
    target->player.playing = false;
    for (MusicVoice& voice : voices) {
        if (voice.channel != channel || !validHandle(voice))
            continue;
        stopSound(voice.handle);
        voice.handle = kNoSound;
    }
}

void MusicPlayer::stopAll()
{
    for (std::int32_t c = 0; c < kMusicPlayerChannels; ++c)
        stopChannel(c);
}

std::vector<MusicMarker> MusicPlayer::takeMarkers()
{
    return std::exchange(markers, {});
}

float MusicPlayer::trackVolume(std::int32_t channel, std::int32_t track) const
{
    const MusicChannel* found = channelAt(channel);
    if (!found || track < 0 || track >= kSequenceTrackCount)
        return 0.0f;
    const SequencePlayer& player = found->player;
    const auto trackLevel = static_cast<float>(player.trackVolume[static_cast<std::size_t>(track)]);
    // An average level of 100 and a track volume of 64 give 100 x (64 / 127) / 127, about 0.397.
    return static_cast<float>(player.averageLevel()) * (trackLevel / 127.0f) / 127.0f;
}

float MusicPlayer::trackPan(std::int32_t channel, std::int32_t track) const
{
    const MusicChannel* found = channelAt(channel);
    if (!found || track < 0 || track >= kSequenceTrackCount)
        return 0.5f;
    const SequencePlayer& player = found->player;
    // A balance of 64 leaves the track's pan as it is. Track pan 90 with balance 100 gives 126,
    // while 127 with 127 gives 190, which is cut to 127.
    const std::int32_t pan = player.trackPan[static_cast<std::size_t>(track)] + player.balance() - 64;
    return static_cast<float>(std::clamp(pan, 0, kMaxLevel)) / 127.0f;
}

void MusicPlayer::releaseHeldNote(std::int32_t channel, std::int32_t track)
{
    for (MusicVoice& voice : voices) {
        // Skipping notes that are already released keeps their fade from starting over.
        if (voice.channel == channel && voice.track == track && validHandle(voice) && voice.held())
            voice.releaseAge = 0.0f;
    }
}

void MusicPlayer::removeStoppedVoices()
{
    std::erase_if(voices, [](const MusicVoice& voice) { return !validHandle(voice); });
}

void MusicPlayer::startNote(std::int32_t channel, const SequenceEvent& event)
{
    // One held note per track.
    releaseHeldNote(channel, event.track);
    // Dead entries go before the count below, so they take no place from the new note. Released
    // notes that are still fading do count.
    removeStoppedVoices();
    const MusicChannel* playing = channelAt(channel);
    if (!catalogue || !sampleLoader || !playing || playing->songIndex < 0 || voices.size() >= kMaxMusicVoices)
        return;
    const auto songIndex = static_cast<std::size_t>(playing->songIndex);
    if (songIndex >= songs.size())
        return;

    // A song may take some programs from the second table, as the catalogue's kinds for it say.
    const auto program = static_cast<std::size_t>(std::clamp(event.value2, 0, kMaxLevel));
    bool second = false;
    // A song without an entry, or a program beyond the end of its list, uses the first table.
    if (const auto kinds = catalogue->songKinds.find(songs[songIndex].name); kinds != catalogue->songKinds.end())
        second = program < kinds->second.size() && kinds->second[program] == kSecondTableKind;
    const InstrumentEntry& instrument =
        second ? catalogue->secondInstruments[program] : catalogue->firstInstruments[program];
    // The base rate is a divisor below, so zero, negative and non-finite values end the note here.
    if (instrument.sampleName.empty() || !std::isfinite(instrument.baseRate) || instrument.baseRate <= 0.0f)
        return;
    const std::int32_t id = sampleLoader(instrument.sampleName);
    if (id < 0)
        return;

    const int note = std::clamp(event.value1, 0, kMaxLevel);
    // Twelve notes double the frequency. Note 60 is 8.175799 x 32, about 261.63 Hz, so a base rate
    // of 26162.56 plays it at rate 1 and note 72 at rate 2.
    const double rate = std::exp2(note / 12.0) * kNoteZeroHz * kBaseRateScale / instrument.baseRate;
    const float volume = trackVolume(channel, event.track);
    const SoundHandle handle = playSound(id, volume, trackPan(channel, event.track), static_cast<float>(rate),
                                         instrument.looped, VolumeGroup::Music);
    if (handle < 0)
        return;
    voices.push_back({handle, channel, event.track, volume, -1.0f});
}

void MusicPlayer::handleEvent(std::int32_t channel, const SequenceEvent& event)
{
    switch (event.kind) {
    case SequenceEvent::NoteOn:
        startNote(channel, event);
        break;
    case SequenceEvent::NoteOff:
        releaseHeldNote(channel, event.track);
        break;
    // Both kinds set volume and pan together, reading them from the channel's player and not from
    // the event's values.
    case SequenceEvent::TrackVolume:
    case SequenceEvent::TrackPan: {
        // Released notes keep fading as they were.
        const float pan = trackPan(channel, event.track);
        for (MusicVoice& voice : voices) {
            if (voice.channel != channel || voice.track != event.track || !validHandle(voice) || !voice.held())
                continue;
            voice.volume = trackVolume(channel, event.track);
            setSoundVolumeAndPan(voice.handle, voice.volume, pan);
        }
        break;
    }
    case SequenceEvent::ReleaseAll:
        for (MusicVoice& voice : voices) {
            if (voice.channel != channel || !validHandle(voice))
                continue;
            // A held note begins its fade, but one that was already fading is cut off at once.
            if (voice.held()) {
                voice.releaseAge = 0.0f;
            } else {
                stopSound(voice.handle);
                voice.handle = kNoSound;
            }
        }
        break;
    case SequenceEvent::ScriptMarker:
        markers.push_back({event.value1, event.value2});
        break;
    default:
        break;
    }
}

void MusicPlayer::refreshTrackLevels(std::int32_t channel)
{
    // A track volume event for each of the 16 tracks.
    for (std::int32_t track = 0; track < kSequenceTrackCount; ++track)
        handleEvent(channel, {SequenceEvent::TrackVolume, track, 60, 0});
}

void MusicPlayer::update(float elapsedMs)
{
    // A clock that gives no time, or no number, advances nothing.
    if (!(elapsedMs > 0.0f) || !std::isfinite(elapsedMs))
        elapsedMs = 0.0f;
    tickAccumulator += elapsedMs;
    for (int ticks = 0; tickAccumulator >= kMusicTickMs && ticks < kMaxTicksPerUpdate; ++ticks) {
        tickAccumulator -= kMusicTickMs;
        for (std::int32_t c = 0; c < kMusicPlayerChannels; ++c) {
            SequencePlayer& player = channels[static_cast<std::size_t>(c)].player;
            if (!player.playing)
                continue;
            // Remembered so that a level change made by the tick, such as a fade step, can be
            // noticed afterwards.
            const std::int32_t left = player.leftLevel;
            const std::int32_t right = player.rightLevel;
            const std::int32_t markerSection = player.markerSection;
            tickEvents_.clear();
            player.tick(tickEvents_);
            if (player.markerSection != markerSection)
                writeLogLine("            music channel " + std::to_string(c) + " plays section " +
                             std::to_string(player.markerSection));
            // The tick is complete before its events are handled, so each event sees the volumes
            // and pans as they stand at the tick's end.
            for (const SequenceEvent& event : tickEvents_)
                handleEvent(c, event);
            if (player.leftLevel != left || player.rightLevel != right)
                refreshTrackLevels(c);
        }
    }
    // After a stall of 800 ms, 100 ticks use 500 ms and the remaining 300 ms are cut to 5, so at
    // most one tick is carried over to the next call.
    tickAccumulator = std::min(tickAccumulator, kMusicTickMs);

    for (MusicVoice& voice : voices) {
        // A sample that ended by itself gives up its place here, whether its note was held or
        // released.
        if (validHandle(voice) && !isSoundPlaying(voice.handle))
            voice.handle = kNoSound;
        if (!validHandle(voice) || voice.held())
            continue;
        // A note released by a tick of this same call already ages by the whole elapsed time.
        voice.releaseAge += elapsedMs;
        const float steps = std::floor(voice.releaseAge * kReleaseStepsPerSecond / 1000.0f);
        // The fade starts from the note's own volume, so quiet notes end sooner. At volume 1, 50
        // ms makes 3 steps and level 79; at volume 0.5, the fourth step already ends the note.
        const float level = voice.volume * 127.0f - kReleaseLevelsPerStep * steps;
        if (level < 1.0f) {
            stopSound(voice.handle);
            voice.handle = kNoSound;
            continue;
        }
        // The pan is worked out anew, so a fading note still follows the channel's balance
        // although its volume no longer follows the levels.
        const float pan = voice.channel < 0 ? 0.5f : trackPan(voice.channel, voice.track);
        setSoundVolumeAndPan(voice.handle, level / 127.0f, pan);
    }
    // Erasing waits until the loop is over, because removing entries inside it would invalidate
    // the iteration.
    removeStoppedVoices();
}

} // namespace duskward
