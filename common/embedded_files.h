#pragma once
// Files stored inside the program (fonts, the launcher's pictures) and the helpers over them.
//
// Each program has one table of stored files, fixed when it is built, and hands it over once at
// start-up with setProgramEmbeddedFiles, before any of the helpers below is used. The table also
// carries the program's glyph ranges: the characters its GUI fonts may draw.
#include <imgui.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace duskward {

struct EmbeddedFile {
    const char* name = nullptr;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

struct EmbeddedFileSet {
    std::span<const EmbeddedFile> files;
    // Pairs of first and last code point, ended by a 0; alive for the whole run.
    const ImWchar* glyphRanges = nullptr;
};

// The bytes of the two Inter fonts that every program stores for its GUI, as the program's
// embedded blobs give them.
struct InterFontBytes {
    const unsigned char* regular = nullptr;
    std::size_t regularSize = 0;
    const unsigned char* semibold = nullptr;
    std::size_t semiboldSize = 0;
};

// The files of a program's table: its own files first, then the two Inter fonts (OpenType files
// with CFF outlines) under the names the GUIs ask for, "Inter-Regular.ttf" and
// "Inter-SemiBold.ttf".
template <std::size_t N>
std::array<EmbeddedFile, N + 2> withInterFonts(const std::array<EmbeddedFile, N>& own, const InterFontBytes& fonts)
{
    std::array<EmbeddedFile, N + 2> files{};
    for (std::size_t i = 0; i < N; ++i)
        files[i] = own[i];
    files[N] = {"Inter-Regular.ttf", fonts.regular, fonts.regularSize};
    files[N + 1] = {"Inter-SemiBold.ttf", fonts.semibold, fonts.semiboldSize};
    return files;
}

// The glyph ranges of the programs' GUIs: Latin-1, the en and em dashes and the ellipsis, and in
// the second also the bullet.
extern const ImWchar kTextGlyphRanges[];
extern const ImWchar kTextGlyphRangesWithBullet[];

// Makes `set` the program's table; the set and what it points to must outlive every use.
void setProgramEmbeddedFiles(const EmbeddedFileSet& set);

// The bytes of the first stored file whose name equals `name` exactly (case counts); an empty
// span (null data, size 0) when there is none.
std::span<const unsigned char> findEmbeddedFile(std::string_view name);

// Adds the stored TrueType/OpenType file to the current GUI context's font atlas at `pixelSize`,
// limited to the program's glyph ranges. The atlas does not own the bytes. Null when the file is
// not stored or the atlas refuses it.
ImFont* addEmbeddedFont(std::string_view name, float pixelSize);

// Latin-1 to UTF-8: bytes below 0x80 are copied, others become two bytes.
std::string latin1ToUtf8(std::string_view text);
// The same, appended to `out` (which keeps its storage: nothing is allocated once it is large
// enough).
void appendLatin1AsUtf8(std::string& out, std::string_view text);

} // namespace duskward
