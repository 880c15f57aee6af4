#pragma once
// The movie player's module state and its inner steps, for the player itself and for its tests
// and benchmark. Nothing else of the program includes this.
#include "audio/movie_player.h"

#include "audio/ffmpeg_library.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace duskward {

// The largest picture a decoder accepts (FFmpeg's `max_pixels`). A larger one gives no frame,
// rather than a queue of pictures of hundreds of megabytes each.
inline constexpr std::int64_t kMaxMoviePixels = std::int64_t{4096} * 4096;
// The time of one picture when the stream gives no usable frame rate.
inline constexpr double kDefaultMovieFrameMs = 40.0;
// A picture stamped further than this after the previous one counts as unstamped.
inline constexpr double kMaxMovieFrameGapMs = 10000.0;
// Reading stops once this many pictures wait.
inline constexpr std::size_t kMovieFramesAhead = 2;

// What the resampler was made for; it is made again when a sound frame differs.
struct MovieSoundFormat {
    int sampleFormat = -1;
    int sampleRate = 0;
    AVChannelLayout layout{};
};

struct MoviePlayer {
    AVFormatContext* input = nullptr; // null while no movie is open
    std::int32_t videoStream = -1;
    std::int32_t audioStream = -1;
    AVCodecContext* videoDecoder = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    AVPacket* packet = nullptr; // reused for every read
    AVFrame* frame = nullptr;   // reused for every decoded frame
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    bool endOfFile = false;
    std::deque<MovieFrame> frames; // oldest first

    const FfmpegApi* api = nullptr;  // set while a movie is open
    double frameMs = kDefaultMovieFrameMs; // one picture's time by the stream's average frame rate
    std::optional<double> previousFrameTime;
    MovieSoundFormat soundFormat;
    std::vector<float> soundBuffer; // resampled stereo frames, reused
    std::vector<std::vector<std::uint32_t>> spareBuffers; // picture buffers to reuse
};

MoviePlayer& moviePlayerState();

// A picture's time in ms: its own, `stamped`, unless it has none or it lies more than
// kMaxMovieFrameGapMs after the previous picture (after 0 for the first picture); such a picture
// is due one picture's time after the previous one (the first at 0). Without this a movie without
// timestamps would be due all at once, and a damaged timestamp could hold one picture for ever.
double movieFrameTime(std::optional<double> stamped, std::optional<double> previous, double frameMs);

// A decoder for the stream, opened; null when the stream has no decoder or it cannot be opened
// (`error` then holds FFmpeg's error code).
AVCodecContext* openMovieDecoder(std::int32_t stream, int& error);
// Reads packets until the file ends or kMovieFramesAhead pictures wait.
void pumpMovie();
// The decoded picture in the player's frame as RGBA, appended to the queue.
void convertMovieVideoFrame();
// The decoded sound in the player's frame as stereo float at 44100 Hz, to the movie stream.
void convertMovieAudioFrame();

} // namespace duskward
