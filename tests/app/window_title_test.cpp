// The window's title as the Viewer keeps it: the product title, and the count of the natives the
// level scripts called without the game having them.
#include "app/platform.h"
#include "platform_fixture.h"
#include "world/viewer.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

using test::PlatformSession;

std::string shownTitle(const PlatformSession& session)
{
    const char* title = SDL_GetWindowTitle(session.window());
    return title ? title : "";
}

TEST(WindowTitle, TheProductTitleCarriesTheCountOfMissingNativesWhileThereAreAny)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    struct Step {
        std::vector<std::int32_t> missing;
        const char* title;
    };
    const std::vector<Step> steps = {
        {{5, 12, 18}, "Duskward: Rekindled [scripts: 3 functions not done]"},
        {{5}, "Duskward: Rekindled [scripts: 1 functions not done]"},
        {{}, "Duskward: Rekindled"},
        {{5, 12}, "Duskward: Rekindled [scripts: 2 functions not done]"},
    };
    Viewer viewer;
    for (const Step& step : steps) {
        viewer.scripts.missingNatives = step.missing;
        viewer.updateWindowTitle();
        EXPECT_EQ(shownTitle(session), step.title);
    }
}

TEST(WindowTitle, TheWindowIsToldNothingWhileTheCountStaysTheSame)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    // The window starts with the product title: no missing native sets nothing.
    Viewer viewer;
    viewer.updateWindowTitle();
    EXPECT_EQ(shownTitle(session), "Duskward platform test");

    viewer.scripts.missingNatives = {5, 12, 18};
    viewer.updateWindowTitle();
    EXPECT_EQ(shownTitle(session), "Duskward: Rekindled [scripts: 3 functions not done]");
    // Another list of the same length shows the same text: the window is not told again.
    setWindowTitle("set by someone else");
    viewer.scripts.missingNatives = {46, 56, 59};
    viewer.updateWindowTitle();
    EXPECT_EQ(shownTitle(session), "set by someone else");
}

} // namespace
} // namespace duskward
