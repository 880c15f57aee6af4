/*
 * Turns the names and file bytes of model variants into what a hero holds: its weapon row,
 * right-hand animation rows, hand poses and the variants themselves. The path lists made here are
 * the names that the lookups later search by their endings, so the spelling on both sides must
 * agree. `buildModelVariant` fills one variant from a model file, and the `Hero` methods then read
 * the variant lists through `currentVariant` and `currentHand` without changing them. The lookups
 * answer with an index or a borrowed pointer, and a caller that wants a switch stores the index
 * itself.
 */
#include "world/hero.h"

#include "common/decimal_text.h"

#include <algorithm>
#include <string_view>

namespace duskward {
namespace {

// The leading slash ties the match to the start of a path part: "weapon/mireva/righthd" has
// "weapon" as its folder but no "/weapon", so it is not taken for a weapon.
constexpr std::string_view kWeaponMark = "/weapon";
constexpr std::string_view kEmptyHandSuffix = "/righthd";
constexpr std::string_view kEmptyHandName = "righthd";
// A name this short cannot hold a weapon.
constexpr std::size_t kShortestWeaponName = 7;
constexpr int kHandVariantCount = 5;
constexpr int kWeaponVariantCount = 10;

// The size test must come first: the sizes are unsigned, so a text shorter than the suffix would
// wrap the subtraction and make `substr` throw.
bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// 3 gives "/weapon3" and -1 gives "/righthd". With the slash and the full number in the suffix, a
// search for weapon 1 does not stop at "/weapon11".
std::string weaponSuffix(std::int32_t weapon)
{
    return weapon < 0 ? std::string(kEmptyHandSuffix) : std::string(kWeaponMark) + std::to_string(weapon);
}

// The effects that a list of indices names, in list order; indices outside the file's effects are
// skipped.
std::vector<std::shared_ptr<const EffectDefinition>>
pickEffects(const std::vector<std::shared_ptr<const EffectDefinition>>& effects,
            const std::vector<std::int32_t>& indices)
{
    std::vector<std::shared_ptr<const EffectDefinition>> picked;
    // The result can be shorter than the index list, so positions in the two need not match: with
    // three effects, indices 2, 9, 0 give effects 2 and 0. A repeated index yields the same shared
    // record twice.
    for (const std::int32_t index : indices)
        if (index >= 0 && static_cast<std::size_t>(index) < effects.size())
            picked.push_back(effects[static_cast<std::size_t>(index)]);
    return picked;
}

std::string lowerHeroPath(const char* folder, const std::string& heroWord, const char* stem)
{
    return std::string(folder) + "/" + heroWord + "/" + stem;
}

} // namespace

// The member lookups pass their current index as `none`, so a failed search leaves the hero
// holding what it held.
std::uint64_t findVariantEndingWith(const std::vector<ModelVariant>& variants, std::string_view suffix,
                                    std::uint64_t none)
{
    const auto found = std::find_if(variants.begin(), variants.end(),
                                    [suffix](const ModelVariant& v) { return endsWith(v.name, suffix); });
    return found == variants.end() ? none : static_cast<std::uint64_t>(found - variants.begin());
}

// The row is a function-local static, so its address stays valid until the program ends and
// `currentWeapon` can hand it out like a row of the table.
const WeaponTableRow& noWeaponRow()
{
    static const WeaponTableRow row;
    return row;
}

// A returned table row points into `weaponRows`, so it must not be kept across a change to that
// vector.
const WeaponTableRow* Hero::currentWeapon() const
{
    if (currentVariant >= modelVariants.size())
        return nullptr;
    const std::string& name = modelVariants[currentVariant].name;
    const std::size_t mark = name.find(kWeaponMark);
    if (name.size() < kShortestWeaponName || mark == std::string::npos)
        return nullptr;
    // The digits after the mark are the weapon's number: "weapon/mireva/weapon3" gives 3. The
    // first row with that number wins.
    const std::int32_t number = parseDecimal32(std::string_view(name).substr(mark + kWeaponMark.size()));
    const auto row = std::find_if(weaponRows.begin(), weaponRows.end(),
                                  [number](const WeaponTableRow& r) { return r.number == number; });
    return row == weaponRows.end() ? &noWeaponRow() : &*row;
}

std::uint64_t Hero::variantForWeapon(std::int32_t weapon) const
{
    const std::string suffix = weaponSuffix(weapon);
    return findVariantEndingWith(modelVariants, suffix, currentVariant);
}

// A negative hand makes a suffix such as "hand-1", which no name from `handVariantNames` ends
// with, so the current hand is kept.
std::uint64_t Hero::findHandVariant(std::int32_t hand) const
{
    const std::string suffix = "hand" + std::to_string(hand);
    return findVariantEndingWith(handVariants, suffix, currentHand);
}

// The pointer refers to a list inside `modelVariants` and lasts only as long as that vector is
// left alone.
const std::vector<WeaponAnimationRow>* Hero::rightHandParts() const
{
    if (currentVariant < modelVariants.size() && !modelVariants[currentVariant].weaponRecords.empty())
        return &modelVariants[currentVariant].weaponRecords;
    // "righthand" does not contain "righthd", so that variant is never the fallback, though it too
    // is an empty hand.
    for (const ModelVariant& variant : modelVariants)
        if (variant.name.size() >= kShortestWeaponName && variant.name.find(kEmptyHandName) != std::string::npos &&
            !variant.weaponRecords.empty())
            return &variant.weaponRecords;
    return nullptr;
}

std::int32_t Hero::flashlightHandPose(bool flashlightOn) const
{
    if (!flashlightOn || currentHand >= handVariants.size())
        return 0;
    const std::string& name = handVariants[currentHand].name;
    // `back` on an empty string is undefined, hence this test before the last character is read.
    if (name.empty())
        return 0;
    const char last = name.back();
    return last == '1' || last == '3' || last == '4' ? 1 : 0;
}

// "weapon/mireva/weapon3" gives "weapon3"; a name without a slash comes back whole.
std::string variantShortName(const std::vector<ModelVariant>& variants, std::uint64_t index)
{
    if (index >= variants.size())
        return "none";
    const std::string& name = variants[index].name;
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::vector<std::string> handVariantNames(const std::string& heroWord)
{
    std::vector<std::string> names;
    for (int n = 0; n < kHandVariantCount; ++n)
        names.push_back(lowerHeroPath("lefthand", heroWord, "hand") + std::to_string(n));
    return names;
}

// The two empty hands come first, so a position is not a weapon number: "weapon0" stands at index
// 2. Look a weapon up by name instead.
std::vector<std::string> modelVariantNames(const std::string& heroWord)
{
    std::vector<std::string> names = {lowerHeroPath("weapon", heroWord, "righthd"),
                                      lowerHeroPath("weapon", heroWord, "righthand")};
    for (int n = 0; n < kWeaponVariantCount; ++n)
        names.push_back(lowerHeroPath("weapon", heroWord, "weapon") + std::to_string(n));
    return names;
}

// The variant is built in a local and moved to `out` at the end, so a file without objects leaves
// `out` untouched. The blocks after the first object are optional, and a missing slot or second
// block does not make the build fail.
bool buildModelVariant(const std::string& name, std::span<const std::uint8_t> file, ModelVariant& out)
{
    std::vector<Model> objects;
    if (!readModelBytes(file, objects) || objects.empty())
        return false;

    ModelVariant variant;
    variant.name = name;
    // This is a copy, not a move, because the second block may name object 0 again further down.
    variant.model = objects.front();

    std::vector<std::shared_ptr<const EffectDefinition>> effects;
    bool effectsRead = false;
    // Reads the file's effects on first need and keeps them, so the slot block and the second
    // block share the same records. The flag, rather than an empty list, marks them as read, so a
    // file without effects is not read twice.
    const auto fileEffects = [&]() -> const std::vector<std::shared_ptr<const EffectDefinition>>& {
        if (!effectsRead) {
            std::vector<EffectDefinition> read;
            readModelEffects(file, read);
            effects = shareRecords(std::move(read));
            effectsRead = true;
        }
        return effects;
    };

    std::int32_t slotModelIndex = -1;
    std::vector<std::int32_t> slotEffectIndices;
    if (readWeaponSlots(file, slotModelIndex, slotEffectIndices, &variant.slotCount, &variant.slotListsLow,
                        &variant.slotListsHigh)) {
        std::vector<PropertyAnimation> animations;
        readModelPropertyAnimations(file, animations);
        variant.propertyAnimations = shareRecords(std::move(animations));
        // Object 0 is already the variant's own model, so it does not count as an extra one. With
        // three objects, 1 and 2 are taken while 0 and 3 are not; the slot effects are picked
        // either way.
        if (slotModelIndex > 0 && static_cast<std::size_t>(slotModelIndex) < objects.size()) {
            variant.slotModel = objects[static_cast<std::size_t>(slotModelIndex)];
            variant.hasSlotModel = true;
        }
        variant.slotEffects = pickEffects(fileEffects(), slotEffectIndices);
    }
    readWeaponRecords(file, variant.weaponRecords);
    readWeaponByteIndices(file, variant.byteIndices);
    variant.weaponKind = readWeaponWord(file);

    WeaponSecondBlock second;
    // Unlike the slot block, index 0 is accepted here. An index out of range drops the whole
    // block, leaving the second model's fields at their defaults.
    if (readWeaponSecondSlots(file, second) && second.modelIndex >= 0 &&
        static_cast<std::size_t>(second.modelIndex) < objects.size()) {
        variant.hasSecondModel = true;
        variant.secondModel = objects[static_cast<std::size_t>(second.modelIndex)];
        // The effects must be picked before the index lists are moved into the variant below,
        // since a moved-from list can no longer be relied on.
        variant.secondEffectsLow = pickEffects(fileEffects(), second.effectsLow);
        variant.secondEffectsHigh = pickEffects(fileEffects(), second.effectsHigh);
        variant.secondModelIndex = second.modelIndex;
        variant.secondIndices = second.byteIndices;
        variant.secondEffectIndicesLow = std::move(second.effectsLow);
        variant.secondEffectIndicesHigh = std::move(second.effectsHigh);
        variant.secondAnimationIndicesLow = std::move(second.propertyAnimationsLow);
        variant.secondAnimationIndicesHigh = std::move(second.propertyAnimationsHigh);
    }
    readHandLight(file, variant.handLight);

    out = std::move(variant);
    return true;
}

} // namespace duskward
