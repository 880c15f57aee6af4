#pragma once
// The texts of an item, from its screen file "item/IT3D_" + the item id in the game folder: text 0
// is the item's title (its description); text 1 holds the text shown when the item is taken and,
// after a '|', its plural for a count of more than one, which may hold "%d" for the count
// ("You take a flare.|You take %d flares."). The item's name is the taken text without its
// leading "You take " and article and without its trailing dots. The `Viewer` keeps the texts of
// each item once asked for.
#include <cstdint>
#include <string>
#include <string_view>

namespace duskward {

struct ItemTexts {
    std::string title;    // text 0 of the item's screen file
    std::string singular; // text 1 up to its first '|' (all of it without one)
    std::string plural;   // text 1 after its first '|' (empty without one); may hold "%d"
    std::string name;     // the singular without its leading article and trailing dots

    bool operator==(const ItemTexts&) const = default;
};

// The texts of an item from its screen file in the game folder. The four texts are emptied first;
// false when the file cannot be read. A file without texts gives four empty texts, one with only
// text 0 just the title.
bool readItemTexts(const std::string& gameFolder, std::int32_t item, ItemTexts& texts);

// The text without the leading words of a taken text: "You take ", "a ", "an ", "the ", "A ",
// "An " and "The " are tried in this order, each removed once when the text (as shortened so far)
// starts with it; then every '.' and ' ' at the end goes.
std::string stripItemArticle(std::string_view text);

// The taken text for a count: for a count above 1 the plural, when there is one, with its first
// "%d" replaced by the count; otherwise the singular. The texts are never read as a format: any
// other '%' stays as it stands.
std::string itemCountText(const ItemTexts& texts, std::int32_t count);

} // namespace duskward
