// The option screens' changes: each video option's step on the settings with the window, the
// renderer and settings.ini following, the menu's copies and the resolution's text, and the
// controls screens' key texts.
#include "level_folder_fixture.h"

#include "common/paths.h"
#include "render/renderer_state.h"
#include "screens/ui_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Works on the viewer's settings, their copies in the menu, the renderer's state and settings.ini,
// which the option changes have to keep in agreement.
class MenuOptions : public leveltest::LevelFolder {
protected:
    static std::filesystem::path settingsFile() { return std::filesystem::path(getUserDataFolder()) / "settings.ini"; }
};

TEST_F(MenuOptions, EachOptionStepsItsSettingAndTheRendererMenuAndFileFollow)
{
    // `from` changes the default settings into the case's starting point, and `check` looks at the
    // places the option should have reached.
    struct Case {
        const char* what;
        std::int32_t option;
        std::int32_t step;
        std::function<void(Settings&)> from;
        std::function<void(const Viewer&)> check;
    };
    // The options are 0 display, 1 resolution, 2 antialiasing, 3 shadows, 4 frame rate and 5
    // vertical sync, which also takes any other number. Values that cycle wrap at both ends:
    // antialiasing goes from 8 on to 0 and from 0 back to 8. A value outside its cycle is first
    // replaced by one inside it, then stepped: a frame rate of 90 counts as 60 and so gives 120.
    // The on and off options ignore the direction of the step.
    const std::vector<Case> cases = {
        {"frame rate 30 back gives unlimited", 4, -1, [](Settings& s) { s.frameRateLimit = 30; },
         [](const Viewer& v) {
             EXPECT_EQ(v.settings.frameRateLimit, 0);
             EXPECT_EQ(v.menu.frameRateLimit, 0);
             EXPECT_EQ(rendererState().frameRateSetting, 0);
         }},
        {"unlimited on gives 30", 4, 1, [](Settings& s) { s.frameRateLimit = 0; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.frameRateLimit, 30); }},
        {"90 is outside the cycle and counts as 60", 4, 1, [](Settings& s) { s.frameRateLimit = 90; },
         [](const Viewer& v) { EXPECT_EQ(v.menu.frameRateLimit, 120); }},
        {"antialiasing 8 on gives 0", 2, 1, [](Settings& s) { s.antialiasing = 8; },
         [](const Viewer& v) {
             EXPECT_EQ(v.settings.antialiasing, 0);
             EXPECT_EQ(v.menu.antialiasing, 0);
             EXPECT_EQ(rendererState().multisampleCount, 0);
         }},
        {"antialiasing 3 is outside the cycle and counts as 0", 2, -1, [](Settings& s) { s.antialiasing = 3; },
         [](const Viewer& v) { EXPECT_EQ(v.settings.antialiasing, 8); }},
        {"shadows toggle whatever the step", 3, -1, [](Settings& s) { s.softShadows = true; },
         [](const Viewer& v) {
             EXPECT_FALSE(v.settings.softShadows);
             EXPECT_FALSE(v.menu.softShadows);
         }},
        {"vertical sync", 5, 1, [](Settings& s) { s.vsync = true; },
         [](const Viewer& v) {
             EXPECT_FALSE(v.settings.vsync);
             EXPECT_FALSE(v.menu.vsync);
             EXPECT_FALSE(rendererState().vsync);
         }},
        {"any other option is vertical sync", 77, 1, [](Settings& s) { s.vsync = false; },
         [](const Viewer& v) { EXPECT_TRUE(v.menu.vsync); }},
        {"the display", 0, 1, [](Settings& s) { s.fullscreen = true; },
         [](const Viewer& v) {
             EXPECT_FALSE(v.settings.fullscreen);
             EXPECT_FALSE(v.menu.fullscreen);
         }},
        {"the resolution steps through its cycle", 1, 1, [](Settings& s) { s.resolution = 480; },
         [](const Viewer& v) {
             // The expected value comes from stepResolution itself, so the second check makes sure
             // that it really went up and did not just return 480.
             EXPECT_EQ(v.settings.resolution, stepResolution(480, 1));
             EXPECT_GT(v.settings.resolution, 480);
             EXPECT_EQ(rendererState().renderHeightSetting, v.settings.resolution);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.settings = Settings{};
        c.from(viewer.settings);
        // With the old file gone, the comparison below cannot be met by what an earlier case
        // wrote. Removing a file that is not there is no error.
        std::filesystem::remove(settingsFile());
        viewer.changeOption(c.option, c.step);
        c.check(viewer);
        // Compares all the settings, so a change that spoils another option's value in the file is
        // caught too.
        EXPECT_EQ(readSettings(), viewer.settings);
    }
}

// A directory that has the name settings.ini stands in the file's way. The change is still made in
// the settings and in the menu's copy; it just does not reach the disk.
TEST_F(MenuOptions, AFailedWriteKeepsTheChangeForTheRun)
{
    // A folder where settings.ini's temporary file should be: the write fails.
    std::filesystem::create_directories(std::filesystem::path(getUserDataFolder()) / "settings.ini");
    viewer.settings.softShadows = true;
    viewer.changeOption(3, 1);
    EXPECT_FALSE(viewer.settings.softShadows);
    EXPECT_FALSE(viewer.menu.softShadows);
}

// A resolution of 0 stands for the desktop's own and reads as the word for the screen with the
// size in brackets. Any other value is a picture height and reads as the bare size.
TEST_F(MenuOptions, TheResolutionReadsAsAPictureSizeAfterScreenForTheDesktopsOwn)
{
    for (const std::int32_t language : {0, 1, 2}) {
        viewer.menu.language = language;
        viewer.settings.resolution = 0;
        viewer.syncOptionsFromSettings();
        const std::string screen = uiText(language, 6) + " (";
        // rfind from position 0 can match only at the very start, so this is a "starts with" test.
        EXPECT_EQ(viewer.menu.resolutionText.rfind(screen, 0), 0u) << viewer.menu.resolutionText;
        EXPECT_EQ(viewer.menu.resolutionText.back(), ')');
        EXPECT_NE(viewer.menu.resolutionText.find(" x "), std::string::npos);
    }
    viewer.settings.resolution = 720;
    viewer.syncOptionsFromSettings();
    int width = 0;
    int height = 0;
    // The width depends on the machine's display, so the full text is compared only when a size
    // can be had. The check for no bracket holds either way.
    if (getRenderSize(viewer.settings, width, height))
        EXPECT_EQ(viewer.menu.resolutionText, std::to_string(width) + " x 720");
    EXPECT_EQ(viewer.menu.resolutionText.find('('), std::string::npos) << viewer.menu.resolutionText;
}

TEST_F(MenuOptions, TheMenuCopiesFollowTheSettingsButTheStereoModeIsTheOptionsOwn)
{
    viewer.settings.frameRateLimit = 144;
    viewer.settings.vsync = false;
    viewer.settings.fullscreen = true;
    viewer.settings.antialiasing = 2;
    viewer.settings.softShadows = false;
    // The settings say 0 and the menu still reads 1 after the sync, which shows that this one
    // value is not copied over.
    viewer.settings.stereoMode = 0;
    viewer.syncOptionsFromSettings();
    EXPECT_EQ(viewer.menu.frameRateLimit, 144);
    EXPECT_FALSE(viewer.menu.vsync);
    EXPECT_TRUE(viewer.menu.fullscreen);
    EXPECT_EQ(viewer.menu.antialiasing, 2);
    EXPECT_FALSE(viewer.menu.softShadows);
    EXPECT_EQ(viewer.menu.stereoMode, 1);
}

// -1 means no key. A key whose name is empty is treated just the same, so a comma never stands at
// the start or the end of a text.
TEST_F(MenuOptions, KeyTextsJoinBothNamesWithACommaOnlyWhenBothHaveOne)
{
    struct Case {
        KeyBinding binding;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{-1, 257}, "Right Mouse"},
        {{200, -1}, getKeyName(200)},
        {{17, 200}, getKeyName(17) + "," + getKeyName(200)},
        {{-1, -1}, ""},
        // Escape has no name: the secondary stands alone.
        {{1, 200}, getKeyName(200)},
        {{200, 1}, getKeyName(200)},
    };
    // If key 200 had no name, the rows using it would compare empty texts and prove nothing.
    ASSERT_FALSE(getKeyName(200).empty());
    for (const Case& c : cases) {
        viewer.settings.keyBindings[KeyAction::Map] = c.binding;
        viewer.buildBindingTexts();
        // One text for each action, in the order of KeyAction. It is an ASSERT because the next
        // line indexes the list.
        ASSERT_EQ(viewer.menu.bindingTexts.size(), 12u);
        EXPECT_EQ(viewer.menu.bindingTexts[static_cast<std::size_t>(KeyAction::Map)], c.text)
            << c.binding.primary << "," << c.binding.secondary;
    }
    // Built afresh each time, from the settings' bindings and not the live ones.
    viewer.keyBindings[KeyAction::Forward] = {46, -1};
    // Only the live bindings were changed, so row 0 still shows the default keys 17 and 200. The
    // size of 12 shows that the texts are replaced and not added to the old ones.
    viewer.buildBindingTexts();
    EXPECT_EQ(viewer.menu.bindingTexts.size(), 12u);
    EXPECT_EQ(viewer.menu.bindingTexts[0], getKeyName(17) + "," + getKeyName(200));
}

// A rebinding goes through two stages: rebindKey changes only the settings, so the game still
// answers to the old keys, and applyKeyBindings then copies them to the live bindings, writes the
// file and builds the texts.
TEST_F(MenuOptions, ApplyingTheBindingsMakesThemLiveWritesThemAndRebuildsTheTexts)
{
    EXPECT_TRUE(viewer.rebindKey(0, 46));
    EXPECT_NE(viewer.keyBindings, viewer.settings.keyBindings);
    viewer.applyKeyBindings();
    EXPECT_EQ(viewer.keyBindings, viewer.settings.keyBindings);
    // Read back from the file, so this checks the write and not just the copy in memory.
    EXPECT_EQ(readSettings().keyBindings, viewer.settings.keyBindings);
    ASSERT_EQ(viewer.menu.bindingTexts.size(), 12u);
    // The new key is the first name in the row's text; a second one may follow it.
    EXPECT_EQ(viewer.menu.bindingTexts[0].rfind(getKeyName(46), 0), 0u);
    // Rows outside the actions and refused keys change nothing.
    const KeyBindings before = viewer.settings.keyBindings;
    // Rows run from 0 to 11, so 12 and -1 are the nearest ones outside. Key 46 was accepted above,
    // so it is the row that is refused here; in the last call it is the key, Escape.
    EXPECT_FALSE(viewer.rebindKey(12, 46));
    EXPECT_FALSE(viewer.rebindKey(-1, 46));
    EXPECT_FALSE(viewer.rebindKey(0, 1));
    EXPECT_EQ(viewer.settings.keyBindings, before);
}

} // namespace
} // namespace duskward
