/*
 * Splits an item's screen texts into title, singular, plural and name, and picks the wording for a
 * count. `readItemTexts` derives the name from the singular through `stripItemArticle`;
 * `itemCountText` works from the filled record alone, without reading the file again.
 */
#include "data/item_texts.h"

#include "data/screen_file.h"

#include <array>

namespace duskward {
namespace {

constexpr std::array<std::string_view, 7> kLeadingWords{"You take ", "a ", "an ", "the ", "A ", "An ", "The "};
constexpr std::string_view kCountMark = "%d";
constexpr char kPluralSeparator = '|';

// The screen file of an item: "item/IT3D_" followed by the id in decimal.
std::string itemScreenName(std::int32_t item)
{
    return "item/IT3D_" + std::to_string(item);
}

} // namespace

bool readItemTexts(const std::string& gameFolder, std::int32_t item, ItemTexts& texts)
{
    texts = ItemTexts{};
    ScreenFile screen;
    if (!readScreenFile(gameFolder, itemScreenName(item), screen))
        return false;
    if (!screen.texts.empty())
        texts.title = screen.texts[0];
    if (screen.texts.size() >= 2) {
        const std::string& taken = screen.texts[1];
        const std::size_t separator = taken.find(kPluralSeparator);
        texts.singular = taken.substr(0, separator);
        // Without this check npos + 1 would wrap to 0 and copy the whole text into the plural.
        if (separator != std::string::npos)
            texts.plural = taken.substr(separator + 1);
    }
    texts.name = stripItemArticle(texts.singular);
    return true;
}

std::string stripItemArticle(std::string_view text)
{
    // The order lets the article go after the phrase: "You take a flare." becomes "a flare.", then
    // "flare.", and the trim below leaves "flare".
    for (const std::string_view words : kLeadingWords)
        if (text.starts_with(words))
            text.remove_prefix(words.size());
    const std::size_t end = text.find_last_not_of(". ");
    return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

std::string itemCountText(const ItemTexts& texts, std::int32_t count)
{
    // Counts of 0 and below take the singular too.
    if (count <= 1 || texts.plural.empty())
        return texts.singular;
    std::string text = texts.plural;
    const std::size_t mark = text.find(kCountMark);
    if (mark != std::string::npos)
        text.replace(mark, kCountMark.size(), std::to_string(count));
    return text;
}

} // namespace duskward
