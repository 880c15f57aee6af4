// Loading the game into a `Viewer` from written game folders, and how the run begins with and
// without a front end.
#include "app/game_loading.h"

#include "app/key_bindings.h"
#include "app/play_log.h"
#include "app/start_up.h"
#include "audio/mixer.h"
#include "audio/mixer_state.h"
#include "audio/movie_list.h"
#include "audio/voice_lines.h"
#include "common/files.h"
#include "common/paths.h"
#include "data/view_image.h"
#include "kit/front_end_writer.h"
#include "kit/game_tables.h"
#include "kit/level_writer.h"
#include "kit/start_folder_writer.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"
#include "kit/wav_writer.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace duskward {
namespace {

std::int32_t sharedInt0(const Viewer& viewer)
{
    const auto& m = viewer.scripts.sharedMemory;
    return static_cast<std::int32_t>(std::uint32_t{m[0]} | std::uint32_t{m[1]} << 8 | std::uint32_t{m[2]} << 16 |
                                     std::uint32_t{m[3]} << 24);
}

// The view's pixels as the picture reader gives them: 0xAABBGGRR words.
std::vector<std::uint32_t> startViewPixels()
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x) {
            const auto rgb = kit::startViewColour(x, y);
            pixels.push_back(0xFF000000u | std::uint32_t{rgb[2]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[0]);
        }
    return pixels;
}

// The game's executable with the smallest sound tables that read, a sample of their own and
// level 1's bank of that sample.
std::vector<std::uint8_t> executableWithSounds()
{
    kit::SoundTables tables = kit::anchorSoundTables();
    tables.sampleTables[0].push_back({0, "bass01c", 0});
    tables.banks.push_back({"levels\\1\\harrowell01.", {{0, 0}}});
    return kit::soundExecutable(tables);
}

// Sets an environment variable for the test's time and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        kit::setVariable(name, value);
    }
    ~ScopedVariable()
    {
        if (old_)
            kit::setVariable(name_, old_->c_str());
        else
            kit::removeVariable(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class GameLoading : public ::testing::Test {
protected:
    GameLoading()
    {
        rendererState() = RendererState{};
        setProgramFolderOverride(pathToUtf8(program.path()));
        viewer.dataFolder = game.path().string();
        // The settings that loading copies: a binding and a stereo mode of the user's own.
        setDefaultKeyBindings(viewer.settings.keyBindings);
        viewer.settings.keyBindings[KeyAction::Radio] = {kUserRadioKey, -1};
        viewer.settings.stereoMode = 2;
    }
    ~GameLoading() override
    {
        setProgramFolderOverride("");
        closeAudio();
        setAudioMuted(false);
        rendererState() = RendererState{};
    }

    // The level index and the start settings as the start-up puts them in force, then loading
    // and the start of the run.
    void load(bool originalKeys = false, bool testRun = false)
    {
        ASSERT_TRUE(indexLevels(viewer));
        applyStartSettings(viewer, testRun);
        loadGame(viewer, originalKeys, testRun);
        beginRun(viewer);
    }

    static constexpr std::int32_t kUserRadioKey = 0x2F;

    kit::TempGameFolder game;
    kit::TempFolder program; // its UserData folder is looked in for the user's own pictures
    // Large: a member of the test's own heap, not of its stack.
    std::unique_ptr<Viewer> viewerOwner = std::make_unique<Viewer>();
    Viewer& viewer = *viewerOwner;
};

TEST_F(GameLoading, WithoutAFrontEndTheRunStartsInTheLowestLevelWithTheFirstHeroAtItsEntry)
{
    kit::writeStartFolder(game);
    // A higher-numbered level that loading must not choose.
    kit::LevelWriter other;
    game.write("levels/12/Harrowell01", other.file());
    game.write("levels/12/view_00D", std::vector<std::uint8_t>(4, 0));
    load();

    EXPECT_FALSE(viewer.frontEndLoaded);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_TRUE(viewer.movieQueue.empty());
    // Only the first hero's body is in level 1's files: the second is left out.
    ASSERT_EQ(viewer.heroes.size(), 1u);
    EXPECT_EQ(viewer.heroes[0].name, "Harrowell");
    EXPECT_EQ(viewer.heroes[0].modelName, "Harrowell01");
    EXPECT_EQ(viewer.heroes[0].model.points.size(), kit::kStartHeroPoints);
    EXPECT_EQ(viewer.heroIndex, 0u);

    EXPECT_EQ(viewer.currentLevelNumber(), kit::kStartLevel);
    EXPECT_EQ(viewer.currentCameraNumber(), kit::kStartView);
    EXPECT_TRUE(viewer.levelLoaded);
    EXPECT_TRUE(viewer.cameraViewReady);
    EXPECT_TRUE(viewer.heroPlaced);
    EXPECT_EQ(viewer.heroState.position, kit::kStartEntry);
    ASSERT_EQ(viewer.level.objects.size(), 1u);
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kFirstHeroRadioMessage);

    // The view went to the renderer: both layers and the camera's focal length.
    const RendererState& renderer = rendererState();
    const std::vector<std::uint32_t> pixels = startViewPixels();
    EXPECT_TRUE(renderer.picture.basePixels == pixels);
    EXPECT_TRUE(renderer.picture.flashlightPixels == pixels);
    EXPECT_NEAR(renderer.focalLength, kit::kStartFocalLength, 0.01f);

    // The enter script was started and runs with the scripts' first update.
    EXPECT_EQ(viewer.scripts.runningContextCount(), 1u);
    viewer.scripts.update(1.0f);
    EXPECT_EQ(sharedInt0(viewer), kit::kStartEnterMark);
}

TEST_F(GameLoading, WithAFrontEndTheRunBeginsOnTheMainMenuAfterTheOpeningMovies)
{
    kit::writeStartFolder(game);
    kit::writeFrontEnd(game);
    load();

    EXPECT_TRUE(viewer.frontEndLoaded);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::NewGame);
    EXPECT_EQ(viewer.movieQueue, (std::vector<MovieEntry>{{0, false}, {56, true}, {3, true}}));
    EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::MainMenu);
    // Loading the front end started its record afresh; the options' copies are the user's.
    EXPECT_EQ(viewer.menu.stereoMode, 2);
    EXPECT_FALSE(viewer.menu.resolutionText.empty());
    EXPECT_EQ(viewer.menu.dataFolder, viewer.dataFolder);
    // The main menu hands the renderer the menu atlas, smoothly sampled.
    EXPECT_TRUE(rendererState().overlayAtlas.pixels == viewer.menu.atlasPixels);
    EXPECT_TRUE(rendererState().overlayAtlasSmooth);
    // The level was entered all the same, for the game that the menus start.
    EXPECT_TRUE(viewer.levelLoaded);
}

TEST_F(GameLoading, TheUsersBindingsAndStereoModeAreCopied)
{
    kit::writeStartFolder(game);
    load();
    EXPECT_EQ(viewer.keyBindings, viewer.settings.keyBindings);
    EXPECT_EQ(viewer.keyBindings[KeyAction::Radio].primary, kUserRadioKey);
    EXPECT_EQ(viewer.menu.stereoMode, 2);
    EXPECT_EQ(mixerState().stereoMode, StereoMode::Swapped);
}

TEST_F(GameLoading, TheGamesKeysReplaceOnlyTheLiveBindingsAndAMissingFileLeavesTheGamesLayout)
{
    kit::writeStartFolder(game);
    const KeyBindings users = viewer.settings.keyBindings;
    load(true);
    KeyBindings original;
    setOriginalKeyBindings(original);
    EXPECT_EQ(viewer.keyBindings, original);
    EXPECT_NE(viewer.keyBindings, users);
    EXPECT_EQ(viewer.settings.keyBindings, users);
}

TEST_F(GameLoading, AScriptedRunIsMutedAndStaysOutOfFullScreenForThisRunOnly)
{
    kit::writeStartFolder(game);
    viewer.settings.fullscreen = true;
    load(false, true);
    EXPECT_FALSE(viewer.settings.fullscreen);
    EXPECT_TRUE(mixerState().muted);
}

TEST_F(GameLoading, AFolderWithoutHeroesOrViewsStillStartsInItsLevel)
{
    // A level file under the second hero's name and nothing else: no hero's body reads, the level
    // still does, and the hero stays where it was for want of a picture to place it on.
    kit::LevelWriter writer;
    game.write("levels/4/Mireva01", writer.file());
    load();

    EXPECT_TRUE(viewer.heroes.empty());
    EXPECT_EQ(viewer.currentLevelNumber(), 4);
    EXPECT_TRUE(viewer.levelLoaded);
    EXPECT_FALSE(viewer.cameraViewReady);
    EXPECT_FALSE(viewer.heroPlaced);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kFirstHeroRadioMessage);
}

TEST_F(GameLoading, TheMovieListIsReadFromTheGameFolder)
{
    kit::writeStartFolder(game);
    game.write("MOVIES.TXT", "0,OPENING,x\r\n56,LOGO\r\n3,..\\OUTSIDE\r\n");
    load();
    EXPECT_EQ(viewer.movieList, (MovieList{{0, "OPENING"}, {56, "LOGO"}}));
}

TEST_F(GameLoading, TheSoundTablesAreReadOnlyWhenTheAudioDeviceOpens)
{
    kit::writeStartFolder(game);
    game.write("gloam4.exe", executableWithSounds());
    load();
    EXPECT_EQ(viewer.soundCatalogue.banks.count("book\\docplate."), 1u);
    EXPECT_EQ(viewer.music.catalogue, &viewer.soundCatalogue);
}

TEST_F(GameLoading, TheLevelsSoundsAndTheMusicsSamplesAreTheWorldsSoundFiles)
{
    kit::writeStartFolder(game);
    game.write("gloam4.exe", executableWithSounds());
    const std::vector<std::int16_t> samples(441, 1200);
    game.write("Sound2/bass01c.wav", kit::pcm16Wav(samples, 1, 44100));
    load();
    ASSERT_EQ(viewer.levelSounds.size(), 1u);
    const std::int32_t id = viewer.levelSounds[0];
    EXPECT_GE(id, 0);
    EXPECT_EQ(viewer.soundFiles.at("bass01c"), id);
    ASSERT_TRUE(viewer.music.sampleLoader);
    EXPECT_EQ(viewer.music.sampleLoader("bass01c"), id) << "loaded once";
    EXPECT_EQ(viewer.music.sampleLoader("other"), -1);
    EXPECT_EQ(viewer.soundFiles.at("other"), -1);
    EXPECT_EQ(mixerState().clips.size(), 1u);
}

TEST_F(GameLoading, TheVoiceIndexAndItsNamesAreReadFromTheGameFolder)
{
    kit::writeStartFolder(game);
    kit::SoundTables tables = kit::anchorSoundTables();
    std::array<std::string, 16> names{};
    names[0] = "HA_ING_12";
    tables.voiceArchives = {names};
    game.write("gloam4.exe", kit::soundExecutable(tables));
    game.write("Xa.txt", kit::scrambleText("0,0\n0,1\n"));
    load();
    EXPECT_EQ(viewer.voiceIndex.lines, (std::vector<VoiceLineEntry>{{0, 0}, {0, 1}}));
    EXPECT_EQ(voiceEntryName(viewer.voiceIndex, 0), "HA_ING_12");
}

TEST_F(GameLoading, WithoutAVoiceIndexTheStartUpSaysSoOnce)
{
    kit::writeStartFolder(game);
    stopPlayLog();
    startPlayLog();
    load();
    stopPlayLog();
    EXPECT_TRUE(viewer.voiceIndex.lines.empty());
    std::size_t said = 0;
    const std::vector<std::uint8_t> bytes = kit::readWholeFile(program.path() / "UserData" / "play.log");
    std::istringstream log(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(log, line);)
        said += line == "voice index: Xa.txt gave no line; voice lines are silent" ? 1 : 0;
    EXPECT_EQ(said, 1u);
}

TEST_F(GameLoading, WithoutAnAudioDeviceTheGameLoadsSilentAndClosingTheAudioIsHarmless)
{
    const ScopedVariable driver("SDL_AUDIO_DRIVER", "no-such-audio-driver");
    kit::writeStartFolder(game);
    game.write("gloam4.exe", executableWithSounds());
    load();
    EXPECT_TRUE(viewer.soundCatalogue.banks.empty());
    EXPECT_TRUE(viewer.levelLoaded);
    EXPECT_EQ(viewer.heroes.size(), 1u);
    closeAudio();
    closeAudio();
}

} // namespace
} // namespace duskward
