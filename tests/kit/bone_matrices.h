#pragma once
// Bone matrices made in memory, for the tests of posed models: no turn, each at a translation of
// its own. Header only, so that the kit needs no engine library.
#include "data/model.h"

#include <array>
#include <vector>

namespace kit {

// One identity matrix per translation, with that translation in its last row.
inline std::vector<duskward::Matrix4> translationMatrices(const std::vector<std::array<float, 3>>& translations)
{
    std::vector<duskward::Matrix4> matrices;
    for (const auto& t : translations) {
        duskward::Matrix4 m = duskward::kIdentityMatrix;
        m[12] = t[0];
        m[13] = t[1];
        m[14] = t[2];
        matrices.push_back(m);
    }
    return matrices;
}

} // namespace kit
