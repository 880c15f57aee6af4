/*
 * Builds throwaway game folders with a synthetic executable, locale file and store info file, then
 * checks which language and texts are read from them. The builders come first: an executable image
 * is assembled from optional parts, and a translated copy combines one with matching locale
 * strings. The tests then climb from language detection, locale parsing and name normalising to
 * whole-folder reads, localising, level files and concurrent use. Results are cached under the
 * folder string for the rest of the run, so a test must write its files before its first cached
 * query, and build counts are compared as differences.
 */
#include "data/game_texts.h"

#include "common/files.h"
#include "data/level_file.h"
#include "kit/game_tables.h"
#include "kit/gzip.h"
#include "kit/level_writer.h"
#include "kit/pe_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace duskward {
namespace {

// Each text carries its own index, so a wrong offset or order in the reader shows up as a wrong
// number. Different prefixes tell one executable's texts from another's.
std::vector<std::string> menuTexts(const std::string& prefix)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 43; ++i)
        texts.push_back(prefix + std::to_string(i));
    // Entry 37 is a resource path and not a phrase, so it stays the same whatever the prefix;
    // comparisons by prefix and index must treat it apart.
    texts[37] = "\\MENU\\MIRE";
    return texts;
}

// What to put in a synthetic executable. The defaults give a valid image holding no menu texts, no
// locale mention and no document map, so a test can leave out one part and see what depends on it.
struct ExecutableParts {
    std::vector<std::string> menuTexts;    // none when empty
    bool mentionsLocale = false;           // holds the characters "Provider\locale"
    std::vector<kit::DocumentRow> documents; // none when empty
    std::size_t fileSize = 0;               // padded to it when larger
};

// Each part is written only when asked for, because the tests rely on a part being truly absent
// and not merely empty. Padding comes last, in build, so the size can be set without touching the
// contents.
std::vector<std::uint8_t> gameExecutable(const ExecutableParts& parts)
{
    kit::PeWriter pe;
    pe.section();
    pe.string("game program");
    if (!parts.menuTexts.empty())
        kit::writeMenuTexts(pe, parts.menuTexts);
    if (parts.mentionsLocale)
        pe.string("Data\\Provider\\locale.bin"); // a mention needs no NUL around the 15 characters
    if (!parts.documents.empty())
        kit::writeDocumentMap(pe, parts.documents);
    return pe.build(parts.fileSize);
}

// The position of a string in the list is the index that document map entries refer to, so
// reordering the strings changes what localising gives.
std::vector<std::uint8_t> localeOf(const std::vector<std::u16string>& strings)
{
    return kit::localeFile(strings);
}

// A translated copy: menu texts, the locale file and a document map for two resources.
struct TranslatedGame {
    // Must be declared before folder, whose initialiser calls game.path(); members are initialised
    // in declaration order.
    kit::TempGameFolder game;
    std::string folder = pathToUtf8(game.path());

    TranslatedGame()
    {
        // The indices point into the locale strings written below: 2 is "Primero" and 1 is
        // "Segundo", while -2 and 99 match no string. Size 0 leaves the image unpadded, so it does
        // not reach the size that means Spanish.
        game.write("gloam4.exe", gameExecutable({menuTexts("Traducido "), true,
                                                  {{"\\book\\docplate", {0}},
                                                   {"\\levels\\3\\harrowell01", {2, -2, 1, 99}},
                                                   {"\\int\\map1", {1}}},
                                                  0}));
        game.write("Provider/locale", localeOf({u"Docplate", u"Segundo", u"Primero"}));
    }
};

// A quoted tag in the info file outranks the executable's size, and es-ES or fr-FR outranks en-US
// even when en-US stands first. Without a complete quoted tag the size decides: exactly 1036288
// bytes gives Spanish, any other tested size English.
TEST(Language, MatrixOfExecutableSizeAndInfoFile)
{
    struct Case {
        const char* name;
        std::uint64_t executableSize;
        std::optional<std::string> info;
        Language expected;
    };
    const std::vector<Case> cases{
        {"Spanish size, no info file", 1036288, std::nullopt, Language::Spanish},
        {"other size, no info file", 1036287, std::nullopt, Language::English},
        {"no executable, no info file", 0, std::nullopt, Language::English},
        {"Spanish size, quoted fr-FR", 1036288, R"({"languages":["fr-FR"]})", Language::French},
        {"other size, quoted es-ES", 4096, R"("es-ES")", Language::Spanish},
        {"quoted en-US and es-ES", 4096, R"("en-US", "es-ES")", Language::Spanish},
        {"quoted fr-FR and en-US", 4096, R"("en-US" "fr-FR")", Language::French},
        {"Spanish size, quoted en-US", 1036288, R"("en-US")", Language::English},
        {"es-ES without quotes, Spanish size", 1036288, "es-ES", Language::Spanish},
        {"es-ES without quotes, other size", 4096, "language es-ES", Language::English},
        {"fr-FR without quotes, Spanish size", 1036288, "fr-FR fr-FR", Language::Spanish},
        {"empty info file", 1036288, "", Language::Spanish},
        {"tag with a single quote", 4096, R"("fr-FR)", Language::English},
    };
    for (const auto& c : cases) {
        kit::TempGameFolder game;
        // nullopt writes no file at all, which is a different case from an empty string, where the
        // file exists with no content.
        if (c.info)
            game.write(kStoreInfoFileName, *c.info);
        EXPECT_EQ(detectLanguage(pathToUtf8(game.path()), c.executableSize), c.expected) << c.name;
    }
}

// The name exists but cannot be read as a file. The result must be the same as with no info file,
// so the size alone decides in both checks.
TEST(Language, InfoFileThatIsAFolderGivesTheDefault)
{
    kit::TempGameFolder game;
    game.makeFolder(kStoreInfoFileName);
    EXPECT_EQ(detectLanguage(pathToUtf8(game.path()), 1036288), Language::Spanish);
    EXPECT_EQ(detectLanguage(pathToUtf8(game.path()), 1), Language::English);
}

// Here the size is not passed in: GameTexts::language has to find it from gloam4.exe in the
// folder. The cases sit on the exact size and one byte above it, since a near match must not
// count.
TEST(Language, ComesFromTheFoldersExecutableAndInfoFile)
{
    struct Case {
        const char* name;
        std::size_t executableSize; // 0: no executable
        std::optional<std::string> info;
        Language expected;
    };
    const std::vector<Case> cases{
        {"executable of exactly 1,036,288 bytes", 1036288, std::nullopt, Language::Spanish},
        {"the same with fr-FR in the info file", 1036288, R"("fr-FR")", Language::French},
        {"executable one byte longer", 1036289, std::nullopt, Language::English},
        {"no executable, es-ES in the info file", 0, R"("es-ES")", Language::Spanish},
    };
    for (const auto& c : cases) {
        kit::TempGameFolder game;
        if (c.executableSize != 0) {
            const auto exe = gameExecutable({{}, false, {}, c.executableSize});
            // Padding only ever enlarges an image, so this stops the test if the built image
            // missed the wanted size, which would make the language check below meaningless.
            ASSERT_EQ(exe.size(), c.executableSize);
            game.write("gloam4.exe", exe);
        }
        if (c.info)
            game.write(kStoreInfoFileName, *c.info);
        EXPECT_EQ(GameTexts::language(pathToUtf8(game.path())), c.expected) << c.name;
    }
}

// Units are narrowed and not converted to UTF-8: 0x142 becomes 0x42, which is "B", and U+00E9
// becomes the single byte 0xE9. Only the carriage return is dropped, so "\r\n" turns into "\n". An
// empty string keeps its place, or later indices would shift.
TEST(LocaleStrings, UnitsKeepTheirLowByteAndLoseCarriageReturns)
{
    kit::TempGameFolder game;
    game.write("Provider/locale", localeOf({std::u16string{0x41, 0x0D, 0x142}, u"", u"Line\r\nTwo", u"\u00E9t\u00E9"}));
    const std::vector<std::string> expected{"AB", "", "Line\nTwo", "\xE9t\xE9"};
    EXPECT_EQ(readLocaleStrings(pathToUtf8(game.path())), expected);
}

// Each file fails at a different point of the layout: 8 leading bytes, a 32-bit count at offset 8,
// then one 32-bit start per string. An unusable header or start table gives an empty list, the
// same as a missing file.
TEST(LocaleStrings, ShortOrEmptyFilesGiveNone)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    auto count0 = localeOf({});
    auto tooFewStarts = localeOf({u"a", u"b"});
    // Two starts need 12 + 4 * 2 = 20 bytes, so 19 bytes cut the last start short by one byte.
    tooFewStarts.resize(12 + 4 * 2 - 1);
    auto hugeCount = localeOf({u"a"});
    // Sets all four bytes of the count. A table of 0xFFFFFFFF starts lies far beyond the file's
    // end, and its byte size of four times that does not fit in 32 bits.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = 0xFF;
    const std::vector<Case> cases{
        {"11 bytes", std::vector<std::uint8_t>(11, 1)},
        {"empty", {}},
        {"a count of 0", count0},
        {"start table cut short", tooFewStarts},
        {"count 0xFFFFFFFF", hugeCount},
    };
    for (const auto& c : cases) {
        kit::TempGameFolder game;
        game.write("Provider/locale", c.file);
        EXPECT_TRUE(readLocaleStrings(pathToUtf8(game.path())).empty()) << c.name;
    }
    kit::TempGameFolder none;
    EXPECT_TRUE(readLocaleStrings(pathToUtf8(none.path())).empty()) << "no file";
}

// A bad start spoils only its own string. The list still has four entries, so the indices of the
// good strings after it stay right.
TEST(LocaleStrings, StartsOutsideTheTextGiveEmptyStringsAndTheCountHolds)
{
    kit::ByteWriter w;
    w.zeros(8).u32(4);
    // Starts count 16-bit units from the end of the start table, not bytes: 3 skips "H", "i" and
    // the zero unit and lands on "x". 1000 and 0xFFFFFFFF lie beyond the text and give empty
    // strings.
    w.u32(0).u32(1000).u32(3).u32(0xFFFFFFFF);
    w.u16('H').u16('i').u16(0).u16('x'); // the last string runs to the end of the file
    w.u8(0x41);                          // an odd byte: no whole unit
    kit::TempGameFolder game;
    game.write("Provider/locale", w.data());
    const std::vector<std::string> expected{"Hi", "", "x", ""};
    EXPECT_EQ(readLocaleStrings(pathToUtf8(game.path())), expected);
}

// The file keeps its usual name when compressed, so the reader has to recognise gzip from the
// contents.
TEST(LocaleStrings, GzippedFileReadsAlike)
{
    kit::TempGameFolder game;
    game.write("Provider/locale", kit::gzip(localeOf({u"Uno", u"Dos"})));
    EXPECT_EQ(readLocaleStrings(pathToUtf8(game.path())), (std::vector<std::string>{"Uno", "Dos"}));
}

// Names from different sources must meet in one spelling to serve as document map keys:
// backslashes, one leading backslash, lower case and no extension. The cut is at the first dot of
// the last component, so "file.ext.gz" becomes "file", while the dot in the folder "a.b" stays.
TEST(ResourceNames, Normalise)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"INT/MAP1", "\\int\\map1"},
        {"levels/12/file.ext.gz", "\\levels\\12\\file"},
        {"Item/IT3D_5", "\\item\\it3d_5"},
        {"\\Book\\docplate.x", "\\book\\docplate"},
        {"a.b/c", "\\a.b\\c"},
        {"", "\\"},
        {".hidden", "\\"},
        {"\\", "\\"},
        {"/Already/Leading", "\\already\\leading"},
        {"NoFolder.Ext", "\\nofolder"},
        {"\xC9T\xC9", "\\\xC9t\xC9"}, // only ASCII capitals change
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseResourceName(c.name), c.expected) << c.name;
}

// The executable's own texts win; one that holds none falls back to the built-in texts. In both
// cases an index outside 0 to 42 gives an empty string, negative ones included.
TEST(GameTexts, MenuTextFromTheExecutableOrBuiltIn)
{
    TranslatedGame translated;
    EXPECT_EQ(GameTexts::menuText(translated.folder, 0), "Traducido 0");
    EXPECT_EQ(GameTexts::menuText(translated.folder, 42), "Traducido 42");
    EXPECT_EQ(GameTexts::menuText(translated.folder, 43), "");
    EXPECT_EQ(GameTexts::menuText(translated.folder, -1), "");

    kit::TempGameFolder plain;
    const std::string folder = pathToUtf8(plain.path());
    plain.write("gloam4.exe", gameExecutable({}));
    struct Case {
        int index;
        const char* expected;
    };
    const std::vector<Case> cases{
        {0, "Quit"},          {3, "ashcombe"},   {9, "%s,%s"},         {12, "FORWARDS/UP"},
        {20, "ACTION/FIRE"},  {36, "Restore Defaults"}, {37, "\\MENU\\MIRE"}, {38, "\\MENU\\SELECT2"},
        {39, "No savegames were found"}, {42, "[Quicksave]"}, {43, ""}, {-1, ""}, {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameTexts::menuText(folder, c.index), c.expected) << c.index;
}

// No built-in entry may be empty, because an empty result is what an index out of range gives.
TEST(GameTexts, BuiltInMenuTextsHaveFortyThreeEntries)
{
    for (int i = 0; i < 43; ++i)
        EXPECT_FALSE(builtInMenuText(i).empty()) << i;
    EXPECT_EQ(builtInMenuText(13), "...");
    EXPECT_EQ(builtInMenuText(43), "");
}

TEST(GameTexts, TranslatedCopyGathersEverything)
{
    TranslatedGame translated;
    const GameTexts texts = readGameTexts(translated.folder);
    // Spanish texts do not make the folder Spanish: with no info file and an unpadded executable,
    // the language falls to English.
    EXPECT_EQ(texts.folderLanguage, Language::English);
    EXPECT_EQ(texts.menuTexts, menuTexts("Traducido "));
    EXPECT_EQ(texts.localeStrings, (std::vector<std::string>{"Docplate", "Segundo", "Primero"}));
    const DocumentMap expected{
        {"\\book\\docplate", {0}},
        {"\\levels\\3\\harrowell01", {2, -2, 1, 99}},
        {"\\int\\map1", {1}},
    };
    EXPECT_EQ(texts.documentMap, expected);
}

// A readable locale file is not enough. Without the mention in the executable it is ignored, and
// the document map, whose indices would then point at nothing, stays empty too.
TEST(GameTexts, LocaleStringsNeedTheExecutablesMention)
{
    kit::TempGameFolder game;
    game.write("gloam4.exe", gameExecutable({{}, false, {{"\\book\\docplate", {0}}}, 0}));
    game.write("Provider/locale", localeOf({u"Text"}));
    const GameTexts texts = readGameTexts(pathToUtf8(game.path()));
    EXPECT_TRUE(texts.localeStrings.empty());
    EXPECT_TRUE(texts.documentMap.empty());
}

TEST(GameTexts, DocumentMapNeedsLocaleStrings)
{
    // Two ways to end up with no strings although the executable mentions the file: 11 bytes are
    // one short of the 12 before the start table, and the second file is whole but has a count of
    // 0.
    for (const auto& locale : {std::vector<std::uint8_t>(11, 0), localeOf({})}) {
        kit::TempGameFolder game;
        game.write("gloam4.exe", gameExecutable({{}, true, {{"\\book\\docplate", {0}}}, 0}));
        game.write("Provider/locale", locale);
        const GameTexts texts = readGameTexts(pathToUtf8(game.path()));
        EXPECT_TRUE(texts.localeStrings.empty());
        EXPECT_TRUE(texts.documentMap.empty());
    }
}

TEST(GameTexts, UnusableExecutableGivesOnlyTheLanguage)
{
    kit::TempGameFolder game;
    // Zero bytes of the Spanish size: the language needs only the length, while the texts need a
    // readable image. The locale file beside it stays unread, as nothing in the executable
    // mentions it.
    std::vector<std::uint8_t> notAnImage(1036288, 0);
    game.write("gloam4.exe", notAnImage);
    game.write("Provider/locale", localeOf({u"Text"}));
    const GameTexts texts = readGameTexts(pathToUtf8(game.path()));
    EXPECT_EQ(texts.folderLanguage, Language::Spanish);
    EXPECT_TRUE(texts.menuTexts.empty());
    EXPECT_TRUE(texts.localeStrings.empty());

    kit::TempGameFolder empty;
    empty.write(kStoreInfoFileName, R"("fr-FR")");
    // With no executable, the info file alone still sets the language and the three other members
    // stay empty.
    EXPECT_EQ(readGameTexts(pathToUtf8(empty.path())), (GameTexts{Language::French, {}, {}, {}}));
}

// Text i takes the locale string at index i of the resource's entry. With {2, -2, 1, 99}, "a"
// becomes "Primero", "b" stays, "c" becomes "Segundo" and "d" stays; "e" has no index and stays.
// The list never grows or shrinks, and resource names are matched after normalising.
TEST(GameTexts, LocaliseReplacesTextsByTheirIndices)
{
    TranslatedGame translated;
    struct Case {
        const char* name;
        std::string resource;
        std::vector<std::string> texts;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"level file: -2 and 99 keep their text, a fifth text is kept", "levels/3/Harrowell01",
         {"a", "b", "c", "d", "e"}, {"Primero", "b", "Segundo", "d", "e"}},
        {"fewer texts than indices", "LEVELS\\3\\harrowell01.gz", {"a"}, {"Primero"}},
        {"screen file", "INT/MAP1", {"map", "second"}, {"Segundo", "second"}},
        {"resource without an entry", "INT/MAP2", {"map"}, {"map"}},
        {"no texts", "INT/MAP1", {}, {}},
    };
    for (const auto& c : cases) {
        // localise changes the list in place, so each case works on a copy.
        auto texts = c.texts;
        GameTexts::localise(translated.folder, c.resource, texts);
        EXPECT_EQ(texts, c.expected) << c.name;
    }
}

TEST(GameTexts, LocaliseWithoutDocumentMapChangesNothing)
{
    kit::TempGameFolder game;
    std::vector<std::string> texts{"Hello"};
    GameTexts::localise(pathToUtf8(game.path()), "levels/3/harrowell01", texts);
    EXPECT_EQ(texts, std::vector<std::string>{"Hello"});
}

TEST(GameTexts, CachedOncePerFolderStringForTheRestOfTheRun)
{
    TranslatedGame translated;
    // The counter covers the whole process and other tests add to it, so only the difference from
    // this point means anything.
    const auto before = GameTexts::foldersBuilt();
    EXPECT_EQ(GameTexts::menuText(translated.folder, 1), "Traducido 1");
    EXPECT_EQ(GameTexts::foldersBuilt(), before + 1);

    // Later changes to the folder's files are not seen.
    translated.game.write("gloam4.exe", gameExecutable({menuTexts("Changed "), false, {}, 0}));
    translated.game.write(kStoreInfoFileName, R"("fr-FR")");
    EXPECT_EQ(GameTexts::menuText(translated.folder, 1), "Traducido 1");
    EXPECT_EQ(GameTexts::language(translated.folder), Language::English);
    // The rewritten executable has neither a locale mention nor a document map, so getting
    // "Segundo" here can only come from the entry cached earlier.
    std::vector<std::string> texts{"map"};
    GameTexts::localise(translated.folder, "int/map1", texts);
    EXPECT_EQ(texts, std::vector<std::string>{"Segundo"});
    EXPECT_EQ(GameTexts::foldersBuilt(), before + 1);

    // Another spelling of the same folder is another entry, built from the files as they are now.
    const std::string other = translated.folder + "/";
    EXPECT_EQ(GameTexts::menuText(other, 1), "Changed 1");
    EXPECT_EQ(GameTexts::language(other), Language::French);
    EXPECT_EQ(GameTexts::foldersBuilt(), before + 2);
}

// Reading a level localises its texts under the name made of level number and file name. Both
// files have the same contents, but only level 3 has a document map entry, so level 4 keeps its
// texts.
TEST(GameTexts, LevelFileTextsAreLocalised)
{
    TranslatedGame translated;
    kit::LevelWriter w;
    w.addTexts({"One", "Two", "Three"});
    translated.game.write("levels/3/Harrowell01", w.file());
    translated.game.write("levels/4/Harrowell01", w.file());
    LevelData level;
    ASSERT_TRUE(readLevelFile(translated.folder, 3, "Harrowell01", level));
    EXPECT_EQ(level.texts, (std::vector<std::string>{"Primero", "Two", "Segundo"}));
    // Reuses the same LevelData on purpose: the exact list also shows that the second read
    // replaces the texts of the first and does not append to them.
    ASSERT_TRUE(readLevelFile(translated.folder, 4, "Harrowell01", level));
    EXPECT_EQ(level.texts, (std::vector<std::string>{"One", "Two", "Three"})) << "another level's texts";
}

TEST(ConcurrentGameTexts, EachFolderIsBuiltOnceWhileManyThreadsAsk)
{
    constexpr int kFolders = 3;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::vector<std::unique_ptr<TranslatedGame>> games;
    for (int i = 0; i < kFolders; ++i)
        games.push_back(std::make_unique<TranslatedGame>());
    // Taken after the folders exist but before any thread asks; building a TranslatedGame makes no
    // cached query, so the difference at the end counts the threads' builds alone.
    const auto before = GameTexts::foldersBuilt();

    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference, which holds because all threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            // Holds every thread until the last has started, so that first requests for a folder
            // overlap. Without it the first thread could build all the entries alone.
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // Threads 0, 3 and 6 begin on folder 0, threads 1, 4 and 7 on folder 1, and 2 and
                // 5 on folder 2, so each folder is first asked for by several threads at once.
                // Later rounds rotate through the folders.
                const auto& game = *games[static_cast<std::size_t>((t + round) % kFolders)];
                if (GameTexts::menuText(game.folder, round % 43) != (round % 43 == 37 ? "\\MENU\\MIRE" : "Traducido " + std::to_string(round % 43)))
                    ++wrong;
                if (GameTexts::language(game.folder) != Language::English)
                    ++wrong;
                std::vector<std::string> texts{"a", "b", "c"};
                GameTexts::localise(game.folder, "levels/3/harrowell01", texts);
                if (texts != std::vector<std::string>{"Primero", "b", "Segundo"})
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(GameTexts::foldersBuilt() - before, static_cast<std::uint64_t>(kFolders));
}

} // namespace
} // namespace duskward
