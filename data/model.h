#pragma once
// Models: every 3D thing of the game (heroes, creatures, objects, weapons, hands, level parts, the
// models of the menus and puzzle screens) is an object of a G3DB chunk.
//
// A `Model` holds:
// - a skeleton of rigid bones. Each bone has a rest translation (its pose when no channel moves
//   it), a pivot in model space about which its points are placed, a parent (which counts only
//   when it comes before the bone; otherwise the bone is a root) and a range of points that it
//   moves;
// - the drawn geometry: 32-byte points (position, normal, texture u and v, all in model space)
//   and parts, each a texture, blend flags for the renderer and a triangle list over the points
//   (the file stores triangle strips; reading unrolls them);
// - a separate shadow mesh: vertices, triangles with the face across each edge (-1 for an open
//   edge), and one vertex range per shadow bone;
// - its textures, square RGBA pictures; entries of the file that name the same block of texels
//   share one decoded picture, across all the objects of the file;
// - its animation data (data/animation.h): channels, animations and the animation number table,
//   rows of ten animation indices by which the world names animations.
// A `Model` is a value: copying it copies everything but the decoded textures, which copies share.
// Nothing changes a model after reading.
//
// Matrices are 4 x 4 floats stored as four rows of four. A position (x, y, z) is placed as the
// row vector (x, y, z, 1) times the matrix, so row 3 holds the translation; a normal is turned by
// the upper 3 x 3 part only and is not renormalised. A child bone's matrix is its local matrix
// times its parent's.
//
// Every reader treats the file as hostile: tables are checked against the body before anything
// is sized from their counts, each distinct texture block is decoded once however many entries
// name it, and one file may decode at most `modelDecodeLimit` of its size in all, so a small file
// whose entries all name the same bytes cannot exhaust memory.
#include "data/animation.h"
#include "data/rgba_image.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// Row r, column c at index 4 r + c; the translation is elements 12, 13 and 14.
using Matrix4 = std::array<float, 16>;
inline constexpr Matrix4 kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The 36-byte bone record of the file.
struct ModelBone {
    std::array<float, 3> translation{}; // rest translation
    std::array<float, 3> pivot{};       // model-space point about which the bone's points are placed
    std::int32_t parent = -1;           // a parent counts only when 0 <= parent < the bone's index
    std::uint32_t firstPoint = 0;       // the points [firstPoint, endPoint) move with the bone
    std::uint32_t endPoint = 0;

    bool operator==(const ModelBone&) const = default;
};

// The vertices [first, end) of the shadow mesh that one shadow bone moves.
struct VertexRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;

    bool operator==(const VertexRange&) const = default;
};

// The 32-byte point record of the file, its floats taken bit for bit.
struct ModelPoint {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    float u = 0.0f;
    float v = 0.0f;

    bool operator==(const ModelPoint&) const = default;
};

struct MeshPart {
    std::int32_t texture = -1; // index into `textures`; negative: no texture
    std::uint32_t flags = 0;   // bits 1 and 2: how the renderer blends the part
    std::vector<std::uint32_t> indices; // three per triangle, into `points`

    bool operator==(const MeshPart&) const = default;
};

struct Model {
    std::vector<ModelBone> bones;
    std::vector<VertexRange> vertexRanges; // one per shadow bone
    std::vector<std::array<float, 3>> vertices; // shadow mesh
    std::vector<std::array<std::int32_t, 3>> faces; // indices into `vertices`
    std::vector<std::array<std::int32_t, 3>> faceNeighbours; // face across each edge, -1 none
    std::vector<ModelPoint> points;
    std::vector<MeshPart> parts;
    std::vector<SharedImage> textures;
    std::vector<AnimationChannel> channels;
    std::vector<Animation> animations;
    std::vector<std::array<std::int16_t, 10>> animationTable; // animation numbers -> indices

    // `points` copied into `out`, every point placed by `matrix` (no pivot is subtracted).
    void transformPoints(const Matrix4& matrix, std::vector<ModelPoint>& out) const;
    // `points` copied into `out`; then the points of each bone that has a matrix are taken
    // relative to the bone's pivot and placed by its matrix (where ranges overlap, the later
    // bone's placement stands). Points of bones past the last matrix stay as copied.
    void transformBonePoints(std::span<const Matrix4> boneMatrices, std::vector<ModelPoint>& out) const;
    // Three floats per shadow vertex into `out`, zero first; the vertices of each shadow bone
    // that has a matrix are placed by it (no pivot is subtracted).
    void transformVertices(std::span<const Matrix4> boneMatrices, std::vector<float>& out) const;
    // Where a hand or weapon hangs: among the bones with a parent (>= 0) and no points, the one
    // whose pivot x is most negative below 0 (`negativeSide`) or most positive above 0; ties keep
    // the lower index. -1 when there is none.
    std::int32_t findSideBone(bool negativeSide) const;

    // The animation index of animation number n (row n / 10, column n % 10 of the number
    // table); -1 when n is negative, the row does not exist or the entry names no animation.
    std::int32_t animationIndex(std::int32_t number) const;
    // Samples animation `index` at `time` into `pose` (one entry per bone): the rest pose first,
    // then the animation's channels, channel groups, blend groups (weighted by `weights`) and
    // weighted groups (at `secondTime` while their weight is not zero). An index outside the
    // animations gives the rest pose. Allocates nothing once `pose` has held this many bones.
    void samplePose(std::int32_t index, float time, const AnimationWeights& weights, Pose& pose,
                    float secondTime) const;
    // One matrix per bone (as many as the smaller of the bone count and the pose's) into `out`:
    // rotation about z, then y, then x, then the scale, then the translation, then the parent.
    // Allocates nothing once `out` has held this many matrices.
    void computeBoneMatrices(const Pose& pose, std::vector<Matrix4>& out) const;
    // `samplePose` with the weights 0.25, 0.25, 0.25, 0.25 and twelve zeros and second time 0,
    // then `computeBoneMatrices`. The pose is kept in a scratch pose of the calling thread.
    void poseMatrices(std::int32_t index, float time, std::vector<Matrix4>& out) const;
    // The root channel's translation and rotation at time `t` (both zero first): false when the
    // index names no animation, the animation has no channels or its first channel does not move
    // bone 0. A key list without keys leaves its output zero.
    bool rootMotion(std::int32_t index, float t, std::array<float, 3>& translation,
                    std::array<float, 3>& rotation) const;
    // The first transition of animation `index` to animation `target`; null when there is none
    // or the index names no animation. The pointer lives as long as the model is not changed.
    const AnimationTransition* findTransition(std::int32_t index, std::int32_t target) const;

    bool operator==(const Model&) const = default;
};

// Limits of the object record.
inline constexpr std::uint32_t kModelMaxBones = 256;
inline constexpr std::uint32_t kModelMaxParts = 64;
inline constexpr std::uint32_t kModelMaxTextures = 64;
inline constexpr std::uint32_t kShadowMaxBones = 256;
inline constexpr std::uint32_t kShadowMaxFaces = 65536;
// The shadow mesh may have this many vertices more than the model has points.
inline constexpr std::uint32_t kShadowExtraVertices = 65536;
// The most bytes of decoded data (records, triangles, texels, keys and lists) that one model file
// may give: kModelDecodePerFileByte for each byte of the file, and never less than
// kModelDecodeFloor. Real model files are at most a few MB and decode to a few times their size
// (a vector-quantised texture, the densest data, gives 16 bytes of texels for a byte); the floor
// leaves every small file room to spare.
inline constexpr std::uint64_t kModelDecodePerFileByte = 32;
inline constexpr std::uint64_t kModelDecodeFloor = std::uint64_t{64} << 20;
std::uint64_t modelDecodeLimit(std::uint64_t fileSize);

// The placement of one point: `out`'s position becomes `position` placed by `matrix`, its normal
// `normal` turned by it; its u and v stay as they were. `position` and `normal` may be `out`'s.
void transformPoint(const Matrix4& matrix, const std::array<float, 3>& position, const std::array<float, 3>& normal,
                    ModelPoint& out);

// Reads the objects of the G3DB chunk at file offset `g3dbOffset` into `out` (earlier contents are
// dropped): the header and the whole body must lie inside the file, the body must hold the object
// count (at most 256) and the object table offset. `out` gets object-count models, read in order;
// the first object that is refused ends the read with false and `out` empty: no caller is left
// holding half a file. An object is refused when a count is over its limit, an index is out of
// range, a table does not fit in the body, a texture does not decode or the file's decode limit
// (`modelDecodeLimit` of the file's size) runs out.
bool readModels(std::span<const std::uint8_t> file, std::uint64_t g3dbOffset, std::vector<Model>& out);
// The same with a decode limit of the caller's.
bool readModels(std::span<const std::uint8_t> file, std::uint64_t g3dbOffset, std::vector<Model>& out,
                std::uint64_t decodeLimit);

// Reads the model file `fileName` of `folder` (through readDataFile) and the objects of its G3DB
// chunk, found by passing over only "DRAM", "HAND" and "WEAP" chunks (a bare G3DB file works too).
// Like readModels, these leave `out` empty when they give false.
bool readModelFile(const std::string& folder, const std::string& fileName, std::vector<Model>& out);
// The same over the file's bytes, for a caller that reads the file's other chunks too.
bool readModelBytes(std::span<const std::uint8_t> file, std::vector<Model>& out);

// Reads the objects of a level's model file: the file `fileName` of the folder of level
// `levelNumber` under "levels" of `dataFolder`; its first chunk must be "DRAM" and the G3DB chunk
// follows it.
bool readLevelModels(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName,
                     std::vector<Model>& out);
// The same over the level file's bytes, for a caller that reads its other chunks too.
bool readLevelModels(std::span<const std::uint8_t> file, std::vector<Model>& out);

} // namespace duskward
