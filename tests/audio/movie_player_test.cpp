// The movie player on movies that the ffmpeg tool writes while the tests run: exact colours from
// lossless pictures, the pictures' times, the movie's sound on the mixer's movie stream, and files
// that are not movies, cut short or damaged.
#include "audio/movie_player.h"

#include "app/play_log.h"
#include "audio/ffmpeg_library.h"
#include "audio/mixer.h"
#include "audio/mixer_state.h"
#include "audio/movie_player_state.h"
#include "common/files.h"
#include "common/paths.h"
#include "kit/corruption.h"
#include "kit/deadline.h"
#include "kit/mixer_fixture.h"
#include "kit/movie_writer.h"
#include "kit/temp_folder.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace duskward {
namespace {

// The tests drive the player through openMovie, takeMovieFrame, isMovieFinished and closeMovie,
// and look into the player's and the mixer's state for what those calls leave behind. The movies
// are written once and shared, while the fixture gives each test a fresh log folder, open audio
// and a closed movie at the end. Time is passed in as milliseconds, so no test waits for a clock
// to show a picture. A picture's number is coded in its green value, which is how a test knows
// which one it was given. The last tests load FFmpeg's libraries directly and need no movie.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFps = 10; // a picture every 100 ms
constexpr int kPictures = 5;
// As long as the pictures last: 5 pictures at 10 per second are 0.5 s.
constexpr double kSoundSeconds = 0.5;
constexpr double kSoundLevel = 0.5;
constexpr int kSoundRate = 22050;

// Leaves the top byte, the alpha, out of the comparison.
constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;

// Picture i: red on the left and blue on the right, with green i x 40 on both sides so that each
// picture can be told apart.
std::uint8_t greenOf(int picture)
{
    // Picture 4 gets 160. The value must fit in a byte for pictureNumber to divide it back:
    // picture 6 would still get 240, but picture 7 would wrap from 280 to 24 and no longer be
    // recognised.
    return static_cast<std::uint8_t>(picture * 40);
}

std::vector<kit::RgbPicture> numberedPictures()
{
    std::vector<kit::RgbPicture> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(kit::splitPicture(kWidth, kHeight, {255, greenOf(i), 0}, {0, greenOf(i), 255}));
    return pictures;
}

// The movies, written once for all tests of this program.
struct Movies {
    // The paths below point into this folder, so it has to live as long as they are used. Some
    // tests add further files to it.
    kit::TempFolder folder;
    std::string lossless;  // the numbered pictures, silent
    std::string withSound; // the numbered pictures with a steady mono PCM sound
    std::string pattern;   // the test pattern in mpeg4, silent
    std::string soundOnly;
    std::string notAMovie;
    bool made = false;
};

Movies& movies()
{
    // The function's static is filled on the first call only, so the ffmpeg tool runs for the
    // first test that needs a movie and later tests reuse the files.
    static const std::unique_ptr<Movies> made = [] {
        auto m = std::make_unique<Movies>();
        const auto at = [&m](const char* name) { return pathToUtf8(m->folder.path() / "movies" / name); };
        m->folder.makeFolder("movies");
        m->lossless = at("lossless.bik");
        m->withSound = at("sound.bik");
        m->pattern = at("pattern.bik");
        m->soundOnly = at("soundonly.bik");
        m->notAMovie = pathToUtf8(m->folder.write("movies/text.bik", "This is a text, not a movie.\n"));
        const auto sound = kit::steadySound(1, kSoundRate, kSoundSeconds, kSoundLevel);
        // The chain stops at the first movie that cannot be written and leaves made false, which
        // SetUp turns into a failure of each fixture test instead of letting it run on missing
        // files. The pattern movie's 0.5 s at 10 pictures per second give the same count as
        // kPictures.
        m->made = kit::writeLosslessMovie(utf8Path(m->lossless), numberedPictures(), kFps) &&
                  kit::writeLosslessMovie(utf8Path(m->withSound), numberedPictures(), kFps, sound) &&
                  kit::writePatternMovie(utf8Path(m->pattern), "mpeg4", kWidth, kHeight, kFps, 0.5) &&
                  kit::writeSoundOnlyMovie(utf8Path(m->soundOnly), sound);
        return m;
    }();
    return *made;
}

// The play log in a program folder of the test's own, audio open on its current driver with the
// settings of a fresh program, and no movie open afterwards.
class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        // Skipping returns from SetUp at once, but GoogleTest still runs TearDown, so the calls
        // there must also work when neither audio nor the log was started.
        GTEST_SKIP() << "the Windows test run has neither FFmpeg's DLLs nor its tool that writes the test movies";
#endif
        ASSERT_TRUE(movies().made) << "the ffmpeg tool could not write the test movies";
        ASSERT_NE(ffmpeg(), nullptr) << "FFmpeg's libraries could not be loaded";
        // The override has to come before startPlayLog, because logLines looks for the log under
        // this folder. A log that is still running is stopped first so that the new one starts in
        // the new place.
        setProgramFolderOverride(pathToUtf8(program.path()));
        stopPlayLog();
        startPlayLog();
        resetMixerSettings();
        ASSERT_TRUE(openAudio()) << SDL_GetError();
    }
    void TearDown() override
    {
        // Undoes SetUp from the inside out: the movie, whose sound stream hangs on the mixer,
        // closes before the audio does, and the folder override is lifted only after the log has
        // stopped.
        closeMovie();
        closeAudio();
        resetMixerSettings();
        stopPlayLog();
        setProgramFolderOverride("");
    }

    // The lines after the log's start line.
    std::vector<std::string> logLines() const
    {
        // Reads the file while the log is still running, so a line is seen only once it has
        // reached the file. Lines that begin with "====" are left out.
        std::ifstream in(program.path() / "UserData" / "play.log", std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("====", 0) != 0)
                out.push_back(line);
        return out;
    }

    struct Taken {
        bool taken = false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint32_t> pixels;
    };
    // Starts from an empty pixel vector on each call, so pixels of an earlier picture cannot be
    // mistaken for a new one.
    static Taken take(double timeMs)
    {
        Taken out;
        out.taken = takeMovieFrame(timeMs, out.width, out.height, out.pixels);
        return out;
    }

    // Which numbered picture a frame is, from its top left pixel's green; -1 when it is not one.
    static int pictureNumber(const Taken& frame)
    {
        if (frame.pixels.empty())
            return -1;
        // The shift binds tighter than the mask, so this is the second lowest byte. A green of 80
        // gives picture 2; 90 is no multiple of 40 and 200 would be picture 5, one past the last,
        // so both give -1.
        const int green = static_cast<int>(frame.pixels[0] >> 8 & 0xFF);
        return green % 40 == 0 && green / 40 < kPictures ? green / 40 : -1;
    }

    kit::TempFolder program;
};

// Plays an opened movie to its end, `stepMs` at a time, checking every picture handed out; false
// when it did not end within the steps.
bool playToTheEnd(double stepMs, int maxSteps, const std::string& what)
{
    // Movie time starts at 0 and moves on by stepMs whether or not a picture was handed out, and
    // maxSteps bounds the loop for a movie that never reports its end.
    double now = 0.0;
    for (int step = 0; step < maxSteps; ++step, now += stepMs) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint32_t> pixels;
        if (takeMovieFrame(now, width, height, pixels)) {
            EXPECT_GT(width, 0) << what;
            EXPECT_GT(height, 0) << what;
            EXPECT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) << what;
        }
        // Asked after the take, because the call that hands out the last picture can also finish
        // the movie; that picture is checked before the loop returns.
        if (isMovieFinished())
            return true;
    }
    return false;
}

// ---- pictures ---------------------------------------------------------------------------------

TEST_F(MoviePlayerTest, LosslessPicturesArriveAsRgbaWordsWithRedInTheLowByteRowsTopToBottom)
{
    ASSERT_TRUE(openMovie(movies().lossless));
    const Taken frame = take(0.0);
    ASSERT_TRUE(frame.taken);
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);
    ASSERT_EQ(frame.pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t word = frame.pixels[static_cast<std::size_t>(y * kWidth + x)];
            // Picture 0 has no green, so its left half, x from 0 to 31, is pure red and the rest
            // pure blue. Red sits in the low byte, hence 0x0000FF for red and 0xFF0000 for blue.
            const std::uint32_t expected = x < kWidth / 2 ? 0x0000FFu : 0xFF0000u;
            // The count goes up only for a wrong pixel, and for each of them, but only the first
            // five are printed, so a fully wrong picture does not flood the output with 3072
            // messages.
            if ((word & kRgbMask) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << word;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MoviePlayerTest, PathsAreResolvedLikeTheGamesPaths)
{
    // The file is movies/lossless.bik. The path asks for it with other letter cases and with both
    // kinds of separator, which a case-sensitive file system would not resolve by itself.
    const std::string path = pathToUtf8(movies().folder.path()) + "/MOVIES\\LossLess.BIK";
    EXPECT_TRUE(openMovie(path));
    EXPECT_TRUE(take(0.0).taken);
}

TEST_F(MoviePlayerTest, AskingForTimeZeroRightAfterOpeningGivesTheFirstPictureAtTimeZero)
{
    ASSERT_TRUE(openMovie(movies().lossless));
    const MoviePlayer& player = moviePlayerState();
    // No take has happened yet, so the waiting pictures can only come from openMovie itself.
    ASSERT_FALSE(player.frames.empty()) << "opening decodes the first pictures";
    EXPECT_EQ(player.frames.front().time, 0.0);
    // 1000 ms divided by 10 pictures per second.
    EXPECT_EQ(player.frameMs, 100.0);
    const Taken first = take(0.0);
    ASSERT_TRUE(first.taken);
    EXPECT_EQ(pictureNumber(first), 0);
    EXPECT_FALSE(take(99.0).taken) << "the second picture is due at 100 ms";
    EXPECT_EQ(pictureNumber(take(100.0)), 1);
}

TEST_F(MoviePlayerTest, AFarTimeGivesTheLatestDuePictureAndDropsTheOnesBefore)
{
    ASSERT_TRUE(openMovie(movies().lossless));
    // At 250 ms the pictures for 0, 100 and 200 ms are all due. Only number 2 is handed out and
    // the two before it are dropped. Asking again at 250 ms gives nothing, as number 3 is due at
    // 300 ms.
    const Taken frame = take(250.0);
    ASSERT_TRUE(frame.taken);
    EXPECT_EQ(pictureNumber(frame), 2);
    EXPECT_FALSE(take(250.0).taken);
    EXPECT_EQ(pictureNumber(take(300.0)), 3);
}

TEST_F(MoviePlayerTest, AfterTheEndTheMovieIsFinishedAndGivesNoMorePictures)
{
    ASSERT_TRUE(openMovie(movies().lossless));
    EXPECT_FALSE(isMovieFinished());
    // A time far past the end makes one call read through the whole file, drop pictures 0 to 3 and
    // hand out number 4. The movie counts as finished straight after that call, not one call
    // later.
    const Taken last = take(1e9);
    ASSERT_TRUE(last.taken);
    EXPECT_EQ(pictureNumber(last), kPictures - 1);
    EXPECT_TRUE(isMovieFinished());
    EXPECT_FALSE(take(1e9).taken);
    EXPECT_TRUE(isMovieFinished());
}

TEST_F(MoviePlayerTest, ReadingStopsOnceTwoPicturesWait)
{
    ASSERT_TRUE(openMovie(movies().lossless));
    const MoviePlayer& player = moviePlayerState();
    // The queue is full right after opening while the file still has pictures left, so reading
    // must have paused rather than ended.
    EXPECT_EQ(player.frames.size(), kMovieFramesAhead);
    EXPECT_FALSE(player.endOfFile);
    ASSERT_TRUE(take(0.0).taken);
    // The take removed a picture, so an unchanged size shows that the same call read on to fill
    // the gap.
    EXPECT_EQ(player.frames.size(), kMovieFramesAhead);
}

TEST_F(MoviePlayerTest, AnInterCodedMoviePlaysEveryPicture)
{
    ASSERT_TRUE(openMovie(movies().pattern));
    int shown = 0;
    // The step equals the gap between pictures, so no two fall due in one step and none is
    // dropped; a larger step would make the count of shown pictures too small. The 2000 ms limit
    // ends the loop if the movie never finishes.
    for (double now = 0.0; !isMovieFinished() && now < 2000.0; now += 100.0) {
        const Taken frame = take(now);
        if (frame.taken) {
            ++shown;
            EXPECT_EQ(frame.width, kWidth);
            EXPECT_EQ(frame.height, kHeight);
        }
    }
    EXPECT_TRUE(isMovieFinished());
    EXPECT_EQ(shown, kPictures);
}

// ---- opening and closing ----------------------------------------------------------------------

TEST_F(MoviePlayerTest, ClosingTwiceIsSafeAndLeavesNothingOpen)
{
    ASSERT_TRUE(openMovie(movies().withSound));
    closeMovie();
    // The second call meets a player whose pointers are already null and whose stream numbers are
    // already -1, and must leave them so.
    closeMovie();
    const MoviePlayer& player = moviePlayerState();
    EXPECT_EQ(player.input, nullptr);
    EXPECT_EQ(player.videoDecoder, nullptr);
    EXPECT_EQ(player.audioDecoder, nullptr);
    EXPECT_EQ(player.packet, nullptr);
    EXPECT_EQ(player.frame, nullptr);
    EXPECT_EQ(player.scaler, nullptr);
    EXPECT_EQ(player.resampler, nullptr);
    EXPECT_EQ(player.videoStream, -1);
    EXPECT_EQ(player.audioStream, -1);
    EXPECT_TRUE(player.frames.empty());
    EXPECT_EQ(mixerState().movieStream, nullptr);
    // With nothing open the movie counts as finished, so a loop that waits for the end does not
    // hang.
    EXPECT_TRUE(isMovieFinished());
    EXPECT_FALSE(take(0.0).taken);
}

TEST_F(MoviePlayerTest, OpeningASecondMovieClosesTheFirst)
{
    ASSERT_TRUE(openMovie(movies().withSound));
    ASSERT_NE(mixerState().movieStream, nullptr);
    // The same time is asked of both movies. Had anything of the first one's position survived,
    // picture 1 would count as already shown and the second take would give nothing.
    ASSERT_EQ(pictureNumber(take(150.0)), 1);
    ASSERT_TRUE(openMovie(movies().lossless));
    EXPECT_EQ(mixerState().movieStream, nullptr) << "the first movie's sound stream is closed";
    EXPECT_EQ(moviePlayerState().audioStream, -1);
    EXPECT_EQ(pictureNumber(take(150.0)), 1) << "the second movie plays from its own start";
}

// ---- sound ------------------------------------------------------------------------------------

TEST_F(MoviePlayerTest, MonoPcmSoundReachesTheMovieStreamAsStereoFloatAt44100Hz)
{
    ASSERT_TRUE(openMovie(movies().withSound));
    SDL_AudioStream* stream = mixerState().movieStream;
    ASSERT_NE(stream, nullptr);
    // From here on the device takes nothing: what the movie queues stays in the stream.
    ASSERT_TRUE(SDL_PauseAudioStreamDevice(stream));
    SDL_AudioSpec queuedFormat{};
    ASSERT_TRUE(SDL_GetAudioStreamFormat(stream, &queuedFormat, nullptr));
    EXPECT_EQ(queuedFormat.format, SDL_AUDIO_F32);
    EXPECT_EQ(queuedFormat.channels, 2);
    EXPECT_EQ(queuedFormat.freq, kMixerSampleRate);

    // Opening may already have queued some sound, so this amount is taken off to see what the
    // later reading adds.
    const int before = SDL_GetAudioStreamQueued(stream);
    ASSERT_TRUE(playToTheEnd(100.0, 100, "sound movie"));
    const int after = SDL_GetAudioStreamQueued(stream);
    // 0.5 s at 44100 Hz are 22050 frames of 8 bytes, two floats each. More than half of these
    // 176400 bytes must be queued after opening, and the total may exceed them by at most 64
    // frames.
    const int expectedFrames = static_cast<int>(kSoundSeconds * kMixerSampleRate);
    EXPECT_GT(after - before, expectedFrames * 8 / 2) << "the rest of the sound was queued while reading on";
    EXPECT_LE(after, expectedFrames * 8 + 8 * 64);

    // Both sides carry the mono signal, each 3 dB down (FFmpeg spreads a centre channel so);
    // away from the resampler's start it holds its level.
    const double sideLevel = kSoundLevel * std::sqrt(0.5);
    // The queue is counted in bytes but the vector in floats, hence the division. A side should
    // hold about 0.354, which is 0.5 times the square root of one half.
    std::vector<float> frames(static_cast<std::size_t>(after) / sizeof(float));
    const int got = SDL_GetAudioStreamData(stream, frames.data(), after);
    ASSERT_GT(got, 0);
    // The stream may give fewer bytes than were asked for, so the vector is cut to what arrived;
    // otherwise the zeros at its end would be checked as sound.
    frames.resize(static_cast<std::size_t>(got) / sizeof(float));
    ASSERT_GT(frames.size(), 2000u);
    // The index counts interleaved samples, so starting at an even number and going by 2 keeps i
    // on the left side and i + 1 on the right. It leaves out 500 frames at each end. The check for
    // more than 2000 samples above makes sure that the loop runs at least once.
    for (std::size_t i = 1000; i + 1000 < frames.size(); i += 2) {
        ASSERT_EQ(frames[i], frames[i + 1]) << "frame " << i / 2;
        ASSERT_NEAR(frames[i], sideLevel, 0.01) << "frame " << i / 2;
    }
}

TEST_F(MoviePlayerTest, ASilentMovieOpensNoStreamAndItsPicturesPlay)
{
    ASSERT_TRUE(openMovie(movies().lossless));
    EXPECT_EQ(mixerState().movieStream, nullptr);
    EXPECT_EQ(moviePlayerState().audioDecoder, nullptr);
    EXPECT_TRUE(take(0.0).taken);
}

// A sound frame of the decoder's kind, filled by hand: planar or packed samples of a steady level.
struct HandMadeSound {
    // Owns the memory that the frame's data pointers refer to. The frame only borrows it, so this
    // object has to outlive each use of the frame.
    std::vector<float> samples;
    std::vector<std::uint8_t*> planes;
};

// Fills the frame without FFmpeg's own buffers and returns the owner of the samples, which the
// caller must keep. Returning it leaves the sample memory in place, so the pointers stored in the
// frame remain valid.
HandMadeSound fillSoundFrame(AVFrame& frame, const FfmpegApi& api, AVSampleFormat format, int rate, int channels,
                             int count)
{
    HandMadeSound sound;
    sound.samples.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(count), 0.25f);
    const bool planar = format == AV_SAMPLE_FMT_FLTP;
    // Planar sound has one plane per channel, packed sound a single one for all. With 2 planar
    // channels of 4800 samples the second plane starts at sample 4800 of the shared vector.
    for (int c = 0; c < (planar ? channels : 1); ++c)
        sound.planes.push_back(reinterpret_cast<std::uint8_t*>(sound.samples.data() + c * count));
    // Releases what the frame held and resets its fields, so it must come before the new values
    // are set. The frame gets no buffer reference afterwards, so a later unref does not try to
    // free the vector's memory.
    api.av_frame_unref(&frame);
    frame.format = format;
    frame.sample_rate = rate;
    frame.nb_samples = count;
    api.av_channel_layout_default(&frame.ch_layout, channels);
    for (std::size_t p = 0; p < sound.planes.size() && p < AV_NUM_DATA_POINTERS; ++p)
        frame.data[p] = sound.planes[p];
    // FFmpeg finds sound planes through extended_data. Pointing it at data is enough while the
    // planes fit into that array, as the six used here do, and it also tells av_frame_unref that
    // there is no separate array to free.
    frame.extended_data = frame.data;
    return sound;
}

TEST_F(MoviePlayerTest, TheResamplerIsMadeAgainForAFrameOfAnotherFormatRateOrLayout)
{
    ASSERT_TRUE(openMovie(movies().withSound));
    ASSERT_TRUE(SDL_PauseAudioStreamDevice(mixerState().movieStream));
    MoviePlayer& player = moviePlayerState();
    ASSERT_NE(player.audioDecoder, nullptr);
    EXPECT_EQ(player.audioDecoder->ch_layout.order, AV_CHANNEL_ORDER_UNSPEC) << "mono PCM in AVI names no layout";
    ASSERT_NE(player.resampler, nullptr) << "made for the movie's own sound";
    EXPECT_EQ(player.soundFormat.sampleFormat, AV_SAMPLE_FMT_S16);
    EXPECT_EQ(player.soundFormat.sampleRate, kSoundRate);
    EXPECT_EQ(player.soundFormat.layout.nb_channels, 1);
    EXPECT_EQ(player.soundFormat.layout.order, AV_CHANNEL_ORDER_NATIVE) << "an unspecified layout gets the default";

    struct FrameCase {
        const char* what;
        AVSampleFormat format;
        int rate;
        int channels;
    };
    // The order matters: after the first case each one differs from the one before in a single
    // property, so a check that overlooked the rate, the layout or the format would fail in the
    // case named after it.
    const FrameCase cases[] = {
        {"planar float stereo at 48000 Hz", AV_SAMPLE_FMT_FLTP, 48000, 2},
        {"another rate", AV_SAMPLE_FMT_FLTP, 32000, 2},
        {"another layout", AV_SAMPLE_FMT_FLTP, 32000, 6},
        {"another format", AV_SAMPLE_FMT_FLT, 32000, 6},
    };
    const FfmpegApi& api = *ffmpeg();
    for (const FrameCase& c : cases) {
        // The paused stream keeps collecting over all cases, so each case measures only its own
        // growth.
        const int before = SDL_GetAudioStreamQueued(mixerState().movieStream);
        // The result is held in a named variable because the frame points into it while
        // convertMovieAudioFrame reads the samples.
        const HandMadeSound sound = fillSoundFrame(*player.frame, api, c.format, c.rate, c.channels, 4800);
        convertMovieAudioFrame();
        EXPECT_EQ(player.soundFormat.sampleFormat, c.format) << c.what;
        EXPECT_EQ(player.soundFormat.sampleRate, c.rate) << c.what;
        EXPECT_EQ(player.soundFormat.layout.nb_channels, c.channels) << c.what;
        // The resampler keeps a few frames of its filter back; the rest arrives at 44100 Hz.
        const int frames = (SDL_GetAudioStreamQueued(mixerState().movieStream) - before) / 8;
        // 4800 frames at 48000 Hz become 4410, and at 32000 Hz they become 6615. The product stays
        // near 212 million and so fits in an int.
        const int expected = 4800 * kMixerSampleRate / c.rate;
        EXPECT_GT(frames, expected - 64) << c.what;
        EXPECT_LE(frames, expected + 64) << c.what;

        // The same kind of frame again keeps the resampler.
        SwrContext* const made = player.resampler;
        // Frees no memory in use: the frame is pointed at the new samples while the earlier ones
        // still live to the end of this pass. Only the length differs, and a length is no reason
        // for another resampler.
        const HandMadeSound again = fillSoundFrame(*player.frame, api, c.format, c.rate, c.channels, 480);
        convertMovieAudioFrame();
        EXPECT_EQ(player.resampler, made) << c.what;
        // Takes the pointers out of the player's frame before both sample vectors are destroyed at
        // the end of the pass, so the player is not left pointing at freed memory.
        api.av_frame_unref(player.frame);
    }
}

// ---- the frame-time rule ----------------------------------------------------------------------

TEST(MovieFrameTime, StampedPicturesKeepTheirTimeAndOthersFollowThePrevious)
{
    struct TimeCase {
        const char* what;
        std::optional<double> stamped;
        std::optional<double> previous;
        double expected;
    };
    const std::optional<double> none;
    // The gap is 40 ms, so an unstamped picture after 500 is placed at 540. A stamp is believed up
    // to and including 10000 ms after the previous picture, or after 0 for the first one: 10500
    // after 500 is kept, 10000.5 after nothing is not. A stamp that goes backwards is kept as it
    // is.
    const TimeCase cases[] = {
        {"a stamped first picture", 0.0, none, 0.0},
        {"a stamped first picture later than 0", 120.0, none, 120.0},
        {"a stamped picture after the previous", 533.3, 500.0, 533.3},
        {"a stamped picture before the previous", 400.0, 500.0, 400.0},
        {"a stamped picture exactly the gap after", 10500.0, 500.0, 10500.0},
        {"an unstamped first picture", none, none, 0.0},
        {"an unstamped picture", none, 500.0, 540.0},
        {"a first picture far after 0", 10000.5, none, 0.0},
        {"a picture far after the previous", 1e12, 500.0, 540.0},
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(movieFrameTime(c.stamped, c.previous, 40.0), c.expected) << c.what;
}

// ---- files that are not movies, and damaged ones ---------------------------------------------

TEST_F(MoviePlayerTest, FilesThatCannotPlayOpenNothingAndLogTheFileWithFfmpegsReason)
{
    struct FailCase {
        const char* what;
        std::string path;
    };
    const FailCase cases[] = {
        {"a text file named .bik", movies().notAMovie},
        {"sound but no pictures", movies().soundOnly},
        {"a missing file", pathToUtf8(movies().folder.path() / "movies" / "missing.bik")},
    };
    for (const FailCase& c : cases) {
        // The count of one line below relies on a log that starts afresh for each case.
        stopPlayLog();
        startPlayLog();
        EXPECT_FALSE(openMovie(c.path)) << c.what;
        EXPECT_EQ(moviePlayerState().input, nullptr) << c.what;
        EXPECT_EQ(moviePlayerState().audioDecoder, nullptr) << c.what;
        EXPECT_EQ(mixerState().movieStream, nullptr) << c.what;
        EXPECT_TRUE(isMovieFinished()) << c.what;
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const std::string start = "movie " + c.path + ": ";
        EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
        // The line must go on after the path and colon, or it would name the file without telling
        // why it cannot play.
        EXPECT_GT(lines[0].size(), start.size()) << c.what << ": a reason follows";
    }
}

TEST_F(MoviePlayerTest, APictureLargerThanTheLimitGivesNoFrame)
{
    // 4100 x 4100 pixels: just over 4096 x 4096.
    const auto path = movies().folder.path() / "movies" / "huge.bik";
    ASSERT_TRUE(kit::runFfmpegTool({"-f", "lavfi", "-i", "color=c=red:size=4100x4100:rate=1:duration=1", "-frames:v",
                                    "1", "-c:v", "ffv1", "-f", "avi", path.string()}));
    const kit::Deadline deadline(std::chrono::seconds(60), "the oversized movie");
    // Both outcomes are accepted: opening may fail, or succeed and then finish without handing out
    // a picture. In either case no picture may be left waiting.
    if (openMovie(pathToUtf8(path))) {
        EXPECT_FALSE(take(1e9).taken);
        EXPECT_TRUE(isMovieFinished());
    }
    EXPECT_TRUE(moviePlayerState().frames.empty());
}

// FFmpeg's own error lines about every damaged copy are not wanted in the test's output.
class QuietFfmpeg {
public:
    // The level is global to FFmpeg's log, and the destructor sets AV_LOG_ERROR rather than the
    // level found here. The table is used without a null check, so an object may only be made once
    // SetUp has found the libraries loaded. A copy would switch the messages back on when it is
    // destroyed, so copying is ruled out.
    QuietFfmpeg() { ffmpeg()->av_log_set_level(AV_LOG_QUIET); }
    ~QuietFfmpeg() { ffmpeg()->av_log_set_level(AV_LOG_ERROR); }
    QuietFfmpeg(const QuietFfmpeg&) = delete;
    QuietFfmpeg& operator=(const QuietFfmpeg&) = delete;
};

std::vector<std::uint8_t> movieBytes(const std::string& path)
{
    return kit::readWholeFile(utf8Path(path));
}

// Opens each damaged copy and plays what decodes; nothing may crash, hang or stay open.
kit::CorruptionCheck playsCleanly(const kit::TempFolder& folder)
{
    // The folder is captured by reference and must outlive the returned check. Each copy is
    // written under the same name, which is why the movie is closed before the next one comes.
    return [&folder](std::span<const std::uint8_t> bytes, const std::string& what) {
        const std::string path = pathToUtf8(folder.write("damaged.bik", bytes));
        const kit::Deadline deadline(std::chrono::seconds(30), what);
        if (openMovie(path)) {
            // 1000 steps of 100 ms cover 100 s for a movie of half a second, which leaves room for
            // damaged picture times.
            EXPECT_TRUE(playToTheEnd(100.0, 1000, what)) << what;
            EXPECT_LE(moviePlayerState().frames.size(), kMovieFramesAhead + 4) << what;
        }
        // Also called when opening failed, so that the two checks below hold for both outcomes.
        closeMovie();
        EXPECT_EQ(moviePlayerState().input, nullptr) << what;
        EXPECT_EQ(mixerState().movieStream, nullptr) << what;
    };
}

TEST_F(MoviePlayerTest, CutShortMoviesGiveFalseOrPlayWhatDecodes)
{
    const QuietFfmpeg quiet;
    const kit::TempFolder folder;
    // One movie exercises lossless pictures with PCM sound, the other mpeg4 pictures that build on
    // each other.
    for (const std::string& movie : {movies().withSound, movies().pattern}) {
        const auto image = movieBytes(movie);
        ASSERT_GT(image.size(), 1000u);
        kit::forEachPrefixSampled(image, 64, 64, image.size() / 48, playsCleanly(folder));
    }
}

TEST_F(MoviePlayerTest, MoviesWithOverwrittenWordsGiveFalseOrPlayWhatDecodes)
{
    const QuietFfmpeg quiet;
    const kit::TempFolder folder;
    for (const std::string& movie : {movies().withSound, movies().pattern}) {
        const auto image = movieBytes(movie);
        // The headers and the first packets, then words spread over the rest.
        kit::forEachOverwrittenWord(image, 160, playsCleanly(folder));
        // The index counts 4-byte words and goes on where the first 160 end. The step is a 24th of
        // the file: an image of 96000 bytes gives a step of 1000 and 24 more words. The loop needs
        // at least 644 bytes to run, where the step is already 6, so it cannot stand still at 0.
        for (std::size_t word = 160; 4 * word + 4 <= image.size(); word += image.size() / 4 / 24)
            kit::forEachOverwrittenWord(image, 1, playsCleanly(folder), word);
    }
}

#ifndef _WIN32
// Whether a connection to the listening socket arrives within the time.
bool connectionArrives(int listener, int waitMs)
{
    pollfd wait{listener, POLLIN, 0};
    // A listening socket becomes readable when a connection waits to be accepted. A timeout gives
    // 0 and a failed poll -1, and both count as no connection.
    return poll(&wait, 1, waitMs) > 0;
}

TEST_F(MoviePlayerTest, AMovieFileCannotMakeFfmpegReachBeyondLocalFiles)
{
    // A playlist that names a segment on a local server that the test listens as.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, and getsockname reads it back for
    // the addresses below.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Listening comes before the movie is opened, since the system completes connections to a
    // listening socket on its own. An attempt would therefore be noticed although the test does
    // not accept it.
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/segment.ts";
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + url + "\n#EXT-X-ENDLIST\n";
    const std::string path = pathToUtf8(movies().folder.write("movies/playlist.bik", playlist));

    EXPECT_FALSE(openMovie(path));
    EXPECT_FALSE(connectionArrives(listener, 200));
    // The playlist tried the way through a file's contents; here the address itself is given as
    // the movie's path.
    EXPECT_FALSE(openMovie("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/movie.bik"));
    EXPECT_FALSE(connectionArrives(listener, 200));
    close(listener);
}
#endif

// ---- the libraries ----------------------------------------------------------------------------

#ifdef _WIN32
// The Windows test run has no FFmpeg: copies of SDL3.dll, a DLL that is not FFmpeg's, stand in
// for its DLLs beside the program, where they are looked for first.
TEST(FfmpegLibraries, OnWindowsTheDllsBesideTheProgramComeFirstAndAFailureSaysWhich)
{
    // Has to be worked out before the override below, after which the program folder is the empty
    // temporary one.
    const std::filesystem::path sdl = utf8Path(getProgramFolder()) / "SDL3.dll";
    kit::TempFolder program;
    // Joining an empty name puts a separator at the end of the path.
    setProgramFolderOverride(pathToUtf8(program.path() / ""));
    FfmpegApi api;
    std::string error;
    EXPECT_FALSE(loadFfmpegLibraries(kFfmpegLibraryFiles, api, error));
    EXPECT_EQ(error.rfind(std::string(kFfmpegLibraryFiles[0]) + ": error ", 0), 0u) << error;

    // The first one beside the program is taken: the next one is the one that is missing.
    std::filesystem::copy_file(sdl, program.path() / kFfmpegLibraryFiles[0]);
    EXPECT_FALSE(loadFfmpegLibraries(kFfmpegLibraryFiles, api, error));
    EXPECT_EQ(error.rfind(std::string(kFfmpegLibraryFiles[1]) + ": error ", 0), 0u) << error;

    for (const char* file : kFfmpegLibraryFiles)
        std::filesystem::copy_file(sdl, program.path() / file, std::filesystem::copy_options::overwrite_existing);
    // Now each file is found and loads, so the failure moves on from the files to the functions
    // they lack.
    EXPECT_FALSE(loadFfmpegLibraries(kFfmpegLibraryFiles, api, error));
    EXPECT_EQ(error.rfind("the function ", 0), 0u) << error;
    EXPECT_EQ(api.avformat_open_input, nullptr) << "a failed load leaves the whole table empty";
    setProgramFolderOverride("");
}
#else
TEST(FfmpegLibraries, AMissingLibraryOrFunctionFailsTheLoadAndSaysWhich)
{
    FfmpegApi api;
    std::string error;
    // The first name is a real library, so the load gets past it and has to fail on the second.
    const char* const missingLibrary[] = {kFfmpegLibraryFiles[0], "libduskward-no-such-library.so.1"};
    EXPECT_FALSE(loadFfmpegLibraries(missingLibrary, api, error));
    EXPECT_NE(error.find("libduskward-no-such-library.so.1"), std::string::npos) << error;
    EXPECT_EQ(api.avformat_open_input, nullptr);

    // The first library alone has FFmpeg's utilities but not its readers.
    const char* const utilitiesOnly[] = {kFfmpegLibraryFiles[0]};
    EXPECT_FALSE(loadFfmpegLibraries(utilitiesOnly, api, error));
    EXPECT_EQ(error, "the function avformat_open_input is missing");
    // av_frame_alloc belongs to FFmpeg's utilities, the one library that was loaded, so it must be
    // empty because of the failure and not because it could not be found.
    EXPECT_EQ(api.av_frame_alloc, nullptr) << "a failed load leaves the whole table empty";

    // The same table and error text are used again, so the two failed loads must not stand in the
    // way of a good one.
    EXPECT_TRUE(loadFfmpegLibraries(kFfmpegLibraryFiles, api, error)) << error;
    EXPECT_NE(api.swr_free, nullptr);
}
#endif

} // namespace
} // namespace duskward
