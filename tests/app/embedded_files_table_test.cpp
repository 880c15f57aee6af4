/*
 * Checks the program's table of embedded files and the fonts built from it. Each test runs with
 * the table registered and an ImGui context alive, so lookups by name and font loading both work
 * on the real entries. The tests go from the stored bytes, through the lookup, to the glyphs a
 * font can give.
 */
#include "app/embedded_files_table.h"

#include <gtest/gtest.h>

namespace duskward {
namespace {

class DuskwardEmbeddedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        setProgramEmbeddedFiles(duskwardEmbeddedFiles());
        ImGui::CreateContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        setProgramEmbeddedFiles({});
    }
};

TEST_F(DuskwardEmbeddedFiles, StoresTheTwoInterFontsInOrder)
{
    const auto files = duskwardEmbeddedFiles().files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_STREQ(files[0].name, "Inter-Regular.ttf");
    EXPECT_STREQ(files[1].name, "Inter-SemiBold.ttf");
    for (const EmbeddedFile& f : files) {
        // OpenType with CFF outlines ("OTTO") or TrueType outlines (version 1.0).
        ASSERT_GT(f.size, 4u) << f.name;
        const bool otto = f.data[0] == 'O' && f.data[1] == 'T' && f.data[2] == 'T' && f.data[3] == 'O';
        const bool ttf = f.data[0] == 0 && f.data[1] == 1 && f.data[2] == 0 && f.data[3] == 0;
        EXPECT_TRUE(otto || ttf) << f.name;
        const auto found = findEmbeddedFile(f.name);
        // Comparing addresses, not contents, shows that the lookup hands out the table's own bytes
        // and not a copy.
        EXPECT_EQ(found.data(), f.data);
        EXPECT_EQ(found.size(), f.size);
    }
    // Differing sizes rule out the same font being stored under both names.
    EXPECT_NE(files[0].size, files[1].size);
}

TEST_F(DuskwardEmbeddedFiles, TheRegularFontsNameWithASmallIIsNotFound)
{
    EXPECT_EQ(findEmbeddedFile("inter-Regular.ttf").data(), nullptr);
    EXPECT_EQ(findEmbeddedFile("cover.jpg").data(), nullptr);
}

TEST_F(DuskwardEmbeddedFiles, FontsDrawLatin1TheDashesTheBulletAndTheEllipsisOnly)
{
    ImFont* regular = addEmbeddedFont("Inter-Regular.ttf", 14.0f);
    ImFont* semibold = addEmbeddedFont("Inter-SemiBold.ttf", 15.0f);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(semibold, nullptr);
    // Exactly two: a default font added along the way would make it three.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2);
    for (ImFont* font : {regular, semibold}) {
        ImFontBaked* baked = font->GetFontBaked(font->LegacySize);
        ASSERT_NE(baked, nullptr);
        // The NoFallback lookup gives null for a missing glyph, where FindGlyph would give a
        // substitute and hide the gap. 0xFF is the last Latin-1 character, so 0x0100 below tests
        // the first one past it.
        for (ImWchar c : {ImWchar('A'), ImWchar(0xE9), ImWchar(0xFF), ImWchar(0x2013), ImWchar(0x2014), ImWchar(0x2022), ImWchar(0x2026)})
            EXPECT_NE(baked->FindGlyphNoFallback(c), nullptr) << std::hex << c;
        // Inter has these, but they lie outside the program's ranges.
        for (ImWchar c : {ImWchar(0x0100), ImWchar(0x2012), ImWchar(0x2020), ImWchar(0x20AC)})
            EXPECT_EQ(baked->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    }
}

} // namespace
} // namespace duskward
