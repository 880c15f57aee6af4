/*
 * Turns polled mouse state into clicks and moves, wraps row steps, and rebuilds the panel's view
 * from the settings, the exporter's counters and the interface texts. The pointer functions share
 * the last seen position, button level and armed flag in ToolsPanelState: notePointerAtOpening
 * sets the baseline, then one readToolsPanelPointer per frame compares against it and replaces it.
 * The view is overwritten in place, and its strings hold UTF-8.
 */
#include "screens/tools_panel.h"

#include "screens/ui_text.h"

#include <charconv>
#include <string_view>

namespace duskward {
namespace {

// These values are row indexes into kRows in ui_text.cpp. Reordering that table without changing
// them shows the wrong text, and the build does not notice, because only the number of rows is
// checked there.
constexpr UiText kTitleText = 16;
constexpr UiText kHdText = 17;
constexpr UiText kLipSyncText = 18;
constexpr UiText kExportText = 19;
constexpr UiText kCloseText = 20;
constexpr UiText kExportingText = 21;
constexpr UiText kDoneText = 22;
constexpr UiText kExportedToText = 23;
constexpr UiText kOwnPicturesText = 24;
constexpr UiText kHeadingText = 25;
constexpr UiText kDescriptionText = 26;
constexpr UiText kFooterText = 27;
constexpr UiText kOffText = 8;
constexpr UiText kOnText = 9;

// The title of this edition of the game, with an en dash (U+2013).
constexpr std::string_view kSubtitle = "Gloamfen: The Duskward \xE2\x80\x93 Rekindled";
// A bullet (U+2022) between two blanks on each side.
constexpr std::string_view kBullet = "  \xE2\x80\xA2  ";
// Starts with a blank because it is appended directly after the "Exported to" text.
constexpr std::string_view kExportFolders = " UserData\\Exports\\Backgrounds, UserData\\Exports\\Masks";
constexpr std::string_view kOwnFolders = " UserData\\Backgrounds, UserData\\Masks";

void appendNumber(std::string& out, std::int32_t value)
{
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room. to_chars writes no terminating zero, hence the append by range.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void setText(std::string& out, int language, UiText id)
{
    out.clear();
    appendUiTextUtf8(out, language, id);
}

// "Label: On" or "Label: Off".
void setSwitchRow(std::string& out, int language, UiText label, bool on)
{
    setText(out, language, label);
    out += ": ";
    appendUiTextUtf8(out, language, on ? kOnText : kOffText);
}

} // namespace

void notePointerAtOpening(ToolsPanelState& state)
{
    // Must run before the first readToolsPanelPointer of an opening. With a stale buttonHeld of
    // false, a button already down would look like a new press and arm a click.
    state.platform.pointer(state.pointerX, state.pointerY);
    state.buttonHeld = state.platform.buttonHeld(false);
    state.pressArmed = false;
}

ToolsPanelPointer readToolsPanelPointer(ToolsPanelState& state)
{
    ToolsPanelPointer pointer;
    state.platform.pointer(pointer.x, pointer.y);
    const bool held = state.platform.buttonHeld(false);
    // Only the change from up to down arms a press. If the button is down at opening, buttonHeld
    // is already true, so its release gives no click; the next press arms, and its release clicks.
    if (held && !state.buttonHeld)
        state.pressArmed = true;
    // Needs the previous buttonHeld and the still armed press, so it comes before both are
    // overwritten below.
    pointer.clicked = state.buttonHeld && !held && state.pressArmed;
    if (!held)
        state.pressArmed = false;
    state.buttonHeld = held;
    pointer.moved = pointer.x != state.pointerX || pointer.y != state.pointerY;
    state.pointerX = pointer.x;
    state.pointerY = pointer.y;
    return pointer;
}

std::int32_t stepToolsPanelRow(std::int32_t row, std::int64_t delta)
{
    const std::int64_t count = kToolsPanelRowCount;
    // Both operands are reduced before the addition, so even an extreme delta cannot overflow. The
    // remainder keeps its sign, and adding count makes it non-negative: row 0 with delta -1 gives
    // -1, then 3 % 4 = 3.
    const std::int64_t moved = (static_cast<std::int64_t>(row) % count + delta % count) % count;
    return static_cast<std::int32_t>((moved + count) % count);
}

void appendExportProgress(std::string& out, int language, std::int32_t done, std::int32_t total,
                          std::int32_t written, std::int32_t failed, bool finished)
{
    appendUiTextUtf8(out, language, finished ? kDoneText : kExportingText);
    out += ": ";
    appendNumber(out, done);
    out += " / ";
    appendNumber(out, total);
    out += kBullet;
    appendNumber(out, written);
    out += " PNG";
    if (failed > 0) {
        out += kBullet;
        appendNumber(out, failed);
        out += " errors";
    }
}

void buildToolsPanelView(ToolsPanelView& view, int language, bool hdBackgrounds, bool lipSync,
                         const BackgroundExporter& exporter, std::int32_t selectedRow)
{
    setText(view.title, language, kTitleText);
    view.subtitle.assign(kSubtitle);
    setText(view.heading, language, kHeadingText);
    setText(view.description, language, kDescriptionText);
    setSwitchRow(view.rows[kToolsPanelHdRow], language, kHdText, hdBackgrounds);
    setSwitchRow(view.rows[kToolsPanelLipSyncRow], language, kLipSyncText, lipSync);
    setText(view.rows[kToolsPanelExportRow], language, kExportText);
    setText(view.rows[kToolsPanelCloseRow], language, kCloseText);
    view.selectedRow = selectedRow;

    // The worker sets finished before it clears running, and its counters before either: read in
    // this order, a finished export is never missed and shows its final counts.
    const bool running = exporter.running.load();
    const bool finished = exporter.finished.load();
    const std::int32_t done = exporter.camerasDone.load();
    const std::int32_t total = exporter.camerasTotal.load();
    const std::int32_t written = exporter.filesWritten.load();
    const std::int32_t failed = exporter.filesFailed.load();
    view.showProgress = running || finished;
    view.finished = finished;
    // A total of 0 would divide by zero, so the bar stays empty until there is a count.
    view.progress = total < 1 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
    // Cleared even when no progress is shown, so that no text of an earlier frame remains.
    view.progressText.clear();
    if (view.showProgress)
        appendExportProgress(view.progressText, language, done, total, written, failed, finished);

    setText(view.infoLines[0], language, kExportedToText);
    view.infoLines[0] += kExportFolders;
    setText(view.infoLines[1], language, kOwnPicturesText);
    view.infoLines[1] += kOwnFolders;
    setText(view.footer, language, kFooterText);
}

} // namespace duskward
