/*
 * Carries out the steps between the command line and a running renderer: reading the options,
 * settling on a game folder, listing its levels and putting the stored settings in force. The
 * steps meet in the `Viewer`: `findGameFolder` fills `dataFolder`, which `indexLevels` then reads.
 * The dialogs come in through `FolderQuestions`, so the search can run with other answers than the
 * platform's.
 */
#include "app/start_up.h"

#include "app/folder_dialog.h"
#include "app/platform.h"
#include "app/settings.h"
#include "common/paths.h"
#include "data/level_folders.h"
#include "render/renderer.h"
#include "world/settings_apply.h"
#include "world/viewer.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace duskward {

StartOptions readStartOptions(int argc, const char* const* argv, std::string& dataFolder)
{
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option that takes a value consumes the next argument whatever it looks like, so the
        // loop skips it. As the last argument, "--data" has no value and falls through unused.
        if (hasValue && std::strcmp(argument, "--data") == 0) {
            dataFolder = argv[++i];
        } else if (hasValue && std::strcmp(argument, "--renderer") == 0) {
            options.rendererChoice = parseRendererName(argv[++i]);
        } else if (std::strcmp(argument, "--original-keys") == 0) {
            options.originalKeys = true;
        }
    }
    return options;
}

FolderQuestions platformFolderQuestions()
{
    FolderQuestions questions;
    questions.chooseFolder = [](const std::string& title) { return chooseFolder(title); };
    // A signal while the box is up ends the start as a cancelled dialog would.
    questions.showError = [](const std::string& title, const std::string& message) {
        showErrorBox(title, message, kStartFailedExitCode);
    };
    return questions;
}

std::string notGameFolderMessage(const std::string& folder)
{
    return "Gloamfen: The Duskward is not in:\n" + folder;
}

std::string gameNotFoundMessage(const std::string& folder)
{
    return "The game was not found in:\n" + folder +
           "\n\nStart it with --data \"<folder of Gloamfen: The Duskward>\".";
}

void findGameFolder(Viewer& viewer, const FolderQuestions& questions)
{
    // All four are formed before any is tested.
    const std::array<std::string, 4> candidates = {
        viewer.settings.gameFolder,
        getDefaultGameFolder(),
        getProgramFolder(),
        readStoreInstallPath(),
    };
    // The first candidate that passes wins, and the dialog loop below is then skipped.
    std::string found;
    for (const std::string& candidate : candidates) {
        if (!candidate.empty() && isGameFolder(candidate)) {
            found = candidate;
            break;
        }
    }
    while (found.empty()) {
        const std::string answer = questions.chooseFolder(kChooseFolderTitle);
        // An empty answer is the only way out without a folder; a wrong one shows the error and
        // asks again.
        if (answer.empty())
            break;
        if (isGameFolder(answer))
            found = answer;
        else
            questions.showError(kProductTitle, notGameFolderMessage(answer));
    }
    viewer.dataFolder = found;
    // A cancel keeps the remembered folder, and finding that same folder again causes no write.
    if (!found.empty() && found != viewer.settings.gameFolder) {
        viewer.settings.gameFolder = found;
        writeSettings(viewer.settings);
    }
}

bool indexLevels(Viewer& viewer)
{
    if (!isGameFolder(viewer.dataFolder))
        return false;
    // The list is built aside and moved in only when it holds something, so a failure keeps the
    // earlier numbers.
    std::vector<std::int32_t> levels = listLevels(viewer.dataFolder);
    if (levels.empty())
        return false;
    viewer.levelNumbers = std::move(levels);
    return true;
}

void applyStartSettings(Viewer& viewer, bool testRun)
{
    // Must precede both calls below, since they read the flag from this same record.
    if (testRun)
        viewer.settings.fullscreen = false;
    applyRendererSettings(viewer.settings);
    applyWindowSettings(viewer.settings);
}

} // namespace duskward
