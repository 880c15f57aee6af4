// Camera files of a level's views: the camera record, the depth mesh and the glass block, then
// what the renderer and the world take from an accepted view: the mesh's triangles, the floor
// estimate, the picture point of the floor, and the view mask of the glass (once as a plain view,
// once as the view of level 3 whose mask loses its top rows).
//
// The mask's cost grows with the glass rectangle's area alone (16 grid cells a pixel, 4.9 million
// for the whole picture), which with the sanitizers and the coverage counters takes longer than
// the second an input may take. A wider or higher rectangle that the mask would accept is
// narrowed to 80 x 60 pixels for it: every path through the mesh's coverage stays reachable.
#include "data/camera_view.h"

#include "fuzz_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CameraView view;
    if (!readCameraViewBytes(std::span<const std::uint8_t>(data, size), view))
        return 0;
    std::size_t firstGroup = 0;
    const std::vector<std::uint32_t> triangles = view.maskTriangles(&firstGroup);
    FUZZ_CHECK(triangles.size() % 3 == 0 && firstGroup <= triangles.size());
    FUZZ_CHECK(triangles.size() / 3 <= kMaxCameraTriangles);
    for (const std::uint32_t vertex : triangles)
        FUZZ_CHECK(vertex < view.maskVertices.size());
    view.estimateFloorDistance();
    std::array<float, 3> floor{};
    view.screenToFloor(320.0f, 400.0f, floor);
    // Width (rectangle element 2) and height (3): the most kept, the most the mask accepts.
    for (const auto& [element, kept, accepted] : {std::tuple{2, 80.0f, 640.0f}, std::tuple{3, 60.0f, 480.0f}}) {
        float& length = view.glassRect[static_cast<std::size_t>(element)];
        if (length > kept && length <= accepted)
            length = kept;
    }
    for (const std::int32_t viewNumber : {0, 1}) {
        const ViewMask mask = buildViewMask(view, 3, viewNumber);
        FUZZ_CHECK(mask.bytes.size() == static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height));
    }
    return 0;
}
