// The renderer on the game window of the platform layer: the start that the main routine makes and
// the switch of back end that the main loop makes on the user's command, with its fallback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/platform.h"
#include "app/play_log.h"
#include "common/files.h"
#include "common/paths.h"
#include "kit/temp_folder.h"
#include "render/renderer.h"
#include "render/renderer_callback.h"
#include "render/renderer_state.h"
#include "render_fixture.h"

namespace {

using namespace duskward;

using Messages = std::vector<std::pair<std::string, std::string>>;

RendererMessageFn recordInto(Messages& messages)
{
    return [&messages](const std::string& title, const std::string& text) { messages.emplace_back(title, text); };
}

// The game window of the platform layer, shown, on the test command's X server.
class GameWindowRenderer : public rendertest::RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_TRUE(createWindow("Duskward renderer test", 96, 72)) << getPlatformError();
        showWindow();
        getWindowPixelSize(width, height);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
    }

    void TearDown() override
    {
        RendererTest::TearDown(); // the renderer goes before its window
        closePlatform();
    }

    int width = 0;
    int height = 0;
};

TEST_F(GameWindowRenderer, StartsOnTheGameWindowForEveryChoice)
{
    for (int choice : {0, 1, 2, 3, 9}) {
        ASSERT_TRUE(initRenderer(choice, width, height)) << choice;
        EXPECT_EQ(bgfx::getRendererType(), rendererTypeForChoice(choice));
        EXPECT_EQ(rendererState().windowWidth, width);
        EXPECT_EQ(rendererState().windowHeight, height);
        shutdownRenderer();
        EXPECT_FALSE(rendererState().initialised);
    }
}

TEST_F(GameWindowRenderer, SwitchStepsThroughTheCycle)
{
    int choice = 0;
    ASSERT_TRUE(initRenderer(choice, width, height));
    Messages messages;
    for (int expected : {2, 3, 1, 2}) {
        EXPECT_EQ(switchRenderer(choice, width, height, recordInto(messages)), RendererSwitchResult::Switched);
        EXPECT_EQ(choice, expected);
        EXPECT_TRUE(rendererState().initialised);
        EXPECT_EQ(bgfx::getRendererType(), rendererTypeForChoice(choice));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(GameWindowRenderer, SwitchKeepsWhatTheSettersHandedIn)
{
    const std::vector<std::uint32_t> pixels(8 * 8, 0xFF808080);
    setPicturePair(8, 8, pixels, pixels);
    setGuiAtlas(8, 8, pixels);
    int choice = 1;
    ASSERT_TRUE(initRenderer(choice, width, height));
    uploadPicturePair(rendererState());
    uploadGuiAtlas(rendererState());
    bgfx::frame();
    ASSERT_EQ(switchRenderer(choice, width, height, nullptr), RendererSwitchResult::Switched);
    RendererState& s = rendererState();
    EXPECT_FALSE(bgfx::isValid(s.picture.baseTexture)) << "textures of the old back end are gone";
    EXPECT_TRUE(s.picture.dirty);
    EXPECT_TRUE(s.guiAtlas.dirty);
    uploadPicturePair(s);
    uploadGuiAtlas(s);
    EXPECT_TRUE(bgfx::isValid(s.picture.baseTexture));
    EXPECT_TRUE(bgfx::isValid(s.guiAtlas.texture));
}

// The switch in a process without any Vulkan driver, where neither start works.
bool switchWithoutDriverReportsTheEnd()
{
    bool ok = createWindow("Duskward renderer test", 96, 72);
    int width = 0, height = 0;
    getWindowPixelSize(width, height);
    int choice = 3;
    Messages messages;
    const RendererSwitchResult result = switchRenderer(choice, width, height, recordInto(messages));
    const Messages expected = {
        {"Duskward: Rekindled", "That renderer could not be started; back to Direct3D 11."},
        {"Duskward: Rekindled", "The renderer could not be started."},
    };
    ok = ok && result == RendererSwitchResult::Failed && choice == 1 && !rendererState().initialised;
    ok = ok && messages == expected;
    closePlatform();
    return ok;
}

// The user is told that the renderer goes back to Direct3D 11, then that it could not be started,
// and the caller must end the program. In a process of its own, since bgfx gives up on a back end
// for the rest of the process once it failed.
TEST(GameWindowRendererDeathTest, FailedFallbackReportsTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!rendertest::NoVulkanDriver::canHide())
        GTEST_SKIP() << "Wine's Vulkan driver can be hidden only from the start of the test program";
    const rendertest::NoVulkanDriver noDriver;
    EXPECT_EXIT(
        {
            const bool ok = switchWithoutDriverReportsTheEnd();
            std::fprintf(stderr, "switch %s\n", ok ? "as expected" : "wrong");
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1); // without the leak report of the drivers bgfx tried on its own
        },
        testing::ExitedWithCode(0), "switch as expected");
}

// A failed debug check of bgfx lands in the play log and lets the program go on.
TEST(RendererFatalLog, DebugCheckIsWrittenToThePlayLog)
{
    kit::TempFolder folder;
    stopPlayLog();
    setProgramFolderOverride(pathToUtf8(folder.path()) + "/");
    startPlayLog();
    RendererCallback callback;
    testing::internal::CaptureStderr();
    callback.fatal("file.cpp", 1, bgfx::Fatal::DebugCheck, "checked");
    testing::internal::GetCapturedStderr();
    stopPlayLog();
    setProgramFolderOverride("");

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(pathToUtf8(folder.path() / "UserData" / "play.log"), bytes));
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("\nrenderer fatal error 0 (debug check): checked\n"), std::string::npos) << log;
}

} // namespace
