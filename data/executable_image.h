#pragma once
// The game's executable, "gloam4.exe", read as data.
//
// The game keeps several tables inside its own program rather than in data files: the 43 texts
// of its menus, the map from document names to text numbers, the captions of its controller page,
// the quick-save messages, the sound banks, the music instrument tables and the names of the
// voice-archive entries. Nothing of the executable is ever run: it is a 32-bit program image read
// as bytes. Each table is found by an anchor, a string that the game always stores in or next to
// the table, or a 32-bit word that holds the address of such a string.
//
// `ExecutableImage` is the read-only view: the section table, the mapping between 32-bit absolute
// addresses (image base + section-relative address) and file offsets, and the searches every
// table reader uses. It does not own the bytes; the caller keeps them alive while the image is
// used. All numbers are little-endian.
//
// The sound catalogue maps a hundred thousand addresses through one image, so the mapping does not
// walk the section rows: the constructor cuts the address space (and the file) into stretches that
// each map through one row, the first in table order that holds them, and a lookup is a binary
// search over those stretches. A program image has at most 96 sections; a table that claims more
// is refused.
//
// The readers give empty results (or shorter ones where stated) for a missing executable, a file
// that is not a program image, an absent anchor, a pointer that does not map or a table cut short
// by the end of the file. A table whose rows are read one after another stops at the first row
// that does not lie wholly inside the file.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// One row of the executable's section table.
struct ExecutableSection {
    std::uint32_t virtualAddress = 0; // relative to the image base
    std::uint32_t span = 0;           // the larger of the virtual size and the raw size
    std::uint32_t fileOffset = 0;     // where the raw data starts in the file
    std::uint32_t rawSize = 0;        // bytes of raw data in the file

    bool operator==(const ExecutableSection&) const = default;
};

// The most sections a program image may have.
inline constexpr std::uint32_t kExecutableMaxSections = 96;

class ExecutableImage {
public:
    // Parses the header; an unusable file gives `valid` false (with the section rows read before
    // the table ran out of bytes). A table of more than kExecutableMaxSections rows is unusable:
    // its first kExecutableMaxSections rows are kept.
    explicit ExecutableImage(std::span<const std::uint8_t> bytes);
    explicit ExecutableImage(const std::vector<std::uint8_t>& bytes)
        : ExecutableImage(std::span<const std::uint8_t>(bytes)) {}
    // An image must not outlive its bytes.
    explicit ExecutableImage(std::vector<std::uint8_t>&&) = delete;

    std::span<const std::uint8_t> bytes;
    std::vector<ExecutableSection> sections; // read-only: the lookups are built from them
    std::uint32_t imageBase = 0;
    bool valid = false; // the header and the whole section table were read

    // The offset of the first place where `text` and its NUL stand at the start of the file or
    // right after a NUL byte; 0 when there is none (so a match at offset 0 reads as absent).
    std::uint64_t findString(std::string_view text) const;
    // The NUL-ended string at an absolute address, at most 256 characters; empty when the address
    // does not map into a section's raw data.
    std::string stringAt(std::uint32_t address) const;
    // The file offset of an absolute address; 0 when it does not map.
    std::uint32_t fileOffsetOf(std::uint32_t address) const;
    // The absolute address of a file offset; 0 when the offset lies in no section's raw data.
    std::uint32_t addressOf(std::uint64_t fileOffset) const;
    // The first offset, in steps of 4 from 0, where the file holds the 32-bit `value`.
    std::optional<std::uint64_t> findAddressWord(std::uint32_t value) const;

    // The u32 at a file offset; 0 when it does not lie wholly inside the file.
    std::uint32_t wordAt(std::uint64_t fileOffset) const;
    // Whether `size` bytes at the offset lie inside the file.
    bool holds(std::uint64_t fileOffset, std::uint64_t size) const
    {
        return fileOffset <= bytes.size() && size <= bytes.size() - fileOffset;
    }
    // The NUL-ended string at a file offset: bytes up to a NUL, the end of the file or 256
    // characters.
    std::string stringAtOffset(std::uint64_t fileOffset) const;
    // The offset of the first word equal to the address of the string anchor `text`: none when
    // the string is absent, lies in no section, or no word (other than one at offset 0) holds
    // its address.
    std::optional<std::uint64_t> findAnchorWord(std::string_view text) const;

    // A stretch [start, end) of section-relative addresses or of file offsets and the index of
    // the section row that maps it.
    struct SectionRun {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint32_t row = 0;
    };

private:
    // Sorted, not overlapping; only stretches that some row maps.
    std::vector<SectionRun> addressRuns_;
    std::vector<SectionRun> offsetRuns_;
};

// The longest string that the table readers take from the executable.
inline constexpr std::size_t kExecutableMaxString = 256;

inline constexpr std::size_t kMenuTextCount = 43;
inline constexpr std::size_t kGameMessageCount = 14;
inline constexpr std::size_t kGameSaveTextMax = 4;
// The most values one document name's list takes, and all lists of the map together.
inline constexpr std::size_t kDocumentListMax = 4096;
inline constexpr std::size_t kDocumentMapMaxValues = std::size_t{1} << 22;

// Lower-case document name (starting with '\') -> text indices.
using DocumentMap = std::map<std::string, std::vector<std::int32_t>>;

// The path of the executable in a game folder (a file-system path as a UTF-8 string).
std::string executablePath(const std::string& gameFolder);

// The 43 menu texts that follow the "\MENU\MENU2" anchor, or none.
std::vector<std::string> readMenuTexts(const ExecutableImage& image);
// The map from document names to text indices found through "\book\docplate".
DocumentMap readDocplateMap(const ExecutableImage& image);
// The 14 captions of the controller page that precede the "%s,%s" pattern, in file order, or
// none. The folder's executable is read anew, or the bytes given are searched.
std::vector<std::string> readGameMessages(const std::string& gameFolder);
std::vector<std::string> readGameMessages(std::span<const std::uint8_t> executable);
// At most 4 quick-save messages that follow the "Saved data" pattern.
std::vector<std::string> readGameSaveTexts(const std::string& gameFolder);
std::vector<std::string> readGameSaveTexts(std::span<const std::uint8_t> executable);

// Lower-cases the ASCII capitals of a string, byte by byte.
std::string lowerCaseAscii(std::string text);

} // namespace duskward
