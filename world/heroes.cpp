// Making the heroes at start-up, the ammunition pictures of their weapons, and the weapon in the
// current hero's hand.
#include "world/viewer.h"

#include "common/files.h"
#include "data/data_path.h"
#include "data/texture.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace duskward {
namespace {

// Where the ammunition pictures go in the menu atlas: a 40-pixel cell per weapon, a row per hero.
constexpr std::int32_t kAmmunitionLeft = 1600;
constexpr std::int32_t kAmmunitionTop = 600;
constexpr std::int32_t kAmmunitionCell = 40;
constexpr std::int32_t kWeaponNumbers = 10;
constexpr std::string_view kAmmunitionTexture = "BALLES";
constexpr std::array<const char*, 2> kHeroWords = {"harrowell", "mireva"};
// The heroes' body models are read from the level files of this level.
constexpr std::int32_t kHeroModelLevel = 1;
constexpr std::uint64_t kNoVariant = std::numeric_limits<std::uint64_t>::max();
// Speakers of voice lines: scene characters from 1, level objects from 1000.
constexpr std::int32_t kFirstSceneCharacter = 1;
constexpr std::int32_t kFirstLevelObject = 1000;
constexpr std::int32_t kSceneCharacterHidden = 5;
constexpr std::uint16_t kObjectDrawnAsModel = 4;

const Model* levelModelAt(const std::vector<Model>& models, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < models.size() ? &models[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// Copies `picture` into the atlas with its top-left corner at (x, y), cut at the atlas's edges.
// The size of the part copied; 0 x 0 when nothing of it lies inside.
std::array<std::int32_t, 2> copyIntoAtlas(MenuState& menu, const RgbaImage& picture, std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return {0, 0};
    const std::int64_t width = std::clamp<std::int64_t>(std::int64_t{menu.atlasWidth} - x, 0, picture.width);
    const std::int64_t height = std::clamp<std::int64_t>(std::int64_t{menu.atlasHeight} - y, 0, picture.height);
    for (std::int64_t row = 0; row < height; ++row) {
        const auto from = picture.pixels.begin() + static_cast<std::ptrdiff_t>(row * picture.width);
        const auto to = menu.atlasPixels.begin() + static_cast<std::ptrdiff_t>((y + row) * menu.atlasWidth + x);
        std::copy_n(from, width, to);
    }
    return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

} // namespace

void Viewer::loadWeaponModels()
{
    if (!menu.hasAtlas())
        return;
    for (std::size_t h = 0; h < kHeroWords.size(); ++h) {
        const std::string word = kHeroWords[h];
        for (std::int32_t n = 0; n < kWeaponNumbers; ++n) {
            RgbaImage picture;
            const std::string file = "weapon/" + word + "/weapon" + std::to_string(n);
            if (!readTextureFromFile(dataFolder, file, kAmmunitionTexture, picture))
                continue;
            const std::int32_t x = kAmmunitionLeft + kAmmunitionCell * n;
            const std::int32_t y = kAmmunitionTop + kAmmunitionCell * static_cast<std::int32_t>(h);
            // The entry names the part that was copied, so that the HUD never samples past the atlas.
            const auto size = copyIntoAtlas(menu, picture, x, y);
            menu.atlasEntries.push_back({std::string(kAmmunitionTexture) + "_" + word + std::to_string(n), x, y,
                                         size[0], size[1]});
        }
    }
}

void Viewer::addHero(const std::string& modelWord, const std::string& modelName, const std::string& heroWord)
{
    std::vector<Model> objects;
    // A file that does not read whole gives no hero: nothing of a half-read model is kept.
    if (!readLevelModels(dataFolder, kHeroModelLevel, modelName, objects) || objects.empty())
        return;

    Hero hero;
    hero.name = modelWord;
    hero.modelName = modelName;
    const auto most = std::max_element(objects.begin(), objects.end(), [](const Model& a, const Model& b) {
        return a.points.size() < b.points.size();
    });
    hero.model = std::move(*most);
    loadModelVariants(handVariantNames(heroWord), hero.handVariants);
    loadModelVariants(modelVariantNames(heroWord), hero.modelVariants);
    hero.currentHand = hero.handVariants.size() >= 2 ? 1 : 0;
    hero.currentVariant = 0;
    if (!heroWord.empty())
        readWeaponTable(dataFolder, heroWord.substr(0, 1) + "weap.csv", hero.weaponRows);
    heroes.push_back(std::move(hero));
}

void Viewer::loadModelVariants(const std::vector<std::string>& names, std::vector<ModelVariant>& out) const
{
    for (const std::string& name : names) {
        std::vector<std::uint8_t> file;
        if (!readDataFile(joinDataPath(dataFolder, name), file))
            continue;
        ModelVariant variant;
        if (buildModelVariant(name, file, variant))
            out.push_back(std::move(variant));
    }
}

std::int32_t Viewer::currentWeaponItem() const
{
    if (heroIndex >= heroes.size())
        return -1;
    const WeaponTableRow* row = heroes[heroIndex].currentWeapon();
    return row ? row->weaponItem : -1;
}

bool Viewer::holdWeaponItem(std::int32_t item)
{
    if (heroIndex >= heroes.size())
        return false;
    const std::int32_t held = currentWeaponItem();
    Hero& hero = heroes[heroIndex];
    for (const WeaponTableRow& row : hero.weaponRows) {
        if (row.weaponItem != item)
            continue;
        const std::string suffix = item == held ? "/righthd" : "/weapon" + std::to_string(row.number);
        const std::uint64_t found = findVariantEndingWith(hero.modelVariants, suffix, kNoVariant);
        if (found == kNoVariant)
            continue;
        hero.currentVariant = found;
        modelSlots[0] = ModelSlot{};
        return true;
    }
    return false;
}

const Model* Viewer::modelOfCharacter(std::int32_t character) const
{
    if (character == 0)
        return heroIndex < heroes.size() ? &heroes[heroIndex].model : nullptr;
    if (!levelLoaded || character < kFirstSceneCharacter)
        return nullptr;
    if (character < kFirstLevelObject) {
        const auto index = static_cast<std::size_t>(character - kFirstSceneCharacter);
        if (index >= level.sceneCharacters.size() || level.sceneCharacters[index].state == kSceneCharacterHidden)
            return nullptr;
        return levelModelAt(levelModels, level.sceneCharacters[index].model);
    }
    const auto index = static_cast<std::size_t>(character - kFirstLevelObject);
    if (index >= level.objects.size())
        return nullptr;
    const LevelObject& object = level.objects[index];
    if (!object.shown || (object.flags & kObjectDrawnAsModel) == 0)
        return nullptr;
    return levelModelAt(levelModels, object.model);
}

} // namespace duskward
