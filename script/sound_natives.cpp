// The natives of sound and music. A level script never touches the mixer or the music player: its
// sound slots append `SoundCommand`s and its music slots `MusicCommand`s to the player's lists,
// which the world carries out once per world frame (the music first, then the sounds).
//
// Arguments are the integers at byte offsets 0, 4, 8, ... of the native's frame (a0, a1, ...)
// and texts as 128-byte slots, as for every level native. A sound a script starts is named by a
// key, the player's sound counter modulo 16 that the scenes' sounds share, so that a script can
// stop it later; levels, keys and channels come from byte code and go on as they are (the world
// range-checks them), except where the game itself masks them.
//
// The eight music channels are handed out by sequence name: a script that plays a sequence gets
// the channel that already plays that name, or else the first free one, which keeps the name
// until a script stops that channel. With every channel holding another name there is none, and
// nothing is asked of the music.
#include "script/level_natives.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace duskward {
namespace {

using R = NativeResult;

constexpr std::int32_t kOwnPitch = 60;
constexpr std::int32_t kFullLevel = 127;
constexpr std::int32_t kNoKey = -1;
constexpr std::int32_t kNoChannel = -1;
// Slot 45 plays one of the first 256 sounds of the level's list, at a note 0-127.
constexpr std::uint32_t kSoundIndexMask = 0xFF;
constexpr std::uint32_t kNoteMask = 0x7F;
// Slot 94's levels keep their low byte.
constexpr std::uint32_t kLevelMask = 0xFF;
// Slot 94's frame: the sequence name's text slot, then its four integers and the result.
constexpr int kSequenceLeftAt = 128;
constexpr int kSequenceRightAt = 132;
constexpr int kSequenceSectionAt = 136;
constexpr int kSequenceTimesAt = 140;
constexpr int kSequenceChannelAt = 144;
constexpr int kSoundKeyAt = 20;

std::int32_t arg(const ScriptContext& c, int k)
{
    return c.frameInt(4 * k);
}

std::int32_t masked(std::int32_t value, std::uint32_t mask)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & mask);
}

ScriptPlayer& playerOf(void* user)
{
    return ScriptPlayer::fromNativeUser(user);
}

// Slot 45: a0 = sound, a1 = note, a3 = left, a4 = right; the key it plays under at byte 20.
R playSound(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    const std::int32_t key = player.nextSoundKey();
    player.soundCommands.push_back({SoundCommand::Play, key, masked(arg(c, 0), kSoundIndexMask),
                                    masked(arg(c, 1), kNoteMask), arg(c, 3), arg(c, 4)});
    c.setFrameInt(kSoundKeyAt, key);
    return R::Continue;
}

// Slot 47: a0 = key.
R stopSound(ScriptContext& c, void* user)
{
    playerOf(user).soundCommands.push_back({SoundCommand::Stop, arg(c, 0), 0, kOwnPitch, kFullLevel, kFullLevel});
    return R::Continue;
}

// Slot 48: every sound of the mixer, the music's notes and the voice line included.
R stopAllSounds(ScriptContext&, void* user)
{
    playerOf(user).soundCommands.push_back({SoundCommand::StopAll, kNoKey, 0, kOwnPitch, kFullLevel, kFullLevel});
    return R::Continue;
}

// Slot 93: the song file named by the text at byte 0.
R loadSong(ScriptContext& c, void* user)
{
    playerOf(user).musicCommands.push_back({MusicCommand::LoadSong, kNoChannel, c.frameText(0), 0, 0, 0, 0});
    return R::Continue;
}

// The channel that plays `name` already, else the first free one, which takes the name; -1 when
// every channel holds another name.
std::int32_t channelFor(ScriptPlayer& player, const std::string& name)
{
    auto& channels = player.channelSequences;
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        if (channels[ch] == name)
            return static_cast<std::int32_t>(ch);
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        if (channels[ch].empty()) {
            channels[ch] = name;
            return static_cast<std::int32_t>(ch);
        }
    return kNoChannel;
}

// Slot 94: plays the sequence named at byte 0 with the levels, section and times at 128-140;
// the channel at byte 144.
R playSequence(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    std::string name = c.frameText(0);
    const std::int32_t channel = channelFor(player, name);
    if (channel != kNoChannel)
        player.musicCommands.push_back({MusicCommand::PlaySequence, channel, std::move(name),
                                        masked(c.frameInt(kSequenceLeftAt), kLevelMask),
                                        masked(c.frameInt(kSequenceRightAt), kLevelMask),
                                        c.frameInt(kSequenceSectionAt), c.frameInt(kSequenceTimesAt)});
    c.setFrameInt(kSequenceChannelAt, channel);
    return R::Continue;
}

// Slots 51, 52, 53 and 95: a0 = channel, then a1-a3 as the command's first three values;
// nothing for a negative channel.
template <std::int32_t Kind>
R channelCommand(ScriptContext& c, void* user)
{
    ScriptPlayer& player = playerOf(user);
    const std::int32_t channel = arg(c, 0);
    if (channel < 0)
        return R::Continue;
    player.musicCommands.push_back({Kind, channel, {}, arg(c, 1), arg(c, 2), arg(c, 3), 0});
    // A stopped channel is free for the next new sequence name.
    if (Kind == MusicCommand::StopChannel && static_cast<std::size_t>(channel) < player.channelSequences.size())
        player.channelSequences[static_cast<std::size_t>(channel)].clear();
    return R::Continue;
}

constexpr LevelNativeRow kRows[] = {
    // Sound.
    {45, &playSound},
    {47, &stopSound},
    {48, &stopAllSounds},
    // Music.
    {93, &loadSong},
    {94, &playSequence},
    {51, &channelCommand<MusicCommand::SelectSection>},
    {52, &channelCommand<MusicCommand::StopChannel>},
    {53, &channelCommand<MusicCommand::SetLevels>},
    {95, &channelCommand<MusicCommand::Fade>},
};

static_assert(std::size(kRows) == 9);

} // namespace

std::span<const LevelNativeRow> soundNativeRows()
{
    return kRows;
}

} // namespace duskward
