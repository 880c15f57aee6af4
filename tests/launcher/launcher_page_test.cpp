#include "launcher/launcher_page.h"

#include "common/embedded_files.h"
#include "launcher/embedded_files_table.h"

#include "kit/wine.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace duskward {
namespace {

// A renderer that draws into memory: no window, no display.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setProgramEmbeddedFiles(launcherEmbeddedFiles());
        surface = SDL_CreateSurface(64, 64, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_DestroySurface(surface);
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_F(PictureTest, TheStoredPicturesLoadWithTheirSizes)
{
    struct Case {
        const char* name;
        float width;
        float height;
    };
    const Case cases[] = {{"cover.jpg", 342, 482}, {"banner.jpg", 1960, 657}};
    for (const Case& c : cases) {
        LauncherPicture picture = loadEmbeddedPicture(renderer, c.name);
        ASSERT_NE(picture.texture, nullptr) << c.name;
        EXPECT_EQ(picture.width, c.width) << c.name;
        EXPECT_EQ(picture.height, c.height) << c.name;
        float w = 0;
        float h = 0;
        ASSERT_TRUE(SDL_GetTextureSize(picture.texture, &w, &h));
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        SDL_ScaleMode mode = SDL_SCALEMODE_NEAREST;
        ASSERT_TRUE(SDL_GetTextureScaleMode(picture.texture, &mode));
        EXPECT_EQ(mode, SDL_SCALEMODE_LINEAR) << c.name;
        destroyPicture(picture);
        EXPECT_EQ(picture.texture, nullptr);
        EXPECT_EQ(picture.width, 0.0f);
    }
}

TEST_F(PictureTest, AMissingOrUndecodablePictureStaysEmpty)
{
    // Not stored, stored under another case, and stored but no picture.
    for (const char* name : {"missing.jpg", "Cover.jpg", "Inter-Regular.ttf", ""}) {
        const LauncherPicture picture = loadEmbeddedPicture(renderer, name);
        EXPECT_EQ(picture.texture, nullptr) << name;
        EXPECT_EQ(picture.width, 0.0f) << name;
        EXPECT_EQ(picture.height, 0.0f) << name;
    }
}

TEST(TitleFont, WithoutTheSystemFaceTheFallbackServes)
{
#ifndef _WIN32
    ImFont* const fallback = reinterpret_cast<ImFont*>(0x10);
    EXPECT_EQ(loadTitleFont(34, fallback), fallback);
    EXPECT_EQ(loadTitleFont(26, nullptr), nullptr);
#endif
}

#ifdef _WIN32
// The face is read once per run, so each case runs in a process of its own. A stored face stands
// in for the system's Georgia Bold, put into Wine's font folder for the test's time.
class TitleFontDeathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!kit::runningUnderWine())
            GTEST_SKIP() << "puts a font into the system's font folder: only in Wine's";
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove(kFace, ec);
    }

    // The title font that a fresh run makes, with its size: 0 when it is the fallback.
    static void exitWithTitleFontSize()
    {
        ImGui::CreateContext();
        ImFont* const fallback = ImGui::GetIO().Fonts->AddFontDefault();
        ImFont* const font = loadTitleFont(34, fallback);
        std::fprintf(stderr, "size %d\n", font == fallback ? 0 : static_cast<int>(font->LegacySize));
        std::exit(0);
    }

    static constexpr const wchar_t* kFace = L"C:\\Windows\\Fonts\\georgiab.ttf";
};

// One test, so that no other run of the test program takes the face away in the middle of it.
TEST_F(TitleFontDeathTest, TheFaceOfTheWindowsFontFolderIsTakenWhenItIsThere)
{
    std::error_code ec;
    std::filesystem::remove(kFace, ec);
    EXPECT_EXIT(exitWithTitleFontSize(), ::testing::ExitedWithCode(0), "size 0");

    setProgramEmbeddedFiles(launcherEmbeddedFiles());
    const std::span<const unsigned char> face = findEmbeddedFile("Inter-SemiBold.ttf");
    ASSERT_NE(face.data(), nullptr);
    std::FILE* f = _wfopen(kFace, L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(face.data(), 1, face.size(), f);
    std::fclose(f);
    EXPECT_EXIT(exitWithTitleFontSize(), ::testing::ExitedWithCode(0), "size 34");
}
#endif

} // namespace
} // namespace duskward
