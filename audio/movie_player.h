#pragma once
// The movie player: decodes one of the game's movies at a time, on demand, on the main thread.
//
// The player is module state, alive from `openMovie` to `closeMovie`. Opening reads the file's
// streams and decodes its first pictures; after that the caller (the screens' movie queue) asks
// each frame for the picture due at the time since the movie started, measured on the platform's
// millisecond clock. Reading stops once two pictures wait, so memory stays at a few pictures. A
// movie's sound is decoded as its packets are read and goes at once, as stereo float at 44100 Hz,
// to the mixer's movie stream, which plays it at the device's pace: pictures follow the clock and
// the sound runs on its own.
//
// Movies are decoded by FFmpeg, loaded when the first movie opens (or by `loadMovieLibraries` at
// start-up). Without FFmpeg every movie fails to open and the game goes on without them.
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

// One decoded picture.
struct MovieFrame {
    double time = 0.0; // ms from the movie's start
    std::int32_t width = 0;
    std::int32_t height = 0;
    // RGBA words with red in the low byte, rows top to bottom, each exactly `width` words long.
    std::vector<std::uint32_t> pixels;
};

// Loads FFmpeg's libraries unless that was tried before; false when they are not available (the
// play log then holds one line saying why).
bool loadMovieLibraries();

// Opens the movie file at `path` (resolved with `resolveGamePath`), closing any open movie first,
// and decodes its first pictures. False, with nothing left open and one play-log line naming the
// file and FFmpeg's reason, when the file cannot be opened, holds no stream information or no
// decodable video. A movie whose sound is missing or cannot be decoded plays silent.
bool openMovie(const std::string& path);

// Hands out the latest picture due at `timeMs` (ms since the movie started) and drops the due
// pictures before it. `pixels` receives the picture's buffer (its old buffer is kept for later
// pictures). False when no movie is open or no picture is due yet.
bool takeMovieFrame(double timeMs, std::int32_t& width, std::int32_t& height, std::vector<std::uint32_t>& pixels);

// True when no movie is open, or its file has been read to the end and no picture waits.
bool isMovieFinished();

// Frees everything of the open movie and closes the mixer's movie stream; safe when nothing is
// open. Called before the mixer closes at shut-down, so that no FFmpeg object outlives the run.
void closeMovie();

} // namespace duskward
