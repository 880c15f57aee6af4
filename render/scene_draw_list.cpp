// The frame's draw items: making and reusing them, and the shadow vertices of a posed model.
#include "render/scene_draw_list.h"

#include <algorithm>
#include <limits>

namespace duskward {
namespace {

// The bone matrices of a carried model, kept by the calling thread so that carrying allocates
// nothing once they have held the largest skeleton.
std::vector<Matrix4>& carriedMatrices()
{
    // The buffer is one per thread and every call on that thread gets the same one, so a user
    // empties it first and must be done with it before the next fill.
    thread_local std::vector<Matrix4> matrices;
    return matrices;
}

ModelTexture modelTextureOf(const RgbaImage& picture)
{
    ModelTexture texture;
    // The sides are known to be positive and to fit `side`'s 16 bits from here on, so the unsigned
    // casts below lose nothing.
    if (picture.width <= 0 || picture.width != picture.height ||
        picture.width > std::numeric_limits<std::uint16_t>::max())
        return texture;
    // Counted in 64 bits, since 65535 x 65535 is 4294836225, more than a signed 32-bit product can
    // hold.
    const std::uint64_t count = std::uint64_t{static_cast<std::uint32_t>(picture.width)} *
                                static_cast<std::uint32_t>(picture.height);
    if (picture.pixels.size() < count)
        return texture;
    texture.side = static_cast<std::uint16_t>(picture.width);
    texture.pixels.assign(picture.pixels.begin(), picture.pixels.begin() + static_cast<std::ptrdiff_t>(count));
    return texture;
}

} // namespace

void SceneDrawItem::reset()
{
    // `points` and `vertices` keep their size and contents: see the header.
    model = nullptr;
    rotation = kIdentityRotation;
    translation = {};
    textureBase = 0;
    castsShadow = 0;
    floorHeight = 0.0f;
    bonePositions.clear();
    lighting = -1.0f;
    pointPivots.clear();
    look = ModelLook{};
    additiveAllowed = 0;
}

SceneDrawItem& SceneDrawList::append()
{
    // Storage grows only when no spare item is left. Growing may move all items, so a reference
    // from an earlier append() must not be held across this call.
    if (count == items.size())
        items.emplace_back();
    SceneDrawItem& item = items[count++];
    item.reset();
    return item;
}

void SceneDrawList::truncate(std::size_t n)
{
    // The minimum keeps a larger `n` from bringing stale items past `count` back into the frame.
    count = std::min(count, n);
}

void makeSceneDrawItems(SceneDrawList& list, std::size_t n)
{
    list.clear();
    for (std::size_t i = 0; i < n; ++i) {
        SceneDrawItem& item = list.append();
        // append() leaves a reused item's old points and shadow vertices in place, so they are
        // emptied here.
        item.points.clear();
        item.vertices.clear();
    }
}

void transformPartVertices(SceneDrawItem& item, const Model& model, std::span<const Matrix4> boneMatrices)
{
    model.transformVertices(boneMatrices, item.vertices);
    item.bonePositions.resize(3 * boneMatrices.size());
    float* to = item.bonePositions.data();
    for (const Matrix4& m : boneMatrices) {
        *to++ = m[12];
        *to++ = m[13];
        *to++ = m[14];
    }
}

void composePartMatrix(SceneDrawItem& item, const Model& model, const Matrix4& hand)
{
    std::vector<Matrix4>& matrices = carriedMatrices();
    matrices.clear();
    for (const ModelBone& bone : model.bones) {
        Matrix4 m = hand;
        // The pivot goes through the whole hand matrix, while the bone keeps the hand's turn
        // unchanged. With an unturned hand at (10, 0, 5), a pivot of (1, 2, 3) lands at (11, 2,
        // 8).
        const std::array<float, 3> place = placeByMatrix(hand, bone.pivot);
        m[12] = place[0];
        m[13] = place[1];
        m[14] = place[2];
        matrices.push_back(m);
    }
    transformPartVertices(item, model, matrices);
}

void appendModelTextures(const Model& model, std::vector<ModelTexture>& out)
{
    for (const SharedImage& texture : model.textures)
        out.push_back(modelTextureOf(*texture));
}

} // namespace duskward
