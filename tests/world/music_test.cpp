/*
 * Checks what a Viewer does with music commands. A batch goes into the script side's command list,
 * and runMusicCommands empties it while updating three things: the record kept for each channel,
 * the names of the requested song files, and the music player itself. Changes worth telling go to
 * the play log, which the fixture sends to a temporary program folder and reads back for exact
 * comparison. The title music takes another path: it reaches the player but leaves neither a
 * record nor a file name.
 */
#include "app/play_log.h"
#include "common/files.h"
#include "common/paths.h"
#include "kit/song_writer.h"
#include "kit/temp_folder.h"
#include "script/script_player.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Commands = std::vector<MusicCommand>;
using Records = std::vector<MusicChannelState>;
using Lines = std::vector<std::string>;

// The numbers behind the name change their meaning with the kind of command. Here they are left,
// right, section and times, while a section command puts section and times in the first two places
// and a fade has its seconds in the third. These helpers keep that order in one place.
MusicCommand play(std::int32_t channel, const std::string& name, std::int32_t left, std::int32_t right,
                  std::int32_t section = 0, std::int32_t times = 0)
{
    return {MusicCommand::PlaySequence, channel, name, left, right, section, times};
}
MusicCommand select(std::int32_t channel, std::int32_t section, std::int32_t times)
{
    return {MusicCommand::SelectSection, channel, "", section, times, 0, 0};
}
MusicCommand stop(std::int32_t channel)
{
    return {MusicCommand::StopChannel, channel, "", 0, 0, 0, 0};
}
MusicCommand levels(std::int32_t channel, std::int32_t left, std::int32_t right)
{
    return {MusicCommand::SetLevels, channel, "", left, right, 0, 0};
}
MusicCommand fade(std::int32_t channel, std::int32_t left, std::int32_t right, std::int32_t seconds)
{
    return {MusicCommand::Fade, channel, "", left, right, seconds, 0};
}
MusicCommand loadSong(const std::string& name)
{
    // A song file belongs to no channel, so the channel is given as -1.
    return {MusicCommand::LoadSong, -1, name, 0, 0, 0, 0};
}
// The last two values are the levels at which the channel was last audible, with -1,-1 for a
// channel that has not been audible yet. They decide what a silent channel comes back to when a
// section is selected.
MusicChannelState record(std::int32_t channel, const std::string& sequence, std::int32_t left, std::int32_t right,
                         std::int32_t section, std::int32_t times, std::int32_t lastLeft, std::int32_t lastRight)
{
    return {channel, sequence, left, right, section, times, lastLeft, lastRight};
}

// A game folder with the song "midi\harrowell\intro_b1" (sequences "intro_b1" and "menu", two
// sections each), a Viewer on it, and the play log in a program folder of the test's own.
class ViewerMusic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is set before the log starts, since the log is written below it. Stopping
        // first ends a log that may still be running, so the new one begins in this test's own
        // folder.
        setProgramFolderOverride(pathToUtf8(program.path()));
        stopPlayLog();
        startPlayLog();
        kit::SequenceWriter writer(200000, 4);
        writer.section(0, writer.here()).sectionMarker(1, 0);
        writer.section(1, writer.here()).noteOn(1, 0, 72).sectionMarker(1, 1);
        writer.section(2, writer.here()).sectionMarker(1, 1);
        writer.section(3, writer.here()).noteOn(1, 0, 74).sectionMarker(1, 2);
        kit::SongFileLayout layout;
        layout.id = 3;
        // Both sequences hold the same chunk, so tests tell them apart by their place in the song:
        // "intro_b1" is sequences[0] and "menu" is sequences[1].
        layout.entries = {{"intro_b1", writer.chunk(), std::nullopt}, {"menu", writer.chunk(), std::nullopt}};
        game.write("MIDI/Harrowell/Intro_B1", kit::songFile(layout));
        viewer.dataFolder = pathToUtf8(game.path());
    }
    void TearDown() override
    {
        // The log is stopped while the temporary folder still exists; the folder goes only later,
        // with the fixture's members, and Windows may refuse to delete a file that is open.
        stopPlayLog();
        setProgramFolderOverride("");
    }

    // The messages of the play log's game lines, without their prefix.
    Lines messages() const
    {
        std::ifstream in(program.path() / "UserData" / "play.log", std::ios::binary);
        // The one group captures what follows the time, level, camera and hero position: "  12.5 s
        // level 1 camera 0  hero 10,-3,7  music channel 2 section 0 times 3" gives "music channel
        // 2 section 0 times 3".
        const std::regex gameLine(R"( *\d+\.\d s  level -?\d+ camera -?\d+  hero -?\d+,-?\d+,-?\d+  (.*))");
        Lines out;
        std::smatch match;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_match(line, match, gameLine))
                out.push_back(match[1]);
            else if (line.rfind("==== play log started", 0) != 0)
                out.push_back("bare: " + line);
        }
        return out;
    }

    void run(const Commands& commands)
    {
        // Replaces the list and runs it at once, so each call stands for one batch of script
        // commands.
        viewer.scripts.musicCommands = commands;
        viewer.runMusicCommands();
    }

    kit::TempFolder program;
    kit::TempGameFolder game;
    // Declared after the two folders and therefore destroyed before them, so the viewer does not
    // outlive the files it reads.
    Viewer viewer;
};

// `before` is put straight into the viewer's records without playing anything, so a case tests the
// bookkeeping even where the player has no song loaded.
struct CommandCase {
    std::string what;
    Records before;
    Commands commands;
    Records after;
    Lines log;
};

TEST_F(ViewerMusic, EachCommandKeepsTheChannelsRecord)
{
    // Two levels count as silent only if both are 0, and silent levels leave the last audible pair
    // as it was. Selecting a section on a silent channel restores that pair: 50,0 stays 50,0, and
    // -1,-1 becomes 80,80. In the case of five commands, channel 0 starts at 127,127, goes to 0,0
    // and is brought back to 127,127 by the section; stop(1) comes before play(1), so channel 1
    // keeps its record. A fade is recorded with the levels it goes to.
    const CommandCase cases[] = {
        {"a sequence", {}, {play(2, "menu", 100, 90, 1, 3)}, {record(2, "menu", 100, 90, 1, 3, 100, 90)}, {}},
        {"a silent sequence keeps the last audible levels", {record(2, "x", 5, 6, 0, 0, 5, 6)},
         {play(2, "menu", 0, 0, 1, 0)}, {record(2, "menu", 0, 0, 1, 0, 5, 6)}, {}},
        {"one level above 0 counts", {}, {play(1, "none", 0, 7)}, {record(1, "none", 0, 7, 0, 0, 0, 7)}, {}},
        {"the same section is not logged", {record(2, "menu", 100, 90, 1, 3, 100, 90)}, {select(2, 1, 3)},
         {record(2, "menu", 100, 90, 1, 3, 100, 90)}, {}},
        {"another section is logged", {record(2, "menu", 100, 90, 1, 3, 100, 90)}, {select(2, 0, 3)},
         {record(2, "menu", 100, 90, 0, 3, 100, 90)}, {"music channel 2 section 0 times 3"}},
        {"other times are logged", {record(2, "menu", 100, 90, 1, 3, 100, 90)}, {select(2, 1, 0)},
         {record(2, "menu", 100, 90, 1, 0, 100, 90)}, {"music channel 2 section 1 times 0"}},
        {"a section on a silent channel brings it back to 80,80", {record(2, "menu", 0, 0, 0, 0, -1, -1)},
         {select(2, 1, 0)}, {record(2, "menu", 80, 80, 1, 0, -1, -1)},
         {"music channel 2 section 1 times 0", "music channel 2 silent: back to 80,80"}},
        {"or to its last audible levels", {record(4, "menu", 0, 0, 1, 0, 50, 0)}, {select(4, 1, 0)},
         {record(4, "menu", 50, 0, 1, 0, 50, 0)}, {"music channel 4 silent: back to 50,0"}},
        {"a section on a channel without a record makes one", {}, {select(7, 1, 2)},
         {record(7, "", 127, 127, 1, 2, -1, -1)}, {"music channel 7 section 1 times 2"}},
        {"levels", {record(3, "menu", 1, 2, 0, 0, 1, 2)}, {levels(3, 60, 70)}, {record(3, "menu", 60, 70, 0, 0, 60, 70)},
         {}},
        {"silent levels", {record(3, "menu", 1, 2, 0, 0, 1, 2)}, {levels(3, 0, 0)}, {record(3, "menu", 0, 0, 0, 0, 1, 2)},
         {}},
        {"a fade", {}, {fade(0, 10, 0, 4)}, {record(0, "", 10, 0, 0, 0, 10, 0)}, {}},
        {"a fade on channel 6 is recorded too", {}, {fade(6, 0, 0, 4)}, {record(6, "", 0, 0, 0, 0, -1, -1)}, {}},
        {"a stop removes every record of the channel",
         {record(5, "a", 1, 1, 0, 0, 1, 1), record(1, "b", 1, 1, 0, 0, 1, 1), record(5, "c", 1, 1, 0, 0, 1, 1)},
         {stop(5)}, {record(1, "b", 1, 1, 0, 0, 1, 1)}, {}},
        {"commands run in order", {},
         {play(0, "intro_b1", 127, 127), levels(0, 0, 0), select(0, 1, 0), stop(1), play(1, "menu", 20, 30)},
         {record(0, "intro_b1", 127, 127, 1, 0, 127, 127), record(1, "menu", 20, 30, 0, 0, 20, 30)},
         {"music channel 0 section 1 times 0", "music channel 0 silent: back to 127,127"}},
        {"channels outside 0..7 get no record", {},
         {play(-1, "menu", 1, 1), play(8, "menu", 1, 1), select(-1, 1, 1), select(8, 1, 1), levels(9, 1, 1),
          fade(-5, 1, 1, 1), stop(8)},
         {}, {}},
        {"unknown kinds are ignored", {}, {{6, 0, "x", 1, 2, 3, 4}, {-1, 0, "x", 1, 2, 3, 4}}, {}, {}},
    };
    for (const CommandCase& c : cases) {
        // Each case compares the whole log, so the messages of the case before have to go. The log
        // is stopped before its file is removed and started again afterwards.
        stopPlayLog();
        std::filesystem::remove(program.path() / "UserData" / "play.log");
        startPlayLog();
        viewer.musicChannels = c.before;
        run(c.commands);
        EXPECT_EQ(viewer.musicChannels, c.after) << c.what;
        EXPECT_EQ(messages(), c.log) << c.what;
        EXPECT_TRUE(viewer.scripts.musicCommands.empty()) << c.what;
        // No command in the table loads a song, so a name here would come from the wrong kind of
        // command.
        EXPECT_TRUE(viewer.musicFiles.empty()) << c.what;
    }
}

TEST_F(ViewerMusic, CommandsReachTheMusicPlayer)
{
    // The song is loaded by the first command of the batch, and the play commands behind it
    // already find its sequences.
    run({loadSong("\\midi\\harrowell\\intro_b1"), play(1, "menu", 100, 50, 1, 2), play(2, "intro_b1", 0, 0)});
    ASSERT_EQ(viewer.music.songs.size(), 1u);
    const MusicChannel& one = viewer.music.channels[1];
    EXPECT_TRUE(one.active());
    EXPECT_EQ(one.player.sequence, &viewer.music.songs[0].sequences[1]);
    // The player keeps levels shifted left by 7 bits, so 100 is stored as 12800.
    EXPECT_EQ(one.player.leftLevel, 100 << 7);
    EXPECT_EQ(one.player.section, 1);
    EXPECT_EQ(one.player.times, 2);

    // A section on the silent channel 2 fades it back; channel 2 fades, being below 5.
    run({select(2, 1, 0), levels(1, 30, 40)});
    EXPECT_EQ(viewer.music.channels[2].player.section, 1);
    // Channel 2 was started at 0,0 and has never been audible, so it heads for 80, stored as
    // 10240. The target is checked and not the level, because the fade has only begun. Channel 1
    // below already has its new levels when the command returns.
    EXPECT_EQ(viewer.music.channels[2].player.leftTarget, 80 << 7);
    EXPECT_EQ(one.player.leftLevel, 30 << 7);
    EXPECT_EQ(one.player.rightLevel, 40 << 7);

    run({stop(1)});
    EXPECT_FALSE(viewer.music.channels[1].active());
    EXPECT_TRUE(viewer.music.channels[2].active());
}

TEST_F(ViewerMusic, SongFilesAreRememberedOnceAndFailuresLogged)
{
    game.write("MIDI/bad", std::string_view("MIDX....")); // beside the title song's folder
    // Mixes a good file, a missing one, one that is no song and a path that climbs out of the
    // folder, with two names repeated.
    run({loadSong("\\midi\\harrowell\\intro_b1"), loadSong("\\midi\\missing"), loadSong("\\midi\\harrowell\\intro_b1"),
         loadSong("\\midi\\bad"), loadSong("\\midi\\..\\..\\etc\\passwd"), loadSong("\\midi\\missing")});
    // Names are kept in the order of their first request, failures and the refused name included;
    // a repeat adds nothing.
    EXPECT_EQ(viewer.musicFiles, (Lines{"\\midi\\harrowell\\intro_b1", "\\midi\\missing", "\\midi\\bad",
                                        "\\midi\\..\\..\\etc\\passwd"}));
    EXPECT_EQ(viewer.music.songs.size(), 1u);
    // The missing file is tried and logged again on its second request, although its name is
    // remembered once. The song that did load is not loaded twice.
    EXPECT_EQ(messages(), (Lines{"music file \\midi\\missing not loaded: missing",
                                 "music file \\midi\\bad not loaded: not a song",
                                 "music file \\midi\\..\\..\\etc\\passwd not loaded: refused name",
                                 "music file \\midi\\missing not loaded: missing"}));
    EXPECT_TRUE(viewer.musicChannels.empty());
}

TEST_F(ViewerMusic, AChannelsRecordIsFoundOrAppended)
{
    MusicChannelState& first = viewer.musicChannelState(3);
    EXPECT_EQ(first, record(3, "", 127, 127, 0, 0, -1, -1));
    // Written through the reference and read back by a second lookup, which shows that the record
    // itself is returned and not a copy. The reference is not used after the next channel is
    // added, as a growing vector may move its elements.
    first.left = 5;
    EXPECT_EQ(viewer.musicChannelState(3).left, 5);
    viewer.musicChannelState(1);
    EXPECT_EQ(viewer.musicChannels.size(), 2u);
    // Records stand in the order of first use, not by channel number: channel 1 comes after
    // channel 3.
    EXPECT_EQ(viewer.musicChannels[1].channel, 1);
}

TEST_F(ViewerMusic, TheTitleMusicPlaysOnChannelZeroAtFullLevel)
{
    viewer.playTitleMusic();
    ASSERT_EQ(viewer.music.songs.size(), 1u);
    EXPECT_EQ(viewer.music.songs[0].name, "intro_b1.");
    const MusicChannel& channel = viewer.music.channels[0];
    EXPECT_TRUE(channel.active());
    EXPECT_EQ(channel.player.sequence, &viewer.music.songs[0].sequences[0]);
    // Full level 127 in the player's units: 127 * 128 = 16256.
    EXPECT_EQ(channel.player.leftLevel, 16256);
    EXPECT_EQ(channel.player.rightLevel, 16256);
    EXPECT_EQ(channel.player.section, 0);
    EXPECT_EQ(channel.player.times, 0);
    // Not recorded for saving: the title music is no part of a game.
    EXPECT_TRUE(viewer.musicChannels.empty());
    EXPECT_TRUE(viewer.musicFiles.empty());
}

TEST_F(ViewerMusic, WithoutTheTitleSongNothingPlays)
{
    // There is no MIDI folder below this path, so the title song is not found; the call then
    // leaves the player untouched.
    viewer.dataFolder = pathToUtf8(game.path() / "levels");
    viewer.playTitleMusic();
    EXPECT_TRUE(viewer.music.songs.empty());
    EXPECT_FALSE(viewer.music.channels[0].active());
}

TEST_F(ViewerMusic, LeavingTheCreditsPlaysTheTitleMusicOutsideAGame)
{
    viewer.menu.screenType = ScreenType::Credits;
    viewer.leaveCredits();
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_TRUE(viewer.music.channels[0].active());

    // A second viewer, because channel 0 of the first one is already playing. With a game running,
    // leaving the credits must not start the title music over it.
    Viewer inGame;
    inGame.dataFolder = viewer.dataFolder;
    inGame.menu.gameRunning = true;
    inGame.leaveCredits();
    EXPECT_FALSE(inGame.music.channels[0].active());
}

TEST_F(ViewerMusic, UpdateSoundsRunsTheMusicCommands)
{
    viewer.scripts.musicCommands = {play(3, "menu", 1, 2)};
    viewer.updateSounds();
    EXPECT_TRUE(viewer.scripts.musicCommands.empty());
    EXPECT_EQ(viewer.musicChannels, (Records{record(3, "menu", 1, 2, 0, 0, 1, 2)}));
}

} // namespace
} // namespace duskward
