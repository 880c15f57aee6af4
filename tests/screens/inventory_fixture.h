#pragma once
// The inventory screen of the kit's inventory writer, loaded for the first hero with the kit's
// front end (whose in-game screen holds the list font "BMP_C7_ING"), and helpers that find the
// frame's quads of a named atlas entry.
#include "screens/inventory_screen.h"

#include "kit/front_end_writer.h"
#include "kit/inventory_writer.h"
#include "kit/temp_folder.h"

#include <string>
#include <string_view>
#include <vector>

namespace duskward::inventorytest {

// A game folder with the front end and the inventory screen written with `options`.
struct InventoryFolder {
    explicit InventoryFolder(const kit::InventoryScreenOptions& options = {}, const kit::FrontEndOptions& frontEnd = {})
    {
        kit::writeFrontEnd(game, "", frontEnd);
        kit::writeInventoryScreen(game, "", options);
        readScreenFile(game.path().string(), "menu/ingame2", inGameMenu);
    }
    // The screen loaded for hero 0 (or the hero of the options).
    bool load(InventoryScreen& screen, std::int32_t hero = 0) const
    {
        return screen.load(game.path().string(), hero, inGameMenu);
    }

    kit::TempGameFolder game;
    ScreenFile inGameMenu;
};

// Whether a quad shows the whole of an atlas entry (its inset texture corner matches).
inline bool showsEntry(const OverlayQuad& quad, const AtlasEntry& entry, const ScreenAtlas& atlas)
{
    const float u = (static_cast<float>(entry.x) + 0.5f) / static_cast<float>(atlas.width);
    const float v = (static_cast<float>(entry.y) + 0.5f) / static_cast<float>(atlas.height);
    return quad.textured && quad.uLeft == u && quad.vTop == v;
}

// The quads of a named entry, in list order; none when the atlas has no such entry.
inline std::vector<OverlayQuad> quadsOf(const std::vector<OverlayQuad>& quads, const InventoryScreen& screen,
                                        std::string_view name)
{
    std::vector<OverlayQuad> found;
    const std::optional<AtlasEntry> entry = screen.findAtlasEntry(name);
    if (!entry)
        return found;
    for (const OverlayQuad& quad : quads)
        if (showsEntry(quad, *entry, screen.atlas))
            found.push_back(quad);
    return found;
}

} // namespace duskward::inventorytest
