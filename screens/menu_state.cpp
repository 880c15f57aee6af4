// The item lists of the list screens and the selection in them.
#include "screens/menu_state.h"

#include "screens/screen_atlas.h"

#include <algorithm>
#include <array>
#include <span>

namespace duskward {
namespace {

using Item = MenuListItem;

// The page table: the items of each list screen, top to bottom. The dimmed copies make the main
// menu and the options read as a drum that turns past its ends.
constexpr std::array<Item, 8> kMainMenuItems{{{MenuItem::Quit, true},
                                             {MenuItem::NewGame, false},
                                             {MenuItem::LoadSavedGame, false},
                                             {MenuItem::Options, false},
                                             {MenuItem::Credits, false},
                                             {MenuItem::Quit, false},
                                             {MenuItem::NewGame, true},
                                             {MenuItem::LoadSavedGame, true}}};
// Neither entry is dimmed, so up and down simply swap the two.
constexpr std::array<Item, 2> kQuitConfirmItems{{{MenuItem::ConfirmQuit, false}, {MenuItem::ContinuePlaying, false}}};
// The two dimmed entries on top repeat the last two selectable ones, and the two at the bottom
// repeat the first two. Keep the copies in step when an option is added. Moving down from Video at
// index 7 passes 8, 9, 0 and 1 and lands on EffectsVolume at index 2.
constexpr std::array<Item, 10> kOptionsItems{{{MenuItem::ControllerConfiguration, true},
                                             {MenuItem::Video, true},
                                             {MenuItem::EffectsVolume, false},
                                             {MenuItem::MusicVolume, false},
                                             {MenuItem::DialogueVolume, false},
                                             {MenuItem::Stereo, false},
                                             {MenuItem::ControllerConfiguration, false},
                                             {MenuItem::Video, false},
                                             {MenuItem::EffectsVolume, true},
                                             {MenuItem::MusicVolume, true}}};
constexpr std::array<Item, 6> kVideoOptionsItems{{{MenuItem::Display, false},
                                                 {MenuItem::Resolution, false},
                                                 {MenuItem::Antialiasing, false},
                                                 {MenuItem::Shadows, false},
                                                 {MenuItem::FrameRate, false},
                                                 {MenuItem::VerticalSync, false}}};

// The span points at the constant tables above, so it stays valid after the return. A screen
// without a table gets an empty span; LoadGame is among these because rebuildItems makes its items
// from the save labels.
std::span<const Item> pageItems(ScreenType type)
{
    switch (type) {
    case ScreenType::MainMenu:
        return kMainMenuItems;
    case ScreenType::QuitConfirm:
        return kQuitConfirmItems;
    case ScreenType::Options:
        return kOptionsItems;
    case ScreenType::VideoOptions:
        return kVideoOptionsItems;
    default:
        return {};
    }
}

} // namespace

bool isListScreen(ScreenType type)
{
    return type == ScreenType::MainMenu || type == ScreenType::QuitConfirm || type == ScreenType::Options ||
           type == ScreenType::LoadGame || type == ScreenType::VideoOptions;
}

// The screen type, and for LoadGame the save labels, must be set before the call, because the list
// is built from them.
void MenuState::rebuildItems(std::int32_t id)
{
    items.clear();
    if (screenType == ScreenType::LoadGame) {
        // With 20 labels the ids run from 19 to 34. SaveSlot is the highest of the item ids, so
        // these never meet another item's id.
        const auto count = std::min<std::size_t>(saveLabels.size(), kLoadListLength);
        for (std::size_t n = 0; n < count; ++n)
            items.push_back({MenuItem::SaveSlot + static_cast<std::int32_t>(n), false});
    } else {
        const std::span<const Item> page = pageItems(screenType);
        items.assign(page.begin(), page.end());
    }
    // Reset first, because selectItemById leaves the selection alone when it finds nothing, and an
    // index kept from a longer list could lie outside this one.
    selection = 0;
    selectItemById(id);
    itemPositions.resize(items.size(), 0.0f);
    lastSelection = -1;
}

void MenuState::moveSelection(std::int32_t direction)
{
    const auto n = static_cast<std::int64_t>(items.size());
    if (n < 1)
        return;
    for (std::int64_t k = 1; k <= n; ++k) {
        // The remainder of a negative number is negative in C++, hence the second step: from 0
        // upwards with 8 items, -1 % 8 is -1, and (-1 + 8) % 8 gives 7. At k == n the index is
        // back at the start, which ends the search even if every other item is dimmed.
        const std::int64_t index = ((std::int64_t{selection} + direction * k) % n + n) % n;
        if (!items[static_cast<std::size_t>(index)].dimmed) {
            selection = static_cast<std::int32_t>(index);
            return;
        }
    }
}

std::int32_t MenuState::selectedItemId() const
{
    if (selection < 0 || static_cast<std::size_t>(selection) >= items.size())
        return -1;
    return items[static_cast<std::size_t>(selection)].id;
}

bool MenuState::selectItemById(std::int32_t id)
{
    // Skipping dimmed copies matters here: Quit in the main menu is found at index 5, not at its
    // copy at index 0.
    const auto found =
        std::find_if(items.begin(), items.end(), [id](const Item& item) { return item.id == id && !item.dimmed; });
    if (found == items.end())
        return false;
    selection = static_cast<std::int32_t>(found - items.begin());
    return true;
}

std::optional<AtlasEntry> MenuState::findAtlasEntry(const std::string& name) const
{
    if (const AtlasEntry* entry = findEntry(atlasEntries, name))
        return *entry;
    return std::nullopt;
}

// A frame of 16 ms takes off 0.96. An idle countdown of -1 is raised to 0 and reported as finished
// at once, so callers have to check that a fade is running first.
bool advanceStartFade(MenuState& menu, float elapsedMs)
{
    constexpr float kPerMs = 0.06f;
    menu.startCountdown = std::max(menu.startCountdown - elapsedMs * kPerMs, 0.0f);
    return menu.startCountdown <= 0.0f;
}

} // namespace duskward
