/*
 * Decides whether the aiming display is visible and adds its quads to an overlay list. `drawHud`
 * first advances the bar's sweep kept in `hudSweep`, then asks `hudShown`, then finds the held
 * weapon's picture among the menu atlas entries and its loaded rounds in the inventory. The health
 * bar is appended last.
 */
#include "render/hud.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

#include <string_view>

namespace duskward {
namespace {

// The hero word of the ammunition bitmaps, as the weapon loading named them: "mireva" for the hero
// whose model name starts with "M", "harrowell" for the other.
std::string_view ammunitionHeroWord(const Hero& hero)
{
    return hero.modelName.starts_with('M') ? std::string_view("mireva") : std::string_view("harrowell");
}

} // namespace

bool Viewer::hudShown() const
{
    if (heroIndex >= heroes.size() || !frontEndLoaded)
        return false;
    const WeaponTableRow* weapon = heroes[heroIndex].currentWeapon();
    if (weapon == nullptr || weapon->number < 0)
        return false;
    if (!isActionHeld(keyBindings, KeyAction::Aim))
        return false;
    if (scriptControl || radio.running || !isAimingState(heroState.state))
        return false;
    const ScriptPlayer& s = scripts;
    return !s.question.waiting() && !s.message.pending && !(s.picture.active && !s.picture.done);
}

void Viewer::drawHud(std::vector<OverlayQuad>& list, std::int32_t elapsedMs)
{
    const HudBand band = hudBand(scripts.progress.life);
    // The sweep advances before the visibility test, so it keeps running while the display is
    // hidden.
    hudSweep = advanceHudSweep(hudSweep, band.speed, elapsedMs);
    if (!hudShown())
        return;

    const Hero& hero = heroes[heroIndex];
    // `hudShown` has already checked the hero index and the weapon pointer, so neither is tested
    // again here.
    const std::int32_t weapon = hero.currentWeapon()->number;
    const std::string_view word = ammunitionHeroWord(hero);
    for (const AtlasEntry& entry : menu.atlasEntries) {
        if (!isAmmunitionBitmapName(entry.name, word, weapon))
            continue;
        const auto& clips = scripts.progress.inventory.clips;
        const auto loaded = clips.find(weapon);
        appendAmmunitionQuads(list, {entry.x, entry.y, entry.width, entry.height}, menu.atlasWidth, menu.atlasHeight,
                              loaded == clips.end() ? 0 : loaded->second);
        // One picture is enough; when no entry matches, the health bar is still drawn.
        break;
    }
    appendHealthBar(list, hudSweep, band);
}

} // namespace duskward
