// The map screen's plans ("MAPC", "MAPA"): the mesh table, each mesh's vertices and triangle
// faces, and the number lists of the map screen's data texts (the input read as text).
#include "data/map_data.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<MapMesh> meshes;
    readMapBytes(std::span<const std::uint8_t>(data, size), meshes);
    std::uint64_t elements = 0;
    for (const MapMesh& mesh : meshes) {
        for (const MapTriangle& triangle : mesh.triangles) {
            FUZZ_CHECK(triangle.a < mesh.vertices.size() && triangle.b < mesh.vertices.size() &&
                       triangle.c < mesh.vertices.size());
        }
        elements += mesh.vertices.size() + mesh.triangles.size();
    }
    FUZZ_CHECK(elements <= kMapMaxElements);
    splitNumberList(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
