#pragma once
// Movie files for tests, made while the test runs by the installed `ffmpeg` tool: small AVI files,
// which FFmpeg opens by their content under any name (the game's own ".bik" names included).
//
// Pictures are either FFmpeg's moving test pattern, coded with a given codec, or raw RGB pictures
// that the kit writes and that are coded losslessly (ffv1), so that a test can check exact
// colours: FFmpeg's own colour sources do not give exact values. Sound is a raw signal that the
// kit writes, stored as 16-bit PCM.
//
// The tool is started with posix_spawnp (Windows: _wspawnvp), without a shell, with its input and
// output away from the test's.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kit {

using Rgb = std::array<std::uint8_t, 3>;

// width x height RGB bytes, rows top to bottom.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

// A picture of one colour on the left half and another on the right (the middle column, for an
// odd width, on the right).
RgbPicture splitPicture(int width, int height, Rgb left, Rgb right);

// Sound stored as 16-bit PCM: `samples` interleaved over `channels`.
struct MovieSound {
    int channels = 1;
    int sampleRate = 22050;
    std::vector<std::int16_t> samples;
};

// A constant level (`level` of the full 16-bit range, -1..1) for the seconds given.
MovieSound steadySound(int channels, int sampleRate, double seconds, double level);

// Whether the ffmpeg tool can be run.
bool ffmpegToolAvailable();

// Runs `ffmpeg -nostdin -hide_banner -loglevel error -y` with the arguments; true when it ends
// with exit code 0. Its error output goes to `log` when one is given.
bool runFfmpegTool(const std::vector<std::string>& arguments, const std::filesystem::path* log = nullptr);

// An AVI of the pictures (all of one size) at `fps` pictures per second, coded losslessly, with
// the sound when there is one.
bool writeLosslessMovie(const std::filesystem::path& path, const std::vector<RgbPicture>& pictures, int fps,
                        const std::optional<MovieSound>& sound = std::nullopt);

// An AVI of FFmpeg's moving test pattern, `seconds` long, coded with `codec` (such as "mpeg4"),
// with the sound when there is one.
bool writePatternMovie(const std::filesystem::path& path, const std::string& codec, int width, int height, int fps,
                       double seconds, const std::optional<MovieSound>& sound = std::nullopt);

// An AVI with the sound and no pictures.
bool writeSoundOnlyMovie(const std::filesystem::path& path, const MovieSound& sound);

} // namespace kit
