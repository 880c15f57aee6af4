// The rotation of three-angle placements: about z by the third angle, then y by the second, then
// x by the first.
#include "data/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace duskward {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

Matrix3 multiply(const Matrix3& l, const Matrix3& r)
{
    Matrix3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out[static_cast<std::size_t>(3 * i + j)] +=
                    l[static_cast<std::size_t>(3 * i + k)] * r[static_cast<std::size_t>(3 * k + j)];
    return out;
}

Matrix3 aboutX(float a)
{
    return {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
}

Matrix3 aboutY(float b)
{
    return {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
}

Matrix3 aboutZ(float c)
{
    return {std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
}

std::array<float, 3> apply(const Matrix3& m, std::array<float, 3> v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

TEST(RotationFromAngles, IsTheTurnAboutZThenYThenX)
{
    const struct {
        float a, b, c;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f}, {0.0f, -1.1f, 0.0f}, {0.0f, 0.0f, 2.5f},
                 {0.4f, -0.7f, 1.9f}, {-3.0f, 2.0f, -0.5f}, {7.0f, 12.0f, -20.0f}};
    for (const auto& t : cases) {
        const Matrix3 expected = multiply(aboutZ(t.c), multiply(aboutY(t.b), aboutX(t.a)));
        const Matrix3 got = rotationFromAngles(t.a, t.b, t.c);
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-5f) << "angles " << t.a << " " << t.b << " " << t.c << " element " << i;
    }
}

TEST(RotationFromAngles, TurnsTheAxesAsEachAngleAlone)
{
    // A quarter turn about z takes x to y; about y takes z to x; about x takes y to z.
    const auto z = apply(rotationFromAngles(0.0f, 0.0f, kHalfPi), {1, 0, 0});
    EXPECT_NEAR(z[0], 0.0f, 1e-6f);
    EXPECT_NEAR(z[1], 1.0f, 1e-6f);
    const auto y = apply(rotationFromAngles(0.0f, kHalfPi, 0.0f), {0, 0, 1});
    EXPECT_NEAR(y[0], 1.0f, 1e-6f);
    EXPECT_NEAR(y[2], 0.0f, 1e-6f);
    const auto x = apply(rotationFromAngles(kHalfPi, 0.0f, 0.0f), {0, 1, 0});
    EXPECT_NEAR(x[1], 0.0f, 1e-6f);
    EXPECT_NEAR(x[2], 1.0f, 1e-6f);
    // Together: x is first turned about x (unchanged), then about y to -z, then about z (unchanged).
    const auto all = apply(rotationFromAngles(kHalfPi, kHalfPi, kHalfPi), {1, 0, 0});
    EXPECT_NEAR(all[0], 0.0f, 1e-6f);
    EXPECT_NEAR(all[1], 0.0f, 1e-6f);
    EXPECT_NEAR(all[2], -1.0f, 1e-6f);
}

} // namespace
} // namespace duskward
