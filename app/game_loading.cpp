#include "app/game_loading.h"

#include "app/key_bindings.h"
#include "app/play_log.h"
#include "audio/mixer.h"
#include "audio/movie_list.h"
#include "audio/movie_player.h"
#include "audio/voice_lines.h"
#include "data/actor_tables.h"
#include "data/executable_image.h"
#include "data/model.h"
#include "data/picture.h"
#include "data/sound_catalogue.h"
#include "render/renderer.h"
#include "screens/menu_resources.h"
#include "world/settings_apply.h"
#include "world/viewer.h"

#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

void loadMenuModel(Viewer& viewer)
{
    std::vector<Model> models;
    if (readModelFile(viewer.dataFolder, kMenuModelFile, models) && !models.empty()) {
        viewer.menuModel = std::move(models.front());
        viewer.menuModelLoaded = true;
    }
}

// The lowest-numbered level, its first camera view, the level itself, and the hero at its start.
void enterFirstLevel(Viewer& viewer)
{
    viewer.stepLevel(0);
    viewer.enterCameraView();
    viewer.reloadLevel();
    viewer.scripts.defaultRadioMessage = viewer.heroIndex == 1 ? kSecondHeroRadioMessage : kFirstHeroRadioMessage;
    viewer.enterLevel(false);
}

} // namespace

void loadGame(Viewer& viewer, bool originalKeys, bool testRun)
{
    viewer.keyBindings = viewer.settings.keyBindings;
    viewer.menu.stereoMode = viewer.settings.stereoMode;
    // On failure the game's own layout is in place already.
    if (originalKeys)
        loadOriginalKeyBindings(viewer.dataFolder, viewer.keyBindings);

    readNpcCarac(viewer.dataFolder, viewer.actorKinds);

    // Without an audio device the catalogue stays empty and the game runs silent.
    if (openAudio())
        readSoundCatalogue(viewer.dataFolder, viewer.soundCatalogue);
    applyVolumeSettings(viewer.settings);
    if (testRun)
        setAudioMuted(true);

    // The songs take their instruments from the catalogue and their samples from the world's
    // sound files, so a sample that a bank and an instrument share is loaded once.
    viewer.music.setSampleLoader(&viewer.soundCatalogue,
                                 [&viewer](const std::string& sample) { return viewer.loadSoundFile(sample); });

    if (readFontTexture(viewer.dataFolder, viewer.fontAtlas))
        setOverlayAtlas(viewer.fontAtlas.width, viewer.fontAtlas.height, viewer.fontAtlas.pixels, false);

    // Loading the front end starts its record afresh, so the options' copy of the stereo mode
    // is taken again.
    viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
    viewer.menu.stereoMode = viewer.settings.stereoMode;
    viewer.gameMessages = readGameMessages(viewer.dataFolder);
    viewer.syncOptionsFromSettings();
    viewer.quickSaveTexts = readGameSaveTexts(viewer.dataFolder);

    viewer.loadWeaponModels();
    loadMenuModel(viewer);
    for (const StartHero& hero : kStartHeroes)
        viewer.addHero(hero.modelWord, hero.modelName, hero.heroWord);
    viewer.heroIndex = 0;
    viewer.uploadModelTextures();

    enterFirstLevel(viewer);
    // FFmpeg is loaded now rather than with the first movie, so that a missing FFmpeg shows in the
    // play log from the start. Without it the movies are skipped.
    viewer.movieList = readMovieList(viewer.dataFolder);
    if (!viewer.movieList.empty())
        loadMovieLibraries();
    // Without the index every voice line is silent; the play log still names each line said.
    if (!loadVoiceIndex(viewer.voiceIndex, viewer.dataFolder))
        writeLogLine("voice index: Xa.txt gave no line; voice lines are silent");
}

void beginRun(Viewer& viewer)
{
    // Without the front end the first frame is already a world frame, with the first hero in the
    // lowest-numbered level.
    if (!viewer.frontEndLoaded) {
        viewer.menu.screenType = ScreenType::Playing;
        return;
    }
    viewer.setScreenType(ScreenType::MainMenu);
    viewer.menu.rebuildItems(MenuItem::NewGame);
    viewer.queueMovies(std::vector<MovieEntry>(kOpeningMovies.begin(), kOpeningMovies.end()), MovieFollowUp::MainMenu);
}

} // namespace duskward
