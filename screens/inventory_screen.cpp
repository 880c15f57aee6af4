// The inventory screen: loading it for a hero, its backdrop, its timers and its frame's quads.
#include "screens/inventory_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace duskward {
namespace {

// Turns a hero's screen file and the item state held in the record into a backdrop picture and a
// list of textured quads. `load` resets the record, then fills the atlas, fonts, backdrop and
// trace profile, and has to succeed before `buildDrawList` returns any quads. Between frames
// `tick` moves the message timer, row glow, pulse and sweep, and `buildDrawList` reads them
// together with the mode, selections and items. Quads are appended from back to front, so the
// order of its numbered steps decides what covers what.
constexpr std::int32_t kAtlasSide = 2048;
constexpr std::int32_t kPictureWidth = kInventoryPictureWidth;
constexpr std::int32_t kPictureHeight = kInventoryPictureHeight;
// In the in-game menu's screen file the font and its bitmap share this name, so `load` looks up
// both with it.
constexpr const char* kListFontName = "BMP_C7_ING";

// One step of the row glow, the pulse and the sweep.
constexpr float kStepMs = 16.666666f;
// Twice the 157 trace columns. The trace's tail is 64 columns long, so from sweep 220 on nothing
// of it is visible until the sweep restarts.
constexpr std::int32_t kSweepEnd = 314;
constexpr std::int32_t kPulseHigh = 255;
constexpr std::int32_t kPulseLow = 64;

// The heart monitor: the trace's columns start at x 443, its profile is read from the lifebar
// bitmap three columns in, and without it the trace fills rows 32..89.
constexpr float kTraceX = 443.0f;
// The lifebar is placed at x 440 and the trace begins at 443, so trace column i lies over bitmap
// column i + 3.
constexpr std::int32_t kTraceProfileColumn = 3;
// Also the lifebar's y in `kPieces`, which lets `load` turn a bitmap row into a picture row by
// adding it.
constexpr std::int32_t kTraceTopRow = 32;
constexpr std::int32_t kTraceBottomRow = 89;
// Red, green and blue, indexed by `inventoryHealthIndex`; it needs one row for each of the four
// indices.
constexpr std::array<std::array<std::uint32_t, 3>, 4> kTraceColours{{
    {35, 188, 215},
    {0, 128, 0},
    {255, 128, 0},
    {255, 0, 0},
}};
// The same for all columns: the trace fades by darkening its colour, not through its alpha.
constexpr std::uint32_t kTraceAlpha = 128;

// Colours, alpha in the high byte and red in the low one.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kHeadingColour = 0xFF0000BDu;
constexpr std::uint32_t kGreyText = 0xFFB4B4B4u;
constexpr std::uint32_t kDimLine = 0xFF808080u;
constexpr std::uint32_t kDialogTextColour = 0xFFB4A8A8u;
constexpr std::uint32_t kUnselectedItem = 0xFFC7C7C7u;
constexpr std::uint32_t kBarDark = 0xFF090A0Bu;
constexpr std::uint32_t kBarLight = 0xFFB8C2C4u;

// The screen's texts.
constexpr std::array<std::int32_t, kInventoryMenuRows> kMenuRowTexts{2, 0, 3, 4};
// Indexed by the `InventoryAction` value, so the order must follow that enumeration: Use (3) shows
// text 11 and Combine (4) shows text 10.
constexpr std::array<std::int32_t, 7> kActionTexts{7, 8, 9, 11, 10, 12, 19};
constexpr std::int32_t kExamineHeadingText = 8;
// The caption of item id n is text 215 + n. The 64-bit type keeps that sum from overflowing for
// any 32-bit id.
constexpr std::int64_t kFirstItemCaptionText = 215;

// The grid: cells from (60, 20), rows 66 apart, two wide cells to a row in the weapons' category
// and five narrow ones in the others.
constexpr float kGridLeft = 60.0f;
constexpr float kGridTop = 20.0f;
constexpr float kGridRowStep = 66.0f;
// A row ends once the next cell would start beyond 396 minus the step. With step 132 cells start
// at 60 and 192; with step 66 at 60, 126, 192, 258 and 324.
constexpr float kGridRight = 396.0f;
constexpr float kEmptyCell = 64.0f;

// Lower texts.
constexpr float kDialogWrap = 576.0f;
constexpr float kExamineWrap = 560.0f;
constexpr float kMessageWrap = 340.0f;

// A bitmap of the screen file and the picture position of its upper left corner. Positions must
// not be negative, because `buildBackdrop` checks just the right and bottom edges while copying.
struct Piece {
    const char* name;
    std::int32_t x;
    std::int32_t y;
};
// Copied in this order, so where two pieces overlap the later one's opaque pixels replace the
// earlier one's.
constexpr std::array<Piece, 7> kPieces{{
    {"BMP_V", 32, 0},
    {"BMP_V2", 396, 0},
    {"BMP_COIN", 32, 270},
    {"BMP_COIN2", 364, 270},
    {"BMP_H", 86, 304},
    {"BMP_H", 220, 304},
    {"BMP_LIFEBAR", 440, 32},
}};

std::uint32_t opaque(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return colourWord(255, red, green, blue);
}

// The grid's lines lighten what lies under them; a crossing is lightened twice.
void lighten(std::uint32_t& pixel)
{
    // Takes one channel out of the word and stops at 255, so that a bright channel cannot carry
    // into its neighbour.
    const auto add = [&](int shift, std::uint32_t amount) {
        return std::min<std::uint32_t>(255, (pixel >> shift & 0xFF) + amount);
    };
    // Shifts 0, 8 and 16 are red, green and blue. Blue gains more than the others, which tints the
    // lines: a pixel of (21, 21, 25) becomes (64, 64, 76).
    pixel = opaque(add(0, 43), add(8, 43), add(16, 51));
}

// Scales by a / 255, rounding down: 215 at a = 128 gives 107. `a` must lie in 0..255, since a
// negative value would turn into a huge unsigned factor.
std::uint32_t scaled(std::uint32_t channel, std::int32_t a)
{
    return channel * static_cast<std::uint32_t>(a) / 255;
}

// Wraps again when the text or width differs from the last call. The font is not compared; `load`
// drops the caches along with the fonts. The returned reference points into the cache, so the next
// rewrap changes its contents.
const std::vector<std::string>& wrapped(WrappedText& cache, const ScreenFont& font, std::string_view text, float width)
{
    // `valid` is tested first because a fresh cache has an empty source and could otherwise pass
    // for an already wrapped empty text.
    if (!cache.valid || cache.width != width || cache.source != text) {
        cache.source.assign(text);
        cache.width = width;
        cache.lines = wrapText(font, text, width);
        cache.valid = true;
    }
    return cache.lines;
}

void addWrappedLines(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, const ScreenFont& font,
                     const std::vector<std::string>& lines, float x, float y, float lineStep, std::uint32_t colour)
{
    for (const std::string& line : lines) {
        addTextQuads(quads, atlas, font, line, x, y, colour);
        y += lineStep;
    }
}

// "ITEM_" and the id in decimal, in a buffer of the caller's.
std::string_view itemBitmapName(std::array<char, 24>& buffer, std::int32_t item)
{
    constexpr std::string_view kPrefix = "ITEM_";
    std::copy(kPrefix.begin(), kPrefix.end(), buffer.begin());
    // The buffer cannot run out: five prefix characters and at most eleven for a 32-bit number
    // with its sign. No terminator is written, so the result is bounded by the view's length and
    // lasts as long as the buffer.
    const auto result = std::to_chars(buffer.data() + kPrefix.size(), buffer.data() + buffer.size(), item);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

} // namespace

// The four results also index `kTraceColours` and pick the digit of the health state bitmap.
// `tick` repeats the limits 76 and 26 for the sweep's pace, so a change here belongs there too.
std::int32_t inventoryHealthIndex(std::int32_t life)
{
    if (life >= 100)
        return 0;
    if (life >= 76)
        return 1;
    if (life >= 26)
        return 2;
    return 3;
}

// Kind 0, which `itemKind` returns for an id outside the list, ends up among the tools. The
// notebook row is not returned for any kind.
std::int32_t categoryOfKind(std::int32_t kind)
{
    if (kind == 1 || kind == 2)
        return kWeaponCategory;
    if (kind == 3)
        return kDocumentCategory;
    return kToolCategory;
}

// Paints in three layers over one picture: the gradient sets all pixels, the grid lightens what is
// there, and the pieces overwrite both. Running the grid last would draw its lines across the
// artwork.
std::vector<std::uint32_t> InventoryScreen::buildBackdrop(const ScreenFile& screen)
{
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
    // Unchecked access; each loop below keeps x and y inside the picture itself.
    const auto at = [&picture](std::int32_t x, std::int32_t y) -> std::uint32_t& {
        return picture[static_cast<std::size_t>(y) * kPictureWidth + static_cast<std::size_t>(x)];
    };
    // The gradient: the panel at the upper left darkens downward to its own tint; around it the
    // picture brightens toward row 304 and fades again to the bottom.
    for (std::int32_t y = 0; y < kPictureHeight; ++y) {
        const float fy = static_cast<float>(y);
        // Rises from 0 at the top to 1 at row 304, then falls to nearly 0 at row 479. At row 152
        // it is 0.5, which makes the outside colour (11, 11, 13).
        const float t = y < 304 ? fy / 304.0f : 1.0f - (fy - 304.0f) / 176.0f;
        const float s = fy / 320.0f;
        const auto panel =
            opaque(static_cast<std::uint32_t>(11.0f + 10.0f * s), static_cast<std::uint32_t>(12.0f + 9.0f * s),
                   static_cast<std::uint32_t>(13.0f + 12.0f * s));
        const auto grey = static_cast<std::uint32_t>(1.0f + 20.0f * t);
        const auto outside = opaque(grey, grey, static_cast<std::uint32_t>(1.0f + 24.0f * t));
        for (std::int32_t x = 0; x < kPictureWidth; ++x)
            at(x, y) = (x >= 40 && x <= 399 && y < 320) ? panel : outside;
    }
    // The grid: every 40 pixels, kept off the panel above row 304.
    for (std::int32_t x = 0; x <= 600; x += 40)
        for (std::int32_t y = (x >= 40 && x <= 360) ? 304 : 0; y < kPictureHeight; ++y)
            lighten(at(x, y));
    // Horizontal lines are tested per pixel: rows 0 to 280 are drawn left of and right of the
    // panel, rows 320 to 440 across the full width.
    for (std::int32_t y = 0; y <= 440; y += 40) {
        for (std::int32_t x = 0; x < kPictureWidth; ++x)
            if (y >= 304 || x <= 40 || x >= 400)
                lighten(at(x, y));
    }
    // The pieces: their opaque pixels only.
    for (const Piece& piece : kPieces) {
        const ScreenBitmap* bitmap = screen.findBitmap(piece.name);
        if (!bitmap)
            continue;
        // The used part can be smaller than the bitmap. It limits the loops, while the stride
        // below stays the full width.
        const std::int32_t width = std::min(bitmap->usedWidth, bitmap->width);
        const std::int32_t height = std::min(bitmap->usedHeight, bitmap->height);
        for (std::int32_t row = 0; row < height; ++row) {
            for (std::int32_t column = 0; column < width; ++column) {
                const std::size_t from = static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap->width) +
                                         static_cast<std::size_t>(column);
                const std::int64_t x = std::int64_t{piece.x} + column;
                const std::int64_t y = std::int64_t{piece.y} + row;
                // Skips pixels that the bitmap's data does not hold or that would fall past the
                // right or bottom edge of the picture.
                if (from >= bitmap->pixels.size() || x >= kPictureWidth || y >= kPictureHeight)
                    continue;
                // Alpha 0 leaves the backdrop showing. Any other alpha is raised to 255, so a
                // half-transparent pixel replaces the backdrop without blending.
                const std::uint32_t pixel = bitmap->pixels[from];
                if (pixel >> 24 != 0)
                    at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = pixel | 0xFF000000u;
            }
        }
    }
    return picture;
}

bool InventoryScreen::load(const std::string& gameFolder, std::int32_t forHero, const ScreenFile& inGameMenu)
{
    *this = InventoryScreen{};
    // Read into a local first, so a failed read leaves the reset record empty. The reset also
    // clears mode, items, life and dialog, so these have to be filled in after loading.
    ScreenFile file;
    if (!readScreenFile(gameFolder, forHero == 1 ? "INT/invent1" : "INT/invent2", file) || file.fonts.empty())
        return false;
    screen = std::move(file);
    // Any value other than 1 counts as hero 0, matching the choice of file above.
    hero = forHero == 1 ? 1 : 0;
    sections = readScreenCsvSections(screen.dataTexts);

    // The atlas: white for bars and frames, every bitmap of the screen, and the list font's
    // bitmap from the in-game menu. A bitmap that no longer fits is left out.
    atlas = makeScreenAtlas(kAtlasSide, kAtlasSide);
    // The trace, bars and selection frame look up "WHITE". Adding it before the bitmaps means they
    // cannot use up its room.
    addWhiteToAtlas(atlas, true);
    for (const ScreenBitmap& bitmap : screen.bitmaps)
        addToAtlas(atlas, bitmap);
    if (const ScreenBitmap* listBitmap = inGameMenu.findBitmap(kListFontName))
        addToAtlas(atlas, *listBitmap);
    // Without a font of that name `listFont` stays empty and the line height 0. If several carry
    // it, the last one is kept.
    for (const ScreenFont& font : inGameMenu.fonts) {
        if (font.name == kListFontName) {
            listFont = font;
            listLineHeight = font.maxHeight;
        }
    }

    backdrop = buildBackdrop(screen);

    // The trace's profile: per column, the rows that the lifebar's artwork covers.
    const ScreenBitmap* lifebar = screen.findBitmap("BMP_LIFEBAR");
    // Each column starts with the full height and is narrowed where artwork is found. Columns
    // outside the lifebar, or with no covered pixel, keep the full height.
    for (std::size_t i = 0; i < kTraceColumns; ++i) {
        traceTop[i] = static_cast<float>(kTraceTopRow);
        traceBottom[i] = static_cast<float>(kTraceBottomRow);
        if (!lifebar)
            continue;
        const std::int64_t column = static_cast<std::int64_t>(i) + kTraceProfileColumn;
        if (column >= std::min(lifebar->usedWidth, lifebar->width))
            continue;
        std::int64_t first = -1;
        std::int64_t last = -1;
        // Finds the first and last covered row of the column. Gaps between them are not recorded,
        // so the trace spans them.
        for (std::int64_t row = 0; row < std::min(lifebar->usedHeight, lifebar->height); ++row) {
            const auto from = static_cast<std::size_t>(row * lifebar->width + column);
            if (from < lifebar->pixels.size() && lifebar->pixels[from] >> 24 != 0) {
                if (first < 0)
                    first = row;
                last = row;
            }
        }
        // The bottom is the edge after the last row. Covered rows 10 to 20 give top 42 and bottom
        // 53, eleven rows. Artwork starting below the trace's limit gives a bottom not under its
        // top, and `buildDrawList` skips that column.
        if (first >= 0) {
            traceTop[i] = static_cast<float>(std::max<std::int64_t>(kTraceTopRow + first, kTraceTopRow));
            traceBottom[i] = static_cast<float>(std::min<std::int64_t>(kTraceTopRow + last + 1, kTraceBottomRow));
        }
    }
    // Set last, after everything that `buildDrawList` relies on has been built.
    loaded = true;
    return true;
}

bool InventoryScreen::tick(float elapsedMs)
{
    // An infinite time would keep the step loop running forever, and NaN would stick in the
    // remainder and stop the steps for good. Such values and negative ones count as no time
    // passed.
    if (!std::isfinite(elapsedMs) || elapsedMs < 0.0f)
        elapsedMs = 0.0f;
    // A message whose time is already 0 is left alone, so a text set without a time stays on
    // screen.
    if (messageTime > 0.0f) {
        messageTime -= elapsedMs;
        if (messageTime <= 0.0f)
            messageText.clear();
    }
    // Hides the text-wrapping function of the same name inside `tick`. It is set once even if a
    // long frame restarts the sweep several times.
    bool wrapped = false;
    tickRemainder += elapsedMs;
    // Spends the time in whole steps and carries the rest over: 40 ms makes two steps and leaves
    // about 6.7 ms. This keeps the animation speed independent of the frame rate.
    while (tickRemainder >= kStepMs) {
        tickRemainder -= kStepMs;
        for (std::size_t r = 0; r < rowGlow.size(); ++r) {
            const auto row = static_cast<std::int32_t>(r);
            const bool lit = (mode == InventoryMode::Menu && menuRow == row) ||
                             (mode == InventoryMode::Actions && actionSelection == row);
            // A lit row jumps to 8 at once and loses 1 per step afterwards, so its line takes
            // eight steps, about 133 ms, to slide back. Menu and action rows share these entries.
            rowGlow[r] = lit ? 8 : std::max(0, rowGlow[r] - 1);
        }
        pulse += pulseStep;
        // Clamps, then reverses. From 255 the 24th step reaches 63, is set to 64 and turns upward;
        // another 24 steps lead back to 255, a cycle of about 800 ms.
        if (pulse > kPulseHigh || pulse < kPulseLow) {
            pulse = pulse > kPulseHigh ? kPulseHigh : kPulseLow;
            pulseStep = -pulseStep;
        }
        // The heart beats faster as the hero weakens.
        sweep += life >= 76 ? 2 : life >= 26 ? 3 : 4;
        // At 2 per step a sweep takes 158 steps, about 2.6 s; at 3 it takes 105 steps, 1.75 s; at
        // 4 it takes 79, about 1.3 s.
        if (sweep > kSweepEnd) {
            sweep = 0;
            wrapped = true;
        }
    }
    return wrapped;
}

// The view points into the loaded screen's texts, so it must not be kept across a `load`.
std::string_view InventoryScreen::textView(std::int64_t index) const
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= screen.texts.size())
        return {};
    return screen.texts[static_cast<std::size_t>(index)];
}

std::optional<AtlasEntry> InventoryScreen::findAtlasEntry(std::string_view name) const
{
    // The qualification is needed: inside the class the plain name means this member function.
    return duskward::findAtlasEntry(atlas, name);
}

std::int32_t InventoryScreen::itemKind(std::int32_t item) const
{
    if (item < 0 || static_cast<std::size_t>(item) >= sections.numbers.size())
        return 0;
    return sections.numbers[static_cast<std::size_t>(item)];
}

// The order of the list is the order of the lines on screen, and `actionSelection` is an index
// into it. The notebook row and unknown categories offer no actions.
std::vector<std::int32_t> itemActions(const InventoryScreen& screen, std::int32_t category, std::int32_t item)
{
    switch (category) {
    case kWeaponCategory:
        // Items of kind 2 share the weapons' category but can just be examined.
        if (screen.itemKind(item) == 2)
            return {InventoryAction::Examine};
        return {InventoryAction::Equip, InventoryAction::Examine, InventoryAction::Reload};
    case kToolCategory:
        return {InventoryAction::Use, InventoryAction::Examine, InventoryAction::Combine, InventoryAction::Separate};
    case kDocumentCategory:
        return {InventoryAction::Read, InventoryAction::Examine};
    default:
        return {};
    }
}

void addMenuLine(const InventoryScreen& screen, std::vector<OverlayQuad>& quads, std::int32_t row, float y,
                 std::string_view text, bool selected, bool active)
{
    // A row outside the glow table is drawn without any slide.
    const std::int32_t glow = row >= 0 && static_cast<std::size_t>(row) < screen.rowGlow.size()
                                  ? screen.rowGlow[static_cast<std::size_t>(row)]
                                  : 0;
    // The text starts at 456 at rest and at 440 with full glow 8; the bar and line bitmap move
    // along with it.
    const float textX = 456.0f - 2.0f * static_cast<float>(glow);
    // While an item is still being chosen, the action lines are shown inactive, so none of them is
    // highlighted.
    const bool lit = selected && active;
    // The bar reaches the picture's right and bottom edges; a later line covers its lower part.
    addGradientBar(quads, screen.atlas, textX - 10.0f, y - 1.0f, kPictureWidth - (textX - 10.0f),
                   kPictureHeight - (y - 1.0f), kBarDark, lit ? kBarLight : kBarDark);
    addAtlasQuad(quads, screen.atlas, lit ? "BMP_LINE_SELECTION" : "BMP_LINE_NOSELECTION", textX - 10.0f, y - 4.0f,
                 kGreyText);
    if (!screen.screen.fonts.empty())
        addTextQuads(quads, screen.atlas, screen.screen.fonts.front(), text, textX, y,
                     lit ? fadeColour(0xFFFFFF, static_cast<float>(screen.pulse) / 255.0f) : kGreyText);
}

// Draws two full-height sides, one pixel wide, with six-pixel hooks at top and bottom. For a frame
// 66 wide, the middle 54 pixels of both horizontal edges stay open.
void addSelectionFrame(const InventoryScreen& screen, std::vector<OverlayQuad>& quads, float x, float y, float width,
                       float height, std::uint32_t colour)
{
    const AtlasEntry* white = findEntry(screen.atlas.entries, "WHITE");
    if (!white)
        return;
    const auto bar = [&](float left, float top, float w, float h) {
        addEntryQuad(quads, *white, screen.atlas.width, screen.atlas.height, left, top, w, h, colour);
    };
    bar(x, y, 1.0f, height);
    bar(x + width - 1.0f, y, 1.0f, height);
    bar(x, y, 6.0f, 1.0f);
    bar(x, y + height - 1.0f, 6.0f, 1.0f);
    bar(x + width - 6.0f, y, 6.0f, 1.0f);
    bar(x + width - 6.0f, y + height - 1.0f, 6.0f, 1.0f);
}

const std::vector<OverlayQuad>& InventoryScreen::buildDrawList()
{
    std::vector<OverlayQuad>& quads = frame.quads;
    // Clearing keeps the capacity, and the returned reference is to this same list, so its
    // contents last until the next call.
    quads.clear();
    if (!loaded)
        return quads;
    const float lineHeight = static_cast<float>(listLineHeight);
    const float wrappedLineStep = lineHeight + 2.0f;

    // 1. The heart monitor's trace behind the sweep, fading away from it.
    const std::int32_t health = inventoryHealthIndex(life);
    if (const AtlasEntry* white = findEntry(atlas.entries, "WHITE")) {
        // The sweep runs on past the last column: at 200 all 157 columns are still considered, and
        // their brightness decides what remains.
        const std::int64_t shown = std::min<std::int64_t>(std::max(sweep, 0), static_cast<std::int64_t>(kTraceColumns));
        for (std::int64_t i = 0; i < shown; ++i) {
            // The column just behind the sweep gets 252, and each one further back 4 less. At
            // sweep 100, column 68 gets 128 and column 36 gets 0 and is skipped.
            const auto a = static_cast<std::int32_t>(std::min<std::int64_t>(255, 4 * (i - sweep) + 256));
            const auto column = static_cast<std::size_t>(i);
            if (a <= 0 || traceBottom[column] <= traceTop[column])
                continue;
            const auto& rgb = kTraceColours[static_cast<std::size_t>(health)];
            addEntryQuad(quads, *white, atlas.width, atlas.height, kTraceX + static_cast<float>(i), traceTop[column],
                         1.0f, traceBottom[column] - traceTop[column],
                         colourWord(kTraceAlpha, scaled(rgb[0], a), scaled(rgb[1], a), scaled(rgb[2], a)));
            // Must directly follow the call above, because it marks the quad that was just
            // appended.
            quads.back().onePixelWide = 1;
        }
    }
    // 2, 3. The hero's portrait and health state.
    addAtlasQuad(quads, atlas, hero == 1 ? "BMP_MIREVA" : "BMP_HARROWELL", 516.0f, 2.0f, kWhite);
    std::array<char, 16> stateName{'B', 'M', 'P', '_', 'L', 'I', 'F', 'E', '_', 'S', 'T', 'A', 'T', 'E', '_'};
    // Fills the sixteenth and last character: health 0 gives "BMP_LIFE_STATE_1" and 3 gives
    // "BMP_LIFE_STATE_4". There is no terminator, hence the view with an explicit length.
    stateName[15] = static_cast<char>('1' + health);
    addAtlasQuad(quads, atlas, std::string_view(stateName.data(), stateName.size()), 420.0f, 20.0f, kWhite);
    // 4.
    if (screen.fonts.empty())
        return quads;
    const ScreenFont& screenFont = screen.fonts.front();

    // 5. The save dialog stands alone.
    if (mode == InventoryMode::Dialog) {
        addTextQuads(quads, atlas, screenFont, dialog.title, 416.0f, 160.0f, kHeadingColour);
        for (std::size_t j = 0; j < dialog.lines.size(); ++j)
            addTextQuads(quads, atlas, listFont, dialog.lines[j], 60.0f, 20.0f + static_cast<float>(j) * lineHeight,
                         static_cast<std::int64_t>(j) == dialog.selected ? kWhite : kDimLine);
        // Each text has its own cache; sharing one would rewrap both in every frame.
        for (std::size_t t = 0; t < dialog.texts.size(); ++t)
            addWrappedLines(quads, atlas, listFont,
                            wrapped(frame.dialogTexts[t], listFont, dialog.texts[t], kDialogWrap), 32.0f,
                            t == 0 ? 332.0f : 416.0f, wrappedLineStep, kDialogTextColour);
        // Leaving here also keeps the timed message off the screen while the dialog is open.
        return quads;
    }

    // 6. The heading, or in the menu its four rows.
    const bool listing = mode == InventoryMode::Items || mode == InventoryMode::Actions;
    // Clamped because it indexes the four heading texts, whatever `menuRow` holds.
    const std::size_t row = static_cast<std::size_t>(std::clamp(menuRow, 0, kInventoryMenuRows - 1));
    if (mode == InventoryMode::Message) {
        addTextQuads(quads, atlas, screenFont, textView(kExamineHeadingText), 448.0f, 200.0f, kHeadingColour);
    } else if (listing) {
        addTextQuads(quads, atlas, screenFont, textView(kMenuRowTexts[row]), 448.0f, 200.0f, kHeadingColour);
    } else if (mode == InventoryMode::Menu) {
        // Goes from top to bottom, since each line's bar reaches down to the picture's edge and
        // would cover lines drawn before it below.
        for (std::int32_t j = 0; j < kInventoryMenuRows; ++j)
            addMenuLine(*this, quads, j, 200.0f + 40.0f * static_cast<float>(j),
                        textView(kMenuRowTexts[static_cast<std::size_t>(j)]), j == menuRow, true);
    }

    // 7. The selected item's actions.
    if (listing) {
        for (std::size_t j = 0; j < actions.size(); ++j) {
            const std::int32_t action = actions[j];
            // An action outside the table still gets its line, with an empty name, so the line
            // numbers keep matching `actionSelection`.
            const std::string_view name = action >= 0 && static_cast<std::size_t>(action) < kActionTexts.size()
                                              ? textView(kActionTexts[static_cast<std::size_t>(action)])
                                              : std::string_view{};
            const auto line = static_cast<std::int32_t>(j);
            addMenuLine(*this, quads, line, 240.0f + 40.0f * static_cast<float>(j), name, line == actionSelection,
                        mode == InventoryMode::Actions);
        }
    }

    // 8. The grid of the category's items.
    if (mode == InventoryMode::Menu || listing) {
        // The spacing depends on the category alone; the size of a cell follows its bitmap.
        const float step = menuRow == kWeaponCategory ? 132.0f : 66.0f;
        const AtlasEntry* fallback = findEntry(atlas.entries, "DEFAULT");
        float x = kGridLeft;
        float y = kGridTop;
        std::array<char, 24> nameBuffer{};
        for (std::size_t k = 0; k < items.size(); ++k) {
            const InventoryListEntry& entry = items[k];
            const AtlasEntry* bitmap = findEntry(atlas.entries, itemBitmapName(nameBuffer, entry.item));
            if (!bitmap)
                bitmap = fallback;
            const float cellWidth = bitmap ? static_cast<float>(bitmap->width) : kEmptyCell;
            const float cellHeight = bitmap ? static_cast<float>(bitmap->height) : kEmptyCell;
            // In the menu the grid is a preview of the category, so no item is marked there.
            const bool selected = static_cast<std::int64_t>(k) == itemSelection && mode != InventoryMode::Menu;
            if (bitmap)
                addEntryQuad(quads, *bitmap, atlas.width, atlas.height, x + 1.0f, y, cellWidth, cellHeight,
                             selected ? kWhite : kUnselectedItem);
            // Right-aligned two pixels inside the cell's lower right corner, by subtracting the
            // text's width.
            if (!entry.countText.empty())
                addTextQuads(quads, atlas, listFont, entry.countText,
                             x + cellWidth - textWidth(listFont, entry.countText) - 2.0f,
                             y + cellHeight - lineHeight - 2.0f, kGreyText);
            // Drawn after the picture and count so that it lies over them. White marks that the
            // item is chosen and an action is being picked, grey that the choice is still among
            // the items.
            if (selected)
                addSelectionFrame(*this, quads, x - 1.0f, y - 1.0f, cellWidth + 2.0f, cellHeight + 1.0f,
                                  mode == InventoryMode::Actions ? kWhite : kGreyText);
            // The next cell one step to the right, unless it would pass the grid's right edge.
            x += step;
            // `x` already holds the next cell's start here. In the narrow grid 390 exceeds 330, so
            // the sixth item begins a new row at 60.
            if (x > kGridRight - step) {
                x = kGridLeft;
                y += kGridRowStep;
            }
        }
    }

    // 9. The examined item's text, or the selected item's caption.
    if (mode == InventoryMode::Message) {
        addWrappedLines(quads, atlas, listFont, wrapped(frame.examine, listFont, examineText, kExamineWrap), 40.0f,
                        340.0f, wrappedLineStep, kWhite);
    } else if (listing && itemSelection >= 0 && static_cast<std::size_t>(itemSelection) < items.size()) {
        // Item 12 shows text 227. An id that leads outside the texts gives an empty caption.
        const std::int64_t caption = kFirstItemCaptionText + items[static_cast<std::size_t>(itemSelection)].item;
        addTextQuads(quads, atlas, listFont, textView(caption), 40.0f, 340.0f, kWhite);
    }

    // 10. The timed message.
    if (!messageText.empty())
        addWrappedLines(quads, atlas, listFont, wrapped(frame.message, listFont, messageText, kMessageWrap), 52.0f,
                        280.0f, wrappedLineStep, kWhite);
    return quads;
}

} // namespace duskward
