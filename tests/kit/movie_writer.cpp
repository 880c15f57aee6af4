/*
 * Makes movies by building an argument list for ffmpeg, running the tool and waiting for its exit
 * code. Raw pixels and samples first go into files beside the movie, which must stay there until
 * the tool has ended; the objects that own them live to the end of each writing function and then
 * delete them. Arguments go in a fixed order: options and name of each input, pictures before
 * sound, then the output. A tool that cannot start, or ends with another code than 0, makes the
 * writers return false.
 */
#include "kit/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include "kit/command_line.h"

#include <process.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace kit {
namespace {

#ifdef _WIN32

// _wspawnvp joins the arguments with spaces into one command line, so each is quoted first or a
// path with a space would be split. With _P_WAIT it returns the exit code, or -1 when the tool
// cannot start.
int runTool(const std::vector<std::string>& argv, const std::filesystem::path*)
{
    std::vector<std::wstring> text;
    for (const std::string& argument : argv)
        text.push_back(quotedArgument(argument));
    // Collected only when `text` is complete: growing it could move the strings and leave these
    // pointers dangling.
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& argument : text)
        pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    return static_cast<int>(_wspawnvp(_P_WAIT, L"ffmpeg", pointers.data()));
}

#else

// Returns the exit code, or -1 when the tool cannot start, cannot be waited for or is ended by a
// signal.
int runTool(const std::vector<std::string>& argv, const std::filesystem::path* log)
{
    // These actions run in the child only, so the test's own descriptors 0, 1 and 2 stay as they
    // are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (log)
        posix_spawn_file_actions_addopen(&actions, 2, log->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> pointers;
    // The spawn call takes char* but does not change the text. `argv` owns the strings and
    // outlives the call.
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t child = 0;
    // The result is an error number, 0 for success; errno is not used for it.
    const int spawned = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    pid_t waited = 0;
    // A signal caught by the test can interrupt the wait while the child still runs, so the wait
    // starts again.
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

#endif

// A file of raw bytes beside the movie, removed with the object.
class RawInput {
public:
    // The suffix is added to the whole name, so "a.bik" gives "a.bik.rgb" and the input never has
    // the movie's own name. The stream closes when the constructor ends, before the tool opens the
    // file.
    RawInput(const std::filesystem::path& movie, const char* suffix, const void* bytes, std::size_t size)
        : path_(movie.string() + suffix)
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        written_ = static_cast<bool>(out);
    }
    ~RawInput()
    {
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // A copy would delete the file while the other object still needs it.
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    bool written() const { return written_; }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
    bool written_ = false;
};

std::vector<std::string> soundInput(const MovieSound& sound, const RawInput& raw)
{
    // Raw samples have no header, so format, rate and channels must stand before the -i they
    // describe. The samples are stored as they lie in memory, which is s16le on a little-endian
    // machine.
    return {"-f", "s16le", "-ar", std::to_string(sound.sampleRate), "-ac", std::to_string(sound.channels), "-i",
            raw.path()};
}

std::unique_ptr<RawInput> writeSound(const std::filesystem::path& movie, const std::optional<MovieSound>& sound)
{
    // Null stands for "no sound", which callers tell apart from a file that could not be written.
    if (!sound)
        return nullptr;
    return std::make_unique<RawInput>(movie, ".pcm", sound->samples.data(),
                                      sound->samples.size() * sizeof(std::int16_t));
}

// The output's streams and codecs: pictures from input 0, sound (when there is one) from input 1.
std::vector<std::string> output(const std::filesystem::path& path, std::vector<std::string> videoCodec, bool sound)
{
    std::vector<std::string> arguments = {"-map", "0:v"};
    if (sound)
        arguments.insert(arguments.end(), {"-map", "1:a", "-c:a", "pcm_s16le"});
    arguments.insert(arguments.end(), videoCodec.begin(), videoCodec.end());
    // The container is named outright, because ffmpeg would otherwise choose it by the extension
    // of the path. The path comes last: options apply to the file that follows them.
    arguments.insert(arguments.end(), {"-f", "avi", path.string()});
    return arguments;
}

} // namespace

RgbPicture splitPicture(int width, int height, Rgb left, Rgb right)
{
    RgbPicture picture{width, height, {}};
    picture.bytes.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Width 5 gives 5 / 2 = 2: columns 0 and 1 are left, 2 to 4 right.
            const Rgb& colour = x < width / 2 ? left : right;
            picture.bytes.insert(picture.bytes.end(), colour.begin(), colour.end());
        }
    return picture;
}

MovieSound steadySound(int channels, int sampleRate, double seconds, double level)
{
    MovieSound sound{channels, sampleRate, {}};
    // Half a second at 22050 Hz is 11025 frames, so 22050 samples in stereo.
    const auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    // Level 0.5 gives 16383.5, rounded to 16384. Levels outside -1..1 are clamped first, so the
    // value stays within -32767..32767.
    const auto value = static_cast<std::int16_t>(std::lround(std::clamp(level, -1.0, 1.0) * 32767.0));
    sound.samples.assign(frames * static_cast<std::size_t>(channels), value);
    return sound;
}

bool runFfmpegTool(const std::vector<std::string>& arguments, const std::filesystem::path* log)
{
    // The tool's name is argument 0. -y replaces an existing movie without asking, which matters
    // as nobody can answer.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runTool(argv, log) == 0;
}

bool ffmpegToolAvailable()
{
    return runFfmpegTool({"-version"});
}

bool writeLosslessMovie(const std::filesystem::path& path, const std::vector<RgbPicture>& pictures, int fps,
                        const std::optional<MovieSound>& sound)
{
    if (pictures.empty())
        return false;
    std::vector<std::uint8_t> bytes;
    for (const RgbPicture& picture : pictures) {
        // Raw video has no frame headers: the tool cuts it every width x height x 3 bytes, by the
        // first picture's size. One picture of another size would shift all those after it.
        if (picture.width != pictures[0].width || picture.height != pictures[0].height)
            return false;
        bytes.insert(bytes.end(), picture.bytes.begin(), picture.bytes.end());
    }
    const RawInput raw(path, ".rgb", bytes.data(), bytes.size());
    const auto rawSound = writeSound(path, sound);
    if (!raw.written() || (rawSound && !rawSound->written()))
        return false;
    std::vector<std::string> arguments = {"-f",           "rawvideo",
                                          "-pixel_format", "rgb24",
                                          "-video_size",   std::to_string(pictures[0].width) + "x" +
                                                               std::to_string(pictures[0].height),
                                          "-framerate",    std::to_string(fps),
                                          "-i",            raw.path()};
    if (rawSound) {
        const auto input = soundInput(*sound, *rawSound);
        arguments.insert(arguments.end(), input.begin(), input.end());
    }
    // bgr0 keeps 8 bits for each colour of each pixel, so no colour is lost on the way into ffv1.
    const auto out = output(path, {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, rawSound != nullptr);
    arguments.insert(arguments.end(), out.begin(), out.end());
    return runFfmpegTool(arguments);
}

bool writePatternMovie(const std::filesystem::path& path, const std::string& codec, int width, int height, int fps,
                       double seconds, const std::optional<MovieSound>& sound)
{
    const auto rawSound = writeSound(path, sound);
    if (rawSound && !rawSound->written())
        return false;
    // The pattern is generated inside the tool, so input 0 needs no file here and the sound is
    // still input 1.
    std::vector<std::string> arguments = {
        "-f", "lavfi", "-i",
        "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" + std::to_string(fps) +
            ":duration=" + std::to_string(seconds)};
    if (rawSound) {
        const auto input = soundInput(*sound, *rawSound);
        arguments.insert(arguments.end(), input.begin(), input.end());
    }
    // yuv420p shares colour between neighbouring pixels, so exact colours cannot be expected of
    // these movies.
    const auto out = output(path, {"-c:v", codec, "-pix_fmt", "yuv420p"}, rawSound != nullptr);
    arguments.insert(arguments.end(), out.begin(), out.end());
    return runFfmpegTool(arguments);
}

bool writeSoundOnlyMovie(const std::filesystem::path& path, const MovieSound& sound)
{
    const RawInput raw(path, ".pcm", sound.samples.data(), sound.samples.size() * sizeof(std::int16_t));
    if (!raw.written())
        return false;
    // Sound is input 0 here, so `output`, which maps pictures from input 0, does not fit.
    std::vector<std::string> arguments = soundInput(sound, raw);
    arguments.insert(arguments.end(), {"-c:a", "pcm_s16le", "-f", "avi", path.string()});
    return runFfmpegTool(arguments);
}

} // namespace kit
