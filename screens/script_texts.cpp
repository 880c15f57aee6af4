/*
 * Turns frame times into typewriter steps and lays out the plain message box as quads.
 * takeElapsedMs measures the time since its last call, and takeTypewriterSteps turns such times
 * into whole steps. For the plain box, plainTextLines supplies wrapped lines that
 * buildPlainMessageQuads places upwards from a fixed bottom edge. All state lives in objects the
 * caller owns and must keep between frames.
 */
#include "screens/script_texts.h"

#include "data/picture.h"
#include "render/hud.h"
#include "screens/screen_atlas.h"

#include <algorithm>
#include <cmath>

namespace duskward {

namespace {

constexpr float kPlainBoxLeft = 20.0f;
constexpr float kPlainBoxWidth = 600.0f;
constexpr float kPlainBoxBottom = 470.0f;
constexpr float kPlainLineHeight = 22.0f;
constexpr float kPlainBoxMargin = 24.0f;
constexpr float kPlainTextLeft = 36.0f;
constexpr float kPlainTextTop = 12.0f;
constexpr float kPlainScale = 2.0f;
constexpr float kPlainCell = 8.0f * kPlainScale;
constexpr std::uint32_t kPlainBackdrop = colourWord(192, 0, 0, 0);
constexpr std::uint32_t kPlainTextColour = colourWord(255, 255, 255, 255);
constexpr std::uint32_t kPlainChosenColour = colourWord(255, 255, 255, 0);
constexpr std::uint32_t kPlainChoiceColour = colourWord(255, 144, 144, 144);
constexpr float kPictureRight = 640.0f;
constexpr float kPictureBottom = 480.0f;

// True when any part of a 16-pixel row is inside the picture; rows at exactly -16 or 480 are not.
bool rowShows(float y)
{
    return y + kPlainCell > 0.0f && y < kPictureBottom;
}

} // namespace

std::uint64_t takeElapsedMs(CallClock& clock, std::uint64_t now)
{
    const bool first = !clock.started;
    const std::uint64_t previous = clock.previous;
    clock.started = true;
    // Stored even when the clock went back, so the next call measures from the new time instead of
    // giving 0 until the old one is reached.
    clock.previous = now;
    if (first || now <= previous)
        return 0;
    return std::min(now - previous, kTextFrameCapMs);
}

std::uint64_t takeTypewriterSteps(float& typeTime, std::uint64_t elapsedMs)
{
    // The store never holds more than one step plus 100 ms, so the float stays exact enough.
    if (!(typeTime >= 0.0f) || typeTime > static_cast<float>(kTextFrameCapMs) + kTypewriterStepMs)
        typeTime = 0.0f;
    typeTime += static_cast<float>(std::min(elapsedMs, kTextFrameCapMs));
    // A store of 20 plus 50 ms gives 2 steps and keeps about 3.3 ms for the next frame.
    const float steps = std::floor(typeTime / kTypewriterStepMs);
    typeTime -= steps * kTypewriterStepMs;
    if (typeTime < 0.0f)
        typeTime = 0.0f;
    return static_cast<std::uint64_t>(steps);
}

const std::vector<std::string>& plainTextLines(PlainTextLines& cache, std::string_view text)
{
    // An empty text without lines counts as cached. The returned reference shows other lines once
    // a different text is passed in.
    if (cache.source != text || (cache.lines.empty() && !text.empty())) {
        cache.source.assign(text);
        cache.lines = wrapTextLines(text, kPlainTextColumns);
    }
    return cache.lines;
}

// The choices must not view box.choices itself, since assign may not read from the vector it
// replaces.
void resetMessageBox(ScriptMessageBox& box, std::string_view text, std::span<const std::string> choices)
{
    box.text.assign(text);
    box.choices.assign(choices.begin(), choices.end());
    box.selectedChoice = 0;
    box.shownCharacters = 0;
    box.firstLine = 0;
    box.showBox = true;
    box.blinkCounter = 0;
}

void buildPlainMessageQuads(std::vector<OverlayQuad>& quads, const RgbaImage& font,
                            std::span<const std::string> lines, bool question, std::span<const std::string> choices,
                            std::int32_t choiceIndex)
{
    if (font.pixels.empty())
        return;
    // Three lines and a question make 4 rows: t is 112, the top 358, the first line at 370 and the
    // choices at 436.
    const double rows = static_cast<double>(lines.size()) + (question ? 1.0 : 0.0);
    const float t = static_cast<float>(kPlainLineHeight * rows + kPlainBoxMargin);
    const float top = kPlainBoxBottom - t;
    OverlayQuad backdrop;
    backdrop.x = kPlainBoxLeft;
    backdrop.y = top;
    backdrop.width = kPlainBoxWidth;
    backdrop.height = t;
    backdrop.colour = kPlainBackdrop;
    quads.push_back(backdrop);

    // A long text puts its first lines far above the picture: only the rows that reach it are
    // laid out, which keeps a frame's cost to the rows on screen.
    const float firstY = top + kPlainTextTop;
    std::size_t first = 0;
    // With firstY at -100 this gives floor(84 / 22) = 3. Row 3, at -34, is still hidden and
    // rowShows drops it; row 4, at -12, is the first drawn.
    if (firstY + kPlainCell <= 0.0f)
        first = static_cast<std::size_t>(std::min<double>(
            std::floor(static_cast<double>(-(firstY + kPlainCell)) / kPlainLineHeight), static_cast<double>(lines.size())));
    for (std::size_t i = first; i < lines.size(); ++i) {
        const float y = firstY + kPlainLineHeight * static_cast<float>(i);
        if (rowShows(y))
            drawDebugText(quads, font, lines[i], kPlainTextLeft, y, kPlainScale, kPlainTextColour);
    }
    if (!question)
        return;
    const float y = firstY + kPlainLineHeight * static_cast<float>(lines.size());
    if (!rowShows(y))
        return;
    // Choices that start past the picture's right edge show nothing.
    float x = kPlainTextLeft;
    for (std::size_t i = 0; i < choices.size() && x < kPictureRight; ++i) {
        // A negative index highlights no choice.
        const bool chosen = choiceIndex >= 0 && static_cast<std::size_t>(choiceIndex) == i;
        drawDebugText(quads, font, choices[i], x, y, kPlainScale, chosen ? kPlainChosenColour : kPlainChoiceColour);
        // A choice of 3 characters moves x by 6 cells, 96 pixels.
        x += static_cast<float>(choices[i].size() + 3) * kPlainCell;
    }
}

} // namespace duskward
