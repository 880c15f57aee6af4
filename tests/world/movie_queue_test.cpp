// The movie queue over a `Viewer` with a kit front end, a stand-in movie player and the test's
// clock: which files open, the frame centred in the picture, the skips (Use, Confirm, Back) and
// their 300 ms guard, the follow-ups (main menu, character choice, a script's movie, the new
// game), entries that cannot play, and the loading picture.
#include "world_frame_fixture.h"

#include "audio/mixer_state.h"
#include "common/paths.h"
#include "kit/front_end_writer.h"
#include "kit/song_writer.h"
#include "screens/menu_resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// Milliseconds, moved only by the tests. Elapsed movie time is therefore exact: the clock at 10040
// with a movie opened at 10000 gives the player a time of 40.
std::uint64_t g_clock = 0;
std::uint64_t testClock()
{
    return g_clock;
}

// The stand-in player: files whose names end in one of `playable` open; an open movie hands out a
// frame of one colour whenever asked, and ends when `finished` is set.
struct FakePlayer {
    std::set<std::string> playable;
    std::vector<std::string> opened;
    bool open = false;
    bool finished = false;
    int closes = 0;
    std::int32_t width = 512;
    std::int32_t height = 384;
    std::uint32_t colour = 0x00336699u; // alpha 0: the layer makes it opaque
    // -1 means that no frame has been asked for since the last reset. fakeTakeFrame stores the
    // time before it looks at `open`, so a request to a closed player shows here too.
    double lastTime = -1;
};
// The four fake functions are free functions and share their state through this global. The
// fixture's constructor replaces it with a new one, or files opened in one test would count in the
// next.
FakePlayer g_player;

// The path is recorded before the decision, so an attempt that fails counts in `opened` as well.
// Names are matched at the end of the path, which keeps `playable` independent of the temporary
// data folder. The size check has to come first: for a path shorter than the name the subtraction
// would wrap around and compare() would throw.
bool fakeOpen(const std::string& path)
{
    g_player.opened.push_back(path);
    g_player.open = false;
    for (const std::string& name : g_player.playable)
        if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
            g_player.open = true;
    // Each open clears the flag, so a test that ended one movie can go straight on to the next
    // without resetting it.
    g_player.finished = false;
    return g_player.open;
}

bool fakeTakeFrame(double timeMs, std::int32_t& width, std::int32_t& height, std::vector<std::uint32_t>& pixels)
{
    g_player.lastTime = timeMs;
    if (!g_player.open)
        return false;
    width = g_player.width;
    height = g_player.height;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), g_player.colour);
    return true;
}

bool fakeFinished()
{
    // A player with nothing open counts as finished too, so a movie that failed to open cannot
    // hold up the queue.
    return !g_player.open || g_player.finished;
}

void fakeClose()
{
    g_player.open = false;
    // Counts calls, not open movies: closing twice would raise it twice, which is how the start-up
    // test can tell that three movies got exactly three closes.
    ++g_player.closes;
}

constexpr std::int32_t kKeyE = 18; // Use
constexpr std::int32_t kKeyC = 46; // bound to nothing

using Codes = std::vector<std::int32_t>;
using Sound = std::pair<std::string, std::int32_t>;

class MovieQueue : public worldtest::WorldFrame {
protected:
    MovieQueue()
    {
        // The files have to be in the game folder before loadFrontEnd reads them a few lines
        // below. The song is there because the main menu follow-up starts the title music, and
        // channel 0 becomes active only if that song can be loaded.
        kit::writeFrontEnd(game);
        kit::SequenceWriter song(200000, 4);
        song.section(0, song.here()).sectionMarker(1, 0);
        kit::SongFileLayout layout;
        layout.id = 3;
        layout.entries = {{"intro_b1", song.chunk(), std::nullopt}};
        game.write("MIDI/Harrowell/Intro_B1", kit::songFile(layout));
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        viewer.clock = testClock;
        // The clock starts well above 0, so a start time left at 0 would not pass for a real one
        // in the comparison with 10000.
        g_clock = 10000;
        viewer.moviePlayer = {fakeOpen, fakeTakeFrame, fakeFinished, fakeClose};
        g_player = FakePlayer{};
        // Together with the movie list this gives two kinds of unplayable entry: number 8 has a
        // name, "gone", but no playable file, while numbers such as 9 and 42 have no name at all.
        g_player.playable = {"intro.bik", "logo.bik", "attract.bik", "newgame.bik", "heroa.bik", "herob.bik",
                             "script.bik", "ending.bik"};
        viewer.movieList = {{0, "intro"},  {1, "ending"}, {2, "newgame"}, {3, "attract"}, {4, "herob"},
                            {5, "heroa"},  {7, "script"}, {8, "gone"},    {56, "logo"}};
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
        // The silenced flag lives outside the fixture and a script's movie sets it. It is cleared
        // before and after each test, so a test that stops halfway at an ASSERT does not pass it
        // on.
        setMixerSilenced(false);
    }
    ~MovieQueue() override { setMixerSilenced(false); }

    // Runs one frame of the movie layer. True means that the layer took the frame, false that the
    // rest of the game may have it; the defaults stand for a frame without input.
    bool frame(const Codes& keys = {}, const Codes& commands = {})
    {
        return viewer.updateMovieSequence(keys, commands);
    }

    std::string lastOpened() const { return g_player.opened.empty() ? "" : g_player.opened.back(); }

    std::vector<Sound> sounds;
};

TEST_F(MovieQueue, TheFirstMovieOpensFromTheMoviesFolderAndTakesTheFrame)
{
    viewer.queueMovies({{0, false}, {56, true}, {3, true}}, MovieFollowUp::MainMenu);
    EXPECT_TRUE(frame());
    EXPECT_TRUE(viewer.movieOpen);
    EXPECT_EQ(lastOpened(), viewer.dataFolder + "\\movies\\intro.bik");
    EXPECT_EQ(viewer.movieStartTime, 10000u);
    g_clock = 10040;
    EXPECT_TRUE(frame());
    // The player is given the time since the movie opened, 10040 - 10000 = 40, not the clock
    // itself.
    EXPECT_EQ(g_player.lastTime, 40.0);
    // The second frame goes on with the open movie instead of opening its file again.
    EXPECT_EQ(g_player.opened.size(), 1u);
}

TEST_F(MovieQueue, AFrameOf512By384IsCentredAt64And48OnOpaqueBlack)
{
    viewer.queueMovies({{56, true}}, MovieFollowUp::MainMenu);
    ASSERT_TRUE(frame());
    const std::vector<std::uint32_t>& picture = viewer.moviePicture;
    ASSERT_EQ(picture.size(), 640u * 480u);
    const auto at = [&](std::size_t x, std::size_t y) { return picture[y * 640 + x]; };
    // The margins are (640 - 512) / 2 = 64 and (480 - 384) / 2 = 48. The frame's last pixel is
    // therefore at 64 + 511 = 575 across and 48 + 383 = 431 down, the second point checked.
    EXPECT_EQ(at(64, 48), 0xFF336699u);
    EXPECT_EQ(at(575, 431), 0xFF336699u);
    // The first four points lie one pixel outside the left, top, right and bottom edge, so a frame
    // shifted by a single pixel fails here. The last two are opposite corners of the picture.
    for (const auto& [x, y] : {std::pair{63, 48}, {64, 47}, {576, 431}, {575, 432}, {0, 0}, {639, 479}})
        EXPECT_EQ(at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)), 0xFF000000u) << x << "," << y;
    const RendererState& renderer = rendererState();
    EXPECT_EQ(renderer.picture.width, 640);
    EXPECT_EQ(renderer.picture.basePixels, picture);
    EXPECT_TRUE(renderer.overlayQuads.empty());
}

TEST_F(MovieQueue, AFrameLargerThanThePictureIsNotShown)
{
    // One pixel more than the 640 of the picture, with a height that fits: a single side that is
    // too large is enough to leave the frame out. The movie still takes the frame, over a picture
    // that is black throughout.
    g_player.width = 641;
    g_player.height = 100;
    viewer.queueMovies({{56, true}}, MovieFollowUp::MainMenu);
    ASSERT_TRUE(frame());
    EXPECT_EQ(std::count(viewer.moviePicture.begin(), viewer.moviePicture.end(), 0xFF000000u), 640 * 480);
}

TEST_F(MovieQueue, UseSkipsASkippableMovieOnlyAfter300Ms)
{
    struct Case {
        const char* what;
        std::uint64_t after;
        Codes keys;
        Codes commands;
        bool skips;
        std::size_t left; // entries left in the queue
    };
    // The guard is strict: 300 ms after the start is still too early and 301 ms is enough. Back is
    // not held by it and works after 10 ms. A skip takes one of the two entries away and leaves 1,
    // while Back leaves 0.
    const Case cases[] = {
        {"Use at 200 ms", 200, {kKeyE}, {}, false, 2},
        {"Use at 300 ms", 300, {kKeyE}, {}, false, 2},
        {"Use at 301 ms", 301, {kKeyE}, {}, true, 1},
        {"Confirm at 301 ms", 301, {}, {InputCommand::Confirm}, true, 1},
        {"Confirm at 200 ms", 200, {}, {InputCommand::Confirm}, false, 2},
        {"a key bound to nothing", 1000, {kKeyC}, {}, false, 2},
        {"Back at 10 ms ends the whole queue", 10, {}, {InputCommand::Back}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_clock = 10000;
        // Queueing replaces whatever the case before left open or waiting, and with the clock back
        // at 10000 each case measures its time from the same start.
        viewer.queueMovies({{56, true}, {3, true}}, MovieFollowUp::MainMenu);
        ASSERT_TRUE(frame());
        g_clock = 10000 + c.after;
        // The frame in which a movie is skipped still belongs to the movie layer, even when Back
        // has just emptied the queue.
        EXPECT_TRUE(frame(c.keys, c.commands));
        EXPECT_EQ(viewer.movieOpen, !c.skips);
        EXPECT_EQ(viewer.movieQueue.size(), c.left);
    }
}

TEST_F(MovieQueue, TheStartUpListPlaysEachMovieThenTheMainMenuWithItsSoundAndTheTitleMusic)
{
    viewer.menu.screenType = ScreenType::MainMenu;
    viewer.queueMovies({{0, false}, {56, true}, {3, true}}, MovieFollowUp::MainMenu);
    ASSERT_TRUE(frame());
    // The first movie cannot be skipped; it plays to its end.
    g_clock += 1000;
    // At 1000 ms the guard is long over, so only the entry's own `false` keeps the movie running
    // against both inputs.
    EXPECT_TRUE(frame({kKeyE}, {InputCommand::Confirm}));
    EXPECT_TRUE(viewer.movieOpen);
    g_player.finished = true;
    // The change of movies takes two frames: this one closes the finished movie, and the next one
    // opens the entry behind it. A skip below follows the same two steps.
    EXPECT_TRUE(frame());
    EXPECT_FALSE(viewer.movieOpen);
    EXPECT_TRUE(frame());
    EXPECT_EQ(lastOpened(), viewer.dataFolder + "\\movies\\logo.bik");
    // Skipping 56 plays 3.
    g_clock += 400;
    EXPECT_TRUE(frame({kKeyE}));
    EXPECT_TRUE(frame());
    EXPECT_EQ(lastOpened(), viewer.dataFolder + "\\movies\\attract.bik");
    // The follow-up belongs to the end of the whole queue, so between two movies there is neither
    // a menu sound nor music.
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(viewer.music.channels[0].active());
    // Skipping 3 reaches the main menu with sound 0 and the title music.
    g_clock += 400;
    // With no entry left, the follow-up runs in the same frame as the skip: the menu, its sound
    // and its music are there without another call.
    EXPECT_TRUE(frame({}, {InputCommand::Confirm}));
    EXPECT_TRUE(viewer.movieQueue.empty());
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::NewGame);
    EXPECT_EQ(sounds, (std::vector<Sound>{{"menu\\menu2.", 0}}));
    EXPECT_TRUE(viewer.music.channels[0].active());
    EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::None);
    EXPECT_TRUE(viewer.inputEdges.useLatch);
    // One close for each of the three movies: none was left open and none was closed twice.
    EXPECT_EQ(g_player.closes, 3);
    // The layer no longer takes frames.
    EXPECT_FALSE(frame());
}

TEST_F(MovieQueue, BackEndsTheUnskippableHeroMovieAndTheNewGameStarts)
{
    enterRoom();
    viewer.menu.screenType = ScreenType::CharacterChoice;
    viewer.menu.hero = 0;
    // A leftover value that a new game has to replace; the 100 checked at the end shows that the
    // progress was reset and not carried over.
    viewer.scripts.progress.life = 12;
    viewer.queueMovies({{5, false}}, MovieFollowUp::NewGame);
    ASSERT_TRUE(frame());
    EXPECT_EQ(lastOpened(), viewer.dataFolder + "\\movies\\heroa.bik");
    g_clock += 2000;
    EXPECT_TRUE(frame({kKeyE}, {InputCommand::Confirm}));
    EXPECT_TRUE(viewer.movieOpen) << "Use and Confirm do not skip it";
    g_clock += 10;
    // Back ignores the entry's `false` flag. The follow-up then runs in this very frame, so the
    // screen is already Playing when the call returns.
    EXPECT_TRUE(frame({}, {InputCommand::Back}));
    EXPECT_FALSE(viewer.movieOpen);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    // The game has no level 30: the hero starts in its first level, with a fresh progress.
    EXPECT_EQ(viewer.currentLevelNumber(), 1);
    EXPECT_EQ(viewer.heroIndex, 0u);
    EXPECT_EQ(viewer.scripts.progress.life, 100);
    EXPECT_TRUE(viewer.heroPlaced);
}

TEST_F(MovieQueue, BackDropsTheRestOfTheQueue)
{
    viewer.queueMovies({{0, false}, {56, true}, {3, true}}, MovieFollowUp::MainMenu);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(frame({}, {InputCommand::Back}));
    EXPECT_TRUE(viewer.movieQueue.empty());
    // Movies 56 and 3 were dropped without an attempt to open them, since a failed attempt would
    // be counted as well.
    EXPECT_EQ(g_player.opened.size(), 1u);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
}

TEST_F(MovieQueue, ANewGamesMovieLeadsToTheCharacterChoice)
{
    viewer.menu.screenType = ScreenType::CharacterChoice;
    // The screen type is already CharacterChoice, so it cannot show on its own that the follow-up
    // ran. The change of this value from 12 to -1 does.
    viewer.menu.typedCharacters = 12;
    viewer.queueMovies({{2, true}}, MovieFollowUp::CharacterChoice);
    ASSERT_TRUE(frame());
    g_player.finished = true;
    EXPECT_TRUE(frame());
    EXPECT_EQ(viewer.menu.screenType, ScreenType::CharacterChoice);
    EXPECT_EQ(viewer.menu.typedCharacters, -1.0f);
}

TEST_F(MovieQueue, EntriesThatCannotPlayAreDroppedAndAQueueWithoutAnyRunsItsFollowUpAtOnce)
{
    // 9 is not in the list, 8's file does not open: 56 plays.
    viewer.queueMovies({{9, true}, {8, true}, {56, true}}, MovieFollowUp::MainMenu);
    ASSERT_TRUE(frame());
    EXPECT_EQ(viewer.movieQueue, (std::vector<MovieEntry>{{56, true}}));
    // The two attempts are 8's, which failed, and 56's. Number 9 has no name in the list and so
    // never reaches the player.
    EXPECT_EQ(g_player.opened.size(), 2u);

    // No playable movie at all: the character choice comes at once.
    viewer.menu.screenType = ScreenType::MainMenu;
    viewer.movieList.clear();
    viewer.queueMovies({{2, true}}, MovieFollowUp::CharacterChoice);
    // With nothing to play the layer does not take the frame, yet the follow-up has already run
    // inside the call.
    EXPECT_FALSE(frame());
    EXPECT_EQ(viewer.menu.screenType, ScreenType::CharacterChoice);
    EXPECT_TRUE(viewer.movieQueue.empty());
    EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::None);
    // The movie of the replaced queue was closed.
    EXPECT_FALSE(g_player.open);
}

TEST_F(MovieQueue, AScriptsRequestIsQueuedPlayedAndAnsweredAndTheGameGoesOn)
{
    enterRoom();
    viewer.menu.screenType = ScreenType::Playing;
    // A reference to the viewer's own request, so `done` can be watched as the layer sets it. The
    // values are the movie's number, whether it is asked for, and whether it is done.
    MovieRequest& request = viewer.scripts.movie;
    request = {7, true, false};
    ASSERT_TRUE(frame());
    EXPECT_EQ(lastOpened(), viewer.dataFolder + "\\movies\\script.bik");
    EXPECT_TRUE(mixerState().silenced) << "the game's sounds freeze";
    EXPECT_FALSE(request.done);
    g_player.finished = true;
    EXPECT_TRUE(frame());
    EXPECT_TRUE(request.done);
    EXPECT_FALSE(mixerState().silenced);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    // The view is back: its background picture is the camera's again.
    EXPECT_NE(rendererState().picture.basePixels, viewer.moviePicture);
    // Done but not yet taken back by the script: not queued again.
    EXPECT_FALSE(frame());
    EXPECT_EQ(g_player.opened.size(), 1u);
}

TEST_F(MovieQueue, AScriptsRequestThatCannotPlayIsDoneAtOnceAndOneBelowZeroIsNeverQueued)
{
    MovieRequest& request = viewer.scripts.movie;
    // A negative number is left alone and stays not done. Number 42 below is merely missing from
    // the list; it is answered at once, so a script that waits for the movie can go on.
    request = {-1, true, false};
    EXPECT_FALSE(frame());
    EXPECT_TRUE(viewer.movieQueue.empty());
    EXPECT_FALSE(request.done);
    request = {42, true, false};
    EXPECT_FALSE(frame());
    EXPECT_TRUE(request.done);
    EXPECT_TRUE(g_player.opened.empty());
    // A request not asked for is nothing.
    request = {7, false, false};
    EXPECT_FALSE(frame());
    EXPECT_TRUE(g_player.opened.empty());
}

TEST_F(MovieQueue, OtherMoviesStopTheMusicButLeaveTheMixer)
{
    viewer.playTitleMusic();
    ASSERT_TRUE(viewer.music.channels[0].active());
    viewer.queueMovies({{3, true}}, MovieFollowUp::MainMenu);
    ASSERT_TRUE(frame());
    // Here the music channel itself is stopped and the mixer runs on, whereas a script's movie
    // silences the mixer and lifts that again at its end.
    EXPECT_FALSE(viewer.music.channels[0].active());
    EXPECT_FALSE(mixerState().silenced);
}

TEST_F(MovieQueue, TheLoadingPictureIsTheLoadingQuads)
{
    viewer.clearScreenForLoading();
    const std::vector<OverlayQuad> want = buildLoadingQuads(viewer.menu);
    ASSERT_GT(want.size(), 1u) << "the kit's in-game screen has text 39 and the font";
    const std::vector<OverlayQuad>& quads = rendererState().overlayQuads;
    // An ASSERT, because the loop indexes `want` with the size of `quads`. The check above it
    // likewise makes sure that quads[1] exists for the fixed position at the end, which does not
    // come from buildLoadingQuads.
    ASSERT_EQ(quads.size(), want.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
        EXPECT_EQ(quads[i].x, want[i].x) << i;
        EXPECT_EQ(quads[i].y, want[i].y) << i;
        EXPECT_EQ(quads[i].colour, want[i].colour) << i;
    }
    EXPECT_EQ(quads[1].x, 25.0f);
    EXPECT_TRUE(rendererState().effectQuads.empty());
}

} // namespace
} // namespace duskward
