// Model files: the objects of a G3DB chunk with their bones, points, parts (strips unrolled into
// triangles), textures, shadow mesh and animation block, then the placements the renderer makes
// of an accepted model. Checked: every triangle and shadow face names a point or vertex that
// exists, and every neighbour a face.
#include "data/model.h"

#include "data/chunk.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace duskward;

namespace {

void checkModel(const Model& model)
{
    for (const MeshPart& part : model.parts) {
        FUZZ_CHECK(part.indices.size() % 3 == 0);
        for (const std::uint32_t index : part.indices)
            FUZZ_CHECK(index < model.points.size());
    }
    FUZZ_CHECK(model.faces.size() == model.faceNeighbours.size());
    for (std::size_t f = 0; f < model.faces.size(); ++f) {
        for (std::size_t e = 0; e < 3; ++e) {
            FUZZ_CHECK(model.faces[f][e] >= 0 && static_cast<std::size_t>(model.faces[f][e]) < model.vertices.size());
            const std::int32_t neighbour = model.faceNeighbours[f][e];
            FUZZ_CHECK(neighbour >= -1 && neighbour < static_cast<std::int64_t>(model.faces.size()));
        }
    }
    for (const SharedImage& texture : model.textures)
        FUZZ_CHECK(texture->pixels.size() == static_cast<std::size_t>(texture->width) * static_cast<std::size_t>(texture->height));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Model> models;
    if (!readModelBytes(std::span<const std::uint8_t>(data, size), models))
        return 0;
    FUZZ_CHECK(models.size() <= kG3dbMaxObjects);
    std::vector<ModelPoint> points;
    std::vector<float> vertices;
    for (const Model& model : models) {
        checkModel(model);
        const std::vector<Matrix4> matrices(model.bones.size() + 1, kIdentityMatrix);
        model.transformPoints(kIdentityMatrix, points);
        model.transformBonePoints(matrices, points);
        FUZZ_CHECK(points.size() == model.points.size());
        model.transformVertices(matrices, vertices);
        FUZZ_CHECK(vertices.size() == 3 * model.vertices.size());
        model.findSideBone(true);
        model.findSideBone(false);
    }
    return 0;
}
