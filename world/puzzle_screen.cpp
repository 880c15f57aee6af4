// The puzzle screen in the running game: a level script asks for a puzzle (natives 104 and 113
// leave the request in the script player and wait), the main loop gives the frame to the puzzle
// before the blocking fade and the world frame, and the puzzle's two results go back to the
// waiting script.
//
// The request is read every frame. The first frame that finds it pending opens the screen (its
// file read, its scripts started) and empties the renderer's layers that the world filled; from
// then on each frame runs the scripts with the screens' held input and the time since the
// previous puzzle frame, carries out their sound, voice and stop requests, and draws the puzzle's
// picture and models. A finished puzzle hands its results over in the frame it finishes; the
// frame after, the request is no longer pending and the screen closes, giving the world its model
// textures and its view back. A request that the scripts withdraw closes the screen the same way,
// without the puzzle's finishing entry.
//
// The run state (`puzzleOpen`, the previous frame's ticks and held mask) lives in the `Viewer`
// beside the screen, so that resetting the screen for a new open leaves it alone. Once the screen
// is open, a frame without sound or voice requests allocates nothing: the picture and the
// models' lists keep their room, and the scripts' request lists are emptied in place.
#include "world/viewer.h"

#include "common/files.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace duskward {
namespace {

// A stall (a dragged window, a breakpoint) counts as this much puzzle time at most.
constexpr std::uint64_t kPuzzleFrameCapMs = 100;

// The puzzle sounds come from the inventory screen's bank of the hero it was loaded for.
constexpr const char* kSecondHeroPuzzleBank = "int\\invent1.";
constexpr const char* kFirstHeroPuzzleBank = "int\\invent2.";
constexpr std::int32_t kSecondHero = 1;

// The spot light switched off as the puzzle opens: the renderer's defaults.
constexpr float kPuzzleSpotRange = 625.0f;
constexpr float kPuzzleSpotCone = 10000.0f;

// The game's own names start with a separator ("\puzzle\lock"); the file is read without it.
std::string withoutLeadingSeparators(const std::string& name)
{
    const std::size_t first = name.find_first_not_of("\\/");
    return first == std::string::npos ? std::string{} : name.substr(first);
}

// Everything the world handed the renderer that would show through or over the puzzle's picture.
void clearWorldLayers()
{
    setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
    setModelGeometry({}, {});
    setShadowPolygons({}, 0.0f);
    setShadowVolumes({});
    setSprites({});
    setLightLevel(1.0f);
    setSpotLight(false, Float3{}, Float3{}, kPuzzleSpotRange, kPuzzleSpotCone);
    setOverlayQuads({});
    // The flashlight's flare too, as the other full-screen screens do: otherwise the world's last
    // halo stays drawn over the puzzle.
    setEffectQuads({});
}

} // namespace

std::uint32_t Viewer::readHeldInputMask() const
{
    return heldInputSource(keyBindings);
}

bool Viewer::openPuzzleScreen(const std::string& name, std::int32_t value1, std::int32_t value2)
{
    puzzle.reset(name);
    const std::string fileName = withoutLeadingSeparators(name);
    if (!isSafeGameName(fileName))
        return false;
    if (!readScreenFile(dataFolder, fileName, puzzle.screenFile) || !puzzle.script.load(puzzle.screenFile.payload))
        return false;
    // A puzzle without models to place does not read them; unreadable models leave none.
    if (!puzzle.script.placements.empty() && !readModelFile(dataFolder, fileName, puzzle.models))
        puzzle.models.clear();
    puzzle.script.start(value1, value2);
    return true;
}

void Viewer::closePuzzleScreen()
{
    puzzleOpen = false;
    puzzle.models.clear();
    puzzleModelsUploaded = 0;
    uploadModelTextures();
    enterCameraView();
}

bool Viewer::updatePuzzleScreen()
{
    PuzzleRequest& request = scripts.puzzle;
    if (!request.active || request.done) {
        if (puzzleOpen)
            closePuzzleScreen();
        return false;
    }

    const std::uint64_t now = clock();
    if (!puzzleOpen) {
        if (!openPuzzleScreen(request.name, request.value, request.secondValue)) {
            std::fprintf(stderr, "Puzzle screen %s could not be read\n", request.name.c_str());
            std::fflush(stderr);
            // The level script gets its own two values back and goes on.
            scripts.finishPuzzle(request.value, request.secondValue);
            return false;
        }
        puzzleOpen = true;
        puzzleLastTicks = now;
        // A key held while the puzzle opens counts as pressed only once it has been let go.
        puzzleLastHeld = readHeldInputMask();
        clearWorldLayers();
    }

    const std::uint64_t elapsed = now > puzzleLastTicks ? std::min(now - puzzleLastTicks, kPuzzleFrameCapMs) : 0;
    puzzleLastTicks = now;
    const std::uint32_t held = readHeldInputMask();
    const std::uint32_t pressed = held & ~puzzleLastHeld;
    puzzleLastHeld = held;

    PuzzleScript& host = puzzle.script;
    host.voicePlaying = isVoicePlaying();
    host.update(pressed, held, static_cast<std::int32_t>(elapsed));

    if (!host.soundRequests.empty()) {
        const std::string bank = inventoryScreen.hero == kSecondHero ? kSecondHeroPuzzleBank : kFirstHeroPuzzleBank;
        for (const std::int32_t sound : host.soundRequests)
            playBankSound(bank, sound);
        host.soundRequests.clear();
    }
    if (host.voiceRequest >= 0)
        playVoiceLine(host.voiceRequest);
    host.voiceRequest = -1;
    if (host.stopVoiceRequest && voiceHandle != kNoSound)
        stopSound(voiceHandle);
    host.stopVoiceRequest = false;
    for (const std::int32_t slot : host.notDone)
        std::fprintf(stderr, "Puzzle screen %s: function %d not done\n", puzzle.name.c_str(), static_cast<int>(slot));
    if (!host.notDone.empty())
        std::fflush(stderr);
    host.notDone.clear();

    if (host.finished) {
        host.finish();
        scripts.finishPuzzle(host.result1, host.result2);
        // The key that solved the puzzle must not act in the world too.
        inputEdges.useLatch = true;
        return true;
    }

    renderPuzzleScreen(host, puzzle.screenFile, puzzlePixels);
    setPicturePair(kPuzzlePictureWidth, kPuzzlePictureHeight, puzzlePixels.pixels, puzzlePixels.pixels);
    drawPuzzleModels();
    return true;
}

} // namespace duskward
