#pragma once
// Writer of the camera files of a level folder: one bare G3DB chunk holding the body table, the
// 164-byte camera record, the vertex, index and polygon tables and, when given, the 116-byte
// glass block, in that order.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

struct FileCameraVertex {
    std::array<float, 3> position{}; // camera space
    float u = 0.0f;
    float v = 0.0f;
};

struct FileCameraPolygon {
    std::uint32_t kind = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct FileCameraGlass {
    std::array<float, 6> unusedValues{};
    std::array<float, 4> rect{}; // left, top, width, height
    std::array<float, 16> matrix{};
};

struct FileCamera {
    std::array<float, 3> position{};
    std::array<float, 3> angles{}; // a1 (about x), a2 (about y), a3 (about z)
    float fieldOfView = 1.0f;
    std::array<float, 10> shadowLightValues{};
    std::vector<FileCameraPolygon> polygons;
    std::vector<std::uint32_t> indices;
    std::vector<FileCameraVertex> vertices;
    std::optional<FileCameraGlass> glass;
    std::uint32_t trailingCount = 0;
};

// Body offsets of the parts of a written camera file (file offset = body offset + 16).
struct CameraFileLayout {
    std::uint32_t record = 0;
    std::uint32_t vertexTable = 0;
    std::uint32_t indexTable = 0;
    std::uint32_t polygonTable = 0;
    std::uint32_t glass = 0; // 0 without glass
    std::uint32_t bodySize = 0;
};

// The camera file. Unread bytes are filled with 0xCD so that a reader that takes them shows.
std::vector<std::uint8_t> cameraFile(const FileCamera& camera, CameraFileLayout* layout = nullptr);

} // namespace kit
