#pragma once
// FFmpeg, loaded while the program runs. For the movie player and its tests; nothing else of the
// program includes this.
//
// The program is built against FFmpeg's headers only and links none of its libraries: the
// movies are the only part of the game that needs FFmpeg, and a player without it still plays
// the game (its movies are skipped). The libraries are opened by their versioned file names, the
// versions of the headers built against (dlopen on Linux, LoadLibraryW on Windows, where the
// program's own folder is tried first), and every function the movie player calls is looked up
// into one table, `FfmpegApi`. A library or a function that cannot be found fails the whole load.
//
// FFmpeg's own log is kept at errors.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <span>
#include <string>

namespace duskward {

// The FFmpeg functions of the movie player, one row each.
#define DUSKWARD_FFMPEG_FUNCTIONS(X)                                                                                  \
    X(avformat_open_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                      \
    X(av_find_best_stream)                                                                                            \
    X(av_read_frame)                                                                                                  \
    X(avformat_close_input)                                                                                           \
    X(avcodec_find_decoder)                                                                                           \
    X(avcodec_alloc_context3)                                                                                         \
    X(avcodec_parameters_to_context)                                                                                  \
    X(avcodec_open2)                                                                                                  \
    X(avcodec_send_packet)                                                                                            \
    X(avcodec_receive_frame)                                                                                          \
    X(avcodec_free_context)                                                                                           \
    X(av_packet_alloc)                                                                                                \
    X(av_packet_unref)                                                                                                \
    X(av_packet_free)                                                                                                 \
    X(av_frame_alloc)                                                                                                 \
    X(av_frame_unref)                                                                                                 \
    X(av_frame_free)                                                                                                  \
    X(av_dict_set)                                                                                                    \
    X(av_dict_free)                                                                                                   \
    X(av_strerror)                                                                                                    \
    X(av_log_set_level)                                                                                               \
    X(av_channel_layout_default)                                                                                      \
    X(av_channel_layout_copy)                                                                                         \
    X(av_channel_layout_compare)                                                                                      \
    X(av_channel_layout_uninit)                                                                                       \
    X(sws_getCachedContext)                                                                                           \
    X(sws_scale)                                                                                                      \
    X(sws_freeContext)                                                                                                \
    X(swr_alloc_set_opts2)                                                                                            \
    X(swr_init)                                                                                                       \
    X(swr_get_out_samples)                                                                                            \
    X(swr_convert)                                                                                                    \
    X(swr_free)

// Pointers to the functions above, with the headers' own types; all null until loaded.
struct FfmpegApi {
#define DUSKWARD_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    DUSKWARD_FFMPEG_FUNCTIONS(DUSKWARD_FFMPEG_POINTER)
#undef DUSKWARD_FFMPEG_POINTER
};

#define DUSKWARD_FFMPEG_TEXT(x) #x
#define DUSKWARD_FFMPEG_NUMBER(x) DUSKWARD_FFMPEG_TEXT(x)
// The libraries' files, each after the libraries it needs.
#ifdef _WIN32
inline constexpr std::array<const char*, 5> kFfmpegLibraryFiles{
    "avutil-" DUSKWARD_FFMPEG_NUMBER(LIBAVUTIL_VERSION_MAJOR) ".dll",
    "swresample-" DUSKWARD_FFMPEG_NUMBER(LIBSWRESAMPLE_VERSION_MAJOR) ".dll",
    "swscale-" DUSKWARD_FFMPEG_NUMBER(LIBSWSCALE_VERSION_MAJOR) ".dll",
    "avcodec-" DUSKWARD_FFMPEG_NUMBER(LIBAVCODEC_VERSION_MAJOR) ".dll",
    "avformat-" DUSKWARD_FFMPEG_NUMBER(LIBAVFORMAT_VERSION_MAJOR) ".dll",
};
#else
inline constexpr std::array<const char*, 5> kFfmpegLibraryFiles{
    "libavutil.so." DUSKWARD_FFMPEG_NUMBER(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." DUSKWARD_FFMPEG_NUMBER(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." DUSKWARD_FFMPEG_NUMBER(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." DUSKWARD_FFMPEG_NUMBER(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." DUSKWARD_FFMPEG_NUMBER(LIBAVFORMAT_VERSION_MAJOR),
};
#endif
#undef DUSKWARD_FFMPEG_NUMBER
#undef DUSKWARD_FFMPEG_TEXT

// The start of the play-log line of a failed load; the reason follows in parentheses.
inline constexpr const char* kFfmpegMissingLogText = "movies: FFmpeg could not be loaded";

// Opens the libraries in order and fills `api` from them. On failure every library opened by this
// call is closed again, `api` is left all null and `error` names the library or function that
// failed, with the system's reason.
bool loadFfmpegLibraries(std::span<const char* const> files, FfmpegApi& api, std::string& error);

// The program's FFmpeg: loaded from kFfmpegLibraryFiles on the first call and kept to the end of
// the run. Null when that load failed; the failing call wrote one play-log line saying why, and
// later calls answer at once without trying again.
const FfmpegApi* ffmpeg();

} // namespace duskward
