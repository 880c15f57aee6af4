// The F1 tools panel in the running game: opening and closing, its keys and pointer, and what
// accepting a row does. While it is open it takes the whole frame (the main loop runs it right
// after a playing movie), and in the game view every sound stands still.
#include "world/viewer.h"

#include "render/gui_draw_data.h"

#include <algorithm>

namespace duskward {
namespace {

bool hasCommand(const std::vector<std::int32_t>& commands, std::int32_t code)
{
    return std::find(commands.begin(), commands.end(), code) != commands.end();
}

// The camera view is what the screen shows: the game view with a level, and no script picture,
// map or puzzle screen in its place. A picture screen hands its picture to the renderer once, so
// entering the view again while it is up would replace the picture.
bool gameViewShows(const Viewer& viewer)
{
    const bool puzzleRuns = viewer.puzzleOpen || (viewer.scripts.puzzle.active && !viewer.scripts.puzzle.done);
    return viewer.menu.screenType == ScreenType::Playing && viewer.levelLoaded &&
           viewer.pictureRequest.name.empty() && !viewer.mapScreen.open && !puzzleRuns;
}

const char* onOff(bool on)
{
    return on ? "on" : "off";
}

} // namespace

bool Viewer::updateToolsPanel(const std::vector<std::int32_t>& keys, const std::vector<std::int32_t>& commands)
{
    ToolsPanelState& panel = toolsPanel;
    const bool toggle = hasCommand(commands, InputCommand::ToolsPanel);
    const bool back = hasCommand(commands, InputCommand::Back);
    const bool inGameView = menu.screenType == ScreenType::Playing;

    if (!panel.open) {
        if (!toggle || !frontEndLoaded)
            return false;
        panel.open = true;
        panel.selectedRow = 0;
        notePointerAtOpening(panel);
        if (inGameView)
            pauseAllSounds(true);
        return true;
    }

    bool accept = hasCommand(commands, InputCommand::Confirm);
    std::int64_t delta = 0;
    for (const std::int32_t key : keys) {
        if (isKeyBoundToAction(keyBindings, KeyAction::Forward, key))
            --delta;
        else if (isKeyBoundToAction(keyBindings, KeyAction::Back, key))
            ++delta;
        else if (isKeyBoundToAction(keyBindings, KeyAction::Use, key))
            accept = true;
    }
    panel.selectedRow = stepToolsPanelRow(panel.selectedRow, delta);

    const ToolsPanelPointer pointer = readToolsPanelPointer(panel);
    buildToolsPanelView(panel.view, menu.language, settings.hdBackgrounds, settings.lipSync, backgroundExport,
                        panel.selectedRow);
    int width = 0;
    int height = 0;
    panel.platform.windowSize(width, height);
    int hovered = -1;
    int clicked = -1;
    drawToolsPanel(panel.view, width, height, pointer.x, pointer.y, pointer.clicked, hovered, clicked);
    if (hovered >= 0 && pointer.moved)
        panel.selectedRow = hovered;
    if (clicked >= 0) {
        panel.selectedRow = clicked;
        accept = true;
    }

    if (accept) {
        switch (panel.selectedRow) {
        case kToolsPanelHdRow:
            settings.hdBackgrounds = !settings.hdBackgrounds;
            // A settings file that cannot be written keeps the change for this run.
            writeSettings(settings);
            logLine(std::string("HD backgrounds ") + onOff(settings.hdBackgrounds));
            // Elsewhere the change shows at the next entry of a view.
            if (gameViewShows(*this))
                enterCameraView();
            break;
        case kToolsPanelLipSyncRow:
            settings.lipSync = !settings.lipSync;
            writeSettings(settings);
            logLine(std::string("lip sync ") + onOff(settings.lipSync));
            break;
        case kToolsPanelExportRow:
            // A running export goes on untouched.
            startBackgroundExport(backgroundExport, dataFolder);
            break;
        default:
            break;
        }
    }

    if (toggle || back || (accept && panel.selectedRow == kToolsPanelCloseRow)) {
        panel.open = false;
        clearGuiDrawLists();
        if (inGameView) {
            pauseAllSounds(false);
            // A Use key that accepted Close is still down: like the screens' accepts, it does not
            // act in the game until it has been released.
            inputEdges.useLatch = true;
        }
    }
    // The frame that closes the panel is still the panel's: the Escape or Return that closed it
    // must not also open the in-game menu or act in the game.
    return true;
}

} // namespace duskward
