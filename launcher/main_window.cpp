// The launcher's page, drawn whole every frame, and the actions of its controls. The page is one
// screen of fixed layout (page_layout.h): the banner fading into the background, a header line
// with the language choice, the cover with its glow, the title block with PLAY, a bottom bar with
// the game folder, the check's state and the buttons Browse..., Update, About and Exit, and over
// everything the progress panel of a long check or one modal dialog.
#include "launcher/game_start.h"
#include "launcher/launcher_main.h"
#include "launcher/launcher_page.h"
#include "launcher/launcher_rules.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_texts.h"
#include "launcher/page_layout.h"

#include <SDL3/SDL_timer.h>

#include <array>
#include <string>

namespace duskward {
namespace {

// The credit line above the title, in capitals: who made this program and which version it is.
// The game's own studio, publisher and year are not ours to print.
constexpr const char* kCreditLine = "THE DUSKWARD DEVELOPERS \xC2\xB7 VERSION " DUSKWARD_VERSION;

// `colour` with its alpha replaced.
constexpr ImU32 withAlpha(ImU32 colour, int alpha)
{
    // Clears the old alpha bits before setting the new ones. The alpha must lie in 0..255: a
    // larger or negative value would not fit the eight bits kept for it.
    return (colour & ~IM_COL32_A_MASK) | static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT;
}

// The banner's veil, and the top of its fade: the background's colour, transparent.
constexpr ImU32 kBannerVeil = IM_COL32(0, 0, 0, 50);
// Both ends of the fade share the background's red, green and blue, so only the opacity changes on
// the way down; a transparent black would darken the middle.
constexpr ImU32 kBannerFadeTop = withAlpha(kColourBackground, 0);
// The cover's glow is the accent colour, fainter by a step for every ring outward.
constexpr int kCoverGlowAlpha = 28;
// Ring n gets 28 - 2 * n: 26 for the innermost, 24 for the next. The value reaches 0 at ring 14,
// so kCoverGlowRings must not go beyond that without a smaller step.
constexpr int kCoverGlowAlphaStep = 2;

// The bar buttons' ids and labels, in BarButton order.
constexpr const char* kBarIds[BarButtonCount] = {"browse", "update", "about", "exit"};
// Paired by index with kBarIds. A new bar button needs an entry in both arrays at its BarButton
// position.
constexpr LauncherTextId kBarTexts[BarButtonCount] = {LauncherTextId::Browse, LauncherTextId::Update,
                                                      LauncherTextId::About, LauncherTextId::Exit};

// The page's widgets at the places of page_layout.h.
void fillRect(const page::Rect& r, ImU32 colour, float cornerRadius = 0.0f)
{
    fillPageRect(r.left, r.top, r.right, r.bottom, colour, cornerRadius);
}

void drawText(ImFont* font, page::Point at, ImU32 colour, std::string_view text)
{
    drawScaledText(font, at.x, at.y, colour, text);
}

// True in the frame in which the button is pressed. The id is separate from the label, so a change
// of language does not change which control it is.
bool button(const char* id, const page::Rect& r, ImFont* font, const char* label, bool primary = false,
            bool enabled = true)
{
    return drawButton(id, r.left, r.top, r.right, r.bottom, font, label, primary, enabled);
}

// The panel of a dialog with its heading (strong font, light) and its text (body font).
void drawDialogFrame(const page::Dialog& dialog, ImFont* headingFont, const char* heading, ImFont* textFont,
                     ImU32 textColour, std::string_view text)
{
    drawModalPanel(dialog.panel.left, dialog.panel.top, dialog.panel.right, dialog.panel.bottom);
    drawText(headingFont, dialog.heading, kColourLight, heading);
    drawWrappedText(textFont, dialog.text.x, dialog.text.y, dialog.wrap, textColour, text);
}

ImU32 statusColour(StatusColour colour)
{
    // Grey leaves the switch and shares the final return, so a value outside the enum is drawn
    // grey too.
    switch (colour) {
    case StatusColour::Accent:
        return kColourAccent;
    case StatusColour::Red:
        return kColourRed;
    case StatusColour::Green:
        return kColourGreen;
    case StatusColour::Grey:
        break;
    }
    return kColourGrey;
}

void drawBanner(const LauncherPicture& banner)
{
    const float h = bannerHeight(banner.width, banner.height);
    drawPicture(banner, 0, 0, page::kWidth, h, 0);
    fillPageRect(0, 0, page::kWidth, h, kBannerVeil);
    // The colours go clockwise from the upper left corner: two transparent ones on top, two opaque
    // ones below. The fade runs one unit past the picture's lower edge, so rounding after scaling
    // does not leave a line of it visible.
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(pagePoint(0, h - page::kBannerFadeHeight),
                                                        pagePoint(page::kWidth, h + 1), kBannerFadeTop, kBannerFadeTop,
                                                        kColourBackground, kColourBackground);
}

void drawHeader(const LauncherFonts& fonts, int language)
{
    const char* name = "THE DUSKWARD";
    drawScaledText(fonts.strong, page::kHeaderLeft, page::kHeaderNameTop, kColourAccent, name);
    // Each piece starts where the one before ends, measured in the font it was drawn with;
    // changing a font here means changing its measurement as well.
    float x = page::kHeaderLeft + measureScaledText(fonts.strong, name) + page::kHeaderGap;
    drawScaledText(fonts.body, x, page::kHeaderEditionTop, kColourGrey, "Rekindled");
    x += measureScaledText(fonts.body, "Rekindled") + page::kHeaderGap;
    drawScaledText(fonts.fine, x, page::kHeaderVersionTop, kColourDim, builtInVersion());
    const char* interfaceLabel = launcherText(language, LauncherTextId::Interface);
    // Aligned to the right: the start is the fixed right edge less the label's width, so
    // translations of different length end at the same place before the language choice.
    drawScaledText(fonts.fine, page::kInterfaceLabelRight - measureScaledText(fonts.fine, interfaceLabel),
                   page::kInterfaceLabelTop, kColourGrey, interfaceLabel);
}

// The language choice, in the GUI's own widgets and default font; a choice is written at once.
void drawLanguageChoice(LauncherState& state, bool busy)
{
    ImGui::SetCursorScreenPos(pagePoint(page::kLanguageChoice.x, page::kLanguageChoice.y));
    ImGui::SetNextItemWidth(page::kLanguageChoiceWidth * launcherScale());
    ImGui::BeginDisabled(busy);
    // EndCombo may be called only when BeginCombo returned true, while EndDisabled must follow
    // BeginDisabled in either case and so stands outside the block.
    if (ImGui::BeginCombo("##language", languageName(state.language))) {
        for (int choice = kLauncherEnglish; choice <= kLauncherFrench; ++choice) {
            if (ImGui::Selectable(languageName(choice), choice == state.language)) {
                // The change takes effect in the middle of the frame: the header is already drawn
                // in the old language, while the title block and what follows read the new one.
                state.language = choice;
                writeLauncherIni(state);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

void drawCover(const LauncherPicture& cover)
{
    const float left = page::kCoverLeft;
    const float top = page::kCoverTop;
    const float right = page::kCoverLeft + page::kCoverWidth;
    const float bottom = coverBottom(cover.width, cover.height);
    // Goes from the widest ring to the narrowest. The rings are filled and translucent, so they
    // add up where they overlap and the glow grows stronger towards the cover, which is drawn last
    // and covers their middle.
    for (int n = page::kCoverGlowRings; n >= 1; --n) {
        const float grow = page::kCoverGlowStep * static_cast<float>(n);
        fillPageRect(left - grow, top - grow, right + grow, bottom + grow,
                     withAlpha(kColourAccent, kCoverGlowAlpha - kCoverGlowAlphaStep * n), page::kCoverRadius + grow);
    }
    drawPicture(cover, left, top, right, bottom, page::kCoverRadius);
}

void drawTitleBlock(const LauncherFonts& fonts, int language)
{
    drawScaledText(fonts.strong, page::kTitleLeft, page::kCreditTop, kColourAccent, kCreditLine);
    drawScaledText(fonts.title, page::kTitleLeft, page::kTitleTop, kColourLight, "Gloamfen");
    drawScaledText(fonts.subtitle, page::kTitleLeft, page::kSubtitleTop, kColourLight, "The Duskward");
    drawWrappedText(fonts.body, page::kTitleLeft, page::kSceneTop, page::kSceneWrap, kColourGrey,
                    launcherText(language, LauncherTextId::SceneSentence));
}

// The bottom bar with its buttons, laid out from the right; which of them were pressed.
std::array<bool, BarButtonCount> drawBottomBar(const LauncherFonts& fonts, int language,
                                               std::array<BarSpan, BarButtonCount>& bar)
{
    fillRect(page::kBar, kColourBarFill, page::kBarRadius);
    outlinePageRect(page::kBar.left, page::kBar.top, page::kBar.right, page::kBar.bottom, kColourBarBorder,
                    page::kBarRadius, 1);
    // Measured with the font and language the buttons are drawn in below, since the spans are
    // computed from these widths.
    std::array<float, BarButtonCount> labelWidths{};
    for (int i = 0; i < BarButtonCount; ++i)
        labelWidths[i] = measureScaledText(fonts.body, launcherText(language, kBarTexts[i]));
    // A label 40 wide makes Exit 72 wide, from 968 to 1040, and the next button ends at 958. The
    // spans also go back to the caller, which needs Browse's left edge for the status line.
    bar = layoutBarButtons(labelWidths);
    std::array<bool, BarButtonCount> pressed{};
    for (int i = BarButtonCount - 1; i >= 0; --i)
        pressed[i] = button(kBarIds[i], {bar[i].left, page::kBarButtonTop, bar[i].right, page::kBarButtonBottom},
                            fonts.body, launcherText(language, kBarTexts[i]));
    // Drawn after the buttons so that the dot lies on top of the Update button.
    if (getUpdateState() == UpdateState::Available)
        fillPageCircle(bar[BarUpdate].left + page::kUpdateDotInset, page::kUpdateDotY, page::kUpdateDotRadius,
                       kColourAccent);
    return pressed;
}

// The status line: dot, label, the folder as far as it fits before Browse..., the check's state.
void drawStatusLine(const LauncherFonts& fonts, const LauncherState& state, const FileCheckSnapshot& check,
                    float browseLeft)
{
    const StatusLine status = statusLine(state.language, !state.gameFolder.empty(), check);
    const ImU32 colour = statusColour(status.colour);
    fillPageCircle(page::kStatusDot.x, page::kStatusDot.y, page::kStatusDotRadius, colour);
    const char* folderLabel = launcherText(state.language, LauncherTextId::GameData);
    drawScaledText(fonts.fine, page::kStatusLeft, page::kStatusTextTop, kColourGrey, folderLabel);
    float x = page::kStatusLeft + measureScaledText(fonts.fine, folderLabel) + page::kStatusLabelGap;
    if (!state.gameFolder.empty()) {
        // What remains for the folder once the status text and a gap on either side of it are
        // taken off. With x at 200, Browse at 700 and a status 150 wide, that is 350 less two
        // gaps.
        const float room =
            browseLeft - page::kStatusGap - x - measureScaledText(fonts.fine, status.text) - page::kStatusGap;
        const std::string shown = fitPathToRoom(state.gameFolder, room, [&](std::string_view text) {
            return measureScaledText(fonts.body, text);
        });
        drawScaledText(fonts.body, x, page::kStatusFolderTop, kColourLight, shown);
        x += measureScaledText(fonts.body, shown) + page::kStatusGap;
    }
    // An Accent status colours the dot only and its text stays grey; red and green colour both.
    drawScaledText(fonts.fine, x, page::kStatusTextTop, status.colour == StatusColour::Accent ? kColourGrey : colour,
                   status.text);
}

void drawProgressPanel(const LauncherFonts& fonts, int language, const FileCheckSnapshot& check)
{
    const page::Rect& panel = page::kProgressPanel;
    const page::Rect& track = page::kProgressTrack;
    drawModalPanel(panel.left, panel.top, panel.right, panel.bottom);
    drawText(fonts.strong, page::kProgressHeading, kColourLight, launcherText(language, LauncherTextId::CheckingFiles));
    fillRect(track, kColourTrack, page::kProgressTrackRadius);
    // A total of 0 gives an empty bar instead of a division by zero, and 30 of 120 files give
    // 0.25. The cap below keeps the bar inside its track should the count pass the total.
    float fraction = check.total < 1 ? 0.0f : static_cast<float>(check.checked) / static_cast<float>(check.total);
    if (fraction > 1.0f)
        fraction = 1.0f;
    if (fraction > 0.0f)
        fillPageRect(track.left, track.top, track.left + (track.right - track.left) * fraction, track.bottom,
                     kColourAccent, page::kProgressTrackRadius);
    // The count comes first and the total second, as the text's two places expect in all three
    // languages.
    drawText(fonts.fine, page::kProgressCount, kColourGrey,
             formatLimited(127, launcherText(language, LauncherTextId::FilesChecked), check.checked, check.total));
}

void drawFilesProblemDialog(LauncherState& state, const LauncherFonts& fonts, const FileCheckSnapshot& check)
{
    const page::Dialog& dialog = page::kFilesProblemDialog;
    const int language = state.language;
    drawDialogFrame(dialog, fonts.strong, launcherText(language, LauncherTextId::FilesProblemTitle), fonts.body,
                    kColourGrey, launcherText(language, LauncherTextId::FilesProblemText));
    drawWrappedText(fonts.fine, page::kFilesProblemList.x, page::kFilesProblemList.y, dialog.wrap, kColourRed,
                    problemList(check));
    if (button("anyway", page::kPlayAnywayButton, fonts.body, launcherText(language, LauncherTextId::PlayAnyway))) {
        // Closed before the start is tried, so a failed start returns to the plain page.
        // launchGame is called directly because pressPlay would find the same problems and open
        // this dialog again.
        state.dialog = LauncherDialog::None;
        state.launchGame();
    }
    if (button("cancel", page::kCancelButton, fonts.body, launcherText(language, LauncherTextId::Cancel)))
        state.dialog = LauncherDialog::None;
}

void drawAboutDialog(LauncherState& state, const LauncherFonts& fonts)
{
    drawDialogFrame(page::kAboutDialog, fonts.subtitle, "Rekindled", fonts.body, kColourGrey,
                    launcherText(state.language, LauncherTextId::AboutText));
    if (button("close", page::kAboutCloseButton, fonts.body, launcherText(state.language, LauncherTextId::Close)))
        state.dialog = LauncherDialog::None;
}

} // namespace

// Paints from back to front, as later drawing covers earlier, and acts on presses as the controls
// are drawn. A press can therefore change what the rest of the same frame shows.
void LauncherState::drawMainWindow(const LauncherFonts& fonts, const LauncherPicture& cover,
                                   const LauncherPicture& banner, SDL_Window* window)
{
    fillRect(page::kWhole, kColourBackground);
    drawBanner(banner);

    // One snapshot and one clock reading serve the whole frame, so the busy state, status line,
    // progress panel and problem list agree even while a check is running.
    const FileCheckSnapshot check = getFileCheckSnapshot();
    const std::uint64_t now = SDL_GetTicks();
    const bool busy = isPageBusy(*this, check, now);

    drawHeader(fonts, language);
    drawLanguageChoice(*this, busy);
    drawCover(cover);
    drawTitleBlock(fonts, language);

    // The button is the first operand and so is drawn in each frame, while pressPlay runs only on
    // a press. PLAY stays enabled during a check until the progress panel is due; a press in that
    // time becomes pending, and takePendingPlay settles it later.
    if (button("play", page::kPlayButton, fonts.large, launcherText(language, LauncherTextId::Play), true,
               !gameFolder.empty() && !busy) &&
        pressPlay(*this, check))
        launchGame();
    drawWrappedText(fonts.fine, page::kOptionsHint.x, page::kOptionsHint.y, page::kOptionsHintWrap, kColourGrey,
                    launcherText(language, LauncherTextId::OptionsHint));

    std::array<BarSpan, BarButtonCount> bar{};
    const std::array<bool, BarButtonCount> pressed = drawBottomBar(fonts, language, bar);
    // The bar buttons are drawn enabled even under a dialog or the progress panel, so their
    // presses have to be dropped here.
    if (!busy) {
        if (pressed[BarExit])
            quitRequested = true;
        if (pressed[BarAbout])
            dialog = LauncherDialog::About;
        if (pressed[BarUpdate]) {
            // A release already found is offered at once; in other states a new check is asked
            // for, and the dialog opens to show how it goes.
            if (getUpdateState() != UpdateState::Available)
                startUpdateCheck();
            dialog = LauncherDialog::Updates;
        }
        if (pressed[BarBrowse]) {
            std::string chosen;
            // The choice goes to storePendingFolder and gameFolder is not assigned here. When the
            // picker returns false, nothing is stored.
            if (showFolderPicker(window, gameFolder, launcherText(language, LauncherTextId::GameData), chosen))
                storePendingFolder(chosen);
        }
    }

    // Comes after the bar because the room for the folder path ends at Browse's left edge, known
    // only once the labels are measured.
    drawStatusLine(fonts, *this, check, bar[BarBrowse].left);

    if (progressPanelDue(check, checkStartTicks, now))
        drawProgressPanel(fonts, language, check);

    // Read after the controls, so a dialog opened by PLAY or a bar button already appears in this
    // frame, on top of the page.
    switch (dialog) {
    case LauncherDialog::FilesProblem:
        drawFilesProblemDialog(*this, fonts, check);
        break;
    case LauncherDialog::About:
        drawAboutDialog(*this, fonts);
        break;
    case LauncherDialog::Updates:
        drawUpdateDialog(fonts);
        break;
    case LauncherDialog::None:
        break;
    }
}

void LauncherState::drawUpdateDialog(const LauncherFonts& fonts)
{
    // Read once, so that message, colour and buttons belong to the same state even if the updater
    // moves on during the frame.
    const UpdateState update = getUpdateState();
    const std::string message = updateDialogMessage(language, update, getLatestVersion());
    const bool failed = update == UpdateState::CheckFailed || update == UpdateState::InstallFailed;

    drawDialogFrame(page::kUpdatesDialog, fonts.strong, launcherText(language, LauncherTextId::Updates), fonts.body,
                    failed ? kColourRed : kColourGrey, message);

    const char* close = launcherText(language, LauncherTextId::Close);
    switch (updateDialogButtons(update)) {
    case UpdateButtons::InstallOrLater:
        // The dialog stays open after the press; later frames follow the update's state, with no
        // buttons while it installs.
        if (button("install", page::kInstallButton, fonts.body, launcherText(language, LauncherTextId::Install)))
            startUpdateInstall();
        // Only closes the dialog. The update's state is left alone, so the dot on the Update
        // button remains while the release is available.
        if (button("later", page::kUpdatesRightButton, fonts.body, launcherText(language, LauncherTextId::NotNow)))
            dialog = LauncherDialog::None;
        break;
    case UpdateButtons::Done:
        // Labelled Close like the button below, but it ends the program: the installed message
        // tells the user to open the launcher again.
        if (button("done", page::kUpdatesRightButton, fonts.body, close))
            quitRequested = true;
        break;
    case UpdateButtons::Close:
        if (button("close", page::kUpdatesRightButton, fonts.body, close))
            dialog = LauncherDialog::None;
        break;
    case UpdateButtons::None:
        break;
    }
}

} // namespace duskward
