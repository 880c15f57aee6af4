// launcher_pictures: draws the launcher's two pictures, a dusk over a fen, and writes them as
// JPEG files. Its output is kept in assets/ and stored inside the launcher by the build.
//
//   launcher_pictures <output folder>
//
// writes cover.jpg (342 x 482) and banner.jpg (1960 x 657). The drawing is fixed: the same
// program always writes the same pictures.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Channels are floats on the 0..255 scale of the finished picture. Light added by `add` can push
// them past 255; they stay unclipped until `toByte`, so a later `mix` can still pull a bright
// pixel back into range.
struct Rgb {
    float r, g, b;
};

// The weight is clamped, so callers may pass one outside 0..1 and get plain `a` or plain `b`, with
// no colour beyond either end.
Rgb mix(Rgb a, Rgb b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Adding 0.5 before the cast, which truncates, rounds to the nearest step: 99.6 becomes 100.1 and
// is stored as 100. Clamping first keeps the value within what a byte holds.
std::uint8_t toByte(float v)
{
    return static_cast<std::uint8_t>(std::min(255.0f, std::clamp(v, 0.0f, 255.0f) + 0.5f));
}

// Adds light: `k` is the strength of `b`, and the sum is left unclamped.
Rgb add(Rgb a, Rgb b, float k)
{
    return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k};
}

// The edges may be given in falling order, which turns the ramp round. The sun's disc does this
// with radius + 1 and radius - 1: for a radius of 16, a distance of 15 gives 1, 16 gives 0.5 and
// 17 gives 0. Equal edges would divide by zero.
float smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A small fixed random sequence (xorshift), so that every run draws the same trees.
struct Random {
    // Must not be zero: shifts and xors of zero give zero, and every number after it would be 0.
    std::uint32_t state;
    // Takes the low 24 bits, which a float holds exactly, so the result is at least 0 and stays
    // below 1.
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state & 0xFFFFFF) / static_cast<float>(0x1000000);
    }
    // Advances the sequence by one step per call, so adding, removing or reordering calls changes
    // everything drawn after them.
    float range(float a, float b) { return a + (b - a) * next(); }
};

// A fixed value in 0..1 for each lattice point. The arithmetic is unsigned so that negative
// coordinates and overflowing products wrap in a defined way.
float hash2(int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// Blends the hashes of the four lattice points around (x, y). The eased weights `ux` and `uy` have
// zero slope at the lattice points, which hides the seams between cells.
float valueNoise(float x, float y)
{
    // `floor` and not a plain cast, which would round -0.5 to 0 and make the cells on both sides
    // of zero overlap.
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const float ux = fx * fx * (3.0f - 2.0f * fx);
    const float uy = fy * fy * (3.0f - 2.0f * fy);
    const float a = hash2(ix, iy), b = hash2(ix + 1, iy), c = hash2(ix, iy + 1), d = hash2(ix + 1, iy + 1);
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

// Each octave has half the strength of the one before, so the sum stays below 1: at most 0.969 for
// five octaves and 0.875 for three. The thresholds passed to `smoothstep` in `draw` are set
// against that range.
float fractalNoise(float x, float y, int octaves)
{
    float sum = 0.0f, amp = 0.5f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y);
        x *= 2.03f;
        y *= 2.07f;
        amp *= 0.5f;
    }
    return sum;
}

// Coverage of dark shapes, drawn as capsules (segments with a radius) with a soft edge.
class Silhouette {
public:
    Silhouette(int w, int h) : w_(w), h_(h), cover_(static_cast<std::size_t>(w) * h, 0.0f) {}

    // Radius runs from `r0` at the first end to `r1` at the second. Parts outside the picture are
    // clipped by the box, and a capsule wholly outside leaves the loops empty.
    void capsule(float x0, float y0, float x1, float y1, float r0, float r1)
    {
        // The soft edge reaches half a pixel past the radius; the pad must cover it or the edge
        // would be cut off square.
        const float pad = std::max(r0, r1) + 1.5f;
        const int minX = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - pad)));
        const int maxX = std::min(w_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + pad)));
        const int minY = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - pad)));
        const int maxY = std::min(h_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + pad)));
        const float dx = x1 - x0, dy = y1 - y0;
        // Keeps the division below defined for a segment of no length, which then draws a disc of
        // radius `r0`.
        const float len2 = std::max(dx * dx + dy * dy, 1e-6f);
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                const float px = static_cast<float>(x) + 0.5f - x0, py = static_cast<float>(y) + 0.5f - y0;
                // Place of the nearest point along the segment, 0 at the first end and 1 at the
                // second; clamping it gives the round caps.
                const float t = std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f);
                const float ex = px - dx * t, ey = py - dy * t;
                const float dist = std::sqrt(ex * ex + ey * ey) - (r0 + (r1 - r0) * t);
                // Full cover from half a pixel inside the outline, none from half a pixel outside,
                // and 0.5 exactly on it.
                const float c = std::clamp(0.5f - dist, 0.0f, 1.0f);
                float& cell = cover_[static_cast<std::size_t>(y) * w_ + x];
                // Keeps the larger cover where shapes overlap, so the joints of a branch don't
                // build up beyond either piece.
                cell = std::max(cell, c);
            }
    }

    // A bare tree: a trunk that forks into thinner and thinner branches.
    void tree(Random& rnd, float x, float y, float angle, float length, float radius, int depth)
    {
        // Angle 0 points straight up, since y grows downwards, and positive angles lean right.
        const float x1 = x + std::sin(angle) * length;
        const float y1 = y - std::cos(angle) * length;
        capsule(x, y, x1, y1, radius, radius * 0.7f);
        // Tested after drawing, so the last twigs are drawn too. Either limit ends the recursion:
        // the cover's large tree starts at a radius of about 7.7 and still has 0.52 after seven
        // forks, so there the depth ends it.
        if (depth == 0 || radius < 0.35f)
            return;
        const int forks = rnd.next() < 0.35f ? 3 : 2;
        for (int i = 0; i < forks; ++i) {
            // The first and third forks lean left, the second right, so a fork has branches on
            // both sides.
            const float spread = rnd.range(0.25f, 0.75f) * (i % 2 == 0 ? -1.0f : 1.0f);
            tree(rnd, x1, y1, angle + spread + rnd.range(-0.15f, 0.15f), length * rnd.range(0.62f, 0.8f),
                 radius * 0.68f, depth - 1);
        }
    }

    // A clump of reeds standing on the line y.
    void reeds(Random& rnd, float x, float y, float width, float height, int count)
    {
        for (int i = 0; i < count; ++i) {
            float px = x + rnd.range(0.0f, width), py = y;
            const float h = height * rnd.range(0.45f, 1.0f);
            float angle = rnd.range(-0.25f, 0.25f);
            const float bend = rnd.range(-0.25f, 0.25f);
            const float r = rnd.range(0.7f, 1.6f);
            // Four pieces make one bent stalk. Each starts where the last ended and turns by
            // `bend`, while the radius falls through 1, 0.78, 0.56, 0.34 and 0.12 of `r`; adding
            // pieces needs a smaller step than 0.22, or the radius turns negative.
            for (int s = 0; s < 4; ++s) {
                const float nx = px + std::sin(angle) * h / 4.0f, ny = py - std::cos(angle) * h / 4.0f;
                capsule(px, py, nx, ny, r * (1.0f - s * 0.22f), r * (1.0f - (s + 1) * 0.22f));
                px = nx;
                py = ny;
                angle += bend;
            }
        }
    }

    // Does no bounds check: x and y must lie inside the size given to the constructor.
    float at(int x, int y) const { return cover_[static_cast<std::size_t>(y) * w_ + x]; }

private:
    int w_, h_;
    std::vector<float> cover_;
};

// The horizon scales with the height but the sun is given in pixels, so a change of picture size
// needs new sun values too.
struct Scene {
    int width, height;
    float horizon;          // y of the far shore, 0..1 of the height
    float sunX, sunY, sunR; // in pixels
    std::uint32_t seed;
};

const Rgb kSkyTop{12, 14, 26};
const Rgb kSkyMid{48, 40, 62};
const Rgb kSkyLow{176, 98, 46};
const Rgb kSun{255, 214, 150};
const Rgb kGlow{232, 160, 60};
const Rgb kFog{120, 112, 124};
const Rgb kShape{9, 10, 15};
const Rgb kBackground{14, 16, 22};

// `v` and `horizon` are in the same unit, here pixels. Both pieces meet in kSkyMid at 0.55 of the
// way down, so there is no visible step.
Rgb sky(float v, float horizon)
{
    const float t = v / horizon; // 0 at the top, 1 at the horizon
    return t < 0.55f ? mix(kSkyTop, kSkyMid, t / 0.55f) : mix(kSkyMid, kSkyLow, (t - 0.55f) / 0.45f);
}

// Returns three bytes per pixel, top row first and without padding. Each pixel is painted from
// back to front: sky or water, sun, far shore, mist, trees and reeds, then the darkened edges;
// moving a step changes what covers what.
std::vector<std::uint8_t> draw(const Scene& s, bool cover)
{
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    const float horizonY = s.horizon * h;
    Random rnd{s.seed};

    // Far shore: a low wooded line with its height from noise; then trees and reeds in front.
    Silhouette near(s.width, s.height);
    // One shore height per column, 0.015 to about 0.063 of the picture's height above the horizon,
    // so the shore line stays clear of the water.
    std::vector<float> shore(static_cast<std::size_t>(s.width));
    for (int x = 0; x < s.width; ++x)
        shore[static_cast<std::size_t>(x)] =
            horizonY - h * (0.015f + 0.05f * fractalNoise(static_cast<float>(x) / (h * 0.12f), 3.7f, 5));

    // The branch radii are stated for a height of 657, the banner's; the cover's 482 scales them
    // by about 0.73.
    const float scale = h / 657.0f;
    if (cover) {
        // The trees and reeds below share `rnd`, so their order is part of the picture. A cover
        // seed of 0x51 would make the state zero, which `Random` can't leave.
        rnd.state = s.seed ^ 0x51u;
        // Rooted at 1.02 of the height, just below the picture, so the foot of the trunk is out of
        // sight.
        near.tree(rnd, w * 0.28f, h * 1.02f, -0.08f, h * 0.24f, 7.5f * scale * 1.4f, 7);
        near.tree(rnd, w * 0.86f, horizonY + h * 0.06f, 0.12f, h * 0.11f, 3.2f * scale * 1.4f, 6);
        near.reeds(rnd, -10.0f, h * 1.0f, w * 0.55f, h * 0.22f, 40);
        near.reeds(rnd, w * 0.6f, h * 1.0f, w * 0.45f, h * 0.16f, 30);
    } else {
        near.tree(rnd, w * 0.13f, h * 1.02f, 0.05f, h * 0.33f, 11.0f * scale, 8);
        near.tree(rnd, w * 0.9f, h * 1.02f, -0.1f, h * 0.27f, 9.0f * scale, 8);
        near.tree(rnd, w * 0.42f, horizonY + h * 0.05f, 0.08f, h * 0.12f, 3.5f * scale, 6);
        near.reeds(rnd, -20.0f, h * 1.0f, w * 0.3f, h * 0.26f, 120);
        near.reeds(rnd, w * 0.72f, h * 1.0f, w * 0.3f, h * 0.22f, 110);
        near.reeds(rnd, w * 0.5f, horizonY + h * 0.12f, w * 0.08f, h * 0.06f, 25);
    }

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(s.width) * s.height * 3);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // Samples at pixel centres, as `capsule` does, so the silhouette and the background
            // line up.
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float shoreY = shore[static_cast<std::size_t>(x)];
            Rgb c;
            if (fy < horizonY) {
                c = sky(fy, horizonY);
                // Thin clouds lit from below.
                const float cloud = smoothstep(0.5f, 0.8f, fractalNoise(fx / (h * 0.35f), fy / (h * 0.06f), 5));
                c = mix(c, mix(kSkyMid, kGlow, fy / horizonY), cloud * 0.35f);
            } else {
                // Still water: the sky mirrored and darkened, broken by faint ripples.
                const float mirrored = std::max(0.0f, 2.0f * horizonY - fy);
                // The noise is stretched far more across than down, which gives long flat streaks.
                const float ripple = fractalNoise(fx / (h * 0.3f), fy / (h * 0.008f), 3);
                // The darkening grows from 0.45 at the horizon to 0.70 at the bottom edge, while
                // the ripples below fade from full to nothing over the same stretch.
                c = mix(sky(mirrored, horizonY), kBackground, 0.45f + 0.25f * (fy - horizonY) / (h - horizonY));
                c = add(c, kGlow, 0.12f * smoothstep(0.55f, 0.75f, ripple) * (1.0f - (fy - horizonY) / (h - horizonY)));
            }
            // The low sun, its glow, and its path on the water.
            const float dx = fx - s.sunX, dy = fy - s.sunY;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (fy < horizonY)
                c = mix(c, kSun, smoothstep(s.sunR + 1.0f, s.sunR - 1.0f, d));
            // The glow drops to 0.55 / e, about 0.2, at three sun radii from the centre: 48 pixels
            // on the cover. It falls on sky and water alike, unlike the disc.
            c = add(c, kGlow, 0.55f * std::exp(-d / (s.sunR * 3.0f)));
            if (fy > horizonY) {
                // The path widens towards the viewer: its falloff is one sun radius at the horizon
                // and about 2.3 at the bottom of the cover.
                const float path = std::exp(-std::abs(dx) / (s.sunR * (1.0f + 3.0f * (fy - horizonY) / h)));
                const float sparkle = smoothstep(0.5f, 0.8f, valueNoise(fx / 6.0f, fy / 1.5f));
                c = add(c, kGlow, 0.6f * path * sparkle);
            }
            // Far shore, softened by distance.
            if (fy > shoreY && fy < horizonY + 1.0f)
                c = mix(c, mix(kShape, kSkyMid, 0.35f), smoothstep(shoreY, shoreY + 1.5f, fy));
            // Banks of mist drifting over the water and the shore.
            const float band = std::exp(-std::pow((fy - horizonY) / (h * 0.07f), 2.0f));
            const float mist = fractalNoise(fx / (h * 0.4f), fy / (h * 0.05f) + 11.0f, 5);
            c = mix(c, kFog, band * smoothstep(0.3f, 0.7f, mist) * 0.7f);
            // Trees and reeds in front.
            c = mix(c, kShape, near.at(x, y));
            // A gentle darkening at the edges.
            const float ex = fx / w - 0.5f, ey = fy / h - 0.5f;
            // The middles of the edges give 0.25 and stay untouched; a corner gives 0.5, which
            // `smoothstep` turns into 0.5 and the factor into a blend of 0.4.
            c = mix(c, kBackground, smoothstep(0.25f, 0.75f, ex * ex + ey * ey) * 0.8f);

            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * s.width + x) * 3];
            p[0] = toByte(c.r);
            p[1] = toByte(c.g);
            p[2] = toByte(c.b);
        }
    }
    return pixels;
}

// False when stb reports that the file could not be written. Quality is 90 of 100.
bool writeJpeg(const std::string& path, const Scene& s, bool cover)
{
    const std::vector<std::uint8_t> pixels = draw(s, cover);
    return stbi_write_jpg(path.c_str(), s.width, s.height, 3, pixels.data(), 90) != 0;
}

} // namespace

// Exit codes: 0 when both pictures are written, 1 when one can't be, 2 for a wrong number of
// arguments. The folder must exist already, as nothing here creates it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: launcher_pictures <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Scene cover{342, 482, 0.58f, 230.0f, 230.0f, 16.0f, 0xC0FFEEu};
    const Scene banner{1960, 657, 0.62f, 1300.0f, 372.0f, 26.0f, 0xBA22E7u};
    // Stops at the first failure: if the cover can't be written, the banner isn't drawn.
    if (!writeJpeg(folder + "/cover.jpg", cover, true) || !writeJpeg(folder + "/banner.jpg", banner, false)) {
        std::fprintf(stderr, "launcher_pictures: cannot write into '%s'\n", folder.c_str());
        return 1;
    }
    return 0;
}
