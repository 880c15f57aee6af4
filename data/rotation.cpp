#include "data/rotation.h"

#include <cmath>

namespace duskward {

Matrix3 rotationFromAngles(float a, float b, float c)
{
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    const float cb = std::cos(b);
    const float sb = std::sin(b);
    const float cc = std::cos(c);
    const float sc = std::sin(c);
    return {cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa, //
            sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa, //
            -sb,     cb * sa,                cb * ca};
}

} // namespace duskward
