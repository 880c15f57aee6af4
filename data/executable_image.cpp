/*
 * Pulls tables of texts and numbers out of a 32-bit PE file held in memory. The constructor reads
 * the section rows and cuts them into sorted runs, and the conversions between addresses and file
 * offsets then search those runs. The table readers work outward from a fixed point: menu texts
 * and save texts are read forward from it, controller captions backward, and the document map
 * through a word that holds the anchor's address. In the string and address lookups 0 means "not
 * found", while the pattern and word searches return an empty optional.
 */
#include "data/executable_image.h"

#include "common/files.h"
#include "data/byte_reader.h"

#include <algorithm>
#include <functional>

namespace duskward {
namespace {

constexpr std::uint64_t kPeOffsetField = 60;
constexpr std::uint32_t kPeSignature = 0x4550; // "PE", 0, 0
constexpr std::uint64_t kSectionHeaderSize = 40;

constexpr std::string_view kMenuAnchor = "\\MENU\\MENU2";
constexpr std::string_view kMenuCheckText = "\\MENU\\MIRE";
// Counted from zero, so this is the 38th of the 43 texts.
constexpr std::size_t kMenuCheckIndex = 37;
constexpr std::string_view kDocplateAnchor = "\\book\\docplate";
constexpr std::size_t kGameMessageMaxLength = 64;
constexpr std::size_t kGameSaveTextMaxLength = 80;

// "%s,%s", three NULs, "%s", two NULs, "???": the format strings that follow the captions.
constexpr char kGameMessagePattern[] = "%s,%s\0\0\0%s\0\0???";
// "Saved data", a line feed, a NUL, "quick", a NUL: the strings before the quick-save messages.
constexpr char kGameSavePattern[] = "Saved data\n\0quick\0";

// Taking the array by reference keeps the NULs inside the pattern, where a plain char pointer
// would end at the first one. N - 1 drops just the NUL that the compiler adds, so kGameSavePattern
// is 18 bytes long and still ends in its own written NUL.
template <std::size_t N>
constexpr std::string_view bytePattern(const char (&text)[N])
{
    return {text, N - 1};
}

// The first offset at or after `from` where `pattern` stands, or the file's length.
std::uint64_t search(std::span<const std::uint8_t> bytes, std::uint64_t from, std::string_view pattern)
{
    // findString resumes at `at + 1`, which can equal the length, and `begin + from` must not go
    // past the end.
    if (from >= bytes.size())
        return bytes.size();
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const auto* end = begin + bytes.size();
    const auto* hit = std::search(begin + from, end, std::boyer_moore_horspool_searcher(pattern.begin(), pattern.end()));
    return static_cast<std::uint64_t>(hit - begin);
}

std::optional<std::uint64_t> findPattern(std::span<const std::uint8_t> bytes, std::string_view pattern)
{
    const std::uint64_t at = search(bytes, 0, pattern);
    // A failed search returns the file's length, so adding a non-empty pattern's length always
    // exceeds the size.
    if (at + pattern.size() > bytes.size())
        return std::nullopt;
    return at;
}

// Appends strings read forward from `position`: each turn skips NUL bytes, then takes at most
// `maxLength` non-NUL bytes (a longer run goes on as the next string). A string is appended also
// when the end of the file left it empty.
std::vector<std::string> readForwardStrings(std::span<const std::uint8_t> bytes, std::uint64_t position,
                                            std::size_t count, std::size_t maxLength)
{
    std::vector<std::string> out;
    while (out.size() < count && position < bytes.size()) {
        while (position < bytes.size() && bytes[position] == 0)
            ++position;
        std::string text;
        // With a limit of 80, a run of 100 bytes gives one string of 80 and a next one of 20,
        // which uses up two of the `count` places.
        while (position < bytes.size() && bytes[position] != 0 && text.size() < maxLength)
            text += static_cast<char>(bytes[position++]);
        out.push_back(std::move(text));
    }
    return out;
}

// The stretch [start, end) that a row maps, in relative addresses or in file offsets. A row maps
// an address only inside its raw data (the span is never smaller than the raw size).
struct RowRange {
    std::uint64_t start;
    std::uint64_t end;
};

RowRange addressRange(const ExecutableSection& s)
{
    // The sum is taken in 64 bits, because a start near 4 GiB plus the raw size would wrap in 32
    // and turn the range upside down.
    return {s.virtualAddress, std::uint64_t{s.virtualAddress} + s.rawSize};
}

RowRange offsetRange(const ExecutableSection& s)
{
    return {s.fileOffset, std::uint64_t{s.fileOffset} + s.rawSize};
}

// The stretches between the rows' bounds, each given to the first row in table order that holds
// it; neighbouring stretches of one row are joined. At most 2 x 96 bounds, so the quadratic
// build costs nothing next to the lookups it saves.
std::vector<ExecutableImage::SectionRun> buildRuns(const std::vector<ExecutableSection>& rows,
                                                   RowRange (*rangeOf)(const ExecutableSection&))
{
    // Rows 0 = [0, 100) and 1 = [50, 150) give the bounds 0, 50, 100, 150. Row 0 owns the first
    // two stretches, which join into [0, 100), and row 1 keeps [100, 150).
    std::vector<std::uint64_t> bounds;
    for (const auto& row : rows) {
        const RowRange range = rangeOf(row);
        if (range.start < range.end) {
            bounds.push_back(range.start);
            bounds.push_back(range.end);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<ExecutableImage::SectionRun> runs;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::uint64_t start = bounds[i];
        // Testing the stretch's start is enough: no row begins or ends inside a stretch, so a row
        // that holds the start holds all of it.
        const auto owner = std::find_if(rows.begin(), rows.end(), [&](const ExecutableSection& row) {
            const RowRange range = rangeOf(row);
            return range.start <= start && start < range.end;
        });
        if (owner == rows.end())
            continue;
        const auto row = static_cast<std::uint32_t>(owner - rows.begin());
        if (!runs.empty() && runs.back().row == row && runs.back().end == start)
            runs.back().end = bounds[i + 1];
        else
            runs.push_back({start, bounds[i + 1], row});
    }
    return runs;
}

// The run holding `value`, or null.
const ExecutableImage::SectionRun* findRun(const std::vector<ExecutableImage::SectionRun>& runs,
                                           std::uint64_t value)
{
    const auto startsAfter = [](std::uint64_t v, const ExecutableImage::SectionRun& run) { return v < run.start; };
    // The runs are sorted and do not overlap, so only the last one starting at or before `value`
    // can hold it. The end test below still matters, since `value` may fall in a gap between runs.
    const auto after = std::upper_bound(runs.begin(), runs.end(), value, startsAfter);
    if (after == runs.begin())
        return nullptr;
    const auto& run = *(after - 1);
    return value < run.end ? &run : nullptr;
}

std::vector<std::uint8_t> readExecutable(const std::string& gameFolder)
{
    std::vector<std::uint8_t> bytes;
    // Whatever a failed read left behind is dropped, so the readers see an empty file and find no
    // pattern.
    if (!readDataFile(executablePath(gameFolder), bytes))
        bytes.clear();
    return bytes;
}

} // namespace

// Each early return leaves the run lists empty, so every address then maps to 0.
ExecutableImage::ExecutableImage(std::span<const std::uint8_t> fileBytes) : bytes(fileBytes)
{
    ByteReader file(bytes);
    // The header offset is a 4-byte field at 60, so it ends at byte 64.
    if (bytes.size() < 64)
        return;
    const std::uint64_t e = file.readU32At(kPeOffsetField);
    // 24 bytes are the signature (4) and the file header (20), which hold the section count and
    // the optional header's size read below.
    if (!file.fits(e, 24) || file.readU32At(e) != kPeSignature)
        return;
    const std::uint16_t count = file.readU16At(e + 6);
    const std::uint16_t optionalHeaderSize = file.readU16At(e + 20);
    imageBase = file.readU32At(e + 52);
    bool whole = count <= kExecutableMaxSections;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(count, kExecutableMaxSections); ++i) {
        // The section table follows the optional header, whose size the file states itself. With e
        // = 128 and a size of 224, row 0 is at 376 and row 1 at 416.
        const std::uint64_t s = e + 24 + optionalHeaderSize + kSectionHeaderSize * i;
        if (!file.fits(s, kSectionHeaderSize)) {
            whole = false;
            break;
        }
        const std::uint32_t virtualSize = file.readU32At(s + 8);
        const std::uint32_t rawSize = file.readU32At(s + 16);
        sections.push_back({file.readU32At(s + 12), std::max(virtualSize, rawSize), file.readU32At(s + 20), rawSize});
    }
    // Runs store row indices, so they are built once the row list is final. A table that was cut
    // short still gets runs for the rows it kept, although `valid` stays false.
    addressRuns_ = buildRuns(sections, addressRange);
    offsetRuns_ = buildRuns(sections, offsetRange);
    valid = whole;
}

std::uint64_t ExecutableImage::findString(std::string_view text) const
{
    std::string pattern(text);
    // Including the NUL keeps the text from matching the beginning of a longer string.
    pattern += '\0';
    std::uint64_t at = search(bytes, 0, pattern);
    while (at + pattern.size() <= bytes.size()) {
        // Without a NUL in front, the match is merely the tail of a longer string, and the search
        // goes on one byte later.
        if (at == 0 || bytes[at - 1] == 0)
            return at;
        at = search(bytes, at + 1, pattern);
    }
    return 0;
}

std::uint32_t ExecutableImage::fileOffsetOf(std::uint32_t address) const
{
    // With base 0x400000 and a row at 0x1000 whose data starts at 0x400, address 0x401010 becomes
    // relative 0x1010 and then offset 0x410. An address below the base wraps to a large value,
    // which is looked up like any other.
    const std::uint32_t relative = address - imageBase;
    const SectionRun* run = findRun(addressRuns_, relative);
    if (!run)
        return 0;
    const ExecutableSection& s = sections[run->row];
    // A row whose raw data would start beyond 4 GiB names no byte of any file.
    const std::uint64_t offset = std::uint64_t{s.fileOffset} + (relative - s.virtualAddress);
    // The rows are not checked against the file's length, so the offset can lie past its end;
    // callers that read there must check bounds.
    return offset <= UINT32_MAX ? static_cast<std::uint32_t>(offset) : 0;
}

std::uint32_t ExecutableImage::addressOf(std::uint64_t fileOffset) const
{
    const SectionRun* run = findRun(offsetRuns_, fileOffset);
    if (!run)
        return 0;
    const ExecutableSection& s = sections[run->row];
    // The distance into the row is below its 32-bit raw size, so the cast loses nothing. Where
    // rows overlap, an address converted to an offset and back may come out through a different
    // row.
    return imageBase + s.virtualAddress + static_cast<std::uint32_t>(fileOffset - s.fileOffset);
}

std::string ExecutableImage::stringAt(std::uint32_t address) const
{
    const std::uint32_t offset = fileOffsetOf(address);
    // Offset 0 means unmapped here, and without this test the file's first bytes would be returned
    // as the string.
    return offset == 0 ? std::string() : stringAtOffset(offset);
}

std::string ExecutableImage::stringAtOffset(std::uint64_t fileOffset) const
{
    std::string text;
    for (std::uint64_t at = fileOffset; at < bytes.size() && bytes[at] != 0 && text.size() < kExecutableMaxString; ++at)
        text += static_cast<char>(bytes[at]);
    return text;
}

std::optional<std::uint64_t> ExecutableImage::findAddressWord(std::uint32_t value) const
{
    ByteReader file(bytes);
    // Only offsets divisible by 4 are tried, so a value stored at an odd offset or across two
    // words is not found.
    for (std::uint64_t at = 0; at + 4 <= bytes.size(); at += 4) {
        if (file.readU32At(at) == value)
            return at;
    }
    return std::nullopt;
}

std::uint32_t ExecutableImage::wordAt(std::uint64_t fileOffset) const
{
    ByteReader file(bytes);
    return file.readU32At(fileOffset);
}

std::optional<std::uint64_t> ExecutableImage::findAnchorWord(std::string_view text) const
{
    // Goes from the string to its offset, from the offset to its address, and from there to the
    // first word holding that address. For readDocplateMap that word is the name field of the
    // first row.
    const std::uint64_t at = findString(text);
    const std::uint32_t address = at == 0 ? 0 : addressOf(at);
    if (address == 0)
        return std::nullopt;
    const auto word = findAddressWord(address);
    if (!word || *word == 0)
        return std::nullopt;
    return word;
}

std::string executablePath(const std::string& gameFolder)
{
    return pathToUtf8(utf8Path(gameFolder) / "gloam4.exe");
}

std::string lowerCaseAscii(std::string text)
{
    // Bytes outside A to Z stay unchanged whatever the locale, so the document map's keys do not
    // depend on the machine's settings.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::vector<std::string> readMenuTexts(const ExecutableImage& image)
{
    const std::uint64_t anchor = image.findString(kMenuAnchor);
    if (anchor == 0)
        return {};
    // The extra 1 steps over the anchor's own NUL, so the anchor is not among the texts.
    auto texts = readForwardStrings(image.bytes, anchor + kMenuAnchor.size() + 1, kMenuTextCount, kExecutableMaxString);
    // The count is tested first because the check index is valid only in a full list. A mismatch
    // rejects the whole result, so callers get 43 texts or none.
    if (texts.size() != kMenuTextCount || texts[kMenuCheckIndex] != kMenuCheckText)
        return {};
    return texts;
}

DocumentMap readDocplateMap(const ExecutableImage& image)
{
    DocumentMap map;
    const auto first = image.findAnchorWord(kDocplateAnchor);
    if (!first)
        return map;
    std::size_t total = 0;
    // A row is 8 bytes: the name's address, then the address of its list. The table's length is
    // not stored, so the first row without a mapped list or a name starting with a backslash ends
    // it.
    for (std::uint64_t row = *first; image.holds(row, 8) && total < kDocumentMapMaxValues; row += 8) {
        const std::string name = image.stringAt(image.wordAt(row));
        const std::uint32_t list = image.fileOffsetOf(image.wordAt(row + 4));
        if (name.empty() || name[0] != '\\' || list == 0)
            break;
        // Names that differ only in case share one entry: a later row adds to the same list, and
        // both count towards its limit of 4096. A list that starts with -1 still leaves its name
        // in the map, with no values.
        auto& values = map[lowerCaseAscii(name)];
        for (std::uint64_t at = list; values.size() < kDocumentListMax && total < kDocumentMapMaxValues; at += 4) {
            // The cast to a signed type makes the end mark 0xFFFFFFFF read as -1.
            const auto value = static_cast<std::int32_t>(image.wordAt(at));
            if (value == -1)
                break;
            values.push_back(value);
            ++total;
        }
    }
    return map;
}

std::vector<std::string> readGameMessages(std::span<const std::uint8_t> bytes)
{
    const auto pattern = findPattern(bytes, bytePattern(kGameMessagePattern));
    if (!pattern)
        return {};
    std::vector<std::string> found; // nearest to the pattern first
    std::uint64_t position = *pattern;
    while (found.size() < kGameMessageCount) {
        // `position` is the exclusive end of the next caption. Once the NULs are skipped, the byte
        // before it is not NUL, so every turn takes at least one byte and the loop must end.
        while (position > 0 && bytes[position - 1] == 0)
            --position;
        if (position == 0)
            break;
        std::uint64_t start = position;
        // A run longer than 64 bytes is split from its end: 100 bytes give the last 64 first, then
        // the remaining 36 as a separate caption.
        while (start > 0 && bytes[start - 1] != 0 && position - start < kGameMessageMaxLength)
            --start;
        found.emplace_back(reinterpret_cast<const char*>(bytes.data() + start), position - start);
        position = start;
    }
    // Fewer than 14 means the start of the file was reached, and a partial list could not be
    // matched to its captions by index.
    if (found.size() != kGameMessageCount)
        return {};
    std::reverse(found.begin(), found.end());
    return found;
}

std::vector<std::string> readGameMessages(const std::string& gameFolder)
{
    // The returned strings are copies, so the file's bytes can be released on return.
    const auto bytes = readExecutable(gameFolder);
    return readGameMessages(std::span<const std::uint8_t>(bytes));
}

std::vector<std::string> readGameSaveTexts(std::span<const std::uint8_t> bytes)
{
    const auto pattern = bytePattern(kGameSavePattern);
    const auto at = findPattern(bytes, pattern);
    if (!at)
        return {};
    // Unlike the captions, a short list is returned as it is, so callers must check its size
    // before indexing.
    return readForwardStrings(bytes, *at + pattern.size(), kGameSaveTextMax, kGameSaveTextMaxLength);
}

std::vector<std::string> readGameSaveTexts(const std::string& gameFolder)
{
    const auto bytes = readExecutable(gameFolder);
    return readGameSaveTexts(std::span<const std::uint8_t>(bytes));
}

} // namespace duskward
