#pragma once
// A playable character. The `Viewer` keeps the two heroes in the order they were made (0 the
// first, 1 the second) and the index of the current one. A hero is made once at start-up from
// the game folder: its body model, its left-hand poses (hand variants), the models that replace
// its right hand (the empty hand or a weapon: model variants) and its weapon table; one hand
// variant and one model variant are current at any time. An index outside its list means that
// nothing is current.
//
// A level may bring animations of its own for the hero it was made for: while that level is the
// current one the hero's model plays them, and the model's own animations wait in
// `ownAnimations` until the next level is read.
#include "data/model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskward {

// The animation data of a model: what a level may lend the hero's model.
struct ModelAnimations {
    std::vector<AnimationChannel> channels;
    std::vector<Animation> animations;
    std::vector<std::array<std::int16_t, 10>> animationTable;

    bool operator==(const ModelAnimations&) const = default;
};

struct Hero {
    std::string name;      // the model word, "Harrowell" or "Mireva"
    std::string modelName; // the model file's name, "Harrowell01" or "Mireva01"
    Model model;           // the hero's body with its bones and animations
    // The model's own animation data while a level has lent it others; empty otherwise.
    std::optional<ModelAnimations> ownAnimations;
    std::uint64_t currentHand = 0;
    std::uint64_t currentVariant = 0;
};

} // namespace duskward
