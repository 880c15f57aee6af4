// The book reader in the running game, over a `Viewer` with kit book screens in its game folder
// and a hook on the bank sounds: opening a document, the notebook and a script's document, what
// the renderer is handed (the book's atlas, the page's quads, its picture or black), the play-log
// line and sound of a book that is not shown, turning pages and closing back to where the reader
// was opened from.
#include "level_folder_fixture.h"

#include "app/play_log.h"
#include "kit/book_writer.h"
#include "kit/front_end_writer.h"
#include "world/viewer_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using Sound = std::pair<std::string, std::int32_t>;
using Sounds = std::vector<Sound>;
// The reader's sounds come from this bank while inventoryScreen.hero is 0 and from the next one
// while it is 1. The index beside the bank tells what happened: 0 for a turned page, 2 for a book
// that is not shown, 4 for closing.
const std::string kFirstBank = "int\\invent2.";
const std::string kSecondBank = "int\\invent1.";
// Keys of the default bindings.
constexpr std::int32_t kLeftKey = 203;
constexpr std::int32_t kRightKey = 205;
constexpr std::int32_t kInventoryKey = 15;
constexpr std::int32_t kOtherKey = 2;

// The fixture gives each test a fresh viewer on the inventory screen of hero 0, with the default
// keys, a running play log and one three-text document. Tests that need another starting point
// change those fields before they call openBook.
class BookInGame : public leveltest::LevelFolder {
protected:
    BookInGame()
    {
        stopPlayLog();
        startPlayLog();
        viewer.keyBindings = Settings{}.keyBindings;
        viewer.menu.screenType = ScreenType::Inventory;
        viewer.inventoryScreen.hero = 0;
        // The hook captures the fixture itself and appends to `sounds`, so a test that checks one
        // step clears the list right before it.
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
        // A document opened by name shows its first text only: "aa bb", "cc" and "dd" are split at
        // the two page marks into the 3 pages the tests count on. Changing that text changes the
        // page numbers expected below.
        const std::vector<std::string> texts = {"aa bb<eop>cc<eop>dd", "<bitmap file=\"plan\">over<eop>plain",
                                                "<bitmap file=\"..\\plan\">escaping"};
        kit::writeBookScreen(game, "book/diary", texts);
    }
    ~BookInGame() override { stopPlayLog(); }

    // Reads the whole log again on each call and returns what lies beyond the `read_` messages
    // seen before. The minimum keeps the start iterator within the list should the log hold fewer
    // messages than last time. A call whose result is dropped just skips what has been logged so
    // far.
    std::vector<std::string> newMessages()
    {
        const std::vector<std::string> all = leveltest::gameLogMessages(program.path());
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(read_, all.size())), all.end());
        read_ = all.size();
        return fresh;
    }

    // Whether the picture the renderer holds is 640 x 480 of one colour.
    static bool pictureIsAll(std::uint32_t colour)
    {
        const PicturePair& picture = rendererState().picture;
        // The two pixel lists must be equal as well, so a page's picture looks the same with and
        // without the flashlight.
        if (picture.width != 640 || picture.height != 480 || picture.basePixels != picture.flashlightPixels)
            return false;
        return std::all_of(picture.basePixels.begin(), picture.basePixels.end(),
                           [colour](std::uint32_t p) { return p == colour; });
    }

    Sounds sounds;

private:
    std::size_t read_ = 0;
};

TEST_F(BookInGame, ADocumentOpensOnItsFirstPageWithItsOwnAtlas)
{
    // Vertices and sprites are left over on purpose: the two checks for empty lists below would
    // prove nothing if the renderer's state had been empty before the book opened.
    rendererState().modelVertices.resize(3);
    rendererState().sprites.resize(2);
    viewer.openBook("book/diary", false);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Book);
    EXPECT_TRUE(viewer.book.loaded);
    EXPECT_EQ(viewer.book.pages.size(), 3u);
    EXPECT_EQ(viewer.book.currentPage, 0);
    const RendererState& state = rendererState();
    EXPECT_TRUE(state.modelVertices.empty());
    EXPECT_TRUE(state.sprites.empty());
    EXPECT_EQ(state.overlayAtlas.width, kBookAtlasWidth);
    EXPECT_EQ(state.overlayAtlas.height, kBookAtlasHeight);
    EXPECT_TRUE(state.overlayAtlasSmooth);
    EXPECT_EQ(state.overlayAtlas.pixels, viewer.book.atlas.pixels);
    ASSERT_FALSE(state.overlayQuads.empty());
    EXPECT_EQ(state.overlayQuads.size(), viewer.book.pageQuads.size());
    EXPECT_EQ(state.overlayQuads.front().x, 0.0f); // BMP_LEFT
    EXPECT_TRUE(pictureIsAll(0xFF000000u));
    EXPECT_TRUE(sounds.empty());
}

TEST_F(BookInGame, BooksThatCannotBeShownAreLoggedAndRefusedWithTheScreenKept)
{
    // This file can be read and has a text and a picture but no font, so no page can be laid out.
    // It separates a file that is read yet unusable from one that is not read at all, and the log
    // line differs accordingly.
    kit::ScreenWriter fontless;
    fontless.bitmap(kit::flatBitmap("BMP_LEFT", 4, 4, 4, 4, kit::pixel1555(1, 2, 3, true)));
    fontless.text("words");
    game.write("book/fontless", fontless.file());
    struct Row {
        const char* name;
        bool notebook;
        std::int32_t hero;
        std::string message;
        std::string bank;
    };
    // The bank follows the hero of the row, not the book. Neither notebook has a file in the game
    // folder here, and the log names a "?" in place of the file's state.
    const Row rows[] = {
        {"book/missing", false, 0, "book book/missing not shown: file not read, 0 pages", kFirstBank},
        {"book/fontless", false, 1, "book book/fontless not shown: file read, 1 texts, 0 fonts, 1 pictures, 0 pages",
         kSecondBank},
        {"../book/diary", false, 0, "book ../book/diary not shown: file not read, 0 pages", kFirstBank},
        {"", true, 0, "book notebook not shown: file ?, 0 pages", kFirstBank},
        {"", true, 1, "book notebook not shown: file ?, 0 pages", kSecondBank},
    };
    // Drops whatever was logged before the loop, since each row expects exactly one new message.
    newMessages();
    for (const Row& row : rows) {
        sounds.clear();
        viewer.inventoryScreen.hero = row.hero;
        // Set before the call so that the false expected afterwards shows a refused book clearing
        // the script's claim.
        viewer.bookFromScript = true;
        viewer.openBook(row.name, row.notebook);
        EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory) << row.name;
        EXPECT_FALSE(viewer.bookFromScript) << row.name;
        EXPECT_EQ(newMessages(), std::vector<std::string>{row.message});
        EXPECT_EQ(sounds, (Sounds{{row.bank, 2}})) << row.name;
    }
}

TEST_F(BookInGame, TheNotebookIsTheInventoryHerosWithTheNotedTexts)
{
    // The file's digit matches the hero set on the next line. The noted numbers index the texts
    // from 0, so 1 picks "second", while 9 has no text here and adds no page: one page in all.
    kit::writeBookScreen(game, "INT/ntbk1", std::vector<std::string>{"first", "second"});
    viewer.inventoryScreen.hero = 1;
    viewer.scripts.progress.inventory.noted = {1, 9};
    viewer.openBook("", true);
    ASSERT_EQ(viewer.menu.screenType, ScreenType::Book);
    EXPECT_TRUE(viewer.book.isNotebook);
    ASSERT_EQ(viewer.book.pages.size(), 1u);
    EXPECT_EQ(viewer.book.pages[0].runs.front().text, "second");

    // Nothing noted: one framed page.
    viewer.menu.screenType = ScreenType::Inventory;
    viewer.scripts.progress.inventory.noted.clear();
    viewer.openBook("", true);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Book);
    ASSERT_EQ(viewer.book.pages.size(), 1u);
    EXPECT_TRUE(viewer.book.pages[0].runs.empty());
    EXPECT_EQ(rendererState().overlayQuads.size(), 2u); // BMP_LEFT and BMP_RIGHT
}

TEST_F(BookInGame, LeftAndRightTurnPagesOnlyWhereThereIsOne)
{
    viewer.openBook("book/diary", false);
    struct Row {
        std::int32_t key;
        std::int32_t page;
        Sounds sounds;
    };
    // The rows are one sequence, each starting on the page the row before left: 0, 0, 1, 1, 2, 2,
    // 1. Reordering them changes the expected pages. Left on the first page and right on the last
    // do nothing, and there is no wrapping round.
    const Row rows[] = {
        {kLeftKey, 0, {}},
        {kRightKey, 1, {{kFirstBank, 0}}},
        {kOtherKey, 1, {}},
        {kRightKey, 2, {{kFirstBank, 0}}},
        {kRightKey, 2, {}},
        {kLeftKey, 1, {{kFirstBank, 0}}},
    };
    for (const Row& row : rows) {
        sounds.clear();
        // Emptied so that quads found after the key mean the page was handed over again. That must
        // happen exactly when a turning sound is heard.
        rendererState().overlayQuads.clear();
        viewer.handleMenuKey(row.key, false, false);
        EXPECT_EQ(viewer.book.currentPage, row.page) << row.key;
        EXPECT_EQ(sounds, row.sounds) << row.key;
        EXPECT_EQ(rendererState().overlayQuads.empty(), row.sounds.empty()) << row.key;
        EXPECT_EQ(viewer.menu.screenType, ScreenType::Book);
    }
}

TEST_F(BookInGame, APicturePageShowsItsPictureAndBlackWhenItCannotBeRead)
{
    // Full red in the picture file arrives as 0xFF0000FF, so the renderer's pixels hold red in the
    // lowest byte and alpha in the highest.
    kit::writePagePicture(game, "plan", kit::pixel1555(31, 0, 0, true));
    kit::writeBookScreen(game, "book/plan", std::vector<std::string>{"<bitmap file=\"plan\">over"});
    kit::writeBookScreen(game, "book/noplan", std::vector<std::string>{"<bitmap file=\"missing\">over"});
    kit::writeBookScreen(game, "book/escape", std::vector<std::string>{"<bitmap file=\"..\\book\\plan\">over"});
    // Here a byte of value 1 stands between the two dots, so the name does not literally begin
    // with "..", and the page must still come out black.
    kit::writeBookScreen(game, "book/hidden", std::vector<std::string>{"<bitmap file=\".\x01.\\book\\plan\">over"});
    struct Row {
        const char* name;
        std::uint32_t colour;
    };
    const Row rows[] = {
        {"book/plan", 0xFF0000FFu},
        {"book/noplan", 0xFF000000u},
        {"book/escape", 0xFF000000u},
        {"book/hidden", 0xFF000000u},
    };
    for (const Row& row : rows) {
        // The previous row left the reader open, so the screen is put back before the next book is
        // opened.
        viewer.menu.screenType = ScreenType::Inventory;
        viewer.openBook(row.name, false);
        ASSERT_EQ(viewer.menu.screenType, ScreenType::Book) << row.name;
        EXPECT_TRUE(pictureIsAll(row.colour)) << row.name;
        // Over a picture only the words: no frame.
        EXPECT_EQ(rendererState().overlayQuads.size(), 4u) << row.name;
    }
}

TEST_F(BookInGame, ClosingGoesBackToTheInventoryInTheModeItHad)
{
    // Three ways to close: accept, back, and the inventory key. A key of -1 means no key, and then
    // the second value chooses between accept and back; with a real key both flags stay false.
    for (const auto& close : {std::make_pair(-1, true), std::make_pair(-1, false), std::make_pair(kInventoryKey, false)}) {
        viewer.menu.screenType = ScreenType::Inventory;
        viewer.openBook("book/diary", false);
        ASSERT_EQ(viewer.menu.screenType, ScreenType::Book);
        // A value other than -1, so that the check below shows closing resets the shown model.
        viewer.shownItemModel = 1;
        sounds.clear();
        const bool accept = close.first < 0 && close.second;
        const bool back = close.first < 0 && !close.second;
        viewer.handleMenuKey(close.first, accept, back);
        EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
        EXPECT_EQ(viewer.shownItemModel, -1);
        EXPECT_EQ(sounds, (Sounds{{kFirstBank, 4}}));
    }
}

TEST_F(BookInGame, AScriptsDocumentClosesIntoTheGameView)
{
    viewer.menu.screenType = ScreenType::Playing;
    ViewerWorld world(viewer);
    // The script's path starts with a backslash and uses backslashes throughout, yet it must reach
    // the same file as "book/diary".
    world.showDocument("\\book\\diary");
    EXPECT_TRUE(viewer.bookFromScript);
    ASSERT_EQ(viewer.menu.screenType, ScreenType::Book);
    viewer.handleMenuKey(-1, true, false);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_FALSE(viewer.bookFromScript);

    // A script's book that cannot be shown leaves the game view and no claim behind, so a book
    // opened from the inventory afterwards closes into the inventory.
    newMessages();
    world.showDocument("\\book\\..\\..\\secret");
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_FALSE(viewer.bookFromScript);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"book \\book\\..\\..\\secret not shown: file not read, 0 pages"});
    // The refused document came just before, so a claim left over from it would send this close to
    // the game view and fail the last check.
    viewer.menu.screenType = ScreenType::Inventory;
    viewer.openBook("book/diary", false);
    viewer.handleMenuKey(-1, false, true);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
}

} // namespace
} // namespace duskward
