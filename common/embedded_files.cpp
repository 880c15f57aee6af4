#include "common/embedded_files.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace duskward {
namespace {

EmbeddedFileSet programFiles;

// The code points outside the program's ranges, as the atlas's exclusion list (pairs, 0-ended).
// Since version 1.92 the GUI library loads glyphs on demand and uses glyph ranges only for older
// back ends; the exclusion list is what keeps a font to the program's characters.
std::vector<ImWchar> excludedRanges(const ImWchar* ranges)
{
    std::vector<std::pair<unsigned, unsigned>> allowed;
    for (const ImWchar* r = ranges; r && r[0] != 0; r += 2)
        allowed.emplace_back(r[0], r[1]);
    std::sort(allowed.begin(), allowed.end());

    const unsigned last = IM_UNICODE_CODEPOINT_MAX;
    std::vector<ImWchar> out;
    unsigned next = 1; // 0 ends the list and cannot be excluded
    for (const auto& [first, end] : allowed) {
        if (first > next)
            out.insert(out.end(), {static_cast<ImWchar>(next), static_cast<ImWchar>(first - 1)});
        next = std::max(next, end + 1);
    }
    if (next <= last)
        out.insert(out.end(), {static_cast<ImWchar>(next), static_cast<ImWchar>(last)});
    out.push_back(0);
    return out;
}

bool inRanges(const ImWchar* ranges, unsigned c)
{
    for (const ImWchar* r = ranges; r && r[0] != 0; r += 2)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

} // namespace

const ImWchar kTextGlyphRanges[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2026, 0x2026, 0};
const ImWchar kTextGlyphRangesWithBullet[] = {0x0020, 0x00FF, 0x2013, 0x2014, 0x2022, 0x2022, 0x2026, 0x2026, 0};

void setProgramEmbeddedFiles(const EmbeddedFileSet& set)
{
    programFiles = set;
}

std::span<const unsigned char> findEmbeddedFile(std::string_view name)
{
    for (const EmbeddedFile& file : programFiles.files)
        if (file.name && name == file.name)
            return {file.data, file.size};
    return {};
}

ImFont* addEmbeddedFont(std::string_view name, float pixelSize)
{
    const std::span<const unsigned char> bytes = findEmbeddedFile(name);
    if (bytes.data() == nullptr || bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;

    // Not owned: the atlas never frees the program's bytes (this version keeps a copy of them).
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    const std::vector<ImWchar> excluded = excludedRanges(programFiles.glyphRanges);
    config.GlyphExcludeRanges = excluded.data(); // the atlas keeps its own copy
    // The atlas only reads the bytes; its interface is not const.
    void* data = const_cast<unsigned char*>(bytes.data());
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), pixelSize,
                                                              &config, programFiles.glyphRanges);
    // Without U+FFFD in the ranges, a missing character is drawn as '?', as it was when fonts
    // were built from their ranges alone.
    if (font && !inRanges(programFiles.glyphRanges, IM_UNICODE_CODEPOINT_INVALID) && inRanges(programFiles.glyphRanges, '?'))
        font->FallbackChar = '?';
    return font;
}

std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    appendLatin1AsUtf8(out, text);
    return out;
}

void appendLatin1AsUtf8(std::string& out, std::string_view text)
{
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
}

} // namespace duskward
