// A new game: the chosen hero at the start of the story, in its start level, with a fresh progress,
// no sounds and no music, and the hero's starting items.
//
// The chosen hero decides the start level, the life and the items even when only the first hero
// could be built: that hero then plays the second hero's start.
#include "world/viewer.h"

#include "audio/mixer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace duskward {
namespace {

constexpr std::int32_t kSecondHero = 1;
constexpr std::int32_t kFirstHeroStartLevel = 30;
constexpr std::int32_t kSecondHeroStartLevel = 132;
constexpr std::int32_t kSecondHeroStartLife = 50;
constexpr std::array<std::int32_t, 4> kCommonStartItems{79, 86, 110, 114};
constexpr std::array<std::int32_t, 3> kSecondHeroStartItems{128, 156, 157};
constexpr std::array<std::int32_t, 4> kFirstHeroStartItems{2, 111, 94, kSaveItem};
// The first hero starts with this weapon in hand, its clip full.
constexpr std::int32_t kFirstHeroWeaponItem = 94;
constexpr std::string_view kEmptyRightHand = "/righthd";

} // namespace

void Viewer::startNewGame(std::int32_t hero)
{
    heroIndex = hero >= 0 && static_cast<std::size_t>(hero) < heroes.size() ? static_cast<std::size_t>(hero) : 0;
    const std::int32_t startLevel = hero == kSecondHero ? kSecondHeroStartLevel : kFirstHeroStartLevel;
    const auto found = std::find(levelNumbers.begin(), levelNumbers.end(), startLevel);
    levelIndex = found != levelNumbers.end() ? static_cast<std::size_t>(found - levelNumbers.begin()) : 0;
    startEntryId = -1;
    heroState = AnimationState{};
    flashlightOn = true;

    stopAllSounds();
    pauseAllSounds(false);
    resetHeroControl();
    resetFades();
    stepLevel(0);
    enterCameraView();
    reloadLevel();

    scripts.progress = ProgressState{};
    music.stopAll();
    scripts.clearMusicChannelSongs();
    musicFiles.clear();
    musicChannels.clear();
    std::span<const WeaponTableRow> weapons;
    if (heroIndex < heroes.size())
        weapons = heroes[heroIndex].weaponRows;
    scripts.setHeroWeapons(weapons);
    giveStartingItems(hero);

    itemTakenText.clear();
    scripts.defaultRadioMessage = heroIndex == 1 ? kSecondHeroRadioMessage : kFirstHeroRadioMessage;
    enterLevel(false);
    updateWindowTitle();
}

void Viewer::giveStartingItems(std::int32_t hero)
{
    Inventory& inventory = scripts.progress.inventory;
    const std::span<const WeaponTableRow> weapons = scripts.heroWeapons();
    for (const std::int32_t item : kCommonStartItems)
        inventory.addItem(item, 1, weapons);

    // The hero starts with the empty right hand: the last variant that is one.
    if (heroIndex < heroes.size()) {
        Hero& current = heroes[heroIndex];
        const auto& variants = current.modelVariants;
        for (std::size_t v = variants.size(); v-- > 0;) {
            if (variants[v].name.ends_with(kEmptyRightHand)) {
                current.currentVariant = v;
                break;
            }
        }
    }

    if (hero == kSecondHero) {
        scripts.progress.life = kSecondHeroStartLife;
        for (const std::int32_t item : kSecondHeroStartItems)
            inventory.addItem(item, 1, weapons);
    } else {
        for (const std::int32_t item : kFirstHeroStartItems)
            inventory.addItem(item, 1, weapons);
        holdWeaponItem(kFirstHeroWeaponItem);
        for (const WeaponTableRow& row : weapons)
            if (row.weaponItem == kFirstHeroWeaponItem)
                inventory.clip(row.number) = row.clipRounds;
    }
    uploadModelTextures();
}

} // namespace duskward
