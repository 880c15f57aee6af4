// The book reader's layout, atlas and page quads (see screens/book.h).
//
// The layout is one pass over the text's bytes with a pending word and a pending line. A word is
// placed when a blank or a tag ends it: when the line already holds words and the line with the
// word would pass the window's right edge, the line is placed first, so a word wider than the
// window stands alone and is never split. Placing a line puts the pen at the window's top on the
// first line after a start or an eop, closes the page first when the line would pass the bottom,
// and moves the pen down by the line height, an empty line too. A page is kept only when it holds
// a line or a picture, so two eop tags in a row make no empty page.
//
// Nothing in a document can make this loop run long or grow without end: it takes each byte
// once, every line makes at most one page and a line's text is bytes of the document. Windows
// turned inside out, line heights of 0 or less and negative spacing only change where lines and
// pages break.
#include "screens/book.h"

#include "common/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace duskward {
namespace {

constexpr std::string_view kNotebookFiles[2] = {"INT/ntbk2", "INT/ntbk1"};
constexpr std::int32_t kNotebookHero = 1;

// The tags, matched by prefix in this order.
constexpr std::string_view kBitmapTag = "bitmap";
constexpr std::string_view kEndOfPageTag = "eop";
constexpr std::string_view kBreakTag = "br";
constexpr std::string_view kWindowTag = "window";
constexpr std::string_view kFontTag = "font";

// The frame of a text page, its arrows and its counter.
constexpr float kRightHalfX = 512;
constexpr float kPreviousX = 8;
constexpr float kNextX = 568;
constexpr float kArrowY = 408;
constexpr float kCounterCentreX = 320;
constexpr float kCounterY = 436;
constexpr std::uint32_t kTextColour = 0xFF000000u;
constexpr std::uint32_t kFrameColour = 0xFFFFFFFFu;
constexpr std::uint32_t kArrowColour = 0xFF404040u;
constexpr std::uint32_t kCounterColour = 0x80000000u;

constexpr std::int32_t kWhiteSide = 4;

bool isLayoutBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The state of one text's layout.
class Layout {
public:
    Layout(Book& book, const ScreenFont& font)
        : book_(book), font_(font), lineHeight_(static_cast<float>(font.maxHeight))
    {
    }

    void run(std::string_view text)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (isLayoutBlank(c)) {
                placeWord();
                ++i;
            } else if (c == '<') {
                placeWord();
                const std::size_t close = text.find('>', i + 1);
                if (close == std::string_view::npos)
                    break; // an unclosed tag drops the rest of the text
                applyTag(text.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                word_.push_back(c);
                ++i;
            }
        }
        placeWord();
        if (!line_.empty())
            placeLine();
        closePage();
    }

private:
    float advance(char c) const
    {
        return glyphAdvance(font_, static_cast<std::uint8_t>(c)) + static_cast<float>(book_.hspacing);
    }

    void placeWord()
    {
        if (word_.empty())
            return;
        if (!line_.empty()) {
            // The width of line + " " + word, summed from the line's start as the pen moves.
            float width = lineWidth_ + advance(' ');
            for (const char c : word_)
                width += advance(c);
            if (box_.left + width > box_.right) {
                placeLine();
            } else {
                line_.push_back(' ');
                line_ += word_;
                lineWidth_ = width;
                word_.clear();
                return;
            }
        }
        line_ = word_;
        lineWidth_ = 0;
        for (const char c : word_)
            lineWidth_ += advance(c);
        word_.clear();
    }

    void placeLine()
    {
        if (!started_) {
            penY_ = box_.top;
            started_ = true;
        }
        if (penY_ + lineHeight_ > box_.bottom)
            closePage();
        if (!line_.empty())
            page_.runs.push_back({box_.left, penY_, line_});
        penY_ += lineHeight_;
        line_.clear();
        lineWidth_ = 0;
    }

    void closePage()
    {
        if (!page_.runs.empty() || !page_.picture.empty())
            book_.pages.push_back(std::move(page_));
        page_ = BookPage{};
        penY_ = box_.top;
    }

    void applyTag(std::string_view tag)
    {
        if (tag.starts_with(kBitmapTag)) {
            if (!line_.empty())
                placeLine();
            closePage();
            page_.picture = tagTextAttribute(tag, "file");
        } else if (tag.starts_with(kEndOfPageTag)) {
            if (!line_.empty())
                placeLine();
            closePage();
            started_ = false;
        } else if (tag.starts_with(kBreakTag)) {
            placeLine();
        } else if (tag.starts_with(kWindowTag)) {
            box_ = windowTagBox(tag);
            if (!started_ || page_.runs.empty())
                penY_ = box_.top;
        } else if (tag.starts_with(kFontTag)) {
            if (tag.find("hspacing") != std::string_view::npos)
                book_.hspacing = tagNumberAttribute(tag, "hspacing", 0);
            lineHeight_ = static_cast<float>(std::int64_t{font_.maxHeight} + tagNumberAttribute(tag, "vspacing", 0));
        }
    }

    Book& book_;
    const ScreenFont& font_;
    LayoutBox box_;
    float lineHeight_ = 0;
    float penY_ = 0;
    bool started_ = false;
    BookPage page_;
    std::string line_;
    float lineWidth_ = 0;
    std::string word_;
};

// The value of `name=` in the tag: where it starts, or npos.
std::size_t attributeValue(std::string_view tag, std::string_view name, std::string_view after)
{
    std::size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        const std::size_t end = at + name.size();
        if (tag.substr(end).starts_with(after))
            return end + after.size();
        ++at;
    }
    return std::string_view::npos;
}

// The font's bitmap as the atlas holds it: white, its alpha the brightest channel where the
// game's alpha is set, clear elsewhere.
void whitenGlyphs(ScreenAtlas& atlas, const AtlasEntry& entry, std::int32_t width, std::int32_t height)
{
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint32_t* row = atlas.pixels.data() + static_cast<std::size_t>(entry.y + y) * atlas.width + entry.x;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            std::uint32_t alpha = 0;
            if ((p >> 24) != 0)
                alpha = std::max({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu});
            row[x] = 0x00FFFFFFu | alpha << 24;
        }
    }
}

} // namespace

std::int32_t tagNumberAttribute(std::string_view tag, std::string_view name, std::int32_t fallback)
{
    std::size_t at = attributeValue(tag, name, "=");
    if (at == std::string_view::npos)
        return fallback;
    while (at < tag.size() && tag[at] == ' ')
        ++at;
    bool negative = false;
    if (at < tag.size() && (tag[at] == '-' || tag[at] == '+')) {
        negative = tag[at] == '-';
        ++at;
    }
    // Held at the limits: a value past them stays there however many digits follow.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    while (at < tag.size() && tag[at] >= '0' && tag[at] <= '9') {
        value = std::min(value * 10 + (tag[at] - '0'), kLimit);
        ++at;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

std::string tagTextAttribute(std::string_view tag, std::string_view name)
{
    const std::size_t at = attributeValue(tag, name, "=\"");
    if (at == std::string_view::npos)
        return {};
    const std::size_t end = tag.find('"', at);
    if (end == std::string_view::npos)
        return {};
    return std::string(tag.substr(at, end - at));
}

LayoutBox windowTagBox(std::string_view tag)
{
    // Half-resolution units; the sums are taken in 64 bits, where no attribute can overflow.
    const auto full = [](std::int64_t value) { return static_cast<float>(2 * value); };
    LayoutBox box;
    if (tag.find("left=") != std::string_view::npos) {
        box.left = full(tagNumberAttribute(tag, "left", 0));
        box.right = 640 - full(tagNumberAttribute(tag, "right", 0));
        box.top = full(tagNumberAttribute(tag, "top", 0));
        box.bottom = 480 - full(tagNumberAttribute(tag, "bottom", 0));
    } else {
        const std::int64_t x = tagNumberAttribute(tag, "x", 0);
        const std::int64_t y = tagNumberAttribute(tag, "y", 0);
        box.left = full(x);
        box.top = full(y);
        box.right = full(x + tagNumberAttribute(tag, "w", 300));
        box.bottom = full(y + tagNumberAttribute(tag, "h", 220));
    }
    return box;
}

void Book::reset()
{
    loaded = false;
    screen = ScreenFile{};
    pages.clear();
    currentPage = 0;
    isNotebook = false;
    hspacing = 0;
    atlas.width = 0;
    atlas.height = 0;
    atlas.pixels.clear();
    atlas.entries.clear();
    atlas.cursorX = 0;
    atlas.cursorY = 0;
    atlas.shelfHeight = 0;
    pageQuads.clear();
}

bool Book::load(const std::string& gameFolder, const std::string& name)
{
    reset();
    if (!isSafeGameName(name) || !readScreenFile(gameFolder, name, screen) || screen.texts.empty())
        return false;
    buildAtlas();
    layoutText(screen.texts.front());
    loaded = !pages.empty();
    return loaded;
}

bool Book::loadNotebook(const std::string& gameFolder, std::int32_t hero, std::span<const std::int32_t> notedIds)
{
    reset();
    if (!readScreenFile(gameFolder, std::string(kNotebookFiles[hero == kNotebookHero ? 1 : 0]), screen))
        return false;
    isNotebook = true;
    buildAtlas();
    std::string text;
    for (const std::int32_t id : notedIds) {
        if (id < 0 || static_cast<std::uint64_t>(id) >= screen.texts.size())
            continue;
        text.assign(kNotebookPrefix);
        text += screen.texts[static_cast<std::size_t>(id)];
        layoutText(text);
    }
    if (pages.empty())
        pages.emplace_back();
    loaded = true;
    return true;
}

void Book::layoutText(std::string_view text)
{
    const ScreenFont* bookFont = font();
    if (!bookFont)
        return;
    Layout(*this, *bookFont).run(text);
}

void Book::buildAtlas()
{
    atlas.width = kBookAtlasWidth;
    atlas.height = kBookAtlasHeight;
    atlas.pixels.assign(static_cast<std::size_t>(kBookAtlasWidth) * kBookAtlasHeight, 0);
    atlas.entries.clear();
    atlas.cursorX = 0;
    atlas.cursorY = 0;
    atlas.shelfHeight = 0;
    addWhiteToAtlas(atlas, false);
    const ScreenFont* bookFont = font();
    for (const ScreenBitmap& bitmap : screen.bitmaps) {
        if (!addToAtlas(atlas, bitmap))
            continue;
        if (bookFont && bitmap.name == bookFont->name)
            whitenGlyphs(atlas, atlas.entries.back(), bitmap.width, bitmap.height);
    }
}

const std::vector<OverlayQuad>& Book::buildPageDrawList()
{
    pageQuads.clear();
    if (!loaded || currentPage < 0 || static_cast<std::size_t>(currentPage) >= pages.size())
        return pageQuads;
    const BookPage& page = pages[static_cast<std::size_t>(currentPage)];
    if (!page.picture.empty()) {
        for (const TextRun& run : page.runs)
            addTextQuads(pageQuads, run.text, run.x, run.y, kTextColour);
        return pageQuads;
    }
    addAtlasQuad(pageQuads, atlas, "BMP_LEFT", 0, 0, kFrameColour);
    addAtlasQuad(pageQuads, atlas, "BMP_RIGHT", kRightHalfX, 0, kFrameColour);
    for (const TextRun& run : page.runs)
        addTextQuads(pageQuads, run.text, run.x, run.y, kTextColour);
    if (currentPage > 0)
        addAtlasQuad(pageQuads, atlas, "BMP_PREV", kPreviousX, kArrowY, kArrowColour);
    if (static_cast<std::size_t>(currentPage) + 1 < pages.size())
        addAtlasQuad(pageQuads, atlas, "BMP_NEXT", kNextX, kArrowY, kArrowColour);
    const ScreenFont* bookFont = font();
    if (!isNotebook && pages.size() > 1 && bookFont) {
        // "2/7": written into a fixed buffer, so that turning a page allocates nothing.
        char counter[32];
        const int length = std::snprintf(counter, sizeof counter, "%d/%zu", currentPage + 1, pages.size());
        const std::string_view text(counter, static_cast<std::size_t>(std::clamp(length, 0, 31)));
        const float width = textWidth(*bookFont, text, static_cast<float>(hspacing));
        addTextQuads(pageQuads, text, kCounterCentreX - width / 2, kCounterY, kCounterColour);
    }
    return pageQuads;
}

void Book::addTextQuads(std::vector<OverlayQuad>& quads, std::string_view text, float x, float y,
                        std::uint32_t colour) const
{
    const ScreenFont* bookFont = font();
    if (bookFont)
        duskward::addTextQuads(quads, atlas, *bookFont, text, x, y, colour, static_cast<float>(hspacing));
}

std::optional<AtlasEntry> Book::findAtlasEntry(std::string_view name) const
{
    return duskward::findAtlasEntry(atlas, name);
}

const ScreenFont* Book::font() const
{
    return screen.fonts.empty() ? nullptr : &screen.fonts.front();
}

} // namespace duskward
