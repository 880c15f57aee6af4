#pragma once
// The inventory screen's record, the `Viewer` member `inventoryScreen`: the page the game shows
// when the player opens the inventory, loaded for one hero at a time from the screen file
// "INT/invent1" (the second hero) or "INT/invent2" (the first), and reloaded only when the hero
// changes.
//
// Everything is drawn in the 640 x 480 picture space: a backdrop built once per load fills the
// background layer, and one list of quads on the screen's own atlas, rebuilt every frame, carries
// the rest: the heart-monitor trace, the hero's portrait and health state, the four-row menu of
// item categories, the grid of carried items with their counts, the selected item's actions, the
// headings and captions, the timed message and the save dialog.
//
// The screen's data texts give three lists: the kind of every item id (which menu row lists it),
// the combination rows (a, b, result, extra) and the book items. The save dialog lists the slots
// that hold a save, each with its label, followed by up to four free slots; its two texts explain
// the list.
//
// What the screen does to the game (opening, its keys, the item actions, saving) takes the
// `Viewer` and lives in world/inventory_opening.cpp and world/inventory_input.cpp.
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/screen_atlas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

struct InventoryDialog {
    enum State : std::int32_t {
        SlotList = 0,
        OverwriteQuestion = 1,
        ResultShown = 2,
    };

    std::int32_t state = SlotList;
    std::string title;
    std::vector<std::string> lines; // the slot labels, or the two answers of the question
    std::int32_t selected = 0;
    std::array<std::string, 2> texts; // the explanations under the list
    std::vector<std::int32_t> slotNumbers; // the save slot of each line
    std::int32_t usedCount = 0; // the first lines are slots that hold a save
    std::int32_t chosenSlot = -1;

    bool operator==(const InventoryDialog&) const = default;
};

enum class InventoryMode : std::int32_t {
    Menu = 0,    // choosing a category
    Items = 1,   // choosing an item of the grid
    Actions = 2, // choosing what to do with it
    Message = 3, // an examined item's text (and its model)
    Dialog = 4,  // the save dialog
};

// What the player can do with an item; each is shown with a screen text. The action lists hold
// them as int32.
struct InventoryAction {
    enum : std::int32_t {
        Equip = 0,
        Examine = 1,
        Reload = 2,
        Use = 3,
        Combine = 4,
        Separate = 5,
        Read = 6,
    };
};

struct InventoryListEntry {
    std::int32_t item = 0;
    std::int32_t count = 0;
    std::string countText; // drawn at the cell's lower right; empty: none

    bool operator==(const InventoryListEntry&) const = default;
};

// The menu rows, which are also the item categories of the grid.
inline constexpr std::int32_t kInventoryMenuRows = 4;
inline constexpr std::int32_t kWeaponCategory = 0;   // item kinds 1 (weapons) and 2
inline constexpr std::int32_t kToolCategory = 1;     // kind 4
inline constexpr std::int32_t kNotebookRow = 2;      // no items: it opens the notebook
inline constexpr std::int32_t kDocumentCategory = 3; // kind 3

// The screen's sounds, by index into its bank.
namespace InventorySound {
inline constexpr std::int32_t Accept = 0;
inline constexpr std::int32_t Success = 1;
inline constexpr std::int32_t Refusal = 2;
inline constexpr std::int32_t Move = 3;
inline constexpr std::int32_t Back = 4;
inline constexpr std::int32_t Leave = 5;
inline constexpr std::int32_t Heartbeat = 6; // also played when the screen opens
} // namespace InventorySound

// The sound bank of the screen loaded for that hero.
inline const char* inventorySoundBank(std::int32_t hero)
{
    return hero == 1 ? "int\\invent1." : "int\\invent2.";
}

// A text wrapped once and kept while it stays the same, so that a frame wraps nothing.
struct WrappedText {
    std::string source;
    float width = 0;
    bool valid = false;
    std::vector<std::string> lines;
};

// The quads of the frame and the wrapped texts they were made from, kept between frames so that
// drawing a frame allocates nothing once the lists have grown.
struct InventoryFrame {
    std::vector<OverlayQuad> quads;
    WrappedText examine;
    WrappedText message;
    std::array<WrappedText, 2> dialogTexts;
};

// The screen's picture space, and how long a timed message stays.
inline constexpr std::int32_t kInventoryPictureWidth = 640;
inline constexpr std::int32_t kInventoryPictureHeight = 480;
inline constexpr float kInventoryMessageMs = 5000.0f;

// The trace of the heart monitor: one column per pixel from x 443.
inline constexpr std::size_t kTraceColumns = 157;

struct InventoryScreen {
    bool loaded = false;
    std::int32_t hero = -1; // the hero the screen was loaded for: 1 the second, 0 the first
    ScreenFile screen;
    // Data text 0: the kind of each item id (`numbers`); 1: the combination rows a, b, result,
    // extra (`rows`); 2: the book items, id and book name (`entries`).
    ScreenCsvSections sections;
    ScreenAtlas atlas;   // 2048 x 2048
    ScreenFont listFont; // "BMP_C7_ING" of the in-game menu's screen file; empty without it
    std::int32_t listLineHeight = 0;
    std::vector<std::uint32_t> backdrop; // 640 x 480
    InventoryMode mode = InventoryMode::Menu;
    std::int32_t menuRow = 0; // also the category shown in the grid
    std::vector<InventoryListEntry> items;
    std::int32_t itemSelection = 0;
    std::vector<std::int32_t> actions; // `InventoryAction`s of the selected item
    std::int32_t actionSelection = 0;
    bool combining = false; // the next item chosen is combined with `combineSource`
    std::int32_t combineSource = -1;
    std::int32_t life = 100; // the hero's life as shown
    std::string examineText;
    std::string messageText;
    float messageTime = 0; // ms left
    InventoryDialog dialog;
    std::array<std::int32_t, 8> rowGlow{}; // per menu or action row, 0..8: how far its line slid left
    std::int32_t pulse = 255;              // brightness of the selected line's text, 64..255
    std::int32_t pulseStep = -8;
    std::int32_t sweep = 0;  // the heart monitor's sweep, 0..314
    float tickRemainder = 0; // ms not yet spent in whole steps
    std::array<float, kTraceColumns> traceTop{};
    std::array<float, kTraceColumns> traceBottom{};
    InventoryFrame frame;

    // Loads the screen for hero 0 or 1 from the game folder; `inGameMenu` is the in-game menu's
    // screen file, whose font "BMP_C7_ING" draws the lists. False, with the record reset (not
    // loaded, hero -1), when the screen file cannot be read or holds no font.
    bool load(const std::string& gameFolder, std::int32_t forHero, const ScreenFile& inGameMenu);
    // Advances the timers by `elapsedMs`: the timed message, then whole steps of 16.666666 ms
    // (row glow, pulse, the sweep at the pace of `life`). True when the sweep started again.
    bool tick(float elapsedMs);
    // The frame's quads, rebuilt into `frame.quads`; empty while the screen is not loaded.
    const std::vector<OverlayQuad>& buildDrawList();

    // The screen file's text of that index; empty out of range.
    std::string text(std::int32_t index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= screen.texts.size())
            return {};
        return screen.texts[static_cast<std::size_t>(index)];
    }
    // The same without a copy, for the frame's drawing; empty out of range.
    std::string_view textView(std::int64_t index) const;
    std::optional<AtlasEntry> findAtlasEntry(std::string_view name) const;
    // The 640 x 480 backdrop of a screen file: the gradient, the grid and the screen's pieces.
    static std::vector<std::uint32_t> buildBackdrop(const ScreenFile& screen);
    // The kind of an item id: 0 below 0 or beyond the list.
    std::int32_t itemKind(std::int32_t item) const;
};

// The health index of a life: 0 at 100 and above, 1 for 76..99, 2 for 26..75, 3 below.
std::int32_t inventoryHealthIndex(std::int32_t life);

// The actions an item offers in a category.
std::vector<std::int32_t> itemActions(const InventoryScreen& screen, std::int32_t category, std::int32_t item);

// The category that lists items of a kind (1 and 2: weapons, 3: documents, others: tools).
std::int32_t categoryOfKind(std::int32_t kind);

// A menu or action line at row `row` and height y, and the bracket frame of a selected cell.
void addMenuLine(const InventoryScreen& screen, std::vector<OverlayQuad>& quads, std::int32_t row, float y,
                 std::string_view text, bool selected, bool active);
void addSelectionFrame(const InventoryScreen& screen, std::vector<OverlayQuad>& quads, float x, float y, float width,
                       float height, std::uint32_t colour);

} // namespace duskward
