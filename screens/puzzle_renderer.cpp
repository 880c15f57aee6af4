#include "screens/puzzle_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace duskward {
namespace {

constexpr std::uint32_t kAlphaMask = 0xFF000000u;
// Half blend (mode 2) weighs the source's alpha by this instead of 255.
constexpr std::uint32_t kHalfBlendScale = 127;
// Text pens further left than this are held here before they become integers: no glyph (its
// width is below 2^33 even in a font built by hand) reaches the picture from there.
constexpr float kLeftmostPen = -1099511627776.0f; // -2^40
// A pen past the right edge draws nothing and ends its text.
constexpr float kRightmostPen = static_cast<float>(kPuzzlePictureWidth);
// A glyph without width advances by this share of the font's height.
constexpr float kBlankAdvanceShare = 0.3f;

enum class SpriteBlend { Blend, Add, Shade };

constexpr std::uint32_t channelOf(std::uint32_t pixel, int shift)
{
    return pixel >> shift & 0xFFu;
}

constexpr std::uint32_t modulationFactor(std::uint32_t channel)
{
    return channel >= 128 ? 255 : 2 * channel;
}

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | g << 8 | b << 16;
}

// Spends `steps` of the frame's work; false, with the work used up, when they do not fit.
bool takeWork(PuzzlePicture& picture, std::uint64_t steps)
{
    if (picture.work >= kPuzzleFrameWorkLimit || steps > kPuzzleFrameWorkLimit - picture.work) {
        picture.work = kPuzzleFrameWorkLimit;
        return false;
    }
    picture.work += steps;
    return true;
}

bool workLeft(const PuzzlePicture& picture)
{
    return picture.work < kPuzzleFrameWorkLimit;
}

bool drawable(const PuzzlePicture& picture)
{
    return picture.pixels.size() == kPuzzlePixelCount;
}

// The modulation of `modulateColour` with the colour's three factors worked out once.
struct Modulation {
    std::uint32_t red = 255;
    std::uint32_t green = 255;
    std::uint32_t blue = 255;

    explicit Modulation(std::uint32_t colour)
        : red(modulationFactor(channelOf(colour, 0))), green(modulationFactor(channelOf(colour, 8))),
          blue(modulationFactor(channelOf(colour, 16)))
    {
    }

    std::uint32_t operator()(std::uint32_t pixel) const
    {
        return (pixel & kAlphaMask) | rgb(channelOf(pixel, 0) * red / 255, channelOf(pixel, 8) * green / 255,
                                          channelOf(pixel, 16) * blue / 255);
    }
};

template <SpriteBlend kBlend>
std::uint32_t blendChannel(std::uint32_t s, std::uint32_t d, std::uint32_t h)
{
    if constexpr (kBlend == SpriteBlend::Add)
        return std::min<std::uint32_t>(255, d + s * h / 255);
    else if constexpr (kBlend == SpriteBlend::Shade)
        return (255 - s) * d / 255;
    else
        return (s * h + (255 - h) * d) / 255;
}

// One row of a sprite: `count` source pixels onto as many targets.
template <SpriteBlend kBlend>
void blendRow(const std::uint32_t* source, std::uint32_t* target, std::size_t count, const Modulation& modulation,
              std::uint32_t alphaScale)
{
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t s = modulation(source[j]);
        const std::uint32_t d = target[j];
        const std::uint32_t h = (s >> 24) * alphaScale / 255;
        target[j] = kAlphaMask | rgb(blendChannel<kBlend>(channelOf(s, 0), channelOf(d, 0), h),
                                     blendChannel<kBlend>(channelOf(s, 8), channelOf(d, 8), h),
                                     blendChannel<kBlend>(channelOf(s, 16), channelOf(d, 16), h));
    }
}

template <SpriteBlend kBlend>
void blitRows(PuzzlePicture& picture, const ScreenBitmap& bitmap, std::int64_t x, std::int64_t y,
              std::int64_t drawnWidth, std::int64_t drawnHeight, const Modulation& modulation,
              std::uint32_t alphaScale)
{
    const std::int64_t firstRow = std::max<std::int64_t>(0, -y);
    const std::int64_t endRow = std::min<std::int64_t>(drawnHeight, kPuzzlePictureHeight - y);
    const std::int64_t firstColumn = std::max<std::int64_t>(0, -x);
    const std::int64_t endColumn = std::min<std::int64_t>(drawnWidth, kPuzzlePictureWidth - x);
    if (firstRow >= endRow || firstColumn >= endColumn)
        return;
    const auto sourceSize = static_cast<std::int64_t>(bitmap.pixels.size());
    for (std::int64_t i = firstRow; i < endRow; ++i) {
        if (!takeWork(picture, static_cast<std::uint64_t>(endColumn - firstColumn)))
            return;
        // Row i starts at element i x width of the array, whatever the display width.
        const std::int64_t rowStart = i * std::int64_t{bitmap.width};
        const std::int64_t first = std::max(firstColumn, -rowStart);
        const std::int64_t end = std::min(endColumn, sourceSize - rowStart);
        if (first >= end)
            continue;
        const std::uint32_t* source = bitmap.pixels.data() + (rowStart + first);
        std::uint32_t* target = picture.pixels.data() + ((y + i) * kPuzzlePictureWidth + x + first);
        blendRow<kBlend>(source, target, static_cast<std::size_t>(end - first), modulation, alphaScale);
    }
}

// A weighted channel, clamped to 0..255 and truncated; a value that is not a number gives 0.
std::uint32_t weightedChannel(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value < 255.0f ? static_cast<std::uint32_t>(value) : 255;
}

// The first and end pixel of a triangle's span along one axis of `size` pixels.
void triangleSpan(float low, float high, std::int32_t size, std::int32_t& first, std::int32_t& end)
{
    const auto limit = static_cast<float>(size);
    first = static_cast<std::int32_t>(std::clamp(std::floor(low), 0.0f, limit));
    end = static_cast<std::int32_t>(std::clamp(std::ceil(high), 0.0f, limit));
}

// The width of a glyph when it has one; a blank glyph's advance otherwise.
float glyphAdvance(const GlyphRect& glyph, float blankAdvance)
{
    if (glyph.x1 <= glyph.x0)
        return blankAdvance;
    return static_cast<float>(std::int64_t{glyph.x1} - glyph.x0);
}

// The glyph with its top left source pixel at (penX, rowOrigin + y0 - baseline).
void drawGlyph(PuzzlePicture& picture, const ScreenBitmap& bitmap, const GlyphRect& glyph, std::int64_t penX,
               std::int64_t rowOrigin, const Modulation& modulation)
{
    const std::int64_t x0 = glyph.x0;
    const std::int64_t top = glyph.baseline;
    // Source row r lands on rowOrigin + r - top, source column k on penX + k - x0; both stay in the
    // glyph, in the bitmap and in the picture.
    const std::int64_t firstRow = std::max({std::int64_t{glyph.y0}, std::int64_t{0}, top - rowOrigin});
    const std::int64_t endRow =
        std::min({std::int64_t{glyph.y1}, std::int64_t{bitmap.height}, kPuzzlePictureHeight + top - rowOrigin});
    const std::int64_t firstColumn = std::max({x0, std::int64_t{0}, x0 - penX});
    const std::int64_t endColumn =
        std::min({std::int64_t{glyph.x1}, std::int64_t{bitmap.width}, kPuzzlePictureWidth + x0 - penX});
    if (firstRow >= endRow || firstColumn >= endColumn)
        return;
    const auto sourceSize = static_cast<std::int64_t>(bitmap.pixels.size());
    for (std::int64_t r = firstRow; r < endRow; ++r) {
        if (!takeWork(picture, static_cast<std::uint64_t>(endColumn - firstColumn)))
            return;
        const std::int64_t rowStart = r * std::int64_t{bitmap.width};
        const std::int64_t end = std::min(endColumn, sourceSize - rowStart);
        std::uint32_t* target = picture.pixels.data() + (rowOrigin + r - top) * kPuzzlePictureWidth;
        for (std::int64_t k = firstColumn; k < end; ++k) {
            const std::uint32_t source = bitmap.pixels[static_cast<std::size_t>(rowStart + k)];
            // Any alpha but 0 counts as opaque: texts do not blend.
            if ((source & kAlphaMask) != 0)
                target[penX + k - x0] = kAlphaMask | modulation(source);
        }
    }
}

} // namespace

std::uint32_t modulateColour(std::uint32_t pixel, std::uint32_t colour)
{
    return Modulation(colour)(pixel);
}

void blitPuzzleSprite(PuzzlePicture& picture, const ScreenBitmap& bitmap, std::int32_t x, std::int32_t y,
                      std::uint32_t colour, std::int32_t mode)
{
    if (mode == 0 || !drawable(picture))
        return;
    const std::int64_t width = bitmap.usedWidth > 0 ? bitmap.usedWidth : bitmap.width;
    const std::int64_t height = bitmap.usedHeight > 0 ? bitmap.usedHeight : bitmap.height;
    const Modulation modulation(colour);
    switch (mode) {
    case 3:
        blitRows<SpriteBlend::Add>(picture, bitmap, x, y, width, height, modulation, 255);
        break;
    case 4:
        blitRows<SpriteBlend::Shade>(picture, bitmap, x, y, width, height, modulation, 255);
        break;
    case 2:
        blitRows<SpriteBlend::Blend>(picture, bitmap, x, y, width, height, modulation, kHalfBlendScale);
        break;
    default:
        blitRows<SpriteBlend::Blend>(picture, bitmap, x, y, width, height, modulation, 255);
        break;
    }
}

void drawPuzzleTriangle(PuzzlePicture& picture, const PuzzleQuad& quad, int a, int b, int c)
{
    const auto isVertex = [](int v) { return v >= 0 && v < 4; };
    if (!drawable(picture) || !isVertex(a) || !isVertex(b) || !isVertex(c))
        return;
    const auto ia = static_cast<std::size_t>(a);
    const auto ib = static_cast<std::size_t>(b);
    const auto ic = static_cast<std::size_t>(c);
    const auto xa = static_cast<float>(quad.x[ia]);
    const auto ya = static_cast<float>(quad.y[ia]);
    const auto xb = static_cast<float>(quad.x[ib]);
    const auto yb = static_cast<float>(quad.y[ib]);
    const auto xc = static_cast<float>(quad.x[ic]);
    const auto yc = static_cast<float>(quad.y[ic]);
    const float area = (yc - ya) * (xb - xa) - (yb - ya) * (xc - xa);
    if (area == 0.0f)
        return;
    std::int32_t firstColumn = 0;
    std::int32_t endColumn = 0;
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    triangleSpan(std::min({xa, xb, xc}), std::max({xa, xb, xc}), kPuzzlePictureWidth, firstColumn, endColumn);
    triangleSpan(std::min({ya, yb, yc}), std::max({ya, yb, yc}), kPuzzlePictureHeight, firstRow, endRow);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return;

    const auto channels = [&](int shift) {
        return std::array<float, 3>{static_cast<float>(channelOf(quad.colours[ia], shift)),
                                    static_cast<float>(channelOf(quad.colours[ib], shift)),
                                    static_cast<float>(channelOf(quad.colours[ic], shift))};
    };
    const std::array<float, 3> red = channels(0);
    const std::array<float, 3> green = channels(8);
    const std::array<float, 3> blue = channels(16);
    for (std::int32_t row = firstRow; row < endRow; ++row) {
        if (!takeWork(picture, static_cast<std::uint64_t>(endColumn - firstColumn)))
            return;
        std::uint32_t* target = picture.pixels.data() + static_cast<std::size_t>(row) * kPuzzlePictureWidth;
        const float py = static_cast<float>(row) + 0.5f;
        for (std::int32_t column = firstColumn; column < endColumn; ++column) {
            const float px = static_cast<float>(column) + 0.5f;
            // The game's weights to the bit: each is divided by the area (a reciprocal, or edge
            // functions stepped along the row, round differently and move pixels on the edges).
            const float wa = ((xb - px) * (yc - py) - (yb - py) * (xc - px)) / area;
            const float wb = ((ya - py) * (xc - px) - (xa - px) * (yc - py)) / area;
            const float wc = 1.0f - wa - wb;
            if (wa < 0.0f || wb < 0.0f || wc < 0.0f)
                continue;
            target[column] =
                kAlphaMask | rgb(weightedChannel(wa * red[0] + wb * red[1] + wc * red[2]),
                                 weightedChannel(wa * green[0] + wb * green[1] + wc * green[2]),
                                 weightedChannel(wa * blue[0] + wb * blue[1] + wc * blue[2]));
        }
    }
}

void drawPuzzleText(PuzzlePicture& picture, const ScreenFile& screen, const PuzzleText& text)
{
    if (!drawable(picture) || text.font < 0 || static_cast<std::size_t>(text.font) >= screen.fonts.size() ||
        text.text < 0 || static_cast<std::size_t>(text.text) >= screen.texts.size())
        return;
    const ScreenFont& font = screen.fonts[static_cast<std::size_t>(text.font)];
    const ScreenBitmap* bitmap = screen.findBitmap(font.name);
    if (bitmap == nullptr)
        return;
    const std::string& characters = screen.texts[static_cast<std::size_t>(text.text)];
    const float blankAdvance = kBlankAdvanceShare * static_cast<float>(font.maxHeight);
    const auto glyphOf = [&font](char character) -> const GlyphRect& {
        return font.glyphs[static_cast<unsigned char>(character)];
    };

    float pen = static_cast<float>(text.x);
    if ((text.flags & 1u) != 0) {
        if (!takeWork(picture, characters.size()))
            return;
        float width = 0.0f;
        for (const char character : characters)
            width += glyphAdvance(glyphOf(character), blankAdvance);
        pen = (static_cast<float>(kPuzzlePictureWidth) - width) * 0.5f;
    }
    const std::int64_t rowOrigin =
        (text.flags & 2u) != 0 ? (kPuzzlePictureHeight - std::int64_t{font.maxHeight}) / 2 : std::int64_t{text.y};
    const Modulation modulation(text.colour);
    for (const char character : characters) {
        if (pen > kRightmostPen || !takeWork(picture, 1))
            return;
        const float held = pen >= kLeftmostPen ? pen : kLeftmostPen;
        const GlyphRect& glyph = glyphOf(character);
        drawGlyph(picture, *bitmap, glyph, static_cast<std::int64_t>(std::round(held)), rowOrigin, modulation);
        pen += glyphAdvance(glyph, blankAdvance);
    }
}

std::uint64_t renderPuzzleScreen(const PuzzleScript& host, const ScreenFile& screen, PuzzlePicture& picture)
{
    picture.pixels.assign(kPuzzlePixelCount, kPuzzleOpaqueBlack);
    picture.work = 0;

    // Every sprite and quad has an item, shown or not; sorting on the sequence as well keeps
    // equal layers in list order without the buffer of a stable sort.
    std::vector<PuzzleDrawItem>& items = picture.drawList;
    items.clear();
    const std::size_t spriteCount = host.sprites.size();
    for (std::size_t i = 0; i < spriteCount; ++i)
        items.push_back({host.sprites[i].layer, static_cast<std::uint32_t>(i)});
    for (std::size_t i = 0; i < host.quads.size(); ++i)
        items.push_back({host.quads[i].layer, static_cast<std::uint32_t>(spriteCount + i)});
    std::sort(items.begin(), items.end(), [](const PuzzleDrawItem& left, const PuzzleDrawItem& right) {
        return left.layer != right.layer ? left.layer < right.layer : left.sequence < right.sequence;
    });

    for (const PuzzleDrawItem& item : items) {
        if (!workLeft(picture))
            return picture.work;
        if (item.sequence < spriteCount) {
            const PuzzleSprite& sprite = host.sprites[item.sequence];
            if (sprite.visible && sprite.bitmap >= 0 && static_cast<std::size_t>(sprite.bitmap) < screen.bitmaps.size())
                blitPuzzleSprite(picture, screen.bitmaps[static_cast<std::size_t>(sprite.bitmap)], sprite.x, sprite.y,
                                 sprite.colour, sprite.blendMode);
        } else {
            const PuzzleQuad& quad = host.quads[item.sequence - spriteCount];
            if (quad.visible) {
                drawPuzzleTriangle(picture, quad, 0, 3, 1);
                drawPuzzleTriangle(picture, quad, 3, 1, 2);
            }
        }
    }
    for (const PuzzleText& text : host.texts) {
        if (!workLeft(picture))
            break;
        if (text.visible)
            drawPuzzleText(picture, screen, text);
    }
    return picture.work;
}

} // namespace duskward
