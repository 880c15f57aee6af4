#pragma once
// A playable character. The `Viewer` keeps the two heroes in the order they were made (0 the
// first, 1 the second) and the index of the current one. A hero is made once at start-up from
// the game folder: its body model, its left-hand poses (hand variants), the models that replace
// its right hand (the empty hand or a weapon: model variants) and its weapon table; one hand
// variant and one model variant are current at any time. An index outside its list means that
// nothing is current, and every lookup below tests it.
//
// A level may bring animations of its own for the hero it was made for: while that level is the
// current one the hero's model plays them, and the model's own animations wait in
// `ownAnimations` until the next level is read.
//
// A `ModelVariant` is one model file of the game folder ("lefthand/<hero>/hand2",
// "weapon/<hero>/righthd", "weapon/<hero>/weapon3", ...) with what its WEAP or HAND chunk says:
// the first object of the file is the variant's model; a weapon file adds the animation rows of
// the right hand, byte indices, the weapon kind, a slot block naming an extra model, effects and
// property animations of the file, and an optional second block with a second model and its
// effects; a hand file adds the flashlight it carries. The variant owns its models and lists;
// effects and property animations are shared records, as the instances and players that the
// world makes from them take them. A variant is found by its name, and the name also tells which
// weapon it holds: "/weapon" followed by the weapon's number; "righthd" and "righthand" are the
// empty right hand.
#include "data/actor_tables.h"
#include "data/effect.h"
#include "data/model.h"
#include "data/property_animation.h"
#include "data/weapon_files.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// The animation data of a model: what a level may lend the hero's model.
struct ModelAnimations {
    std::vector<AnimationChannel> channels;
    std::vector<Animation> animations;
    std::vector<std::array<std::int16_t, 10>> animationTable;

    bool operator==(const ModelAnimations&) const = default;
};

struct ModelVariant {
    std::string name; // the model file's path relative to the game folder, '/'-separated
    Model model;      // the file's first object
    std::vector<WeaponAnimationRow> weaponRecords; // the right hand's rows; empty when none
    std::array<std::int32_t, 7> byteIndices{-1, -1, -1, -1, -1, -1, -1};
    std::int32_t slotCount = 0; // effects among the slot block's pairs 0-3
    HandLight handLight;        // not on unless the file is a hand file with a light
    Model slotModel;            // the object the slot block names (an index above 0)
    bool hasSlotModel = false;
    std::vector<std::shared_ptr<const EffectDefinition>> slotEffects; // in slot order
    std::int32_t weaponKind = -1; // -1: not a weapon file
    bool hasSecondModel = false;
    Model secondModel;
    std::int32_t secondModelIndex = -1;
    std::array<std::int32_t, 3> secondIndices{-1, -1, -1};
    // The second block's effect indices (pairs 0-3, 4-7) and property animation indices (the same).
    std::vector<std::int32_t> secondEffectIndicesLow;
    std::vector<std::int32_t> secondEffectIndicesHigh;
    std::vector<std::int32_t> secondAnimationIndicesLow;
    std::vector<std::int32_t> secondAnimationIndicesHigh;
    // The effects those indices name, filled only when the second model was taken.
    std::vector<std::shared_ptr<const EffectDefinition>> secondEffectsLow;
    std::vector<std::shared_ptr<const EffectDefinition>> secondEffectsHigh;
    // The file's property animations; read only when the file has a slot block.
    std::vector<std::shared_ptr<const PropertyAnimation>> propertyAnimations;
    // The slot block's property animation indices of slots 0-3 and 4-7.
    std::vector<std::int32_t> slotListsLow;
    std::vector<std::int32_t> slotListsHigh;
};

struct Hero {
    std::string name;      // the model word, "Harrowell" or "Mireva"
    std::string modelName; // the model file's name, "Harrowell01" or "Mireva01"
    Model model;           // the body with its bones and animations
    // The model's own animation data while a level has lent it others; empty otherwise.
    std::optional<ModelAnimations> ownAnimations;
    std::vector<ModelVariant> handVariants;  // "hand0" .. "hand4", those that could be read
    std::vector<ModelVariant> modelVariants; // "righthd", "righthand", "weapon0" .. "weapon9"
    std::uint64_t currentHand = 0;
    std::uint64_t currentVariant = 0;
    std::vector<WeaponTableRow> weaponRows;

    // The weapon row of the current model variant: null when no variant is current or it is the
    // empty hand (its name is 6 characters or fewer or has no "/weapon"); the shared row for no
    // weapon when no row has the variant's weapon number.
    const WeaponTableRow* currentWeapon() const;
    // The first model variant whose name ends with "/weapon" and n ("/righthd" for a negative n);
    // `currentVariant` when there is none.
    std::uint64_t variantForWeapon(std::int32_t weapon) const;
    // The first hand variant whose name ends with "hand" and n; `currentHand` when there is none.
    std::uint64_t findHandVariant(std::int32_t hand) const;
    // The animation rows of the right hand: the current variant's when it has any, else those of
    // the first "righthd" variant that has any; null when neither has.
    const std::vector<WeaponAnimationRow>* rightHandParts() const;
    // 1 when the flashlight is on and the current hand variant's name ends in '1', '3' or '4';
    // 0 otherwise.
    std::int32_t flashlightHandPose(bool flashlightOn) const;
};

// The row that stands for no weapon: number, weapon item and ammunition item -1.
const WeaponTableRow& noWeaponRow();

// The index of the first variant whose name ends with `suffix`; `none` when no name does.
std::uint64_t findVariantEndingWith(const std::vector<ModelVariant>& variants, std::string_view suffix,
                                    std::uint64_t none);

// The part of a variant's name after its last '/' ("none" for an index outside the list).
std::string variantShortName(const std::vector<ModelVariant>& variants, std::uint64_t index);

// The variant names of a hero, from its lower-case hero word.
std::vector<std::string> handVariantNames(const std::string& heroWord);
std::vector<std::string> modelVariantNames(const std::string& heroWord);

// Builds a variant from the bytes of its model file; false when the file holds no object.
bool buildModelVariant(const std::string& name, std::span<const std::uint8_t> file, ModelVariant& out);

} // namespace duskward
