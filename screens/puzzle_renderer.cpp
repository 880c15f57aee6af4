// The puzzle picture's loops. Sprite rows and triangle rows are the bulk of a frame; where the
// processor has SSE2 (every 64-bit x86) they run four pixels at a time with the very operations of
// the pixel-at-a-time loops, which draw the rest of each row and everything elsewhere
// (DUSKWARD_PUZZLE_SCALAR forces them everywhere). Both give the same pixels: the tests hold rows
// of every width, which take both loops, to a reference that follows the rules one pixel at a time.
#include "screens/puzzle_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_PUZZLE_SCALAR)
#include <emmintrin.h>
#define DUSKWARD_PUZZLE_SSE2 1
#endif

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

#ifdef DUSKWARD_PUZZLE_SSE2
// Every product and sum of the blends is at most 255 x 255, so they run in 16-bit lanes, four
// channels of two pixels to a register, and x / 255 is (x + 1 + (x >> 8)) >> 8, which is exact
// for every x below 65,280 (from there the sum no longer fits in a lane).
__m128i divide255(__m128i x)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two pixels' channels, blended as blendChannel does.
template <SpriteBlend kBlend>
__m128i blendLanes(__m128i source, __m128i target, __m128i factors, __m128i alphaScale)
{
    const __m128i s = divide255(_mm_mullo_epi16(source, factors)); // modulated; alpha kept
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i h = divide255(_mm_mullo_epi16(alpha, alphaScale));
    const __m128i full = _mm_set1_epi16(255);
    if constexpr (kBlend == SpriteBlend::Add)
        return _mm_add_epi16(target, divide255(_mm_mullo_epi16(s, h))); // packing saturates at 255
    else if constexpr (kBlend == SpriteBlend::Shade)
        return divide255(_mm_mullo_epi16(_mm_sub_epi16(full, s), target));
    else
        return divide255(_mm_add_epi16(_mm_mullo_epi16(s, h), _mm_mullo_epi16(_mm_sub_epi16(full, h), target)));
}

// The row four pixels at a time; returns how many pixels it drew (a multiple of four).
template <SpriteBlend kBlend>
std::size_t blendRowWide(const std::uint32_t* source, std::uint32_t* target, std::size_t count,
                         const Modulation& modulation, std::uint32_t alphaScale)
{
    const auto lane = [](std::uint32_t value) { return static_cast<short>(value); };
    const __m128i factors = _mm_setr_epi16(lane(modulation.red), lane(modulation.green), lane(modulation.blue), 255,
                                           lane(modulation.red), lane(modulation.green), lane(modulation.blue), 255);
    const __m128i scale = _mm_set1_epi16(lane(alphaScale));
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + j));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + j));
        const __m128i low =
            blendLanes<kBlend>(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero), factors, scale);
        const __m128i high =
            blendLanes<kBlend>(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero), factors, scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + j), _mm_or_si128(_mm_packus_epi16(low, high), opaque));
    }
    return j;
}
#endif

// One row of a sprite: `count` source pixels onto as many targets.
template <SpriteBlend kBlend>
void blendRow(const std::uint32_t* source, std::uint32_t* target, std::size_t count, const Modulation& modulation,
              std::uint32_t alphaScale)
{
    std::size_t j = 0;
#ifdef DUSKWARD_PUZZLE_SSE2
    j = blendRowWide<kBlend>(source, target, count, modulation, alphaScale);
#endif
    for (; j < count; ++j) {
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

// One triangle of a quad with what its pixels need.
struct Triangle {
    float xa, ya, xb, yb, xc, yc;
    float area;
    // Each channel of the vertices a, b, c.
    std::array<float, 3> red;
    std::array<float, 3> green;
    std::array<float, 3> blue;

    Triangle(const PuzzleQuad& quad, std::size_t a, std::size_t b, std::size_t c)
        : xa(static_cast<float>(quad.x[a])), ya(static_cast<float>(quad.y[a])), xb(static_cast<float>(quad.x[b])),
          yb(static_cast<float>(quad.y[b])), xc(static_cast<float>(quad.x[c])), yc(static_cast<float>(quad.y[c])),
          area((yc - ya) * (xb - xa) - (yb - ya) * (xc - xa)), red(channels(quad, a, b, c, 0)),
          green(channels(quad, a, b, c, 8)), blue(channels(quad, a, b, c, 16))
    {
    }

    static std::array<float, 3> channels(const PuzzleQuad& quad, std::size_t a, std::size_t b, std::size_t c, int shift)
    {
        return {static_cast<float>(channelOf(quad.colours[a], shift)),
                static_cast<float>(channelOf(quad.colours[b], shift)),
                static_cast<float>(channelOf(quad.colours[c], shift))};
    }

    // The pixel whose centre is (px, py), when it has no negative weight.
    void shade(std::uint32_t& pixel, float px, float py) const
    {
        // The game's weights to the bit: each is divided by the area (a reciprocal, or edge
        // functions stepped along the row, round differently and move pixels on the edges).
        const float wa = ((xb - px) * (yc - py) - (yb - py) * (xc - px)) / area;
        const float wb = ((ya - py) * (xc - px) - (xa - px) * (yc - py)) / area;
        const float wc = 1.0f - wa - wb;
        if (wa < 0.0f || wb < 0.0f || wc < 0.0f)
            return;
        pixel = kAlphaMask | rgb(weightedChannel(wa * red[0] + wb * red[1] + wc * red[2]),
                                 weightedChannel(wa * green[0] + wb * green[1] + wc * green[2]),
                                 weightedChannel(wa * blue[0] + wb * blue[1] + wc * blue[2]));
    }
};

#ifdef DUSKWARD_PUZZLE_SSE2
// `shade` for four pixels of a row at a time, with the same single-precision operations in the
// same order (so the very same results); returns the column it stopped at.
std::int32_t triangleRowWide(const Triangle& t, std::uint32_t* target, float py, std::int32_t column,
                             std::int32_t endColumn)
{
    const __m128 area = _mm_set1_ps(t.area);
    const __m128 xa = _mm_set1_ps(t.xa);
    const __m128 xb = _mm_set1_ps(t.xb);
    const __m128 xc = _mm_set1_ps(t.xc);
    const __m128 ycMinusPy = _mm_set1_ps(t.yc - py);
    const __m128 ybMinusPy = _mm_set1_ps(t.yb - py);
    const __m128 yaMinusPy = _mm_set1_ps(t.ya - py);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 most = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    const auto weighted = [&](const std::array<float, 3>& v, __m128 wa, __m128 wb, __m128 wc) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wa, _mm_set1_ps(v[0])), _mm_mul_ps(wb, _mm_set1_ps(v[1]))),
                                      _mm_mul_ps(wc, _mm_set1_ps(v[2])));
        // max with 0 first: a value that is not a number becomes 0, as in weightedChannel.
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sum, zero), most));
    };
    for (; column + 4 <= endColumn; column += 4) {
        const __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(column, column + 1, column + 2, column + 3)), half);
        const __m128 wa = _mm_div_ps(
            _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(xb, px), ycMinusPy), _mm_mul_ps(ybMinusPy, _mm_sub_ps(xc, px))), area);
        const __m128 wb = _mm_div_ps(
            _mm_sub_ps(_mm_mul_ps(yaMinusPy, _mm_sub_ps(xc, px)), _mm_mul_ps(_mm_sub_ps(xa, px), ycMinusPy)), area);
        const __m128 wc = _mm_sub_ps(_mm_sub_ps(one, wa), wb);
        const __m128 outside =
            _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(wa, zero), _mm_cmplt_ps(wb, zero)), _mm_cmplt_ps(wc, zero));
        const __m128i shaded =
            _mm_or_si128(_mm_or_si128(weighted(t.red, wa, wb, wc), _mm_slli_epi32(weighted(t.green, wa, wb, wc), 8)),
                         _mm_or_si128(_mm_slli_epi32(weighted(t.blue, wa, wb, wc), 16), opaque));
        __m128i* at = reinterpret_cast<__m128i*>(target + column);
        const __m128i keep = _mm_castps_si128(outside);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(at)), _mm_andnot_si128(keep, shaded)));
    }
    return column;
}
#endif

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
    const auto vertex = [](int v) { return static_cast<std::size_t>(v); };
    const Triangle triangle(quad, vertex(a), vertex(b), vertex(c));
    if (triangle.area == 0.0f)
        return;
    std::int32_t firstColumn = 0;
    std::int32_t endColumn = 0;
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    triangleSpan(std::min({triangle.xa, triangle.xb, triangle.xc}), std::max({triangle.xa, triangle.xb, triangle.xc}),
                 kPuzzlePictureWidth, firstColumn, endColumn);
    triangleSpan(std::min({triangle.ya, triangle.yb, triangle.yc}), std::max({triangle.ya, triangle.yb, triangle.yc}),
                 kPuzzlePictureHeight, firstRow, endRow);
    if (firstColumn >= endColumn || firstRow >= endRow)
        return;
    for (std::int32_t row = firstRow; row < endRow; ++row) {
        if (!takeWork(picture, static_cast<std::uint64_t>(endColumn - firstColumn)))
            return;
        std::uint32_t* target = picture.pixels.data() + static_cast<std::size_t>(row) * kPuzzlePictureWidth;
        const float py = static_cast<float>(row) + 0.5f;
        std::int32_t column = firstColumn;
#ifdef DUSKWARD_PUZZLE_SSE2
        column = triangleRowWide(triangle, target, py, column, endColumn);
#endif
        for (; column < endColumn; ++column)
            triangle.shade(target[column], static_cast<float>(column) + 0.5f, py);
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
