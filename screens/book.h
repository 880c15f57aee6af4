#pragma once
// The book reader's record, the `Viewer` member `book`: the game's documents and the hero's
// notebook, laid out into pages and shown one page at a time (screen type Book).
//
// A document is a screen file whose first text is written in a small tag language; the notebook
// is the screen file "INT/ntbk1" (the second hero) or "INT/ntbk2" (the first), and its pages are
// the screen texts the level scripts noted for the hero, each behind the notebook's own prefix
// and each starting on a new page. Words are runs of bytes other than blank, tab, line feed and
// carriage return, so line ends in a text do not break lines; lines break only where the next
// word would pass the text window's right edge, at a br tag, and pages at an eop or bitmap tag or
// when the next line would pass the window's bottom.
//
// Tags are "<", a tag text and the next ">"; a "<" without ">" drops the rest of the text. The
// name is matched by prefix, case-sensitively: bitmap (file="name": a page drawn over the picture
// "\book\name"), eop (a new page, the pen back to the window's top on the next line), br (a line,
// even an empty one), window (the text window in half-resolution units, either as margins
// left=, right=, top=, bottom= or as x=, y=, w=, h=) and font (hspacing=, the extra advance after
// every character, kept from one text to the next; vspacing=, added to the font's height as the
// line height). Attributes are found anywhere in the tag text by plain search.
//
// Everything is laid out once per opening in 640 x 480 picture space; turning a page rebuilds
// only its quad list, kept in the record so that its storage is reused. The book's texts are drawn
// in its screen file's first font, whose bitmap the atlas holds turned white (alpha the brightest
// channel), so the text takes the colour it is drawn with.
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/screen_atlas.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

inline constexpr std::int32_t kBookAtlasWidth = 2048;
inline constexpr std::int32_t kBookAtlasHeight = 1024;
// Put in front of every noted text: character spacing -1, the window 20..620 x 20..460 and an
// empty first line.
inline constexpr std::string_view kNotebookPrefix =
    "<font hspacing= -1><window left=10 right=10 top=10 bottom=10><br> ";

// One line of a page: the left edge of the line and the top of its glyph rows, in picture space,
// and its words joined by single blanks.
struct TextRun {
    float x = 0;
    float y = 0;
    std::string text;

    bool operator==(const TextRun&) const = default;
};

struct BookPage {
    std::string picture; // the page's background picture under "\book\"; empty for a framed page
    std::vector<TextRun> runs;

    bool operator==(const BookPage&) const = default;
};

// The text window of the layout, in picture space.
struct LayoutBox {
    float left = 0;
    float top = 0;
    float right = 640;
    float bottom = 480;

    bool operator==(const LayoutBox&) const = default;
};

struct Book {
    bool loaded = false; // the last load succeeded
    ScreenFile screen;
    std::vector<BookPage> pages;
    std::int32_t currentPage = 0;
    bool isNotebook = false; // a notebook shows no page counter
    std::int32_t hspacing = 0;
    ScreenAtlas atlas; // kBookAtlasWidth x kBookAtlasHeight once built
    // The current page's quads, rebuilt by `buildPageDrawList`.
    std::vector<OverlayQuad> pageQuads;

    // Empties the book: not loaded, no pages, page 0, not a notebook, spacing 0, an empty atlas
    // (whose pixel storage is kept for the next build).
    void reset();
    // Loads the document `name` (a path of the game folder, "book/diary"): its screen file, the
    // atlas and the layout of its first text. False when the name is one the game folder may not
    // be left by, the file cannot be read, holds no text or its first text makes no page.
    bool load(const std::string& gameFolder, const std::string& name);
    // Loads the notebook of hero 1 ("INT/ntbk1") or of any other hero ("INT/ntbk2") with the
    // noted texts in list order, ids outside the screen's texts skipped. One empty page when
    // nothing was laid out; false only when the screen file cannot be read.
    bool loadNotebook(const std::string& gameFolder, std::int32_t hero, std::span<const std::int32_t> notedIds);
    // Lays one text out and appends its pages. Nothing without a font.
    void layoutText(std::string_view text);
    // The atlas: "WHITE" (4 x 4, whole), then every bitmap of the screen file in file order, the
    // font's bitmap turned white.
    void buildAtlas();
    // The current page's quads into `pageQuads`; empty when the book is not loaded or the page
    // does not exist.
    const std::vector<OverlayQuad>& buildPageDrawList();
    // The glyph quads of a text in the book's font and spacing with the pen at (x, y).
    void addTextQuads(std::vector<OverlayQuad>& quads, std::string_view text, float x, float y,
                      std::uint32_t colour) const;
    std::optional<AtlasEntry> findAtlasEntry(std::string_view name) const;
    // The first font of the screen file; null when it has none.
    const ScreenFont* font() const;
};

// A number attribute of a tag text: after the first "name=", any blanks, then a signed decimal
// integer read as far as it goes (0 without digits), held at the 32-bit limits. `fallback` when
// the text holds no "name=".
std::int32_t tagNumberAttribute(std::string_view tag, std::string_view name, std::int32_t fallback);
// A text attribute: the bytes between the first `name="` and the next double quote; empty when
// absent or unclosed.
std::string tagTextAttribute(std::string_view tag, std::string_view name);

// The text window a window tag sets: with "left=" in the tag the margins, else the place and size.
LayoutBox windowTagBox(std::string_view tag);

} // namespace duskward
