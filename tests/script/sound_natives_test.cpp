// The natives of sound and music, driven by level scripts: each case runs a script that calls
// natives on a fresh player and compares the commands it left for the world, the results the
// natives wrote and the channels' sequence names.
#include "script/level_natives.h"

#include "tests/script/level_script_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

namespace duskward::scripttest {
namespace {

constexpr std::int32_t kLevelNumber = 7;
// Where the scripts below keep the results of their calls in shared memory.
constexpr std::uint16_t kResultsAt = 600;

using Sounds = std::vector<SoundCommand>;
using Musics = std::vector<MusicCommand>;
using Channels = std::array<std::string, kMusicChannelCount>;

// One native call of a case's script: its slot and its arguments. The word after the arguments,
// where a native writes its result, is kept at kResultsAt + 4 x the number of the call.
struct SoundCall {
    std::uint16_t slot = 0;
    std::vector<std::int32_t> arguments;
};

struct SoundNativeCase {
    std::string name;
    std::vector<SoundCall> calls;
    // The word after each call's arguments as the native left it, in call order.
    std::vector<std::int32_t> results = {};
    Sounds sounds = {};
    Musics musics = {};
    Channels channels = {};
    std::function<void(ScriptPlayer&)> prepare = {};
};

// The table points into the player's own list of natives and hands the player to each call, so the
// player has to outlive any context that runs with it.
NativeTable nativeTable(ScriptPlayer& player)
{
    return {player.natives.data(), player.natives.size(), &player, &ScriptPlayer::recordMissingNative};
}

// Runs the calls in one script on a fresh player with a level; the player is returned for more
// checks.
std::unique_ptr<ScriptPlayer> runCalls(const std::vector<SoundCall>& calls, LevelData& level,
                                       const std::function<void(ScriptPlayer&)>& prepare = {})
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([&calls](kit::ScriptAssembler& a) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const SoundCall& call = calls[i];
            // Over the arguments, a word that the native may write its result into.
            a.pushInt(kUnwrittenWord);
            // Pushed from last to first, so that the first argument ends up on top at byte 0 of
            // the frame and the result word lies just past the last one. Slot 45 with its five
            // arguments finds that word at byte 20.
            for (auto it = call.arguments.rbegin(); it != call.arguments.rend(); ++it)
                a.pushInt(*it);
            a.callNative(call.slot);
            // Takes off the arguments alone, four bytes each, which leaves the result word on top
            // for the store below. Call 2 is thus kept at byte 608 of shared memory.
            a.op(Op::Drop, static_cast<std::uint16_t>(4 * call.arguments.size()));
            a.op(Op::StoreSharedInt, static_cast<std::uint16_t>(kResultsAt + 4 * i));
        }
        a.op(Op::End);
    });
    // Built into the caller's variable, not a local one: the player is given its address and goes
    // back to the caller.
    level = builder.build();
    auto player = std::make_unique<ScriptPlayer>();
    player->attachLevel(&level, kLevelNumber);
    // Comes after the level is attached and before the script starts, so that what it sets is what
    // the first native finds.
    if (prepare)
        prepare(*player);
    ScriptContext context(kLevelScriptStackSize, player->sharedMemory);
    EXPECT_TRUE(context.start(level.payload, block));
    context.run(nativeTable(*player), 16.0f);
    // A single run has to reach End, so a native that made the script wait would fail here.
    EXPECT_FALSE(context.active());
    EXPECT_EQ(context.errorText(), "");
    // Calling a slot that has no native is recorded in this list, so a case with a mistaken slot
    // number fails even when it expects no command.
    EXPECT_TRUE(player->missingNatives.empty());
    return player;
}

void runCase(const SoundNativeCase& c)
{
    SCOPED_TRACE(c.name);
    LevelData level;
    const auto player = runCalls(c.calls, level, c.prepare);
    // Goes by the results and not by the calls: a call without an entry here would have its result
    // word left unchecked.
    for (std::size_t i = 0; i < c.results.size(); ++i)
        EXPECT_EQ(sharedInt(*player, kResultsAt + 4 * i), c.results[i]) << "call " << i;
    // The lists are compared whole, so a command too many, one too few or two in the wrong order
    // fails, and a case that names no music also proves that none was asked for.
    EXPECT_EQ(player->soundCommands, c.sounds);
    EXPECT_EQ(player->musicCommands, c.musics);
    EXPECT_EQ(player->channelSequences, c.channels);
}

// The eight channels given these names.
Channels channelsOf(std::initializer_list<const char*> names)
{
    // Channels past the given names keep the empty string, which is what marks a channel as free.
    // The list may hold at most kMusicChannelCount names.
    Channels channels;
    std::size_t ch = 0;
    for (const char* name : names)
        channels[ch++] = name;
    return channels;
}

// A player whose channels hold these names.
std::function<void(ScriptPlayer&)> channelsTaken(Channels channels)
{
    // Captures a copy, since the function runs later in runCalls, when the parameter is gone.
    return [channels](ScriptPlayer& player) { player.channelSequences = channels; };
}

// Slot 94's frame: the name's text slot, then left, right, section and times.
std::vector<std::int32_t> sequenceFrame(std::string_view name, std::int32_t left, std::int32_t right,
                                        std::int32_t section, std::int32_t times)
{
    // The text slot has a fixed size whatever the length of the name: the result word at byte 144
    // leaves 128 bytes for the text before the 16 bytes of the four numbers.
    return join(textWords(name), {left, right, section, times});
}

// Builds the command expected of slot 45, its index and note already masked. The native's third
// argument has no place in it, which is why the cases can pass 999 or 0 there.
SoundCommand play(std::int32_t key, std::int32_t index, std::int32_t note, std::int32_t left, std::int32_t right)
{
    return {SoundCommand::Play, key, index, note, left, right};
}

MusicCommand sequence(std::int32_t channel, const std::string& name, std::int32_t left, std::int32_t right,
                      std::int32_t section, std::int32_t times)
{
    return {MusicCommand::PlaySequence, channel, name, left, right, section, times};
}

TEST(SoundNatives, Sounds)
{
    // The masks give 300 AND 0xFF = 44 and 200 AND 0x7F = 72, while -1 gives 255 and 127. The key
    // is the remainder of the counter by 16 with the counter's sign: INT_MAX gives 15, the next
    // step wraps to INT_MIN and gives 0, the one after gives -15. A stop command uses only its
    // key, but its other fields are compared too. The two empty braces before a lambda stand for
    // no music and no channel names.
    const std::vector<SoundNativeCase> cases = {
        {"slot 45 plays under the next key and writes it at byte 20",
         {{45, {3, 64, 999, 100, 20}}},
         {0},
         {play(0, 3, 64, 100, 20)}},
        {"slot 45 plays index a0 AND 0xFF at note a1 AND 0x7F",
         {{45, {300, 200, 0, 127, 127}}},
         {0},
         {play(0, 44, 72, 127, 127)}},
        {"slot 45 passes the levels on unmasked",
         {{45, {-1, -1, 0, INT_MIN, INT_MAX}}},
         {0},
         {play(0, 255, 127, INT_MIN, INT_MAX)}},
        {"slot 45 takes the key from the counter the scenes share",
         {{45, {1, 60, 0, 127, 127}}, {45, {2, 60, 0, 127, 127}}},
         {9, 10},
         {play(9, 1, 60, 127, 127), play(10, 2, 60, 127, 127)},
         {},
         {},
         [](ScriptPlayer& p) { p.soundKeyCounter = 9; }},
        {"slot 45's keys follow the counter's sign when it wraps",
         {{45, {1, 60, 0, 127, 127}}, {45, {1, 60, 0, 127, 127}}, {45, {1, 60, 0, 127, 127}}},
         {15, 0, -15},
         {play(15, 1, 60, 127, 127), play(0, 1, 60, 127, 127), play(-15, 1, 60, 127, 127)},
         {},
         {},
         [](ScriptPlayer& p) { p.soundKeyCounter = INT_MAX; }},
        {"slot 47 stops a key", {{47, {INT_MIN}}}, {kUnwrittenWord}, {{SoundCommand::Stop, INT_MIN, 0, 60, 127, 127}}},
        {"slot 48 stops everything", {{48, {}}}, {kUnwrittenWord}, {{SoundCommand::StopAll, -1, 0, 60, 127, 127}}},
    };
    for (const SoundNativeCase& c : cases)
        runCase(c);
}

TEST(SoundNatives, SixteenKeysInTurn)
{
    // One call more than there are keys, so that the last one comes round to key 0 again.
    std::vector<SoundCall> calls(17, SoundCall{45, {5, 60, 0, 127, 127}});
    LevelData level;
    const auto player = runCalls(calls, level);
    // Stops the test before the loop would index past a shorter list.
    ASSERT_EQ(player->soundCommands.size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(player->soundCommands[i].key, static_cast<std::int32_t>(i % 16)) << "play " << i;
        EXPECT_EQ(sharedInt(*player, kResultsAt + 4 * i), static_cast<std::int32_t>(i % 16)) << "play " << i;
    }
    // The counter itself runs on past 16; only the key taken from it is reduced.
    EXPECT_EQ(player->soundKeyCounter, 17);
}

TEST(SoundNatives, Music)
{
    // Slot 94 looks for its name on all channels first, then for the first empty one, and gives -1
    // when neither exists. With a, free, c, free, free, e the name "e" therefore gets channel 5,
    // not 1. An empty name matches the first free channel and is stored there as it is, so the
    // channel still counts as free. The levels keep their low byte, so 0x1FF and -1 both become
    // 0xFF, while section and times pass unchanged. Slots 51, 52, 53 and 95 put a0 to a3 into
    // channel, left, right and section, and times stays 0.
    const std::vector<SoundNativeCase> cases = {
        {"slot 93 loads the song named by its text",
         {{93, textWords("\\midi\\harrowell\\act_b12")}},
         {kUnwrittenWord},
         {},
         {{MusicCommand::LoadSong, -1, "\\midi\\harrowell\\act_b12", 0, 0, 0, 0}}},
        {"slot 94 gives a sequence the first free channel and writes it at byte 144",
         {{94, sequenceFrame("theme", 100, 90, 2, 3)}},
         {0},
         {},
         {sequence(0, "theme", 100, 90, 2, 3)},
         channelsOf({"theme"})},
        {"slot 94 keeps the levels' low bytes",
         {{94, sequenceFrame("theme", 0x1FF, -1, -5, INT_MIN)}},
         {0},
         {},
         {sequence(0, "theme", 0xFF, 0xFF, -5, INT_MIN)},
         channelsOf({"theme"})},
        {"slot 94 gives the same name the same channel",
         {{94, sequenceFrame("theme", 1, 2, 0, 0)}, {94, sequenceFrame("chase", 3, 4, 0, 0)},
          {94, sequenceFrame("theme", 5, 6, 1, 0)}},
         {0, 1, 0},
         {},
         {sequence(0, "theme", 1, 2, 0, 0), sequence(1, "chase", 3, 4, 0, 0), sequence(0, "theme", 5, 6, 1, 0)},
         channelsOf({"theme", "chase"})},
        {"slot 94 takes the first free channel after the taken ones",
         {{94, sequenceFrame("chase", 1, 1, 0, 0)}},
         {3},
         {},
         {sequence(3, "chase", 1, 1, 0, 0)},
         channelsOf({"a", "b", "c", "chase", "", "e"}),
         channelsTaken(channelsOf({"a", "b", "c", "", "", "e"}))},
        {"slot 94 finds a name on a later channel before a free one",
         {{94, sequenceFrame("e", 1, 1, 0, 0)}},
         {5},
         {},
         {sequence(5, "e", 1, 1, 0, 0)},
         channelsOf({"a", "", "c", "", "", "e"}),
         channelsTaken(channelsOf({"a", "", "c", "", "", "e"}))},
        {"slot 94 with eight other names gives -1 and asks for nothing",
         {{94, sequenceFrame("ninth", 1, 1, 0, 0)}},
         {-1},
         {},
         {},
         channelsOf({"a", "b", "c", "d", "e", "f", "g", "h"}),
         channelsTaken(channelsOf({"a", "b", "c", "d", "e", "f", "g", "h"}))},
        {"slot 94 with an empty name plays on the first free channel and leaves it free",
         {{94, sequenceFrame("", 1, 1, 0, 0)}},
         {1},
         {},
         {sequence(1, "", 1, 1, 0, 0)},
         channelsOf({"a"}),
         channelsTaken(channelsOf({"a"}))},
        {"slot 52 frees its channel for the next new name",
         {{52, {3, 7, 8, 9}}, {94, sequenceFrame("ninth", 1, 1, 0, 0)}},
         {kUnwrittenWord, 3},
         {},
         {{MusicCommand::StopChannel, 3, "", 7, 8, 9, 0}, sequence(3, "ninth", 1, 1, 0, 0)},
         channelsOf({"a", "b", "c", "ninth", "e", "f", "g", "h"}),
         channelsTaken(channelsOf({"a", "b", "c", "d", "e", "f", "g", "h"}))},
        {"slot 52 past the channels asks and frees nothing",
         {{52, {8, 0, 0, 0}}, {52, {INT_MAX, 0, 0, 0}}},
         {kUnwrittenWord, kUnwrittenWord},
         {},
         {{MusicCommand::StopChannel, 8, "", 0, 0, 0, 0}, {MusicCommand::StopChannel, INT_MAX, "", 0, 0, 0, 0}},
         channelsOf({"a", "b", "c", "d", "e", "f", "g", "h"}),
         channelsTaken(channelsOf({"a", "b", "c", "d", "e", "f", "g", "h"}))},
        {"slots 51, 53 and 95 pass a0-a3 on",
         {{51, {2, 1, 0, 5}}, {53, {4, 60, 70, 0}}, {95, {7, 0, 0, 3}}},
         {kUnwrittenWord, kUnwrittenWord, kUnwrittenWord},
         {},
         {{MusicCommand::SelectSection, 2, "", 1, 0, 5, 0},
          {MusicCommand::SetLevels, 4, "", 60, 70, 0, 0},
          {MusicCommand::Fade, 7, "", 0, 0, 3, 0}}},
    };
    for (const SoundNativeCase& c : cases)
        runCase(c);
}

TEST(SoundNatives, ANegativeChannelAsksForNothing)
{
    // Two channels are taken, so that a slot 52 that freed something on a negative channel would
    // show in the names.
    const Channels taken = channelsOf({"a", "b"});
    // INT_MIN stands beside -1 to show that the sign decides and not the one value. A channel past
    // the end differs: slot 52 on channel 8 still leaves its command, where -1 leaves none.
    for (const std::uint16_t slot : {51, 52, 53, 95})
        for (const std::int32_t channel : {-1, INT_MIN})
            runCase({"slot " + std::to_string(slot) + " on channel " + std::to_string(channel),
                     {{slot, {channel, 1, 2, 3}}},
                     {kUnwrittenWord},
                     {},
                     {},
                     taken,
                     channelsTaken(taken)});
}

} // namespace
} // namespace duskward::scripttest
