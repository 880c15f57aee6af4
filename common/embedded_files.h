#pragma once
// Files stored inside the program (fonts, the launcher's pictures) and the helpers over them.
//
// Each program has one table of stored files, fixed when it is built, and hands it over once at
// start-up with setProgramEmbeddedFiles, before any of the helpers below is used. The table also
// carries the program's glyph ranges: the characters its GUI fonts may draw.
#include <imgui.h>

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

} // namespace duskward
