// The book reader on the screen: opening a document or the notebook, showing a page and turning
// pages (the layout and the page quads are screens/book.h).
//
// The reader is opened from the inventory (a book item's Read, the notebook's menu row) or by a
// level script, which sets `bookFromScript` first; closing goes back to where it came from. It
// draws with its own atlas on the overlay layer and the page's picture (or black) as the
// background; the main loop's Book step only empties the other layers each frame.
#include "world/viewer.h"

#include "app/key_bindings.h"
#include "common/files.h"
#include "data/picture.h"
#include "screens/in_game_menu.h"

#include <string>

namespace duskward {
namespace {

constexpr std::int32_t kPictureWidth = 640;
constexpr std::int32_t kPictureHeight = 480;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr const char* kPagePictureFolder = "\\book\\";

// The reader's sounds are the inventory's (the bank of the hero its screen was loaded for).
constexpr std::int32_t kPageSound = InventorySound::Accept;
constexpr std::int32_t kRefusalSound = InventorySound::Refusal;
constexpr std::int32_t kCloseSound = InventorySound::Back;

// What the play log says of a book that is not shown: of a document, whether its screen file
// reads and what it holds.
std::string failureDetail(const Viewer& viewer, const std::string& name, bool notebook)
{
    if (notebook)
        return "?";
    ScreenFile screen;
    if (!isSafeGameName(name) || !readScreenFile(viewer.dataFolder, name, screen))
        return "not read";
    return "read, " + std::to_string(screen.texts.size()) + " texts, " + std::to_string(screen.fonts.size()) +
           " fonts, " + std::to_string(screen.bitmaps.size()) + " pictures";
}

// A page's picture under "\book\". The picture reader drops control characters from a name,
// so the name is checked as it will be read: one that would leave the game folder reads like a
// missing picture.
bool readPagePicture(const std::string& dataFolder, const std::string& name, RgbaImage& picture)
{
    std::string cleaned = name;
    std::erase_if(cleaned, [](char c) { return static_cast<unsigned char>(c) <= 31; });
    return isSafeGameName(cleaned) && readVrmImage(dataFolder, kPagePictureFolder + cleaned, picture);
}

} // namespace

void Viewer::openBook(const std::string& name, bool notebook)
{
    const bool opened = notebook ? book.loadNotebook(dataFolder, inventoryScreen.hero, scripts.progress.inventory.noted)
                                 : book.load(dataFolder, name);
    if (!opened) {
        logLine("book " + (notebook ? std::string("notebook") : name) + " not shown: file " +
                failureDetail(*this, name, notebook) + ", " + std::to_string(book.pages.size()) + " pages");
        playInventorySound(kRefusalSound);
        // A script's claim ends with its book: a book opened later from the inventory closes
        // back into the inventory.
        bookFromScript = false;
        return;
    }
    clearOverlayLayers();
    setScreenType(ScreenType::Book);
    setOverlayAtlas(book.atlas.width, book.atlas.height, book.atlas.pixels, true);
    showBookPage();
}

void Viewer::showBookPage()
{
    const BookPage* page = book.currentPage >= 0 && static_cast<std::size_t>(book.currentPage) < book.pages.size()
                               ? &book.pages[static_cast<std::size_t>(book.currentPage)]
                               : nullptr;
    RgbaImage picture;
    if (page && !page->picture.empty() && readPagePicture(dataFolder, page->picture, picture)) {
        setPicturePair(picture.width, picture.height, picture.pixels, picture.pixels);
    } else {
        bookBackground.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, kOpaqueBlack);
        setPicturePair(kPictureWidth, kPictureHeight, bookBackground, bookBackground);
    }
    setOverlayQuads(book.buildPageDrawList());
}

void Viewer::handleBookInput(std::int32_t key, bool accept, bool back)
{
    const auto bound = [this, key](KeyAction action) { return isKeyBoundToAction(keyBindings, action, key); };
    const std::size_t pageCount = book.pages.size();
    if (bound(KeyAction::Left) && book.currentPage > 0) {
        --book.currentPage;
        playInventorySound(kPageSound);
        showBookPage();
    } else if (bound(KeyAction::Right) && book.currentPage >= 0 &&
               static_cast<std::size_t>(book.currentPage) + 1 < pageCount) {
        ++book.currentPage;
        playInventorySound(kPageSound);
        showBookPage();
    } else if (accept || back || bound(KeyAction::Inventory)) {
        playInventorySound(kCloseSound);
        if (bookFromScript) {
            bookFromScript = false;
            enterCameraView();
            setScreenType(ScreenType::Playing);
        } else {
            // The screen type hands the inventory's atlas back; its backdrop replaces the page,
            // and its item model's textures are handed again when next drawn.
            setScreenType(ScreenType::Inventory);
            setPicturePair(kInventoryPictureWidth, kInventoryPictureHeight, inventoryScreen.backdrop,
                           inventoryScreen.backdrop);
            shownItemModel = -1;
        }
    }
}

} // namespace duskward
