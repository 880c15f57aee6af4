/*
 * Plays a movie file through FFmpeg, turning it into a queue of timed RGBA pictures and stereo
 * sound for the mixer. openMovie sets up the input, the decoders and one reusable packet and
 * frame, then fills the queue. pumpMovie reads packets and decodes them; each decoded frame sits
 * in the shared player.frame while a convert function queues its picture or sends its sound on.
 * takeMovieFrame hands out the picture due at the caller's time and pumps again. All of them work
 * on the single MoviePlayer without locking it, so calls must not overlap.
 */
#include "audio/movie_player_state.h"

#include "app/play_log.h"
#include "audio/mixer.h"
#include "common/files.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// Only local files: a name from the movie list cannot reach the network or another protocol,
// also through a file that names others (a playlist, a concatenation).
constexpr const char* kMovieProtocols = "file";
// Picture buffers kept for later pictures.
constexpr std::size_t kMaxSpareBuffers = 4;

// FFmpeg reports an unknown rate or time base with a zero in the fraction. The callers divide by
// one part or the other, so both must be above zero.
bool validRational(AVRational value)
{
    return value.num > 0 && value.den > 0;
}

// One picture's time by the stream's average frame rate. A rate that gives more than the longest
// gap between pictures is damaged: it would hold each picture for that long.
double pictureTime(AVRational rate)
{
    if (!validRational(rate))
        return kDefaultMovieFrameMs;
    // The rate is pictures per second, so the fraction is turned over: 25/1 gives 40 ms,
    // 30000/1001 about 33.37 ms.
    const double ms = 1000.0 * rate.den / rate.num;
    return ms <= kMaxMovieFrameGapMs ? ms : kDefaultMovieFrameMs;
}

std::string ffmpegErrorText(const FfmpegApi& api, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (api.av_strerror(error, text, sizeof(text)) < 0)
        return "error " + std::to_string(error);
    return text;
}

// Frees everything of the open movie but the mixer's stream.
void freeMovie(MoviePlayer& player)
{
    player.frames.clear();
    player.spareBuffers.clear();
    // Swapping with an empty vector releases the memory; clear would keep the capacity.
    std::vector<float>().swap(player.soundBuffer);
    // openMovie sets api before it allocates anything, so a null api means there is nothing of
    // FFmpeg's to free. The free functions accept null pointers, which lets this also clean up a
    // movie that failed halfway through opening.
    if (const FfmpegApi* api = player.api) {
        api->sws_freeContext(player.scaler);
        api->swr_free(&player.resampler);
        api->av_channel_layout_uninit(&player.soundFormat.layout);
        api->avcodec_free_context(&player.videoDecoder);
        api->avcodec_free_context(&player.audioDecoder);
        api->av_packet_free(&player.packet);
        api->av_frame_free(&player.frame);
        api->avformat_close_input(&player.input);
    }
    player.scaler = nullptr;
    player.resampler = nullptr;
    player.soundFormat = MovieSoundFormat{};
    player.videoStream = -1;
    player.audioStream = -1;
    player.endOfFile = false;
    // The next movie must not measure its first picture against the last one of this movie.
    player.previousFrameTime.reset();
    player.frameMs = kDefaultMovieFrameMs;
    player.api = nullptr;
}

bool failOpen(MoviePlayer& player, const FfmpegApi& api, const std::string& path, int error)
{
    // The api comes in as a parameter because freeMovie clears player.api.
    writeLogLine("movie " + path + ": " + ffmpegErrorText(api, error));
    freeMovie(player);
    return false;
}

// Every frame the decoder has ready, handed to `convert`.
template <typename Convert>
void receiveFrames(MoviePlayer& player, AVCodecContext* decoder, Convert convert)
{
    const FfmpegApi& api = *player.api;
    // Any result but 0 ends the loop, whether the decoder wants more input, is drained or failed.
    while (api.avcodec_receive_frame(decoder, player.frame) == 0) {
        convert();
        // Only after convert, which reads the picture or sound out of this same frame.
        api.av_frame_unref(player.frame);
    }
}

// Sends a packet (null: the end) and converts what it gives. A damaged packet gives nothing.
template <typename Convert>
void decode(MoviePlayer& player, AVCodecContext* decoder, const AVPacket* packet, Convert convert)
{
    const FfmpegApi& api = *player.api;
    const int sent = api.avcodec_send_packet(decoder, packet);
    receiveFrames(player, decoder, convert);
    // A decoder whose output was full takes the packet once it has been emptied.
    if (sent == AVERROR(EAGAIN) && api.avcodec_send_packet(decoder, packet) == 0)
        receiveFrames(player, decoder, convert);
}

// The current frame's time in milliseconds, or nothing when it has no stamp or the stream's time
// base is unusable. With a base of 1/90000 a stamp of 45000 gives 500 ms.
std::optional<double> stampedTime(const MoviePlayer& player)
{
    const AVFrame& frame = *player.frame;
    std::int64_t stamp = frame.best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        stamp = frame.pts;
    if (stamp == AV_NOPTS_VALUE)
        return std::nullopt;
    const AVRational base = player.input->streams[player.videoStream]->time_base;
    if (!validRational(base))
        return std::nullopt;
    // Multiplied before dividing, so that whole milliseconds stay whole (3 x 1/10 s is 300 ms).
    const double ms = static_cast<double>(stamp) * 1000.0 * base.num / base.den;
    if (!std::isfinite(ms))
        return std::nullopt;
    return ms;
}

// The buffer keeps its old size and pixels, so the caller must resize it and overwrite every
// pixel.
std::vector<std::uint32_t> takeSpareBuffer(MoviePlayer& player)
{
    if (player.spareBuffers.empty())
        return {};
    std::vector<std::uint32_t> buffer = std::move(player.spareBuffers.back());
    player.spareBuffers.pop_back();
    return buffer;
}

void keepSpareBuffer(MoviePlayer& player, std::vector<std::uint32_t>&& buffer)
{
    // A vector without memory would take up a place and save no allocation.
    if (buffer.capacity() > 0 && player.spareBuffers.size() < kMaxSpareBuffers)
        player.spareBuffers.push_back(std::move(buffer));
}

} // namespace

MoviePlayer& moviePlayerState()
{
    static MoviePlayer player;
    return player;
}

// Chooses a picture's time. After a picture at 400 ms with a frameMs of 40, a stamp of 440 is used
// as it is, and a missing stamp or one too far ahead also gives 440. Only jumps forward are
// refused; an earlier stamp passes. Without a previous picture the reference and the fallback are
// 0.
double movieFrameTime(std::optional<double> stamped, std::optional<double> previous, double frameMs)
{
    const double reference = previous.value_or(0.0);
    if (stamped && *stamped - reference <= kMaxMovieFrameGapMs)
        return *stamped;
    return previous ? *previous + frameMs : 0.0;
}

bool loadMovieLibraries()
{
    return ffmpeg() != nullptr;
}

// Opens a decoder for one stream of the open input; api and input must be set. The caller owns the
// result, and `error` holds the reason when it is null.
AVCodecContext* openMovieDecoder(std::int32_t stream, int& error)
{
    MoviePlayer& player = moviePlayerState();
    const FfmpegApi& api = *player.api;
    // Set ahead of the range test, which also catches the -1 that openMovie passes for a kind of
    // stream the file lacks.
    error = AVERROR_STREAM_NOT_FOUND;
    if (stream < 0 || static_cast<unsigned>(stream) >= player.input->nb_streams)
        return nullptr;
    const AVStream& from = *player.input->streams[stream];
    const AVCodec* codec = api.avcodec_find_decoder(from.codecpar->codec_id);
    if (!codec) {
        error = AVERROR_DECODER_NOT_FOUND;
        return nullptr;
    }
    AVCodecContext* decoder = api.avcodec_alloc_context3(codec);
    if (!decoder) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    error = api.avcodec_parameters_to_context(decoder, from.codecpar);
    if (error >= 0) {
        // Both must be set before avcodec_open2, so that the picture limit holds from the first
        // packet.
        decoder->max_pixels = kMaxMoviePixels;
        decoder->pkt_timebase = from.time_base;
        error = api.avcodec_open2(decoder, codec, nullptr);
    }
    if (error < 0) {
        api.avcodec_free_context(&decoder);
        return nullptr;
    }
    return decoder;
}

bool openMovie(const std::string& path)
{
    closeMovie();
    const FfmpegApi* api = ffmpeg();
    if (!api)
        return false;
    MoviePlayer& player = moviePlayerState();
    player.api = api;

    // The "file:" prefix keeps a name with a colon from being taken for another protocol.
    const std::string url = "file:" + resolveGamePath(path);
    AVDictionary* options = nullptr;
    api->av_dict_set(&options, "protocol_whitelist", kMovieProtocols, 0);
    int error = api->avformat_open_input(&player.input, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, which stays ours to free on
    // success and failure alike.
    api->av_dict_free(&options);
    if (error < 0)
        return failOpen(player, *api, path, error);
    // The decoders that reading the stream information opens keep to the same picture limit.
    std::vector<AVDictionary*> streamOptions(player.input->nb_streams, nullptr);
    const std::string maxPixels = std::to_string(kMaxMoviePixels);
    for (AVDictionary*& streamOption : streamOptions)
        api->av_dict_set(&streamOption, "max_pixels", maxPixels.c_str(), 0);
    // FFmpeg expects one dictionary for each stream in this array, and they still belong to us
    // afterwards.
    error = api->avformat_find_stream_info(player.input, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary*& streamOption : streamOptions)
        api->av_dict_free(&streamOption);
    if (error < 0)
        return failOpen(player, *api, path, error);

    // "None" comes back as a negative error code.
    const int video = api->av_find_best_stream(player.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = api->av_find_best_stream(player.input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    player.videoStream = video >= 0 ? video : -1;
    player.audioStream = audio >= 0 ? audio : -1;
    player.videoDecoder = openMovieDecoder(player.videoStream, error);
    // A movie needs pictures. When no video stream was found, the search's own error is logged
    // instead of the decoder's.
    if (!player.videoDecoder)
        return failOpen(player, *api, path, video < 0 ? video : error);
    // This error is not looked at: a movie whose sound cannot be decoded plays without it.
    int soundError = 0;
    player.audioDecoder = openMovieDecoder(player.audioStream, soundError);

    player.packet = api->av_packet_alloc();
    player.frame = api->av_frame_alloc();
    if (!player.packet || !player.frame)
        return failOpen(player, *api, path, AVERROR(ENOMEM));
    player.frameMs = pictureTime(player.input->streams[player.videoStream]->avg_frame_rate);
    player.endOfFile = false;
    // Must come before pumpMovie, which already queues the first sound.
    if (player.audioDecoder)
        openMovieAudioStream();
    pumpMovie();
    return true;
}

// Reads on until enough pictures wait or the file ends. One packet can give several pictures, and
// so can the drain at the end, so the queue may pass kMovieFramesAhead. Sound met on the way goes
// to the mixer at once.
void pumpMovie()
{
    MoviePlayer& player = moviePlayerState();
    if (!player.input)
        return;
    const FfmpegApi& api = *player.api;
    while (!player.endOfFile && player.frames.size() < kMovieFramesAhead) {
        // A read error ends the movie as the end of the file does.
        if (api.av_read_frame(player.input, player.packet) < 0) {
            player.endOfFile = true;
            // A null packet makes the decoder give up the pictures it still holds back. endOfFile
            // is already set, so this happens once.
            decode(player, player.videoDecoder, nullptr, convertMovieVideoFrame);
            break;
        }
        if (player.packet->stream_index == player.videoStream)
            decode(player, player.videoDecoder, player.packet, convertMovieVideoFrame);
        else if (player.packet->stream_index == player.audioStream && player.audioDecoder)
            decode(player, player.audioDecoder, player.packet, convertMovieAudioFrame);
        // Runs for packets of unused streams too; the packet is reused by the next read.
        api.av_packet_unref(player.packet);
    }
}

void convertMovieVideoFrame()
{
    MoviePlayer& player = moviePlayerState();
    const FfmpegApi& api = *player.api;
    const AVFrame& frame = *player.frame;
    const double time = movieFrameTime(stampedTime(player), player.previousFrameTime, player.frameMs);
    // Stored before the checks below, so a picture that is dropped still takes up its time. With
    // unstamped pictures of 40 ms, if the one at 80 is dropped the next still gets 120.
    player.previousFrameTime = time;

    const int width = frame.width;
    const int height = frame.height;
    // The product is taken in 64 bits; 65536 x 65536 would overflow an int.
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxMoviePixels)
        return;
    // Reuses the scaler while size and format stay the same, otherwise frees it and makes another.
    // The result must replace the old pointer even when it is null.
    player.scaler = api.sws_getCachedContext(player.scaler, width, height, static_cast<AVPixelFormat>(frame.format),
                                             width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!player.scaler)
        return;
    MovieFrame out;
    out.time = time;
    out.width = width;
    out.height = height;
    out.pixels = takeSpareBuffer(player);
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint8_t* const target[4] = {reinterpret_cast<std::uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
    // Bytes per row, four for each pixel: a width of 320 gives 1280.
    const int targetStride[4] = {width * 4, 0, 0, 0};
    if (api.sws_scale(player.scaler, frame.data, frame.linesize, 0, height, target, targetStride) != height) {
        keepSpareBuffer(player, std::move(out.pixels));
        return;
    }
    player.frames.push_back(std::move(out));
}

void convertMovieAudioFrame()
{
    MoviePlayer& player = moviePlayerState();
    const FfmpegApi& api = *player.api;
    const AVFrame& frame = *player.frame;
    if (frame.nb_samples <= 0 || frame.ch_layout.nb_channels <= 0)
        return;

    // A frame that does not say where its channels go gets the usual layout for their count (mono
    // PCM in AVI reports none).
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        api.av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else if (api.av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        return;

    MovieSoundFormat& made = player.soundFormat;
    // A frame of another format, rate or layout than the resampler was made for gets a new one:
    // the old one would read channels that the frame does not have.
    if (!player.resampler || made.sampleFormat != frame.format || made.sampleRate != frame.sample_rate ||
        api.av_channel_layout_compare(&made.layout, &layout) != 0) {
        // Cleared before the new one is made, so that after a failure the next frame finds no
        // resampler and tries again.
        api.swr_free(&player.resampler);
        api.av_channel_layout_uninit(&made.layout);
        made = MovieSoundFormat{};
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (api.swr_alloc_set_opts2(&player.resampler, &stereo, AV_SAMPLE_FMT_FLT, kMixerSampleRate, &layout,
                                    static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0 ||
            api.swr_init(player.resampler) < 0) {
            api.swr_free(&player.resampler);
            api.av_channel_layout_uninit(&layout);
            return;
        }
        made.sampleFormat = frame.format;
        made.sampleRate = frame.sample_rate;
        made.layout = layout; // taken over, freed with the resampler's format
    } else {
        api.av_channel_layout_uninit(&layout);
    }

    // An upper bound that includes what the resampler still holds. It counts stereo frames, hence
    // two floats for each below.
    const int room = api.swr_get_out_samples(player.resampler, frame.nb_samples);
    if (room <= 0)
        return;
    const std::size_t floats = 2 * static_cast<std::size_t>(room);
    if (player.soundBuffer.size() < floats)
        player.soundBuffer.resize(floats);
    // Interleaved output has a single plane, so one pointer is enough.
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(player.soundBuffer.data());
    const int got = api.swr_convert(player.resampler, &target, room,
                                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got > 0)
        queueMovieAudio(player.soundBuffer.data(), got);
}

// Gives the latest picture due at timeMs and skips older ones; the outputs stay untouched when it
// returns false. With pictures at 0, 40, 80 and 120 and a time of 90, it ends with the one at 80
// and leaves 120 queued.
bool takeMovieFrame(double timeMs, std::int32_t& width, std::int32_t& height, std::vector<std::uint32_t>& pixels)
{
    MoviePlayer& player = moviePlayerState();
    if (!player.input)
        return false;
    bool taken = false;
    for (;;) {
        // Pumped in every round, so a late caller can catch up by more pictures than the queue
        // holds.
        pumpMovie();
        if (player.frames.empty() || player.frames.front().time > timeMs)
            break;
        MovieFrame& oldest = player.frames.front();
        width = oldest.width;
        height = oldest.height;
        // The caller's old buffer comes back in exchange and is kept as a spare, which saves an
        // allocation per picture.
        pixels.swap(oldest.pixels);
        keepSpareBuffer(player, std::move(oldest.pixels));
        player.frames.pop_front();
        taken = true;
    }
    return taken;
}

// The end of the file is not enough, as decoded pictures may still wait to be taken.
bool isMovieFinished()
{
    const MoviePlayer& player = moviePlayerState();
    return !player.input || (player.endOfFile && player.frames.empty());
}

void closeMovie()
{
    // freeMovie leaves the mixer's stream alone, so it is closed here. Both steps also work with
    // no movie open, as openMovie relies on.
    closeMovieAudioStream();
    freeMovie(moviePlayerState());
}

} // namespace duskward
