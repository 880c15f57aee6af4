// The collision grid of a level (section 249), then the three questions the world asks of it at
// the centre of every cell and between neighbouring cells, with all faces enabled and with the
// first ids switched off. The input is a level payload whose first word is the section's offset.
#include "data/collision_grid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

namespace {

constexpr int kCells = 16;
constexpr std::array<float, 3> kHeights{-50.0f, 0.0f, 400.0f};

std::array<float, 3> cellCentre(const CollisionGrid& grid, int cx, int cy, float z)
{
    return {grid.originX + (static_cast<float>(cx) + 0.5f) * grid.cellWidth,
            grid.originY + (static_cast<float>(cy) + 0.5f) * grid.cellHeight, z};
}

void ask(const CollisionGrid& grid)
{
    for (int cy = 0; cy < kCells; ++cy) {
        for (int cx = 0; cx < kCells; ++cx) {
            for (const float z : kHeights) {
                const std::array<float, 3> from = cellCentre(grid, cx, cy, z);
                float height = 0.0f;
                const CollisionFace* face = nullptr;
                std::int32_t tag = 0;
                if (grid.findFloor(from, height, &face, &tag) && face) {
                    grid.isFaceEnabled(*face);
                    grid.faceTag(*face);
                }
                const std::array<float, 3> to = cellCentre(grid, cx + 1, cy + (cx & 1), z - 10.0f);
                WallHit hit;
                grid.segmentHitsWalls(from, to, 20.0f, hit);
                std::array<float, 3> end{};
                grid.moveWithSlide(from, to, 20.0f, end);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> payload(data, size);
    CollisionGrid grid;
    if (!readCollisionGrid(payload, ByteReader(payload).readU32At(0), grid))
        return 0;
    ask(grid);
    for (std::int32_t id = -1; id < 4; ++id)
        grid.setFaceEnabled(id, 0);
    grid.setFaceEnabled(1 << 20, 0);
    ask(grid);
    return 0;
}
