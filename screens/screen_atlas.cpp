// Packing a screen's atlas and drawing its pictures and bitmap text.
#include "screens/screen_atlas.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace duskward {
namespace {

// addWhiteToAtlas cuts its narrowed entry one pixel in from each edge as a 2 x 2 square, which is
// the exact middle only while the side is 4.
constexpr std::int32_t kWhiteSide = 4;
constexpr float kMissingGlyphAdvance = 0.3f; // of the font's height

} // namespace

ScreenAtlas makeScreenAtlas(std::int32_t width, std::int32_t height)
{
    ScreenAtlas atlas;
    if (width <= 0 || height <= 0)
        return atlas;
    atlas.width = width;
    atlas.height = height;
    // The product is taken in size_t because two valid 32-bit sizes can multiply past int32.
    // addToAtlas refuses an atlas whose pixel count no longer equals width x height, so neither
    // size may change afterwards without the pixels.
    atlas.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return atlas;
}

bool addToAtlas(ScreenAtlas& atlas, std::string_view name, std::int32_t width, std::int32_t height,
                std::span<const std::uint32_t> pixels, std::int32_t entryWidth, std::int32_t entryHeight)
{
    // A bitmap wider than the atlas would start a shelf and still run past the row's end; one
    // with fewer pixels than its size would be read past.
    if (atlas.width <= 0 || atlas.height <= 0 || width < 0 || height < 0 || width > atlas.width ||
        height > atlas.height ||
        pixels.size() < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) ||
        atlas.pixels.size() != static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height))
        return false;
    // Example in an atlas 10 wide: a 4 x 3 bitmap goes to (0, 0) and moves the cursor to 5. A 5 x
    // 2 one just fits, since 5 + 5 is 10, and moves it to 11. The next bitmap then starts a shelf
    // at y = 4, the tallest height of 3 plus the free pixel.
    if (std::int64_t{atlas.cursorX} + width > atlas.width) {
        atlas.cursorX = 0;
        // The cap of one row past the bottom still makes the height check below fail, even for a
        // bitmap of height 0. With the shelf height back at 0 and x at 0, later bitmaps that fail
        // here do not push the cursor down again.
        atlas.cursorY = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{atlas.cursorY} + atlas.shelfHeight, atlas.height + std::int64_t{1}));
        atlas.shelfHeight = 0;
    }
    // This check comes before any pixel or entry is written, so a refused bitmap leaves no partial
    // copy.
    if (std::int64_t{atlas.cursorY} + height > atlas.height)
        return false;
    for (std::int32_t row = 0; row < height; ++row) {
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>(std::int64_t{row} * width);
        const auto to = atlas.pixels.begin() +
                        static_cast<std::ptrdiff_t>((std::int64_t{atlas.cursorY} + row) * atlas.width + atlas.cursorX);
        std::copy(from, from + width, to);
    }
    // The entry must take the cursor before it moves on, since that is where the pixels went. Its
    // size is not compared with the packed size: a used size larger than the bitmap would show
    // neighbouring pixels.
    atlas.entries.push_back({std::string(name), atlas.cursorX, atlas.cursorY, entryWidth, entryHeight});
    // The cursor may pass the right edge by the free pixel; the next bitmap then starts a shelf.
    atlas.cursorX =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{atlas.cursorX} + width + 1, INT32_MAX));
    // The shelf only grows while bitmaps join it: heights 3 and 7 give 8 in either order.
    atlas.shelfHeight = static_cast<std::int32_t>(
        std::max<std::int64_t>(atlas.shelfHeight, std::min<std::int64_t>(std::int64_t{height} + 1, INT32_MAX)));
    return true;
}

bool addToAtlas(ScreenAtlas& atlas, const ScreenBitmap& bitmap)
{
    return addToAtlas(atlas, bitmap.name, bitmap.width, bitmap.height, bitmap.pixels, bitmap.usedWidth,
                      bitmap.usedHeight);
}

bool addWhiteToAtlas(ScreenAtlas& atlas, bool narrowed)
{
    constexpr std::size_t kPixels = kWhiteSide * kWhiteSide;
    const std::vector<std::uint32_t> white(kPixels, 0xFFFFFFFFu);
    if (!addToAtlas(atlas, "WHITE", kWhiteSide, kWhiteSide, white, kWhiteSide, kWhiteSide))
        return false;
    // The entry just packed is the last one, so replacing it here touches no other. A block packed
    // at (5, 0) becomes the entry (6, 1) of 2 x 2, while all 16 white pixels stay in the atlas
    // around it.
    if (narrowed)
        atlas.entries.back() = {"WHITE", atlas.entries.back().x + 1, atlas.entries.back().y + 1, 2, 2};
    return true;
}

// A linear search that returns a pointer into the caller's list. Packing another bitmap may
// reallocate that list, so the pointer must not be kept across addToAtlas; findAtlasEntry returns
// a copy for that use.
const AtlasEntry* findEntry(std::span<const AtlasEntry> entries, std::string_view name)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [name](const AtlasEntry& e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

std::optional<AtlasEntry> findAtlasEntry(const ScreenAtlas& atlas, std::string_view name)
{
    if (const AtlasEntry* entry = findEntry(atlas.entries, name))
        return *entry;
    return std::nullopt;
}

void addEntryQuad(std::vector<OverlayQuad>& quads, const AtlasEntry& entry, std::int32_t atlasWidth,
                  std::int32_t atlasHeight, float x, float y, float width, float height, std::uint32_t colour)
{
    if (entry.width <= 0 || entry.height <= 0 || atlasWidth <= 0 || atlasHeight <= 0)
        return;
    const float w = static_cast<float>(atlasWidth);
    const float h = static_cast<float>(atlasHeight);
    const float left = static_cast<float>(entry.x);
    const float top = static_cast<float>(entry.y);
    // An entry at x = 8 of width 4 in an atlas 64 wide gets u from 8.5 / 64 to 11.5 / 64, the
    // centres of its first and last texel. At width 1 both edges fall on the same centre and the
    // quad shows that one texel stretched.
    quads.push_back(texturedQuad(x, y, width, height, (left + 0.5f) / w, (top + 0.5f) / h,
                                 (left + static_cast<float>(entry.width) - 0.5f) / w,
                                 (top + static_cast<float>(entry.height) - 0.5f) / h, colour));
}

void addAtlasQuad(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, std::string_view name, float x, float y,
                  std::uint32_t colour, float width, float height)
{
    const AtlasEntry* entry = findEntry(atlas.entries, name);
    if (!entry)
        return;
    // Width and height fall back separately, so a caller can stretch one and keep the other. Zero
    // is not negative and stays a size of zero.
    addEntryQuad(quads, *entry, atlas.width, atlas.height, x, y, width < 0 ? static_cast<float>(entry->width) : width,
                 height < 0 ? static_cast<float>(entry->height) : height, colour);
}

void addGradientBar(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, float x, float y, float width,
                    float height, std::uint32_t leftColour, std::uint32_t rightColour)
{
    // addAtlasQuad appends nothing when "WHITE" is not packed. Without the comparison, back()
    // would recolour an earlier quad, or be undefined on an empty list.
    const std::size_t before = quads.size();
    addAtlasQuad(quads, atlas, "WHITE", x, y, leftColour, width, height);
    if (quads.size() > before)
        quads.back().rightColour = rightColour;
}

std::optional<GlyphSource> glyphSource(const AtlasEntry& entry, std::int32_t atlasWidth, std::int32_t atlasHeight)
{
    // addGlyphQuad divides by these sizes without a check of its own, so its source should come
    // from here.
    if (atlasWidth <= 0 || atlasHeight <= 0)
        return std::nullopt;
    return GlyphSource{static_cast<float>(entry.x), static_cast<float>(entry.y), static_cast<float>(atlasWidth),
                       static_cast<float>(atlasHeight)};
}

float glyphAdvance(const ScreenFont& font, std::uint8_t character)
{
    const GlyphRect& glyph = font.glyphs[character];
    if (glyph.present())
        return static_cast<float>(std::int64_t{glyph.x1} - glyph.x0);
    return kMissingGlyphAdvance * static_cast<float>(font.maxHeight);
}

float addGlyphQuad(std::vector<OverlayQuad>& quads, const GlyphSource& source, const ScreenFont& font,
                   std::uint8_t character, float penX, float y, std::uint32_t colour, float scale)
{
    const GlyphRect& g = font.glyphs[character];
    // Worked out before the early return, so a character without a drawable glyph still moves the
    // pen. In a font 20 high a missing one moves it by 6 at scale 1.
    const float advance = glyphAdvance(font, character) * scale;
    if (!g.present() || g.y1 <= g.y0)
        return advance;
    // The glyph's rectangle is the reader's 16-bit values, so these differences and sums are exact.
    const float x0 = static_cast<float>(g.x0);
    const float y0 = static_cast<float>(g.y0);
    const float x1 = static_cast<float>(g.x1);
    const float y1 = static_cast<float>(g.y1);
    // Only the drawn x is rounded. The returned advance keeps its fraction, so rounding errors do
    // not add up along a line. The rectangle is relative to the font's bitmap, hence the entry's
    // corner in the texture coordinates: x0 = 10 in an entry at 64 reads from 74.
    quads.push_back(texturedQuad(std::round(penX), y + (y0 - static_cast<float>(g.baseline)) * scale, (x1 - x0) * scale,
                                 (y1 - y0) * scale, (x0 + source.entryX) / source.atlasWidth,
                                 (y0 + source.entryY) / source.atlasHeight, (x1 + source.entryX) / source.atlasWidth,
                                 (y1 + source.entryY) / source.atlasHeight, colour));
    return advance;
}

void addTextQuads(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, const ScreenFont& font,
                  std::string_view text, float x, float y, std::uint32_t colour, float spacing)
{
    const AtlasEntry* entry = findEntry(atlas.entries, font.name);
    if (!entry)
        return;
    const std::optional<GlyphSource> source = glyphSource(*entry, atlas.width, atlas.height);
    if (!source)
        return;
    float pen = x;
    // Each byte is one character, so multi-byte encodings are not decoded, and a line feed is
    // looked up like any other glyph instead of starting a line.
    for (const char c : text)
        pen += addGlyphQuad(quads, *source, font, static_cast<std::uint8_t>(c), pen, y, colour) + spacing;
}

float textWidth(const ScreenFont& font, std::string_view text, float spacing)
{
    // The spacing after the last character counts too: three glyphs of width 5 with spacing 1 give
    // 18, as far as the pen moves in addTextQuads.
    float width = 0;
    for (const char c : text)
        width += glyphAdvance(font, static_cast<std::uint8_t>(c)) + spacing;
    return width;
}

std::vector<std::string> wrapText(const ScreenFont& font, std::string_view text, float maxWidth)
{
    std::vector<std::string> lines;
    std::string line;
    float lineWidth = 0;
    const float blank = glyphAdvance(font, ' ');
    std::size_t pos = 0;
    // The last word ends at text.size(), which sets pos one past it and stops the loop. A pos
    // equal to the size, after a trailing blank, gives one more pass with an empty word.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", pos), text.size());
        const std::string_view word = text.substr(pos, end - pos);
        if (!word.empty()) {
            // The candidate's width is measured on from the line's: a long text stays linear.
            const float wordWidth = textWidth(font, word);
            // With a blank of 4 and a maximum of 30, words of 12, 12 and 10 give 28 for the first
            // two, then 42, so the third starts a line. Character spacing is not part of these
            // widths.
            if (!line.empty() && lineWidth + blank + wordWidth > maxWidth) {
                lines.push_back(std::move(line));
                // A moved-from string has no guaranteed content, and the test just below relies on
                // it being empty.
                line.clear();
            }
            if (line.empty()) {
                line.assign(word);
                lineWidth = wordWidth;
            } else {
                line += ' ';
                line += word;
                lineWidth += blank + wordWidth;
            }
        }
        // Handled after the word, so the word before a line feed still joins its line. lineWidth
        // needs no reset, because the first word of a line overwrites it.
        if (end < text.size() && text[end] == '\n' && !line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
        }
        pos = end + 1;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

float clampUnit(float factor)
{
    // std::clamp would pass a NaN through, and fadeColour's conversion of it to an integer would
    // be undefined.
    if (std::isnan(factor))
        return 0;
    return std::clamp(factor, 0.0f, 1.0f);
}

std::uint32_t fadeColour(std::uint32_t rgb, float factor)
{
    const float k = clampUnit(factor);
    const auto channel = [&](int shift) {
        // The shift binds tighter than the mask, so this picks one byte. At factor 0.5 a channel
        // of 255 becomes 127.
        return static_cast<std::uint32_t>(static_cast<float>(rgb >> shift & 0xFF) * k);
    };
    return colourWord(255, channel(0), channel(8), channel(16));
}

} // namespace duskward
