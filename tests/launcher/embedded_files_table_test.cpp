/*
 * Checks the files built into the launcher: their names and order, that the pictures decode at the
 * expected sizes, and which characters the fonts cover. The fixture registers the launcher's table
 * as the program's, so that lookups by name find it, and gives each test a fresh ImGui context for
 * the fonts.
 */
#include "launcher/embedded_files_table.h"

#include "common/picture_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace duskward {
namespace {

class LauncherEmbeddedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        setProgramEmbeddedFiles(launcherEmbeddedFiles());
        ImGui::CreateContext();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the context goes while the table is still
        // registered.
        ImGui::DestroyContext();
        setProgramEmbeddedFiles({});
    }
};

TEST_F(LauncherEmbeddedFiles, StoresThePicturesAndTheFontsInOrder)
{
    const auto files = launcherEmbeddedFiles().files;
    ASSERT_EQ(files.size(), 4u);
    const char* names[] = {"cover.jpg", "banner.jpg", "Inter-Regular.ttf", "Inter-SemiBold.ttf"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(files[i].name, names[i]);
        // Comparing addresses shows that the lookup gives out the table's own bytes.
        EXPECT_EQ(findEmbeddedFile(names[i]).data(), files[i].data);
    }
}

TEST_F(LauncherEmbeddedFiles, ThePicturesAreJpegsOfThePagesProportions)
{
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c : {Case{"cover.jpg", 342, 482}, Case{"banner.jpg", 1960, 657}}) {
        const auto bytes = findEmbeddedFile(c.name);
        ASSERT_GT(bytes.size(), 3u) << c.name;
        // FF D8 is the marker a JPEG starts with; the size check above keeps the indexing in
        // range.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        int w = 0, h = 0, n = 0;
        // Four channels are asked for, which is why the loop below steps by 4 whatever `n`
        // reports.
        const DecodedPixels pixels = decodePicture(bytes, 4, w, h, n);
        ASSERT_NE(pixels, nullptr) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // Not a blank picture: it has both dark and bright pixels.
        int darkest = 255, brightest = 0;
        for (int i = 0; i < w * h; ++i) {
            const int luma = (pixels[i * 4] + pixels[i * 4 + 1] + pixels[i * 4 + 2]) / 3;
            darkest = std::min(darkest, luma);
            brightest = std::max(brightest, luma);
        }
        EXPECT_LT(darkest, 30) << c.name;
        EXPECT_GT(brightest, 200) << c.name;
    }
}

TEST_F(LauncherEmbeddedFiles, TheRegularFontsNameWithASmallIIsNotFound)
{
    const auto none = findEmbeddedFile("inter-Regular.ttf");
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(LauncherEmbeddedFiles, FontsHaveNoBullet)
{
    for (const char* name : {"Inter-Regular.ttf", "Inter-SemiBold.ttf"}) {
        ImFont* font = addEmbeddedFont(name, 14.0f);
        ASSERT_NE(font, nullptr) << name;
        ImFontBaked* baked = font->GetFontBaked(14.0f);
        // The lookup without fallback is needed here: the plain one would give the substitute
        // glyph instead of null.
        EXPECT_EQ(baked->FindGlyphNoFallback(0x2022), nullptr) << name;
        for (ImWchar c : {ImWchar('g'), ImWchar(0xB7), ImWchar(0xE9), ImWchar(0x2013), ImWchar(0x2014), ImWchar(0x2026)})
            EXPECT_NE(baked->FindGlyphNoFallback(c), nullptr) << name << " " << std::hex << c;
    }
}

TEST_F(LauncherEmbeddedFiles, AMissingCharacterIsDrawnAsAQuestionMark)
{
    ImFont* font = addEmbeddedFont("Inter-Regular.ttf", 14.0f);
    ASSERT_NE(font, nullptr);
    // ImGui draws this character for one the font lacks, such as the bullet above.
    EXPECT_EQ(font->FallbackChar, ImWchar('?'));
}

} // namespace
} // namespace duskward
