#pragma once
// The puzzle screen that a level script opened, and the frame's lists of its models.
//
// `PuzzleScreen` (the `Viewer` member `puzzle`) is everything one open puzzle is: the name the
// level script gave, its screen file (bitmaps, fonts, texts and the DRAM payload that is the
// puzzle's data block), the host of its scripts, and the models of the same file's G3DB chunk
// (empty when the puzzle places none or they could not be read). Its picture is drawn by
// screens/puzzle_renderer.h.
//
// The models are drawn over the picture every frame: the host's model placements put them in the
// scene, its first camera is the point of view and its first light lights them. Every point is
// taken into the camera's space and lit on the processor into `PuzzleModelGeometry`, whose lists
// keep their room from frame to frame; `Viewer::drawPuzzleModels` (world/) hands them and the
// models' textures to the renderer. The renderer's texture list then holds the textures of every
// model of the list one model after the other, so a part's texture counts from the textures of
// the models before its own. Each open gives the model list a new number, by which the `Viewer`
// knows whether the renderer holds its textures already.
//
// Spaces: a camera with angles (a, b, c) in degrees has the matrix M = rotationFromAngles (in
// radians, data/rotation.h) and sees a world point p at M^T (p - its position). A placement with
// angles (a, b, c) turns its model by Rx(a) Ry(b) Rz(c) before moving it to its position.
//
// The placements come from untrusted data: a frame emits at most kPuzzleModelVertexLimit vertices
// and kPuzzleModelIndexLimit indices, and a part whose texture its own model does not have is
// drawn without one.
#include "data/model.h"
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/puzzle_script.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

inline constexpr std::size_t kPuzzleModelVertexLimit = std::size_t{1} << 20;
inline constexpr std::size_t kPuzzleModelIndexLimit = std::size_t{1} << 22;
// The puzzles' angles are degrees; this is the game's own factor.
inline constexpr float kPuzzleRadiansPerDegree = 0.017453292f;

struct PuzzleScreen {
    std::string name; // as the level script gave it
    ScreenFile screenFile;
    PuzzleScript script;
    std::vector<Model> models;
    // Names the model list of the current open; never 0, which names no list.
    std::uint64_t modelListNumber = 1;

    // Empties the screen for a new open under `newName`; its model list gets a new number.
    void reset(std::string newName);
};

// The frame's model geometry, rebuilt every frame in storage that is kept.
struct PuzzleModelGeometry {
    std::vector<ModelVertex> vertices;
    // parts[0, partCount) are the frame's; the parts after them keep their index lists' room.
    std::vector<ModelPart> parts;
    std::size_t partCount = 0;
    std::size_t indexCount = 0; // over the frame's parts
    float focalLength = 0.0f;   // picture pixels
    // Per model, the number of textures of the models before it.
    std::vector<std::uint64_t> textureBases;

    std::span<const ModelPart> usedParts() const { return {parts.data(), partCount}; }
};

// The focal length of a camera's lens value, read as signed and raised to at least 1: 8 x lens / 3
// picture pixels (the game's 320 / tan(atan(240 / (2 x lens)))).
float puzzleFocalLength(std::uint32_t lens);

// The geometry of the host's model placements over `models`, seen from its first camera and lit
// by its first light (without one, by white light at the camera): for each placement, in table
// order, of a model in the list, every point with its view position, view normal, texture
// coordinates and light, and every part, opaque, with its texture (-1 when the part has none or
// names one its model does not have) counted from the textures of the models before it, its
// indices counted from the placement's first vertex. A placement that would take the frame past
// either limit is left out, with every placement after it. False, with empty lists, when there
// are no placements, no models or no camera.
bool buildPuzzleModelGeometry(const PuzzleScript& host, std::span<const Model> models, PuzzleModelGeometry& out);

} // namespace duskward
