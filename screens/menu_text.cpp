// The menus' text quads and their wraps.
//
// The pixel wrap drops empty words, so a wrapped line is the stretch of the text from its first
// word to its last with every run of blanks read as one blank. The caption and the message box
// walk those stretches in place instead of building the lines' strings, which is what keeps a
// frame of script texts free of allocations; `wrapTextToWidth` builds its strings from the same
// walk.
#include "screens/menu_text.h"

#include "screens/menu_resources.h"
#include "screens/screen_atlas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace duskward {
namespace {

constexpr float kPictureWidth = 640.0f;
// Captions start at x = 40, so this width leaves the same 40 pixels free on the right.
constexpr float kCaptionWrapWidth = 560.0f;
// Message lines start at x = 80 and may reach 560, which leaves 80 pixels on either side.
constexpr float kMessageWrapWidth = 480.0f;
constexpr std::size_t kMessageBytesPerLine = 30; // where the choices drop from one line to two
constexpr std::uint32_t kBlinkPeriod = 32;
constexpr std::uint32_t kBlinkShown = 15;
// Used directly as a glyph code of the font, like every other byte of a text.
constexpr std::string_view kMoreSign = "\xA4";

constexpr std::uint32_t kCaptionShadow = colourWord(128, 0, 0, 0);
constexpr std::uint32_t kCaptionColour = colourWord(255, 255, 255, 255);
constexpr std::uint32_t kBackdropColour = colourWord(64, 16, 17, 18);
constexpr std::uint32_t kMessageColour = colourWord(255, 196, 208, 212);
constexpr std::uint32_t kMoreSignColour = colourWord(255, 180, 180, 180);
// SPRITE_GLOW is white with its brightness as alpha, so this colour only makes it fainter.
constexpr std::uint32_t kGlowColour = colourWord(96, 255, 255, 255);
constexpr std::uint32_t kChoiceColour = colourWord(255, 128, 128, 128);
constexpr std::uint32_t kSelectedChoiceColour = colourWord(255, 255, 255, 255);

// A line of the pixel wrap: text[begin, end), runs of blanks read as one; `length` counts it so.
struct WrappedLine {
    // Both are byte offsets into the wrapped text, so a line means something only together with
    // that same text. For "a  b" with two blanks, begin is 0, end is 4 and length is 3.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t length = 0;
};

// Calls visit(line) for each line of the text wrapped to `width` pixels, in order. Each
// candidate line is measured on from the line's width, so a long text stays linear.
template <class Visit>
void forEachWrappedLine(const ScreenFont& font, std::string_view text, float width, Visit&& visit)
{
    const float blank = glyphAdvance(font, ' ');
    WrappedLine line;
    bool open = false;
    float lineWidth = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        // An empty word comes from a leading blank or a run of blanks and is skipped, so a line
        // always begins and ends on a word.
        if (end > pos) {
            const std::string_view word = text.substr(pos, end - pos);
            if (open) {
                float candidate = lineWidth + blank;
                // The cast keeps bytes from 0x80 up from turning negative where char is signed.
                for (const char c : word)
                    candidate += glyphAdvance(font, static_cast<std::uint8_t>(c));
                // An exact fit stays on the line: with a width of 100, a line of 60, a blank of 5
                // and a word of 35 give 100 and stay together, while a word of 36 starts the next
                // line.
                if (candidate > width) {
                    visit(line);
                    // Closing the line lets the block below open a new one with this same word.
                    open = false;
                } else {
                    line.end = end;
                    line.length += 1 + word.size();
                    lineWidth = candidate;
                }
            }
            // The first word of a line is taken without a width check, so a word wider than the
            // limit gets an overlong line to itself instead of being cut.
            if (!open) {
                line = {pos, end, word.size()};
                lineWidth = textWidth(font, word);
                open = true;
            }
        }
        pos = end + 1;
    }
    // The last line has no following word to push it out. A text that is empty or all blanks never
    // opens a line, so nothing is visited.
    if (open)
        visit(line);
}

// Calls byte(c) for the first `count` characters of the line.
template <class Byte>
void forEachLineByte(std::string_view text, const WrappedLine& line, std::uint64_t count, Byte&& byte)
{
    // The count runs over the characters handed on, not over the bytes read, which keeps it in
    // step with WrappedLine::length: a count of 2 on "a  b" passes on 'a' and one blank.
    bool afterBlank = false;
    std::uint64_t done = 0;
    for (std::size_t i = line.begin; i < line.end && done < count; ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (afterBlank)
                continue;
            afterBlank = true;
        } else {
            afterBlank = false;
        }
        byte(c);
        ++done;
    }
}

// The typewriter's cut over the pixel wrap: calls visit(index, line, shown characters) for each
// line that shows any part, a line break counting as one character.
template <class Visit>
void forEachShownLine(const ScreenFont& font, std::string_view text, float width, std::uint64_t shownCharacters,
                      Visit&& visit)
{
    std::uint64_t remaining = shownCharacters;
    std::uint64_t index = 0;
    // With lines of 5 and 3 characters and 7 shown, the first line shows 5 and uses up 6, and the
    // second shows 1. With 6 shown, the break takes the last one and the second line is not
    // visited.
    forEachWrappedLine(font, text, width, [&](const WrappedLine& line) {
        // The wrap cannot be stopped from here, so later lines are still measured but not passed
        // on.
        if (remaining == 0)
            return;
        const std::uint64_t shown = std::min(line.length, remaining);
        // The minimum keeps the unsigned counter from wrapping below 0 when the line shows only in
        // part or the break is not reached.
        remaining -= std::min(line.length + 1, remaining);
        visit(index++, line, shown);
    });
}

std::uint64_t countLines(const ScreenFont& font, std::string_view text, float width)
{
    std::uint64_t count = 0;
    forEachWrappedLine(font, text, width, [&](const WrappedLine&) { ++count; });
    return count;
}

// Where the font's bitmap lies in the menu atlas; none when it has no entry.
std::optional<GlyphSource> menuGlyphSource(const MenuState& menu, const ScreenFont& font)
{
    // A font can be in a screen file while its bitmap has no place in the atlas; callers then draw
    // no text.
    const AtlasEntry* entry = findEntry(menu.atlasEntries, font.name);
    if (!entry)
        return std::nullopt;
    return glyphSource(*entry, menu.atlasWidth, menu.atlasHeight);
}

// The first `shown` characters of a wrapped line as glyph quads at (x, y), scale 1.
void addLineQuads(std::vector<OverlayQuad>& quads, const GlyphSource& source, const ScreenFont& font,
                  std::string_view text, const WrappedLine& line, std::uint64_t shown, float x, float y,
                  std::uint32_t colour)
{
    float pen = x;
    forEachLineByte(text, line, shown, [&](char c) {
        pen += addGlyphQuad(quads, source, font, static_cast<std::uint8_t>(c), pen, y, colour);
    });
}

std::uint8_t scaledByte(std::uint32_t value, float k)
{
    // The clamp comes before the cast because converting a float outside the byte range is
    // undefined. Fractions are dropped: 255 at 0.25 is 63.75 and becomes 63.
    return static_cast<std::uint8_t>(std::clamp(std::floor(static_cast<float>(value) * k), 0.0f, 255.0f));
}

} // namespace

void addMenuAtlasQuad(std::vector<OverlayQuad>& quads, const MenuState& menu, std::string_view name, float x,
                      float y, float w, float h, std::uint32_t colour)
{
    if (const AtlasEntry* entry = findEntry(menu.atlasEntries, name))
        addEntryQuad(quads, *entry, menu.atlasWidth, menu.atlasHeight, x, y, w, h, colour);
}

// Each byte is drawn as it stands: there is no wrapping, and runs of blanks keep their full width,
// unlike in the wrapped lines.
void addMenuTextQuads(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScreenFont& font,
                      std::string_view text, float x, float y, std::uint32_t colour, float scale)
{
    const std::optional<GlyphSource> source = menuGlyphSource(menu, font);
    if (!source)
        return;
    float pen = x;
    for (const char c : text)
        pen += addGlyphQuad(quads, *source, font, static_cast<std::uint8_t>(c), pen, y, colour, scale);
}

void addMenuTextCentred(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScreenFont& font,
                        std::string_view text, float y, std::uint32_t colour)
{
    // Rounding puts the text on a whole pixel: a width of 101 gives 269.5 and so starts at 270. A
    // text wider than the picture starts left of it.
    addMenuTextQuads(quads, menu, font, text, std::round((kPictureWidth - textWidth(font, text)) / 2), y, colour);
}

std::vector<std::string> wrapTextToWidth(const ScreenFont& font, std::string_view text, float width)
{
    std::vector<std::string> lines;
    forEachWrappedLine(font, text, width, [&](const WrappedLine& line) {
        std::string& out = lines.emplace_back();
        out.reserve(line.length);
        forEachLineByte(text, line, line.length, [&](char c) { out += c; });
    });
    return lines;
}

// Each '\n' and each '\r' ends a line by itself, so "a\r\nb" gives "a", an empty line and "b". A
// break at the very end adds no empty line, and an empty text gives no lines.
std::vector<std::string> splitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.emplace_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (begin < text.size())
        lines.emplace_back(text.substr(begin));
    return lines;
}

// Follows the same rule as forEachShownLine, a line break costing one character, but on lines
// already split: "abc" and "de" cut at 5 give "abc" and "d", and cut at 4 only "abc". An empty
// line costs one as well.
std::vector<std::string> truncateLines(const std::vector<std::string>& lines, std::uint64_t n)
{
    std::vector<std::string> shown;
    for (auto line = lines.begin(); n > 0 && line != lines.end(); ++line) {
        shown.push_back(line->substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(line->size(), n))));
        n -= std::min<std::uint64_t>(line->size() + std::uint64_t{1}, n);
    }
    return shown;
}

// Wraps by byte count instead of pixels. Blanks inside a line are kept, because an empty word
// still adds its separator; those at the start of a line vanish, since an empty word leaves an
// empty line empty. A word longer than the limit gets its own line.
std::vector<std::string> wrapTextLines(std::string_view text, std::uint64_t limit)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        const std::string_view word = text.substr(pos, end - pos);
        // The 1 is the joining blank: "abc de" needs 3 + 1 + 2 = 6 and stays whole at a limit of
        // 6, but is split at 5.
        if (!line.empty() && std::uint64_t{line.size()} + 1 + word.size() > limit) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is emptied before the next word
            // is added.
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
        if (end == text.size())
            break;
        pos = end + 1;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// Uses the message box's own font and width, so the result matches the lines buildMessageBoxQuads
// lays out. An empty text counts 0 lines, while a missing font gives 1.
std::int32_t countWrappedLines(const MenuState& menu, std::string_view text)
{
    const ScreenFont* font = menuFont(menu);
    if (!font)
        return 1;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(countLines(*font, text, kMessageWrapWidth),
                                                             std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t scaleColourAlpha(std::uint32_t colour, float factor)
{
    return (colour & 0x00FFFFFFu) | std::uint32_t{scaledByte(colour >> 24, clampUnit(factor))} << 24;
}

std::uint32_t menuColour(const MenuState& menu, bool highlighted, std::uint32_t rgb, float factor)
{
    // A pulse of 64 to 255 scales the channels by 0.25 to just under 1, so a highlighted row
    // swings both below and above the steady half of the others: a channel of 200 moves between 50
    // and 199 against 100. The factor affects the alpha alone.
    const float k = highlighted ? static_cast<float>(menu.pulse) / 256.0f : 0.5f;
    return colourWord(scaledByte(255, clampUnit(factor)), scaledByte(rgb & 0xFF, k), scaledByte(rgb >> 8 & 0xFF, k),
                      scaledByte(rgb >> 16 & 0xFF, k));
}

void buildCaptionQuads(std::vector<OverlayQuad>& quads, const MenuState& menu, std::string_view text,
                       std::uint64_t shownCharacters)
{
    const ScreenFont* font = menuFont(menu);
    if (!font || text.empty())
        return;
    const std::optional<GlyphSource> source = menuGlyphSource(menu, *font);
    if (!source)
        return;
    const float h = static_cast<float>(font->maxHeight);
    forEachShownLine(*font, text, kCaptionWrapWidth, shownCharacters,
                     [&](std::uint64_t i, const WrappedLine& line, std::uint64_t shown) {
                         // The first line's place depends on the font height, not on the number of
                         // lines, so a longer caption grows downwards. With a height of 12 the
                         // lines start at 405, 418, 431 and so on.
                         const float y = 465.0f - 5.0f * h + static_cast<float>(i) * (h + 1.0f);
                         // The shadow is added before the caption, one pixel right and down, so
                         // that the caption lies over it when quads are drawn in list order.
                         addLineQuads(quads, *source, *font, text, line, shown, 41.0f, y + 1.0f, kCaptionShadow);
                         addLineQuads(quads, *source, *font, text, line, shown, 40.0f, y, kCaptionColour);
                     });
}

void buildMessageBoxQuads(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScriptMessageBox& box)
{
    const ScreenFont* font = menuFont(menu);
    if (!font)
        return;
    // With a font height of 12, b is 13 and top is 399: the two text rows lie at 399 and 412, and
    // the choices at 412 or 425.
    const float b = static_cast<float>(font->maxHeight) + 1.0f;
    const float top = 435.0f - (2.0f * b + 10.0f);

    if (box.showBox) {
        OverlayQuad backdrop;
        backdrop.x = 0;
        backdrop.y = top - 5.0f;
        backdrop.width = kPictureWidth;
        // Reaches from 5 pixels above the text down to the picture's lower edge at 480.
        backdrop.height = 480.0f - top + 5.0f;
        backdrop.colour = kBackdropColour;
        quads.push_back(backdrop);
    }

    const std::optional<GlyphSource> source = menuGlyphSource(menu, *font);
    // A first line before the text's start shows what lies below it, as far as it reaches.
    const std::int64_t first = box.firstLine;
    if (source) {
        forEachShownLine(*font, box.text, kMessageWrapWidth, box.shownCharacters,
                         [&](std::uint64_t i, const WrappedLine& line, std::uint64_t shown) {
                             const std::int64_t row = static_cast<std::int64_t>(i) - first;
                             if (row == 0 || row == 1)
                                 addLineQuads(quads, *source, *font, box.text, line, shown, 80.0f,
                                              top + static_cast<float>(row) * b, kMessageColour);
                         });
    }

    // The sign and the choices wait until the text is fully typed. The byte size is never less
    // than the wrapped characters plus their breaks, since each kept blank or break stands for at
    // least one blank of the text, so by then every line is complete.
    if (box.shownCharacters < box.text.size())
        return;
    // An estimate from the bytes, not from the pixel wrap: 29 bytes put the choices one row below
    // top, 30 or more put them two rows below.
    const float rows = static_cast<float>(std::min<std::size_t>(box.text.size() / kMessageBytesPerLine + 1, 2));
    const float y = top + b * rows;
    const std::uint64_t lineCount = countLines(*font, box.text, kMessageWrapWidth);
    // The counter may have wrapped below 0; taken unsigned its remainder still blinks evenly.
    if (first + 2 < 0 || static_cast<std::uint64_t>(first + 2) < lineCount) {
        // Shown for 15 of every 32 counts. A counter of -1 becomes 4294967295, whose remainder is
        // 31, so the sign is hidden, and at 0 it shows again.
        if (static_cast<std::uint32_t>(box.blinkCounter) % kBlinkPeriod < kBlinkShown)
            addMenuTextQuads(quads, menu, *font, kMoreSign, 320.0f, y, kMoreSignColour);
    }
    if (box.choices.empty())
        return;
    // One more gap than there are choices spreads their centres evenly: a single choice is centred
    // at 320, two at about 213 and 427.
    const float spacing = kPictureWidth / static_cast<float>(box.choices.size() + 1);
    for (std::size_t i = 0; i < box.choices.size(); ++i) {
        const std::string& choice = box.choices[i];
        const float w = textWidth(*font, choice);
        const float x = static_cast<float>(i + 1) * spacing - w / 2.0f;
        // A negative selectedChoice highlights nothing; it is tested before the cast, which would
        // make it a large index.
        const bool selected = box.selectedChoice >= 0 && static_cast<std::size_t>(box.selectedChoice) == i;
        // Added before the choice's text so that it lies beneath it, reaching 12 pixels past each
        // side and 3 above and below.
        if (selected)
            addMenuAtlasQuad(quads, menu, "SPRITE_GLOW", x - 12.0f, y - 3.0f, w + 24.0f,
                             static_cast<float>(font->maxHeight) + 6.0f, kGlowColour);
        addMenuTextQuads(quads, menu, *font, choice, x, y, selected ? kSelectedChoiceColour : kChoiceColour);
    }
}

} // namespace duskward
