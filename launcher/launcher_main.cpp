/*
 * Runs the launcher's one window from SDL start-up to shut-down. launcherMain chooses a game
 * folder, creates the window, fonts and pictures, starts the file check and the update check, and
 * then loops over events, pending folder, update prompt, pending play and one drawn frame. The
 * loop is steered through LauncherState, above all by quitRequested. A process-wide module holds
 * the UI scale, the test hooks and the folder handed over by storePendingFolder, which
 * takePendingFolder consumes at the next iteration.
 */
#include "launcher/launcher_main.h"

#include "common/embedded_files.h"
#include "common/paths.h"
#include "launcher/embedded_files_table.h"
#include "launcher/file_check.h"
#include "launcher/launcher_hooks.h"
#include "launcher/launcher_page.h"
#include "launcher/launcher_rules.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_texts.h"
#include "launcher/updater.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <mutex>
#include <string>
#include <utility>

namespace duskward {
namespace {

// What the page shares with the loop for the whole run.
struct LauncherModule {
    // Set by launcherMain before the window is created; the fonts and the window size are derived
    // from it, so changing it later would leave them at the old scale.
    float uiScale = 1.0f;
    // A folder picked with Browse..., taken by the next loop iteration.
    std::mutex pendingMutex;
    // Guarded by pendingMutex together with pendingFolder; true from storePendingFolder until the
    // loop has taken the folder.
    bool pendingReady = false;
    std::string pendingFolder;
    LauncherHooks hooks;
};

LauncherModule& launcherModule()
{
    // Constructed at first use, so hooks can be set before launcherMain runs. It also outlives a
    // run, which is why launcherMain resets the pending folder.
    static LauncherModule module;
    return module;
}

ImVec4 colour(int r, int g, int b, int a)
{
    // The style stores its colours as floats from 0 to 1, so 255 becomes 1.0.
    return ImGui::ColorConvertU32ToFloat4(IM_COL32(r, g, b, a));
}

void setUpGuiStyle(float scale)
{
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.PopupRounding = 8;
    style.FramePadding = ImVec2(12, 6);
    style.FrameRounding = 8;
    style.FrameBorderSize = 1;
    style.Colors[ImGuiCol_Text] = colour(235, 230, 220, 255);
    style.Colors[ImGuiCol_PopupBg] = colour(26, 30, 40, 250);
    style.Colors[ImGuiCol_Border] = colour(80, 85, 100, 255);
    style.Colors[ImGuiCol_FrameBg] = colour(34, 38, 48, 235);
    style.Colors[ImGuiCol_Button] = colour(34, 38, 48, 235);
    style.Colors[ImGuiCol_FrameBgHovered] = colour(48, 53, 66, 245);
    style.Colors[ImGuiCol_ButtonHovered] = colour(48, 53, 66, 245);
    style.Colors[ImGuiCol_Header] = colour(200, 120, 40, 200);
    style.Colors[ImGuiCol_HeaderHovered] = colour(232, 160, 60, 200);
    // Must come last: it multiplies the sizes set above, which are given for scale 1. At 1.5 the
    // frame padding of 12 by 6 becomes 18 by 9.
    style.ScaleAllSizes(scale);
}

// The six fonts; the first one added (body) is the GUI's default font.
LauncherFonts addFonts(float scale)
{
    LauncherFonts fonts;
    // Fonts are added at their final pixel size, for example 14 * 1.5 = 21, so text drawing must
    // not scale them again.
    fonts.body = addEmbeddedFont("Inter-Regular.ttf", 14 * scale);
    fonts.fine = addEmbeddedFont("Inter-Regular.ttf", 13 * scale);
    fonts.strong = addEmbeddedFont("Inter-SemiBold.ttf", 15 * scale);
    fonts.large = addEmbeddedFont("Inter-SemiBold.ttf", 18 * scale);
    // The argument is evaluated first, so the stored face is in the atlas at this size even when
    // the system's title face is then used instead.
    fonts.title = loadTitleFont(34 * scale, addEmbeddedFont("Inter-SemiBold.ttf", 34 * scale));
    fonts.subtitle = loadTitleFont(26 * scale, addEmbeddedFont("Inter-SemiBold.ttf", 26 * scale));
    return fonts;
}

// A folder picked with Browse... in the previous frame: taken when it holds the game (and the
// check starts over on it), refused with a warning otherwise.
void takePendingFolder(LauncherState& state, SDL_Window* window)
{
    LauncherModule& module = launcherModule();
    // The flag and the folder are read under one lock, so a folder being stored at the same moment
    // is seen either whole or not at all.
    std::lock_guard lock(module.pendingMutex);
    if (!module.pendingReady)
        return;
    // Cleared before the test, so that a refused folder gives one warning and not one in each
    // iteration.
    module.pendingReady = false;
    if (isGameFolder(module.pendingFolder)) {
        state.gameFolder = module.pendingFolder;
        writeLauncherIni(state);
        // Restarts the clock that progressPanelDue measures from, so the delay before the progress
        // panel counts anew for this folder.
        state.checkStartTicks = SDL_GetTicks();
        startFileCheck(state.gameFolder);
    } else {
        showLauncherMessage(SDL_MESSAGEBOX_WARNING, launcherText(state.language, LauncherTextId::NotAGameFolder),
                            window);
    }
}

void handleEvent(const SDL_Event& event, LauncherState& state)
{
    // The GUI sees the event first, including the quit and Escape events that are also acted on
    // below.
    ImGui_ImplSDL3_ProcessEvent(&event);
    if (event.type == SDL_EVENT_QUIT)
        state.quitRequested = true;
    else if (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE)
        applyEscape(state, getUpdateState(), getFileCheckSnapshot().done);
}

void drawFrame(LauncherState& state, const LauncherFonts& fonts, const LauncherPicture& cover,
               const LauncherPicture& banner, SDL_Window* window, SDL_Renderer* renderer)
{
    // Both back ends prepare their part before ImGui::NewFrame, which reads the display size and
    // the input they have supplied.
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    if (launcherModule().hooks.beforeGuiFrame)
        launcherModule().hooks.beforeGuiFrame(state);
    ImGui::NewFrame();

    // The GUI window covers the whole SDL window from its top left corner, so page position (0, 0)
    // falls on the window's corner.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    // Without padding the page can draw up to the window's edges. The push is undone after End to
    // keep the style stack balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("launcher", nullptr, flags);
    state.drawMainWindow(fonts, cover, banner, window);
    ImGui::End();
    ImGui::PopStyleVar();
    // Closes the frame and builds the draw data; GetDrawData is valid only after this call.
    ImGui::Render();

    // The same colour as kColourBackground, so whatever the page leaves undrawn shows its
    // background.
    SDL_SetRenderDrawColor(renderer, 14, 16, 22, 255);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    if (launcherModule().hooks.afterFrame)
        launcherModule().hooks.afterFrame(window, renderer, state);
    SDL_RenderPresent(renderer);
}

} // namespace

float launcherScale()
{
    return launcherModule().uiScale;
}

void storePendingFolder(const std::string& folder)
{
    LauncherModule& module = launcherModule();
    std::lock_guard lock(module.pendingMutex);
    // A second folder stored before the loop has taken the first one replaces it.
    module.pendingFolder = folder;
    module.pendingReady = true;
}

void showLauncherMessage(SDL_MessageBoxFlags flags, const std::string& message, SDL_Window* parent)
{
    // With a hook set, no system box opens, so a test is not blocked waiting for a click.
    const LauncherHooks& hooks = launcherModule().hooks;
    if (hooks.messageBox)
        hooks.messageBox(flags, kLauncherTitle, message, parent);
    else
        SDL_ShowSimpleMessageBox(flags, kLauncherTitle, message.c_str(), parent);
}

void setLauncherHooks(LauncherHooks hooks)
{
    launcherModule().hooks = std::move(hooks);
}

int launcherMain(int argc, char** argv)
{
    // Fonts and pictures come from the files stored in the program.
    setProgramEmbeddedFiles(launcherEmbeddedFiles());
    if (!SDL_Init(SDL_INIT_VIDEO))
        return 1;

    LauncherState state;
    readLauncherIni(state);
    // A folder from launcher.ini that still holds the game wins; otherwise the Game folder in
    // UserData, the --data folder and the store's install folder, in this order.
    const std::string candidates[] = {getDefaultGameFolder(), scanDataArgument(argc, argv), readStoreInstallPath()};
    // Stays empty when neither the saved folder nor any candidate holds the game; no file check is
    // then started below.
    state.gameFolder = chooseGameFolder(state.gameFolder, candidates);

    LauncherModule& module = launcherModule();
    module.uiScale = launcherUiScale(SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay()));
    {
        // Drops a folder left over from an earlier run in the same process, which this run would
        // otherwise take in its first iteration.
        std::lock_guard lock(module.pendingMutex);
        module.pendingReady = false;
        module.pendingFolder.clear();
    }

    const WindowSize size = launcherWindowSize(module.uiScale);
    SDL_Window* window = SDL_CreateWindow(kLauncherTitle, size.width, size.height, 0);
    if (!window) {
        SDL_Quit();
        return 1;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
    if (!renderer) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SDL_SetRenderVSync(renderer, 1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Null file names keep the GUI from writing its own settings and log files to the working
    // directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    setUpGuiStyle(module.uiScale);
    // Needs the GUI context created above, since the fonts go into its atlas.
    const LauncherFonts fonts = addFonts(module.uiScale);
    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);

    LauncherPicture cover = loadEmbeddedPicture(renderer, "cover.jpg");
    LauncherPicture banner = loadEmbeddedPicture(renderer, "banner.jpg");

    // Saving at once records a folder that came from the candidates, so the next start finds it in
    // launcher.ini.
    if (!state.gameFolder.empty()) {
        writeLauncherIni(state);
        state.checkStartTicks = SDL_GetTicks();
        startFileCheck(state.gameFolder);
    }
    removeUpdateFolder();
    startUpdateCheck();
    // Only the check of start-up opens the Updates dialog by itself.
    bool updatePrompt = true;

    while (!state.quitRequested) {
        SDL_Event event;
        // Waits at most 30 ms, so the page keeps redrawing and picks up background results without
        // any input. Once an event arrives, the whole queue is emptied before drawing, which keeps
        // a burst of mouse moves from costing a frame apiece.
        if (SDL_WaitEventTimeout(&event, 30)) {
            do
                handleEvent(event, state);
            while (SDL_PollEvent(&event));
        }
        takePendingFolder(state, window);
        stepUpdatePrompt(updatePrompt, getUpdateState(), state.dialog);
        // A launch that succeeds sets quitRequested, but this iteration still draws its frame
        // before the loop tests the flag.
        if (takePendingPlay(state, getFileCheckSnapshot()))
            state.launchGame();
        drawFrame(state, fonts, cover, banner, window, renderer);
    }

    // The background work is dealt with first, while everything it might report to still exists.
    // After that the GUI back ends go before their context, and the textures before the renderer
    // that owns them.
    stopFileCheck();
    waitForUpdateFiles();
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    destroyPicture(cover);
    destroyPicture(banner);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

} // namespace duskward
