#pragma once
// The frame loop of the game program: one pass per drawn frame, all on the main thread, from the
// end of loading to the shut-down. There is no sleep and no frame cap; vertical sync paces the
// loop when it is on.
//
// A pass: the test driver's step; the window shown at the start of the second pass (so the first
// frame is drawn before it appears); gamepad presses turned into keys and commands; full-screen
// toggles handled whatever takes the frame; then the first layer that wants the frame takes it
// and pauses everything below it: a playing movie, the F1 tools panel, outside the game the front
// end of the current screen type, in the game the map screen, a puzzle screen, a blocking fade or
// else the world frame. Every layer ends by drawing the frame, and the pass ends by polling the platform's events
// for the next one.
//
// Every layer measures the same frame time: the clock's milliseconds since the previous time,
// capped at 100, and sets the previous time once per pass (the movie, the tools panel and the
// front end just before they draw, the map, the puzzle, the blocking fade and the world frame to
// the time from which they measured).
#include "app/key_bindings.h"
#include "app/platform.h"
#include "app/state_tracer.h"

#include <cstdint>
#include <vector>

namespace duskward {

struct Viewer;
struct TestDriver;

inline constexpr std::uint64_t kFrameTimeCapMs = 100;

struct MainLoop {
    // Filled by pollEvents at the end of a pass and by the gamepad at the start of the next;
    // emptied by whichever layer takes the frame.
    std::vector<std::int32_t> commands; // InputCommand codes in arrival order
    std::vector<std::int32_t> keys;     // newly pressed key codes in arrival order
    std::uint64_t previousTime = 0;
    int passCounter = 0; // counts passes up to 2; the window is shown at the start of the second
    std::uint64_t lastMenuTick = 0; // the previous front-end frame; 0 before the first
    SlowMotionMonitor slowMotion;   // the world frames' times
    // The clock: the platform's milliseconds unless a test drives its own. The screens read it
    // too (each pass hands it to `Viewer::clock`).
    std::uint64_t (*ticks)() = getTicks;

    std::uint64_t now() const { return ticks(); }
};

// The frame time of a step: now minus the previous time, capped at 100 ms; 0 when the clock did
// not move forward.
float frameTime(std::uint64_t now, std::uint64_t previous);

// One pass; false ends the loop (window closed or quit requested, the test driver's end, Back in
// the game without a front end).
bool runLoopPass(Viewer& viewer, TestDriver& driver, MainLoop& loop);

// Passes until one ends the loop.
void runMainLoop(Viewer& viewer, TestDriver& driver, MainLoop& loop);

// The parts of a pass, in the order a pass runs them.

// The movie layer: while a queued movie plays it takes the frame (the main menu's idle time starts
// again, the pass's keys and commands are dropped, the frame is drawn). False when it does not
// take the frame.
bool runMovieLayer(Viewer& viewer, MainLoop& loop);

// The F1 tools panel, right after the movie layer: while it is open it takes the frame (its input
// from the pass's keys and commands, which are then dropped; no music step; the time counts as
// activity for the main menu's idle timer) and the frame is drawn. False when it does not take
// the frame.
bool runToolsPanelLayer(Viewer& viewer, MainLoop& loop);

// Without a front end there is no main menu: whatever goes back to it (the ending's movie, the
// scripts' other end requests, game over after its picture) ends the run instead.
bool mainMenuEndsRun(const Viewer& viewer);

// Every ToggleFullscreen code leaves the command list and inverts the settings' full screen, then
// the window and renderer settings are applied and the settings written, once per code.
void handleFullscreenCommands(Viewer& viewer, std::vector<std::int32_t>& commands);

// The front-end frame (screen type not Playing): the pass's keys and commands go to the current
// screen, then the mouse; the character choice's start fade runs, or else its panel slides and
// its description is typed (a sound for newly typed letters); the credits scroll and end once
// their last line has left the screen; the main menu's attract movie is queued after 120,000 ms
// idle outside a game; the menus' animation advances and the screen's picture is built (the
// in-game menu's own, or the front end's); the music advances (not on the in-game menu) and the
// frame is drawn. False when the user confirmed quitting.
bool runFrontEndFrame(Viewer& viewer, MainLoop& loop);
// The front end's keys, in order, then its Confirm and Back commands unless the controller setup
// waits for a key: while it waited before the keys, a key drops the commands, and without a key
// Back cancels the wait. Both lists are emptied; false when quitting was confirmed.
bool handleFrontEndInput(Viewer& viewer, std::vector<std::int32_t>& keys, std::vector<std::int32_t>& commands);

// The map screen, the first of the in-game layers: while the map is open it takes the frame (its
// input from the pass's keys and commands, which are then dropped), the music advances with its
// markers dropped, and the frame is drawn. False when the map is not open.
bool runMapLayer(Viewer& viewer, MainLoop& loop);

// The puzzle screen, the second of the in-game layers: while the level scripts' puzzle request is
// pending it takes the frame (`Viewer::updatePuzzleScreen`); the pass's keys and commands are
// dropped, the music advances with its markers dropped, and the frame is drawn. False when no
// puzzle runs.
bool runPuzzleLayer(Viewer& viewer, MainLoop& loop);

// The end of a frame that a screen layer (the map, the puzzle) took: the pass's keys and commands
// are dropped, the music advances by the frame time with its markers dropped, the previous time
// becomes now and the frame is drawn.
void endScreenLayerFrame(Viewer& viewer, MainLoop& loop);

// The picture a level script shows (`Viewer::showPicture`), after the puzzle layer: false when
// none takes the frame.
bool runPictureLayer(Viewer& viewer, MainLoop& loop);

// The blocking fade: when `Viewer::stayFaded` is set it takes the frame, fades to black over the
// fade's duration and, once black, clears the fade and drops the next world frame's input.
// False when it does not take the frame.
bool runBlockingFade(Viewer& viewer, MainLoop& loop);

// The world frame (Playing, no in-game layer took the frame); false when Back arrived without a
// front end.
bool runWorldFrame(Viewer& viewer, MainLoop& loop);

// The game-over picture: once a script asked for game over, "\DOC\GAMEOVER" is requested
// without a time-out; when it has been dismissed (or could not be shown) the request is cleared
// and the game goes back to the main menu.
void showGameOverPicture(Viewer& viewer);

// Steps of the world frame.

// The keys of the frame, each in order against the world's key rules; the list is emptied.
void handleWorldKeys(Viewer& viewer, std::vector<std::int32_t>& keys);
// The commands of the frame, each in order; the list is emptied. QuickSave saves at `now` (the
// loop's clock, ms) and QuickLoad loads the quick save. False when Back arrived without a front
// end (the loop ends after the pass's other commands).
bool handleWorldCommands(Viewer& viewer, std::vector<std::int32_t>& commands, std::uint64_t now);
// The seven held flags of the world frame from the live bindings, the gamepad and the use latch:
// a set latch is cleared once neither the Use action nor the Return key is held, and Use counts
// as held only while the latch is off.
HeldActions readWorldHeldActions(Viewer& viewer);
// The HeldInput bits of the held flags and of the Flashlight action.
std::uint32_t heldInputBits(const HeldActions& held, bool flashlightHeld);
// Stores the frame's bits and, as the pressed bits, those that the previous frame did not have.
void storeHeldInput(Viewer& viewer, std::uint32_t bits);
// The scripts' end-of-game request, when there is one, is taken (reset to -1): 0, the ending,
// stops the sounds and clears the game-running flag; 1, game over, sets gameOverPending; any
// other value returns to the main menu when the front end is loaded.
void handleEndOfGameRequest(Viewer& viewer);
// The ambient colour of the view: the level's lit colour when its progress byte has both light
// bits, else its dark colour.
void applyAmbientLight(const Viewer& viewer);
// The music advances by the frame time. The world frame starts level-script entry 32000 + number
// for each marker that the songs passed, with the marker's value as its one argument; the other
// layers drop the markers.
void advanceMusic(Viewer& viewer, float dt, bool startMarkerEntries);

} // namespace duskward
