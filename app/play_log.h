#pragma once
// The play log: `play.log` in the `UserData` folder, one line per event of the running game.
//
// Logging is off until `startPlayLog` finds the `UserData` folder; from then on every line is
// appended with the file opened and closed around it, so nothing is lost however the process
// ends, and a line that cannot be written is lost alone. The previous run's log is kept as
// `play.prev.log`. Lines end with a line feed only, on every system. All writers run on the main
// thread; there is no lock.
//
// Game code writes through `Viewer::logLine`, which puts the prefix of `formatGameLogPrefix`
// (time, level, camera and hero position) in front of its message; start-up code writes bare
// lines through `writeLogLine`.
#include <string>

namespace duskward {

// Moves an earlier `play.log` to `play.prev.log`, turns logging on and writes the start line
// "==== play log started YYYY-MM-DD HH:MM:SS" (local time). Without a `UserData` folder logging
// stays off for the run.
void startPlayLog();

// Appends the text and a line feed to `play.log` when logging is on; errors are ignored.
void writeLogLine(const std::string& text);

// The prefix of a game line: "%8.1f s  level %d camera %d  hero %.0f,%.0f,%.0f  ", with the
// seconds since the platform layer started, the current level and camera numbers (-1 for none)
// and the hero's position.
std::string formatGameLogPrefix(double seconds, int levelNumber, int cameraNumber, double heroX, double heroY,
                                double heroZ);

// Whether `startPlayLog` turned logging on.
bool isPlayLogOn();

// Turns logging off again. The game never does (logging lasts to the end of the run); tests use
// it to begin from the state at program start.
void stopPlayLog();

} // namespace duskward
