/*
 * Holds the launcher's decisions apart from its drawing: which folder to use, what PLAY and Escape
 * do, when the Updates dialog opens by itself, and how texts and sizes come out. State, check
 * snapshots and the current time arrive as arguments; results are returned or written into the
 * objects passed in. A press of PLAY goes through decidePlay, and one made during an unfinished
 * check waits in playPending until takePendingPlay sees the check done. Formatted texts pass
 * through formatLimited, which caps their length in bytes.
 */
#include "launcher/launcher_rules.h"

#include "common/paths.h"
#include "launcher/launcher_texts.h"
#include "launcher/page_layout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace duskward {
namespace {

bool isContinuationByte(char c)
{
    // Continuation bytes have the bit pattern 10xxxxxx. In the pair C3 A9, C3 masks to C0 and
    // starts a character, while A9 masks to 80 and continues it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts `text` to at most `limit` bytes without leaving half a UTF-8 sequence at its end.
void cutUtf8(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    // text[end] is the first byte to be dropped. If it continues a character, the cut moves back
    // to that character's first byte: for 61 C3 A9 and limit 2, end goes from 2 to 1 and only 61
    // remains.
    std::size_t end = limit;
    while (end > 0 && isContinuationByte(text[end]))
        --end;
    text.resize(end);
}

std::size_t countCharacters(std::string_view text)
{
    // Counts the bytes that start a character, so the three bytes 61 C3 A9 count as 2.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

// The byte offset just after the first character of `text`.
std::size_t nextCharacter(std::string_view text)
{
    // The first byte is passed whatever it is, so a non-empty text moves forward even when it
    // begins with a stray continuation byte.
    std::size_t i = text.empty() ? 0 : 1;
    while (i < text.size() && isContinuationByte(text[i]))
        ++i;
    return i;
}

const char* editionLabel(int language, GameEdition edition)
{
    switch (edition) {
    case GameEdition::English:
        return launcherText(language, LauncherTextId::EditionEnglish);
    case GameEdition::Spanish:
        return launcherText(language, LauncherTextId::EditionSpanish);
    case GameEdition::French:
        return launcherText(language, LauncherTextId::EditionFrench);
    case GameEdition::Unknown:
        break;
    }
    // Reached for Unknown and also for a value outside the enumeration.
    return launcherText(language, LauncherTextId::EditionUnknown);
}

} // namespace

std::string formatLimited(std::size_t limit, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    // Formatting uses up an argument list, and the text is formatted twice: once to measure it and
    // once to write it.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // An empty result and a formatting error (a negative length) both leave the text empty.
    if (needed > 0) {
        // One byte more than the text, for the zero that vsnprintf writes; the second resize takes
        // it off again.
        text.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(needed));
    }
    va_end(args);
    cutUtf8(text, limit);
    return text;
}

std::string scanDataArgument(int argc, const char* const* argv)
{
    std::string folder;
    // Stops one short of the end, so a trailing --data without a value is ignored. When the option
    // is given twice, the last value wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] && argv[i + 1] && std::string_view(argv[i]) == "--data")
            folder = argv[i + 1];
    return folder;
}

std::string chooseGameFolder(const std::string& current, std::span<const std::string> candidates)
{
    // The current folder is tested like the candidates, so a saved folder that has since lost the
    // game is replaced. Among the candidates the order decides; with no match the result is empty.
    if (isGameFolder(current))
        return current;
    for (const std::string& candidate : candidates)
        if (isGameFolder(candidate))
            return candidate;
    return {};
}

float launcherUiScale(float displayScale)
{
    // A failed query gives 0; NaN also fails the comparison and gives 1.
    return displayScale > 1.0f ? displayScale : 1.0f;
}

WindowSize launcherWindowSize(float uiScale)
{
    // The casts drop fractions. At scale 1.25 the 1100 by 700 page gives 1375 by 875.
    return {static_cast<int>(page::kWidth * uiScale), static_cast<int>(page::kHeight * uiScale)};
}

void applyEscape(LauncherState& state, UpdateState update, bool checkDone)
{
    // With a dialog open, Escape concerns that dialog alone; the returns keep the same key press
    // from also closing the launcher.
    switch (state.dialog) {
    case LauncherDialog::Updates:
        // After an installation Escape ends the launcher. While checking or installing it does
        // nothing, matching the dialog's lack of buttons in those states.
        if (update == UpdateState::Installed)
            state.quitRequested = true;
        else if (update != UpdateState::Checking && update != UpdateState::Installing)
            state.dialog = LauncherDialog::None;
        return;
    case LauncherDialog::FilesProblem:
    case LauncherDialog::About:
        state.dialog = LauncherDialog::None;
        return;
    case LauncherDialog::None:
        break;
    }
    // Without a dialog, Escape quits only once the file check has finished.
    if (checkDone)
        state.quitRequested = true;
}

bool progressPanelDue(const FileCheckSnapshot& check, std::uint64_t checkStartTicks, std::uint64_t nowTicks)
{
    // The ticks are unsigned, so the first comparison keeps the subtraction from wrapping round.
    // The panel waits for more than 300 ticks: started at 1000, it is not due at 1300 but is at
    // 1301. A short check therefore never flashes it.
    return !check.done && check.hashing && nowTicks > checkStartTicks && nowTicks - checkStartTicks > 300;
}

bool isPageBusy(const LauncherState& state, const FileCheckSnapshot& check, std::uint64_t nowTicks)
{
    return state.dialog != LauncherDialog::None || progressPanelDue(check, state.checkStartTicks, nowTicks);
}

PlayDecision decidePlay(const FileCheckSnapshot& check)
{
    if (!check.done)
        return PlayDecision::Wait;
    // A single missing or differing file is enough to show the problems instead of starting the
    // game.
    return check.missing.empty() && check.differ.empty() ? PlayDecision::Launch : PlayDecision::ShowProblems;
}

bool pressPlay(LauncherState& state, const FileCheckSnapshot& check)
{
    switch (decidePlay(check)) {
    case PlayDecision::Wait:
        // Remembers the press; takePendingPlay answers it in a later loop iteration. True is
        // returned only when the caller should launch now.
        state.playPending = true;
        return false;
    case PlayDecision::Launch:
        return true;
    case PlayDecision::ShowProblems:
        state.dialog = LauncherDialog::FilesProblem;
        return false;
    }
    return false;
}

bool takePendingPlay(LauncherState& state, const FileCheckSnapshot& check)
{
    if (!state.playPending || !check.done)
        return false;
    // Cleared before the press is replayed. The check is done at this point, so pressPlay cannot
    // choose Wait and set it again.
    state.playPending = false;
    return pressPlay(state, check);
}

void stepUpdatePrompt(bool& promptOpen, UpdateState update, LauncherDialog& dialog)
{
    // The prompt stays armed while the update check is still running.
    if (!promptOpen || update == UpdateState::Checking)
        return;
    // The first state other than Checking uses up the prompt, whatever it is. If another dialog is
    // open at that moment, the Updates dialog is not opened later either.
    promptOpen = false;
    if (update == UpdateState::Available && dialog == LauncherDialog::None)
        dialog = LauncherDialog::Updates;
}

StatusLine statusLine(int language, bool hasGameFolder, const FileCheckSnapshot& check)
{
    // The order matters: without a folder there is nothing to check, and the snapshot's lists
    // count only once the check is done.
    if (!hasGameFolder)
        return {launcherText(language, LauncherTextId::GameNotFound), StatusColour::Red};
    if (!check.done)
        return {launcherText(language, LauncherTextId::CheckingFiles), StatusColour::Accent};
    if (check.noTable)
        return {};

    // A middle dot in UTF-8 between spaces. The space after it also ends the hexadecimal escape.
    const char* const separator = " \xC2\xB7 ";
    StatusLine line;
    line.text = launcherText(language, check.infoFileRead ? LauncherTextId::SourceStore : LauncherTextId::SourceCopy);
    line.text += separator;
    line.text += editionLabel(language, check.edition);
    line.text += separator;
    if (check.missing.empty() && check.differ.empty()) {
        line.text += launcherText(language, LauncherTextId::AllFilesOk);
        line.colour = StatusColour::Green;
        return line;
    }
    line.colour = StatusColour::Red;
    // The count travels through variable arguments as an int, so the placeholder in the translated
    // text has to be one for an int.
    if (!check.missing.empty())
        line.text += formatLimited(127, launcherText(language, LauncherTextId::FilesMissing),
                                   static_cast<int>(check.missing.size()));
    if (!check.missing.empty() && !check.differ.empty())
        line.text += ", ";
    if (!check.differ.empty())
        line.text += formatLimited(127, launcherText(language, LauncherTextId::FilesDiffer),
                                   static_cast<int>(check.differ.size()));
    return line;
}

std::string problemList(const FileCheckSnapshot& check)
{
    // Differing files are listed only when none is missing; the two kinds are not mixed.
    const std::vector<std::string>& paths = check.missing.empty() ? check.differ : check.missing;
    std::string text;
    // At most three paths, one to a line. Five paths give three lines and then the dots, while
    // exactly three give no dots.
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i)
        text += paths[i] + "\n";
    if (paths.size() > 3)
        text += "...";
    return text;
}

std::string fitPathToRoom(const std::string& path, float room, const std::function<float(std::string_view)>& measure)
{
    if (measure(path) <= room)
        return path;
    std::string_view rest = path;
    // Drops characters from the front, because the end of a path says more about it, and measures
    // with the dots included. If each character is 1 wide and the room is 12, "C:/Games/Duskward"
    // becomes ".../Duskward". The last four characters stay even if they are still too wide.
    while (countCharacters(rest) > 4 && measure("..." + std::string(rest)) > room)
        rest.remove_prefix(nextCharacter(rest));
    return "..." + std::string(rest);
}

std::string updateDialogMessage(int language, UpdateState update, std::string_view latestVersion)
{
    // A string view need not end in a zero, but the format functions below need C strings.
    const std::string latest(latestVersion);
    const std::string ours(builtInVersion());
    switch (update) {
    case UpdateState::Idle:
    case UpdateState::Checking:
        return launcherText(language, LauncherTextId::LookingForUpdate);
    case UpdateState::UpToDate:
        return formatLimited(511, launcherText(language, LauncherTextId::UpToDate), ours.c_str());
    case UpdateState::Available:
        // The new version comes first and the built-in one second, so the translated texts must
        // use their placeholders in that order.
        return formatLimited(511, launcherText(language, LauncherTextId::UpdateAvailable), latest.c_str(),
                             ours.c_str());
    case UpdateState::CheckFailed:
        return launcherText(language, LauncherTextId::UpdateCheckFailed);
    case UpdateState::Installing:
        return formatLimited(511, launcherText(language, LauncherTextId::Installing), latest.c_str());
    case UpdateState::Installed:
        return formatLimited(511, launcherText(language, LauncherTextId::Installed), latest.c_str());
    case UpdateState::InstallFailed:
        return launcherText(language, LauncherTextId::InstallFailed);
    }
    return {};
}

UpdateButtons updateDialogButtons(UpdateState update)
{
    switch (update) {
    case UpdateState::Available:
        return UpdateButtons::InstallOrLater;
    case UpdateState::Installed:
        return UpdateButtons::Done;
    case UpdateState::Checking:
    case UpdateState::Installing:
        return UpdateButtons::None;
    // States with nothing left to decide, such as UpToDate or a failure, just offer Close.
    default:
        return UpdateButtons::Close;
    }
}

std::array<BarSpan, BarButtonCount> layoutBarButtons(const std::array<float, BarButtonCount>& labelWidths)
{
    std::array<BarSpan, BarButtonCount> spans{};
    float right = page::kBarButtonsRight;
    // Works from right to left, since the right edge is fixed and the widths depend on the labels.
    // With an edge at 1000, padding 20, gap 10 and last labels 60 and 80 wide, the last button
    // spans 900 to 1000 and the one before it 810 to 890.
    for (int i = BarButtonCount - 1; i >= 0; --i) {
        spans[i].right = right;
        spans[i].left = right - (labelWidths[i] + page::kBarButtonPadding);
        right = spans[i].left - page::kBarButtonGap;
    }
    return spans;
}

float bannerHeight(float pictureWidth, float pictureHeight)
{
    // Scales the picture to the page's width and keeps its proportions: 2200 by 400 on a page 1100
    // wide gives 200. A missing picture has width 0 and takes no height, which also avoids
    // dividing by zero.
    return pictureWidth > 0.0f ? pictureHeight * page::kWidth / pictureWidth : 0.0f;
}

float coverBottom(float pictureWidth, float pictureHeight)
{
    const float aspect = pictureWidth > 0.0f ? pictureHeight / pictureWidth : page::kCoverMissingAspect;
    return page::kCoverTop + page::kCoverWidth * aspect;
}

} // namespace duskward
