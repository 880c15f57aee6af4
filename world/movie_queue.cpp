// The movie queue: the game's full-motion movies play as a queue of movie numbers with one
// follow-up for when it has played out (the opening movies lead to the main menu, the movie after
// New Game to the character choice, the hero's movie into the new game, a level script's movie
// back to the game). The movie layer is the first of every pass of the main loop; while a movie
// plays it takes the whole frame and shows the movie's pictures centred in the 640 x 480 picture.
//
// A copy of the game without movies (or without FFmpeg) simply finds nothing playable: the queue
// ends at once and its follow-up runs, so the menus and new games work the same.
//
// The layer's frame reuses `moviePicture` and the player's frame buffer (`movieFrame`), so once
// the first frame has been shown it allocates nothing.
#include "world/viewer.h"

#include "render/renderer.h"

#include <algorithm>

namespace duskward {
namespace {

constexpr std::int32_t kPictureWidth = 640;
constexpr std::int32_t kPictureHeight = 480;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kOpaque = 0xFF000000u;
// A skippable movie takes no skip in its first 300 ms, so a key pressed for the screen before it
// does not end it at once.
constexpr std::uint64_t kSkipGuardMs = 300;

constexpr const char* kMenuBank = "menu\\menu2.";
constexpr std::int32_t kMainMenuSound = 0;

void emptySceneLists()
{
    setEffectQuads({});
    setSprites({});
    setShadowPolygons({}, 0.0f);
    setShadowVolumes({});
    setModelGeometry({}, {});
    setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
    setOverlayQuads({});
    setCinemaBars(0.0f);
    setFades(0.0f, 0.0f);
    setShake(0.0f, 0.0f);
    setLightLevel(1.0f);
}

// The player's frame centred into the picture, opaque; frames larger than the picture are not
// shown.
void placeFrame(std::vector<std::uint32_t>& picture, const std::vector<std::uint32_t>& frame, std::int32_t width,
                std::int32_t height)
{
    if (width < 1 || height < 1 || width > kPictureWidth || height > kPictureHeight)
        return;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (frame.size() < w * h)
        return;
    const std::size_t left = static_cast<std::size_t>(kPictureWidth - width) / 2;
    const std::size_t top = static_cast<std::size_t>(kPictureHeight - height) / 2;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint32_t* from = frame.data() + y * w;
        std::uint32_t* to = picture.data() + (top + y) * kPictureWidth + left;
        for (std::size_t x = 0; x < w; ++x)
            to[x] = from[x] | kOpaque;
    }
    setPicturePair(kPictureWidth, kPictureHeight, picture, picture);
}

bool anyKeyBoundToUse(const Viewer& viewer, const std::vector<std::int32_t>& keys)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](std::int32_t key) { return isKeyBoundToAction(viewer.keyBindings, KeyAction::Use, key); });
}

bool hasCommand(const std::vector<std::int32_t>& commands, std::int32_t code)
{
    return std::find(commands.begin(), commands.end(), code) != commands.end();
}

// The queue has ended: the follow-up runs. `played` tells whether a movie of it was shown; a
// script's request that found nothing to play only learns that it is done.
void runFollowUp(Viewer& viewer, bool played)
{
    setMixerSilenced(false);
    MenuState& menu = viewer.menu;
    switch (viewer.movieFollowUp) {
    case MovieFollowUp::None:
        break;
    case MovieFollowUp::MainMenu:
        menu.screenType = ScreenType::MainMenu;
        viewer.resetMenuInput();
        menu.rebuildItems(MenuItem::NewGame);
        viewer.playBankSound(kMenuBank, kMainMenuSound);
        viewer.playTitleMusic();
        break;
    case MovieFollowUp::CharacterChoice:
        menu.typedCharacters = -1.0f;
        menu.screenType = ScreenType::CharacterChoice;
        viewer.resetMenuInput();
        break;
    case MovieFollowUp::ScriptMovie:
        viewer.scripts.movie.done = true;
        if (played) {
            viewer.enterCameraView();
            viewer.setScreenType(ScreenType::Playing);
        }
        break;
    case MovieFollowUp::NewGame:
        viewer.clearScreenForLoading();
        viewer.setScreenType(ScreenType::Playing);
        viewer.startNewGame(menu.hero);
        break;
    }
    viewer.movieFollowUp = MovieFollowUp::None;
    viewer.inputEdges.useLatch = true;
}

} // namespace

bool Viewer::startNextMovie()
{
    while (!movieQueue.empty()) {
        const auto found = movieList.find(movieQueue.front().number);
        if (found != movieList.end() && moviePlayer.open(dataFolder + "\\movies\\" + found->second + ".bik")) {
            movieOpen = true;
            movieStartTime = clock();
            moviePicture.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, kOpaqueBlack);
            setPicturePair(kPictureWidth, kPictureHeight, moviePicture, moviePicture);
            setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
            setModelGeometry({}, {});
            setLightLevel(1.0f);
            setSpotLight(false, Float3{}, Float3{}, 625.0f, 10000.0f);
            setOverlayQuads({});
            setEffectQuads({});
            if (movieFollowUp == MovieFollowUp::ScriptMovie) {
                // The game's own sounds freeze under a level's movie and go on after it.
                setMixerSilenced(true);
            } else {
                music.stopAll();
                stopLoopingSounds();
            }
            return true;
        }
        movieQueue.erase(movieQueue.begin());
    }
    return false;
}

bool Viewer::updateMovieSequence(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands)
{
    if (movieQueue.empty()) {
        const MovieRequest& request = scripts.movie;
        if (!request.active || request.done || request.movie < 0)
            return false;
        queueMovies({{request.movie, true}}, MovieFollowUp::ScriptMovie);
    }
    if (!movieOpen && !startNextMovie()) {
        // A movie of an earlier queue may still be open when the new one has nothing to play.
        moviePlayer.close();
        runFollowUp(*this, false);
        return false;
    }

    emptySceneLists();
    const std::uint64_t now = clock();
    const std::uint64_t playing = now > movieStartTime ? now - movieStartTime : 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (moviePlayer.takeFrame(static_cast<double>(playing), width, height, movieFrame))
        placeFrame(moviePicture, movieFrame, width, height);

    // The left button is looked at every frame, so that a click only counts once.
    const bool buttonHeld = isMouseButtonHeld(false);
    const bool clicked = buttonHeld && !inputEdges.mouseButtonHeld;
    inputEdges.mouseButtonHeld = buttonHeld;
    const bool skip = movieQueue.front().skippable && playing > kSkipGuardMs &&
                      (anyKeyBoundToUse(*this, keys) || hasCommand(commands, InputCommand::Confirm) || clicked);
    // Back ends the queue whatever its movies are.
    const bool skipAll = hasCommand(commands, InputCommand::Back);
    if (skip || skipAll || moviePlayer.finished()) {
        moviePlayer.close();
        movieOpen = false;
        if (skipAll)
            movieQueue.clear();
        else
            movieQueue.erase(movieQueue.begin());
        if (movieQueue.empty())
            runFollowUp(*this, true);
    }
    return true;
}

void Viewer::clearScreenForLoading()
{
    setEffectQuads({});
    setSprites({});
    setShadowPolygons({}, 0.0f);
    setShadowVolumes({});
    setOverlayQuads(buildLoadingQuads(menu));
    int width = 0;
    int height = 0;
    getWindowPixelSize(width, height);
    drawFrame(width, height);
}

} // namespace duskward
