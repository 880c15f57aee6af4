// The pre-rendered pictures of camera views ("view_vvD", "view_vvB", "view_vvS"): the header,
// the untwiddling of the indices for any sides, the palette, and the scenery mask taken from the
// indices.
#include "data/view_image.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ViewImage image;
    if (!readViewImageBytes(std::span<const std::uint8_t>(data, size), image))
        return 0;
    FUZZ_CHECK(image.width >= kViewWidth && image.height >= kViewHeight);
    FUZZ_CHECK(image.indices.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    FUZZ_CHECK(viewMaskBytes(image).size() == image.indices.size());
    return 0;
}
