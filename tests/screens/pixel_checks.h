#pragma once
// Checks of the screens' pixel tests, which draw through the renderer on Vulkan and read the frame
// back through a screenshot: a pixel within 2/255 of the colour the drawing's rules give, and a
// solid block that begins and ends where it should.
#include "render/frame_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace screenstest {

using Rgb = std::array<double, 3>;

class ScreenPixelTest : public rendertest::FramePixelTest {
protected:
    static constexpr double kTolerance = 2;

    bool near(int x, int y, const Rgb& expected) const
    {
        const std::array<int, 3> actual = shot.rgb(std::uint32_t(x), std::uint32_t(y));
        for (std::size_t i = 0; i < 3; ++i)
            if (std::fabs(actual[i] - expected[i]) > kTolerance)
                return false;
        return true;
    }

    void expectPixel(int x, int y, const Rgb& expected, const std::string& what) const
    {
        if (near(x, y, expected))
            return;
        const std::array<int, 3> actual = shot.rgb(std::uint32_t(x), std::uint32_t(y));
        ADD_FAILURE() << what << " at (" << x << ", " << y << "): (" << actual[0] << ", " << actual[1] << ", "
                      << actual[2] << ") instead of (" << expected[0] << ", " << expected[1] << ", " << expected[2]
                      << ")";
    }

    // Every pixel of the rectangle is `expected`, and the pixels just outside its left and right
    // edges are not.
    void expectBlock(int left, int top, int width, int height, const Rgb& expected, const std::string& what) const
    {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                expectPixel(x, y, expected, what);
        const int middle = top + height / 2;
        EXPECT_FALSE(near(left - 1, middle, expected)) << what << " begins at x " << left;
        EXPECT_FALSE(near(left + width, middle, expected)) << what << " ends before x " << left + width;
    }

    rendertest::Picture shot;
};

} // namespace screenstest
