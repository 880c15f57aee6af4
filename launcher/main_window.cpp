// The launcher's page, drawn whole every frame, and the actions of its controls. The page is one
// screen of fixed layout (logical 1100 x 700): the banner fading into the background, a header
// line with the language choice, the cover with its glow, the title block with PLAY, a bottom bar
// with the game folder, the check's state and the buttons Browse..., Update, About and Exit, and
// over everything the progress panel of a long check or one modal dialog.
#include "launcher/game_start.h"
#include "launcher/launcher_main.h"
#include "launcher/launcher_page.h"
#include "launcher/launcher_rules.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_texts.h"

#include <SDL3/SDL_timer.h>

#include <array>
#include <string>

namespace duskward {
namespace {

// The credit line above the title, in capitals: who made this program and which version it is.
// The game's own studio, publisher and year are not ours to print.
constexpr const char* kCreditLine = "THE DUSKWARD DEVELOPERS \xC2\xB7 VERSION " DUSKWARD_VERSION;

ImU32 statusColour(StatusColour colour)
{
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
    drawPicture(banner, 0, 0, 1100, h, 0);
    fillPageRect(0, 0, 1100, h, IM_COL32(0, 0, 0, 50));
    const ImU32 clear = IM_COL32(14, 16, 22, 0);
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(pagePoint(0, h - 170), pagePoint(1100, h + 1), clear, clear,
                                                        kColourBackground, kColourBackground);
}

void drawHeader(const LauncherFonts& fonts, int language)
{
    const char* name = "THE DUSKWARD";
    drawScaledText(fonts.strong, 40, 28, kColourAccent, name);
    float x = 40 + measureScaledText(fonts.strong, name) + 10;
    drawScaledText(fonts.body, x, 29, kColourGrey, "Rekindled");
    x += measureScaledText(fonts.body, "Rekindled") + 10;
    drawScaledText(fonts.fine, x, 30, kColourDim, builtInVersion());
    const char* interfaceLabel = launcherText(language, LauncherTextId::Interface);
    drawScaledText(fonts.fine, 930 - measureScaledText(fonts.fine, interfaceLabel), 29, kColourGrey, interfaceLabel);
}

void drawCover(const LauncherPicture& cover)
{
    const float bottom = coverBottom(cover.width, cover.height);
    for (int n = 12; n >= 1; --n) {
        const float grow = 2.0f * static_cast<float>(n);
        fillPageRect(60 - grow, 160 - grow, 360 + grow, bottom + grow, IM_COL32(232, 160, 60, 28 - 2 * n), 12 + grow);
    }
    drawPicture(cover, 60, 160, 360, bottom, 12);
}

void drawTitleBlock(const LauncherFonts& fonts, int language)
{
    drawScaledText(fonts.strong, 400, 300, kColourAccent, kCreditLine);
    drawScaledText(fonts.title, 400, 322, kColourLight, "Gloamfen");
    drawScaledText(fonts.subtitle, 400, 364, kColourLight, "The Duskward");
    drawWrappedText(fonts.body, 400, 408, 640, kColourGrey, launcherText(language, LauncherTextId::SceneSentence));
}

void drawProgressPanel(const LauncherFonts& fonts, int language, const FileCheckSnapshot& check)
{
    drawModalPanel(300, 270, 800, 410);
    drawScaledText(fonts.strong, 330, 295, kColourLight, launcherText(language, LauncherTextId::CheckingFiles));
    fillPageRect(330, 335, 770, 351, kColourTrack, 8);
    float fraction = check.total < 1 ? 0.0f : static_cast<float>(check.checked) / static_cast<float>(check.total);
    if (fraction > 1.0f)
        fraction = 1.0f;
    if (fraction > 0.0f)
        fillPageRect(330, 335, 330 + 440 * fraction, 351, kColourAccent, 8);
    drawScaledText(fonts.fine, 330, 365, kColourGrey,
                   formatLimited(127, launcherText(language, LauncherTextId::FilesChecked), check.checked, check.total));
}

} // namespace

void LauncherState::drawMainWindow(const LauncherFonts& fonts, const LauncherPicture& cover,
                                   const LauncherPicture& banner, SDL_Window* window)
{
    fillPageRect(0, 0, 1100, 700, kColourBackground);
    drawBanner(banner);

    const FileCheckSnapshot check = getFileCheckSnapshot();
    const std::uint64_t now = SDL_GetTicks();
    const bool busy = isPageBusy(*this, check, now);

    drawHeader(fonts, language);

    // The language choice, in the GUI's own widgets and default font.
    ImGui::SetCursorScreenPos(pagePoint(940, 22));
    ImGui::SetNextItemWidth(120 * launcherScale());
    ImGui::BeginDisabled(busy);
    if (ImGui::BeginCombo("##language", languageName(language))) {
        for (int choice = kLauncherEnglish; choice <= kLauncherFrench; ++choice) {
            if (ImGui::Selectable(languageName(choice), choice == language)) {
                language = choice;
                writeLauncherIni(*this);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();

    drawCover(cover);
    drawTitleBlock(fonts, language);

    if (drawButton("play", 400, 470, 700, 530, fonts.large, launcherText(language, LauncherTextId::Play), true,
                   !gameFolder.empty() && !busy) &&
        pressPlay(*this, check))
        launchGame();
    drawWrappedText(fonts.fine, 720, 480, 320, kColourGrey, launcherText(language, LauncherTextId::OptionsHint));

    // The bottom bar and its buttons, laid out from the right.
    fillPageRect(40, 620, 1060, 680, kColourBarFill, 10);
    outlinePageRect(40, 620, 1060, 680, kColourBarBorder, 10, 1);
    static constexpr const char* kBarIds[BarButtonCount] = {"browse", "update", "about", "exit"};
    static constexpr LauncherTextId kBarTexts[BarButtonCount] = {LauncherTextId::Browse, LauncherTextId::Update,
                                                                 LauncherTextId::About, LauncherTextId::Exit};
    std::array<float, BarButtonCount> labelWidths{};
    for (int i = 0; i < BarButtonCount; ++i)
        labelWidths[i] = measureScaledText(fonts.body, launcherText(language, kBarTexts[i]));
    const std::array<BarSpan, BarButtonCount> bar = layoutBarButtons(labelWidths);
    std::array<bool, BarButtonCount> pressed{};
    for (int i = BarButtonCount - 1; i >= 0; --i)
        pressed[i] = drawButton(kBarIds[i], bar[i].left, 632, bar[i].right, 668, fonts.body,
                                launcherText(language, kBarTexts[i]), false, true);
    if (getUpdateState() == UpdateState::Available)
        fillPageCircle(bar[BarUpdate].left + 8, 638, 4, kColourAccent);

    if (!busy) {
        if (pressed[BarExit])
            quitRequested = true;
        if (pressed[BarAbout])
            dialog = LauncherDialog::About;
        if (pressed[BarUpdate]) {
            if (getUpdateState() != UpdateState::Available)
                startUpdateCheck();
            dialog = LauncherDialog::Updates;
        }
        if (pressed[BarBrowse]) {
            std::string chosen;
            if (showFolderPicker(window, gameFolder, launcherText(language, LauncherTextId::GameData), chosen))
                storePendingFolder(chosen);
        }
    }

    // The status line: dot, label, the folder as far as it fits, the check's state.
    const StatusLine status = statusLine(language, !gameFolder.empty(), check);
    const ImU32 colour = statusColour(status.colour);
    fillPageCircle(65, 650, 5, colour);
    const char* folderLabel = launcherText(language, LauncherTextId::GameData);
    drawScaledText(fonts.fine, 80, 641, kColourGrey, folderLabel);
    float x = 80 + measureScaledText(fonts.fine, folderLabel) + 14;
    if (!gameFolder.empty()) {
        const float room = bar[BarBrowse].left - 20 - x - measureScaledText(fonts.fine, status.text) - 20;
        const std::string shown =
            fitPathToRoom(gameFolder, room, [&](std::string_view text) { return measureScaledText(fonts.body, text); });
        drawScaledText(fonts.body, x, 640, kColourLight, shown);
        x += measureScaledText(fonts.body, shown) + 20;
    }
    drawScaledText(fonts.fine, x, 641, status.colour == StatusColour::Accent ? kColourGrey : colour, status.text);

    if (progressPanelDue(check, checkStartTicks, now))
        drawProgressPanel(fonts, language, check);

    switch (dialog) {
    case LauncherDialog::FilesProblem:
        drawModalPanel(250, 230, 850, 450);
        drawScaledText(fonts.strong, 280, 255, kColourLight, launcherText(language, LauncherTextId::FilesProblemTitle));
        drawWrappedText(fonts.body, 280, 290, 540, kColourGrey, launcherText(language, LauncherTextId::FilesProblemText));
        drawWrappedText(fonts.fine, 280, 335, 540, kColourRed, problemList(check));
        if (drawButton("anyway", 450, 400, 640, 436, fonts.body, launcherText(language, LauncherTextId::PlayAnyway), false, true)) {
            dialog = LauncherDialog::None;
            launchGame();
        }
        if (drawButton("cancel", 650, 400, 830, 436, fonts.body, launcherText(language, LauncherTextId::Cancel), false, true))
            dialog = LauncherDialog::None;
        break;
    case LauncherDialog::About:
        drawModalPanel(240, 150, 860, 560);
        drawScaledText(fonts.subtitle, 270, 175, kColourLight, "Rekindled");
        drawWrappedText(fonts.body, 270, 225, 560, kColourGrey, launcherText(language, LauncherTextId::AboutText));
        if (drawButton("close", 680, 505, 830, 541, fonts.body, launcherText(language, LauncherTextId::Close), false, true))
            dialog = LauncherDialog::None;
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
    const UpdateState update = getUpdateState();
    const std::string message = updateDialogMessage(language, update, getLatestVersion());
    const bool failed = update == UpdateState::CheckFailed || update == UpdateState::InstallFailed;

    drawModalPanel(300, 230, 800, 450);
    drawScaledText(fonts.strong, 330, 255, kColourLight, launcherText(language, LauncherTextId::Updates));
    drawWrappedText(fonts.body, 330, 290, 440, failed ? kColourRed : kColourGrey, message);

    switch (updateDialogButtons(update)) {
    case UpdateButtons::InstallOrLater:
        if (drawButton("install", 430, 400, 600, 436, fonts.body, launcherText(language, LauncherTextId::Install), false, true))
            startUpdateInstall();
        if (drawButton("later", 610, 400, 780, 436, fonts.body, launcherText(language, LauncherTextId::NotNow), false, true))
            dialog = LauncherDialog::None;
        break;
    case UpdateButtons::Done:
        if (drawButton("done", 610, 400, 780, 436, fonts.body, launcherText(language, LauncherTextId::Close), false, true))
            quitRequested = true;
        break;
    case UpdateButtons::Close:
        if (drawButton("close", 610, 400, 780, 436, fonts.body, launcherText(language, LauncherTextId::Close), false, true))
            dialog = LauncherDialog::None;
        break;
    case UpdateButtons::None:
        break;
    }
}

} // namespace duskward
