#pragma once
// A playable character. The `Viewer` keeps the two heroes in the order they were made (0 the
// first, 1 the second) and the index of the current one. A hero is made once at start-up from
// the game folder: its body model, its left-hand poses (hand variants), the models that replace
// its right hand (the empty hand or a weapon: model variants) and its weapon table; one hand
// variant and one model variant are current at any time. An index outside its list means that
// nothing is current.
#include <cstdint>
#include <string>

namespace duskward {

struct Hero {
    std::string name;      // the model word, "Harrowell" or "Mireva"
    std::string modelName; // the model file's name, "Harrowell01" or "Mireva01"
    std::uint64_t currentHand = 0;
    std::uint64_t currentVariant = 0;
};

} // namespace duskward
