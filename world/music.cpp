// The Viewer's side of the music: the level scripts' music commands, the channel records that save
// games keep, and the title music.
//
// The scripts queue their commands (load a song, play a sequence, select a section, stop a
// channel, set or fade the levels) and the world frame runs them here in order. Besides telling
// the music player, each command keeps the channel's `MusicChannelState` as the game would
// restore it: the sequence, levels, section and times, and the last levels of which one was above
// 0, to which a silenced channel comes back when a script selects a section on it. Every song file
// a script asked for is remembered once in `musicFiles`.
#include "audio/music_player.h"
#include "script/script_player.h"
#include "world/viewer.h"

#include <algorithm>
#include <string>

namespace duskward {
namespace {

// The level to which a silenced channel comes back when no earlier level was above 0.
constexpr std::int32_t kComeBackLevel = 80;
constexpr std::int32_t kComeBackSeconds = 4;
constexpr const char* kTitleSong = "\\midi\\harrowell\\intro_b1";
constexpr const char* kTitleSequence = "intro_b1";

bool isMusicChannel(std::int32_t channel)
{
    return channel >= 0 && channel < kMusicPlayerChannels;
}

void recordLevels(MusicChannelState& record, std::int32_t left, std::int32_t right)
{
    record.left = left;
    record.right = right;
    if (left > 0 || right > 0) {
        record.lastLeft = left;
        record.lastRight = right;
    }
}

std::string channelText(std::int32_t channel)
{
    return "music channel " + std::to_string(channel);
}

} // namespace

MusicChannelState& Viewer::musicChannelState(std::int32_t channel)
{
    const auto found = std::find_if(musicChannels.begin(), musicChannels.end(),
                                    [channel](const MusicChannelState& record) { return record.channel == channel; });
    if (found != musicChannels.end())
        return *found;
    MusicChannelState& record = musicChannels.emplace_back();
    record.channel = channel;
    return record;
}

void Viewer::runMusicCommands()
{
    for (const MusicCommand& command : scripts.takeMusicCommands()) {
        const std::int32_t ch = command.channel;
        if (command.kind == MusicCommand::LoadSong) {
            SongFileError error = SongFileError::None;
            if (!music.loadSong(dataFolder, command.name, &error))
                logLine("music file " + command.name + " not loaded: " + songFileErrorText(error));
            if (std::find(musicFiles.begin(), musicFiles.end(), command.name) == musicFiles.end())
                musicFiles.push_back(command.name);
            continue;
        }
        // A channel outside 0..7 gets no record, so scripts cannot grow the list without bound.
        if (!isMusicChannel(ch))
            continue;
        switch (command.kind) {
        case MusicCommand::PlaySequence: {
            music.playSequence(ch, command.name, command.a, command.b, command.c, command.d);
            MusicChannelState& record = musicChannelState(ch);
            record.sequence = command.name;
            recordLevels(record, command.a, command.b);
            record.section = command.c;
            record.times = command.d;
            break;
        }
        case MusicCommand::SelectSection: {
            MusicChannelState& record = musicChannelState(ch);
            if (command.a != record.section || command.b != record.times)
                logLine(channelText(ch) + " section " + std::to_string(command.a) + " times " +
                        std::to_string(command.b));
            music.selectSection(ch, command.a, command.b);
            record.section = command.a;
            record.times = command.b;
            if (record.left == 0 && record.right == 0) {
                // A silenced channel comes back with its section.
                const bool heardBefore = record.lastLeft > 0 || record.lastRight > 0;
                const std::int32_t left = heardBefore ? record.lastLeft : kComeBackLevel;
                const std::int32_t right = heardBefore ? record.lastRight : kComeBackLevel;
                logLine(channelText(ch) + " silent: back to " + std::to_string(left) + "," + std::to_string(right));
                music.fadeChannel(ch, left, right, kComeBackSeconds);
                record.left = left;
                record.right = right;
            }
            break;
        }
        case MusicCommand::StopChannel:
            music.stopChannel(ch);
            std::erase_if(musicChannels, [ch](const MusicChannelState& record) { return record.channel == ch; });
            break;
        case MusicCommand::SetLevels:
            music.setChannelLevels(ch, command.a, command.b);
            recordLevels(musicChannelState(ch), command.a, command.b);
            break;
        case MusicCommand::Fade:
            music.fadeChannel(ch, command.a, command.b, command.c);
            recordLevels(musicChannelState(ch), command.a, command.b);
            break;
        default:
            break;
        }
    }
}

void Viewer::playTitleMusic()
{
    if (music.loadSong(dataFolder, kTitleSong))
        music.playSequence(0, kTitleSequence, 127, 127, 0, 0);
}

} // namespace duskward
