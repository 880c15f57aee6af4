/*
 * Pins how the launcher's settings text is parsed, formatted, and read from and written to
 * launcher.ini. The parser and the formatter are tested on plain strings with no file involved.
 * The file tests then run on a fixture that also fixes SDL's preferred locales, because a read
 * without a file takes the language from them. Fields are preset to recognisable values where a
 * test has to tell "left alone" from "reset".
 */
#include "launcher/launcher_state.h"

#include "launcher/launcher_texts.h"
#include "launcher_fixture.h"

#include <SDL3/SDL_hints.h>
#include <gtest/gtest.h>

#include <string>

namespace duskward {
namespace {

TEST(LauncherStateRecord, StartsZeroed)
{
    const LauncherState state;
    EXPECT_EQ(state.language, 0);
    EXPECT_EQ(state.gameFolder, "");
    EXPECT_FALSE(state.playPending);
    EXPECT_EQ(state.dialog, LauncherDialog::None);
    EXPECT_EQ(state.checkStartTicks, 0u);
    EXPECT_FALSE(state.quitRequested);
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(LauncherDialog::FilesProblem), 1);
    EXPECT_EQ(static_cast<int>(LauncherDialog::About), 2);
    EXPECT_EQ(static_cast<int>(LauncherDialog::Updates), 3);
}

TEST(ParseLauncherIni, ReadsLanguageAndGameFolder)
{
    struct Case {
        const char* name;
        std::string text;
        int language;
        std::string folder;
    };
    // Every case starts from language 1 and the folder "before".
    const Case cases[] = {
        {"both lines", "language=2\ngame=C:/Games/Gloamfen\n", 2, "C:/Games/Gloamfen"},
        {"empty text", "", 1, "before"},
        {"a language of 7 is French", "language=7\n", 2, "before"},
        {"a negative language is English", "language=-1\n", 0, "before"},
        {"a letter is English", "language=x\n", 0, "before"},
        {"no number is English", "language=\n", 0, "before"},
        {"leading blanks and trailing rubbish", "language= 2abc\n", 2, "before"},
        {"a huge number is French", "language=99999999999999999999999\n", 2, "before"},
        {"a huge negative number is English", "language=-99999999999999999999999\n", 0, "before"},
        {"carriage returns are dropped", "language=0\r\ngame=/home/me/Game\r\n", 0, "/home/me/Game"},
        {"only one carriage return is dropped", "game=/g\r\r\n", 1, "/g\r"},
        {"a bare game line clears the folder", "game=\n", 1, ""},
        {"game without = is ignored", "game\n", 1, "before"},
        {"the later line wins", "language=0\ngame=a\nlanguage=2\ngame=b\n", 2, "b"},
        {"keys are case-sensitive", "Language=2\nGAME=x\n", 1, "before"},
        {"indented keys are ignored", " language=2\n game=x\n", 1, "before"},
        {"the folder keeps every other byte", "game=D:/Jeux/\xC3\xA9t\xC3\xA9=1|x \n", 1, "D:/Jeux/\xC3\xA9t\xC3\xA9=1|x "},
        {"no final line feed", "language=0\ngame=/last", 0, "/last"},
        {"a short language line falls through", "language\n", 1, "before"},
    };
    for (const Case& c : cases) {
        // Language 1 and "before" differ from the zeroed defaults, so a parser that reset fields
        // its text does not mention would give 0 and "" and fail. Values are clamped to 0 to 2: 7
        // ends at 2 and -1 at 0.
        LauncherState state;
        state.language = 1;
        state.gameFolder = "before";
        parseLauncherIni(c.text, state);
        EXPECT_EQ(state.language, c.language) << c.name;
        EXPECT_EQ(state.gameFolder, c.folder) << c.name;
    }
}

TEST(FormatLauncherIni, WritesTwoLinesEndedByLineFeeds)
{
    LauncherState state;
    state.language = 2;
    state.gameFolder = "C:/Jeux/Gloamfen";
    EXPECT_EQ(formatLauncherIni(state), "language=2\ngame=C:/Jeux/Gloamfen\n");
    // An empty folder still gets its "game=" line, which the parser reads as clearing the folder,
    // so the empty value survives a round trip.
    state.language = 0;
    state.gameFolder.clear();
    EXPECT_EQ(formatLauncherIni(state), "language=0\ngame=\n");
}

class LauncherIniFile : public UserDataTest {
protected:
    void SetUp() override
    {
        UserDataTest::SetUp();
        // Spanish comes first so that the derived language differs from the zero of a new
        // LauncherState.
        SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, "es_ES,en_US");
    }
    void TearDown() override
    {
        // The hint is process-wide; left set, it would reach tests outside this fixture.
        SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES);
        UserDataTest::TearDown();
    }
};

TEST_F(LauncherIniFile, WithoutAFileTheLanguageComesFromTheLocales)
{
    LauncherState state;
    state.gameFolder = "kept";
    readLauncherIni(state);
    EXPECT_EQ(state.language, kLauncherSpanish);
    EXPECT_EQ(state.gameFolder, "kept");
}

TEST_F(LauncherIniFile, TheFileOverridesTheLocales)
{
    // The locales still ask for Spanish, so French can only have come from the file.
    writeUserDataFile("launcher.ini", "language=2\r\ngame=/data/game\r\n");
    LauncherState state;
    readLauncherIni(state);
    EXPECT_EQ(state.language, kLauncherFrench);
    EXPECT_EQ(state.gameFolder, "/data/game");
}

TEST_F(LauncherIniFile, IsWrittenWholeAndReadBack)
{
    LauncherState state;
    state.language = 1;
    state.gameFolder = "/g";
    writeLauncherIni(state);
    EXPECT_EQ(readUserDataFile("launcher.ini"), "language=1\ngame=/g\n");
    // Writing the same values again still replaces the file.
    writeUserDataFile("launcher.ini", "language=0\ngame=/other\nextra\n");
    // The old file has 29 bytes and the new text 19, so a write that did not truncate would leave
    // a tail of the old lines behind.
    writeLauncherIni(state);
    EXPECT_EQ(readUserDataFile("launcher.ini"), "language=1\ngame=/g\n");
    LauncherState back;
    readLauncherIni(back);
    EXPECT_EQ(back.language, 1);
    EXPECT_EQ(back.gameFolder, "/g");
}

} // namespace
} // namespace duskward
