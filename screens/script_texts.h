#pragma once
// The level scripts' texts on screen, without the `Viewer`: the typewriter's clock, the record of
// what the display showed last, and the message box in the built-in 8 x 8 font that a game
// without a front end falls back to.
//
// The caption and the message box type out one character per 33.333332 ms step. The steps come
// from a store of milliseconds that every frame fills with its elapsed time, capped at 100 ms so
// that a stall (a loading pause, a debugger) reveals at most three characters at once. A clock
// that did not move, or went back, adds nothing.
//
// Without a front end the box is plain: a black backdrop at alpha 192 over the bottom of the
// picture, the text wrapped to 36 characters in white at scale 2, for a question the choices on
// a line of their own, the highlighted one yellow. It has no typewriter.
#include "data/rgba_image.h"
#include "render/renderer.h"
#include "screens/menu_text.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

inline constexpr float kTypewriterStepMs = 33.333332f;
inline constexpr std::uint64_t kTextFrameCapMs = 100;
// The characters per line of the plain box.
inline constexpr std::uint64_t kPlainTextColumns = 36;

// The time of a function's previous call, kept between calls.
struct CallClock {
    std::uint64_t previous = 0;
    bool started = false;
};

// Milliseconds since the previous call, at most 100; 0 at the first call and when `now` is not
// past the previous call's time. `now` becomes the previous call's time.
std::uint64_t takeElapsedMs(CallClock& clock, std::uint64_t now);

// Adds `elapsedMs` to the store and takes out the whole typewriter steps it holds; their number.
std::uint64_t takeTypewriterSteps(float& typeTime, std::uint64_t elapsedMs);

// The plain box's text wrapped to 36 characters, wrapped again only when the text changes.
struct PlainTextLines {
    std::string source;
    std::vector<std::string> lines;
};
// The lines of `text`, from the cache when it still holds them.
const std::vector<std::string>& plainTextLines(PlainTextLines& cache, std::string_view text);

// What the script texts showed last (the `Viewer` member `scriptTexts`).
struct ScriptTextDisplay {
    float typeTime = 0.0f;              // milliseconds not yet taken by typewriter steps
    std::string lastCaption;            // the caption being typed
    std::uint64_t captionCharacters = 0; // how much of it shows
    ScriptMessageBox messageBox;
    std::string lastMessage; // the text the box was last set up for; empty after it closed
    CallClock typewriterClock;
    CallClock hudClock;
    PlainTextLines plainLines;
    std::vector<OverlayQuad> quads; // the frame's list, its storage kept from frame to frame
};

// Starts the box over for a new text: nothing shown, first line 0, the backdrop on, and the
// choices of a question (none for a message).
void resetMessageBox(ScriptMessageBox& box, std::string_view text, std::span<const std::string> choices);

// The plain box: backdrop (20, 470 - t, 600, t) with t = 22 n + 24 for n lines (one more for a
// question's choices), each line from (36, 470 - t + 12 + 22 i) in white at scale 2, and a
// question's choices after the lines, yellow when highlighted, else grey 144, each moving on
// by its length plus 3 characters. Lines and choices wholly outside the picture add no quads.
// Nothing when the font has no pixels.
void buildPlainMessageQuads(std::vector<OverlayQuad>& quads, const RgbaImage& font,
                            std::span<const std::string> lines, bool question, std::span<const std::string> choices,
                            std::int32_t choiceIndex);

} // namespace duskward
