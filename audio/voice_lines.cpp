// Voice lines: the index, the archives and the ADX decoder (see audio/voice_lines.h).
//
// An archive entry is read alone: the 8-byte header, the entry's 8-byte row and the entry's bytes,
// each checked against the archive's size before anything is allocated, so a table that claims
// four billion entries or an entry of 4 GiB costs nothing. The decoder is the one hot part: a
// line of 20 seconds is some 440,000 samples decoded inside a frame on its first play. It reserves
// its output once, for no more than the stream's frames can give, and then only appends.
#include "audio/voice_lines.h"

#include "app/play_log.h"
#include "common/decimal_text.h"
#include "common/files.h"
#include "data/executable_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <system_error>

namespace duskward {
namespace {

constexpr const char* kVoiceIndexFile = "Xa.txt";
constexpr const char* kXaFolder = "xa";
constexpr const char* kDialogFolder = "Dialog";
constexpr const char* kWavExtension = ".wav";
// The executable must be longer than this to hold the voice-name table at all.
constexpr std::size_t kMinExecutableBytes = 10;

// AFS: "AFS", one unread byte, the entry count; then a row {offset, size} per entry.
constexpr std::array<std::uint8_t, 3> kAfsMagic{'A', 'F', 'S'};
constexpr std::uint64_t kAfsHeaderSize = 8;
constexpr std::uint64_t kAfsRowSize = 8;

// ADX: the header fields this decoder reads, big-endian.
constexpr std::size_t kAdxHeaderSize = 20;
constexpr std::uint8_t kAdxEncoding = 3;
constexpr std::uint8_t kAdxBitsPerSample = 4;
constexpr std::uint8_t kAdxMinFrameSize = 3;
constexpr std::uint32_t kAdxScaleSize = 2;
// A frame whose scale has this top bit set ends the stream, so a scale that is used for samples is
// at most 0x7FFF.
constexpr std::uint16_t kAdxEndScale = 0x8000;
// Must stay the base-2 logarithm of kAdxCoefficientUnit: the coefficients are scaled up by 4096
// and the decoder shifts their products back down by 12 bits.
constexpr int kAdxCoefficientShift = 12;
constexpr double kAdxCoefficientUnit = 4096.0;

std::string joinGamePath(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    // An empty folder gets no separator, so the name stays relative instead of pointing at the
    // root; "game" and "xa" give "game\xa".
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '\\';
    path += name;
    return path;
}

std::uint16_t bigEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift: as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Returns false so that a caller can store the reason and leave in one statement; a null `error`
// means the caller does not want the reason.
bool fail(VoiceReadError reason, VoiceReadError* error)
{
    if (error)
        *error = reason;
    return false;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads `size` bytes at a 64-bit offset; false on a failed seek or a short read.
bool readAt(std::FILE* file, std::uint64_t offset, std::uint8_t* out, std::size_t size)
{
#ifdef _WIN32
    // The 64-bit seek is needed because an archive row can name an offset up to 4 GiB, past what a
    // 32-bit `long` holds.
    if (_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) != 0)
        return false;
#else
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
#endif
    // A read of nothing succeeds without calling fread, since `out` may then be the null data
    // pointer of an empty vector.
    return size == 0 || std::fread(out, 1, size, file) == size;
}

} // namespace

std::size_t parseVoiceLines(std::string_view text, std::vector<VoiceLineEntry>& lines)
{
    lines.clear();
    std::size_t dropped = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last row may lack its line feed; it then runs to the end of the text, and `start`
        // moves past the end and stops the loop.
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            continue;
        // Tested after the comma, so `dropped` counts only rows that would have taken a number.
        // Dropping from the end keeps the numbers of the earlier rows unchanged.
        if (lines.size() >= kMaxVoiceLines) {
            ++dropped;
            continue;
        }
        // The first number needs no cutting because the conversion stops at the comma, and a
        // carriage return ends the second the same way. Negative or huge values are stored as they
        // are, so code that indexes with them must check the range first.
        lines.push_back({parseDecimal32(line), parseDecimal32(line.substr(comma + 1))});
    }
    return dropped;
}

void readVoiceArchiveNames(VoiceIndex& index, const std::string& gameFolder)
{
    index.dialogFolder = joinGamePath(gameFolder, kDialogFolder);
    // Emptied before the executable is read, so every early return leaves no names rather than
    // those of an earlier folder.
    index.archiveNames.clear();
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(executablePath(gameFolder), bytes) || bytes.size() <= kMinExecutableBytes)
        return;
    const ExecutableImage image(bytes);
    if (image.valid)
        index.archiveNames = readVoiceArchiveTable(image);
}

// Success depends on the index text alone. Without archive names the lines can still be read from
// their archives; only what is found by name, such as the overrides, is lost.
bool loadVoiceIndex(VoiceIndex& index, const std::string& gameFolder)
{
    index.xaFolder = joinGamePath(gameFolder, kXaFolder);
    index.lines.clear();
    index.archiveNames.clear();
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(joinGamePath(gameFolder, kVoiceIndexFile), bytes))
        return false;
    // Works in place and must come before the parsing, which looks for plain commas, digits and
    // line feeds.
    descrambleText(bytes);
    readVoiceArchiveNames(index, gameFolder);
    // The view into `bytes` ends with this function; the parsed rows hold only integers, so
    // nothing refers to the buffer afterwards.
    const std::size_t dropped =
        parseVoiceLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), index.lines);
    if (dropped > 0)
        writeLogLine("voice index: " + std::to_string(dropped) + " lines of " + kVoiceIndexFile + " past the first " +
                     std::to_string(kMaxVoiceLines) + " dropped");
    return !index.lines.empty();
}

std::string voiceEntryName(const VoiceIndex& index, VoiceLine line)
{
    if (line < 0 || static_cast<std::size_t>(line) >= index.lines.size())
        return {};
    const VoiceLineEntry& where = index.lines[static_cast<std::size_t>(line)];
    // Both numbers come from a text file and can be anything, so each is checked for sign before
    // its cast. An entry past the named ones has no name here but can still be read from the
    // archive, which has its own entry count.
    if (where.archive < 0 || static_cast<std::size_t>(where.archive) >= index.archiveNames.size() || where.entry < 0 ||
        static_cast<std::size_t>(where.entry) >= kVoiceNamesPerArchive)
        return {};
    return index.archiveNames[static_cast<std::size_t>(where.archive)][static_cast<std::size_t>(where.entry)];
}

std::string voiceWavPath(const VoiceIndex& index, VoiceLine line)
{
    const std::string name = voiceEntryName(index, line);
    // The name is joined as one file name: a separator would reach into another folder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || !isSafeGameName(name))
        return {};
    std::string path = joinGamePath(index.dialogFolder, name + kWavExtension);
    std::error_code error;
    // The error_code overload reports a failed query as false instead of throwing. Only the test
    // uses the resolved path; the caller gets the game path back.
    if (!std::filesystem::is_regular_file(utf8Path(resolveGamePath(path)), error))
        return {};
    return path;
}

std::string voiceArchiveName(std::int32_t archive)
{
    std::array<char, 32> name{};
    // The width is a minimum, so larger numbers just grow. The longest result, "Xa-2147483648.xa",
    // has 16 characters and fits the buffer with its terminator.
    std::snprintf(name.data(), name.size(), "Xa%02d.xa", static_cast<int>(archive));
    return name.data();
}

std::string voiceArchivePath(const VoiceIndex& index, std::int32_t archive)
{
    return joinGamePath(index.xaFolder, voiceArchiveName(archive));
}

const char* voiceReadErrorText(VoiceReadError error)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point to
    // a reason added without its text. The return after the switch serves values outside the
    // enumeration.
    switch (error) {
    case VoiceReadError::None:
        return "";
    case VoiceReadError::NoLine:
        return "no line";
    case VoiceReadError::Missing:
        return "missing";
    case VoiceReadError::NotArchive:
        return "not an archive";
    case VoiceReadError::NoEntry:
        return "no such entry";
    case VoiceReadError::EntryPastEnd:
        return "entry past the end";
    case VoiceReadError::EntryTooLarge:
        return "entry too large";
    case VoiceReadError::Unreadable:
        return "unreadable";
    case VoiceReadError::Damaged:
        return "damaged stream";
    case VoiceReadError::RateTooLow:
        return "rate too low";
    }
    return "";
}

// Goes from line number to index row, archive file, table row and entry bytes, then decodes them.
// On every failure `samples` is empty and the caller's `sampleRate` is unchanged, because the rate
// is kept in a local until all checks have passed.
bool readVoiceFromArchive(const VoiceIndex& index, VoiceLine line, std::vector<std::int16_t>& samples, int& sampleRate,
                          VoiceReadError* error)
{
    samples.clear();
    if (line < 0 || static_cast<std::size_t>(line) >= index.lines.size())
        return fail(VoiceReadError::NoLine, error);
    const VoiceLineEntry& where = index.lines[static_cast<std::size_t>(line)];

    const std::string path = resolveGamePath(voiceArchivePath(index, where.archive));
    std::error_code fsError;
    const auto fsPath = utf8Path(path);
    if (!std::filesystem::is_regular_file(fsPath, fsError))
        return fail(VoiceReadError::Missing, error);
    const std::uint64_t archiveSize = std::filesystem::file_size(fsPath, fsError);
    // On an error the size is a huge filler value that would pass every bound below, so it must
    // not be used before this check.
    if (fsError)
        return fail(VoiceReadError::Unreadable, error);
    const File file(openFile(path, "rb"));
    if (!file)
        return fail(VoiceReadError::Unreadable, error);

    std::array<std::uint8_t, kAfsHeaderSize> header{};
    // The size test comes first so that a short file is never read. A failed read of the header is
    // also reported as not an archive.
    if (archiveSize < kAfsHeaderSize || !readAt(file.get(), 0, header.data(), header.size()) ||
        !std::equal(kAfsMagic.begin(), kAfsMagic.end(), header.begin()))
        return fail(VoiceReadError::NotArchive, error);
    const std::uint32_t entryCount = littleEndian32(header.data() + 4);
    if (where.entry < 0 || static_cast<std::uint32_t>(where.entry) >= entryCount)
        return fail(VoiceReadError::NoEntry, error);

    // Computed in 64 bits, since a large entry number times 8 exceeds 32 bits. The row of entry 7
    // is at 8 + 8 * 7 = 64.
    const std::uint64_t rowAt = kAfsHeaderSize + kAfsRowSize * static_cast<std::uint64_t>(where.entry);
    std::array<std::uint8_t, kAfsRowSize> row{};
    // The first half keeps the subtraction from wrapping below zero, which would let a row past
    // the end through.
    if (rowAt > archiveSize || archiveSize - rowAt < kAfsRowSize)
        return fail(VoiceReadError::EntryPastEnd, error);
    if (!readAt(file.get(), rowAt, row.data(), row.size()))
        return fail(VoiceReadError::Unreadable, error);
    const std::uint64_t offset = littleEndian32(row.data());
    const std::uint64_t size = littleEndian32(row.data() + 4);
    if (size > kMaxVoiceEntryBytes)
        return fail(VoiceReadError::EntryTooLarge, error);
    // In an archive of 1000 bytes, offset 900 with size 100 just fits and size 101 does not.
    if (offset > archiveSize || size > archiveSize - offset)
        return fail(VoiceReadError::EntryPastEnd, error);

    // An entry of size 0 gets this far; the decoder then rejects it for lacking a header, and it
    // is reported as damaged.
    std::vector<std::uint8_t> entry(static_cast<std::size_t>(size));
    if (!readAt(file.get(), offset, entry.data(), entry.size()))
        return fail(VoiceReadError::Unreadable, error);
    int rate = 0;
    if (!decodeAdx(entry, samples, rate))
        return fail(VoiceReadError::Damaged, error);
    if (rate < kMinVoiceSampleRate) {
        // The stream has already been decoded at this point, so its samples must be thrown away to
        // keep a failure free of output.
        samples.clear();
        return fail(VoiceReadError::RateTooLow, error);
    }
    sampleRate = rate;
    if (error)
        *error = VoiceReadError::None;
    return true;
}

AdxCoefficients adxCoefficients(std::uint32_t cutoff, std::int32_t sampleRate)
{
    // Guards the division below; both coefficients are then 0, which means no prediction.
    if (sampleRate < 1)
        return {};
    // The cutoff's angle at this rate sets how strongly the past samples count. A cutoff of 0
    // makes a equal b, so x = 1 and the result is {8192, -4096}: twice the last sample minus the
    // one before. A cutoff of 500 at 22050 Hz gives x of about 0.802 and {6569, -2634}.
    const double a = std::numbers::sqrt2 - std::cos(2.0 * std::numbers::pi * cutoff / sampleRate);
    const double b = std::numbers::sqrt2 - 1.0;
    // (a + b)(a - b) is never negative in exact arithmetic (a >= b), but a cutoff at a multiple of
    // the rate can round it just below 0, and its root would be NaN.
    const double x = (a - std::sqrt(std::max(0.0, (a + b) * (a - b)))) / b;
    return {static_cast<std::int32_t>(std::lround(x * 2.0 * kAdxCoefficientUnit)),
            static_cast<std::int32_t>(std::lround(-(x * x) * kAdxCoefficientUnit))};
}

bool decodeAdx(std::span<const std::uint8_t> bytes, std::vector<std::int16_t>& samples, int& sampleRate)
{
    samples.clear();
    if (bytes.size() < kAdxHeaderSize)
        return false;
    const std::uint8_t* data = bytes.data();
    // A rate of 2^31 or more turns negative in this cast and is refused by the `rate < 1` test.
    const auto rate = static_cast<std::int32_t>(bigEndian32(data + 8));
    sampleRate = rate;
    const std::uint64_t frameSize = data[5];
    // The smallest frame is the scale and one byte of nibbles, so each frame gives at least two
    // samples and the subtraction of the scale size below cannot wrap.
    if (data[0] != 0x80 || data[1] != 0x00 || data[4] != kAdxEncoding || frameSize < kAdxMinFrameSize ||
        data[6] != kAdxBitsPerSample || rate < 1)
        return false;
    // The header stores the distance to the first frame less 4: a field of 32 puts it at byte 36.
    const std::uint64_t start = std::uint64_t{bigEndian16(data + 2)} + 4;
    if (start >= bytes.size())
        return false;
    const std::uint64_t channels = data[7] == 0 ? 1 : data[7];
    const std::uint64_t total = bigEndian32(data + 12);
    const AdxCoefficients k = adxCoefficients(bigEndian16(data + 16), rate);

    // The channels' frames alternate, one per channel in each group. Stepping by whole groups and
    // reading only the first frame of each gives the first channel.
    const std::uint64_t group = frameSize * channels;
    // At least one whole group must be present, because the loop reads its first frame before any
    // bounds test of its own.
    if (start + group > bytes.size())
        return false;
    // Each byte after the scale holds two samples: a frame of 18 bytes gives 2 * 16 = 32.
    const std::uint64_t perFrame = 2 * (frameSize - kAdxScaleSize);
    const std::uint64_t groups = (bytes.size() - start) / group;
    samples.reserve(static_cast<std::size_t>(std::min(total, groups * perFrame)));

    // The two previous samples start at 0 and carry over from frame to frame; resetting them at a
    // frame boundary would break the prediction.
    std::int64_t s1 = 0;
    std::int64_t s2 = 0;
    for (std::uint64_t p = start;; p += group) {
        if (samples.size() >= total)
            break;
        const std::uint16_t scale = bigEndian16(data + p);
        if ((scale & kAdxEndScale) != 0)
            break;
        const std::uint8_t* nibbles = data + p + kAdxScaleSize;
        // The last frame may be used in part: with 32 samples per frame, a total of 70 takes 32,
        // 32 and 6. The test at the top of the loop keeps this subtraction from going below zero.
        const std::uint64_t count = std::min<std::uint64_t>(perFrame, total - samples.size());
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t byte = nibbles[i / 2];
            // The high half of a byte is the earlier sample.
            const std::int64_t nibble = (i % 2 == 0 ? byte >> 4 : byte & 0x0F);
            // The xor and subtraction sign-extend the nibble: 7 stays 7, 8 becomes -8 and 15
            // becomes -1. With scale 100, coefficients {8192, -4096} and no history, byte 0x7F
            // gives 700, then -100 + 1400 = 1300. The shift rounds negative predictions down,
            // unlike a division by 4096.
            const std::int64_t value = ((nibble ^ 8) - 8) * scale + ((s1 * k.k1 + s2 * k.k2) >> kAdxCoefficientShift);
            const std::int64_t s = std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX);
            samples.push_back(static_cast<std::int16_t>(s));
            // The history takes the clamped sample, not the raw value, so the next prediction
            // starts from what was really output. s2 must be set before s1 is overwritten.
            s2 = s1;
            s1 = s;
        }
        // The next group ends at p + 2 * group, so it is entered only when it is whole. With start
        // 36, groups of 18 and 80 bytes, the frames at 36 and 54 are decoded and the 8 bytes left
        // over are ignored.
        if (p + 2 * group > bytes.size())
            break;
    }
    return !samples.empty();
}

char speakingHeroOfVoiceFile(std::string_view fileName)
{
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // The length test also protects the reads of the first three characters.
    if (name.size() <= 2 || name[2] != '_')
        return 0;
    // Folds ASCII letters only, so the result does not depend on the locale.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char first = upper(name[0]);
    const char second = upper(name[1]);
    if ((first == 'H' && second == 'A') || (first == 'M' && second == 'I'))
        return first;
    return 0;
}

std::string voiceSceneKey(std::string_view sceneName)
{
    // A name made only of separators finds nothing here and gives an empty key.
    const std::size_t start = sceneName.find_first_not_of("\\/");
    std::string key(start == std::string_view::npos ? std::string_view() : sceneName.substr(start));
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '/')
            c = '\\';
    }
    // The separators are already unified, so looking for '\' is enough to tell an extension from a
    // dot in a folder name: "/CS/A100_101.bin" gives "cs\a100_101", while "cs.d/a100" keeps its
    // dot.
    const std::size_t dot = key.find_last_of('.');
    if (dot != std::string::npos && key.find('\\', dot) == std::string::npos)
        key.resize(dot);
    return key;
}

std::int32_t lookUpVoiceSpeaker(std::string_view sceneName, VoiceLine line, std::span<const VoiceSpeakerRow> table)
{
    // Only the asked name is normalised. The table's scenes are compared as they stand, so a row
    // not written in key form would never match.
    const std::string key = voiceSceneKey(sceneName);
    for (const VoiceSpeakerRow& row : table) {
        if (row.line == line && row.scene == key)
            return row.speaker;
    }
    return kVoiceSpeakerUnknown;
}

} // namespace duskward
