/*
 * Builds the camera body front to back, then patches the table offsets into the record once they
 * are known, and wraps the result as a G3DB chunk. The body writer and the reference w append to
 * the same bytes, so here() and w.size() agree throughout.
 */
#include "kit/camera_writer.h"

#include "kit/chunk_writer.h"

namespace kit {

std::vector<std::uint8_t> cameraFile(const FileCamera& camera, CameraFileLayout* layout)
{
    CameraFileLayout at;
    G3dbBodyWriter body;
    ByteWriter& w = body.bytes();

    at.record = body.here();
    body.setCameraRecord(at.record);
    w.u32(0xCDCDCDCD);
    for (const float v : camera.position)
        w.f32(v);
    for (const float v : camera.angles)
        w.f32(v);
    w.f32(camera.fieldOfView);
    for (const float v : camera.shadowLightValues)
        w.f32(v);
    w.u32(static_cast<std::uint32_t>(camera.polygons.size()));
    w.u32(static_cast<std::uint32_t>(camera.indices.size()));
    w.u32(static_cast<std::uint32_t>(camera.vertices.size()));
    // The fields so far take 84 bytes; the fill brings the record to 148, and the four offset
    // words complete its 164.
    w.padTo(at.record + 148, 0xCD);
    const std::size_t tableWords = w.size();
    w.zeros(16); // table offsets and the glass offset, patched below

    at.vertexTable = body.here();
    for (const auto& v : camera.vertices) {
        w.f32(v.position[0]).f32(v.position[1]).f32(v.position[2]);
        // The target is relative to the current size, so this always adds 12 bytes and makes each
        // vertex 36 bytes long.
        w.padTo(w.size() + 12, 0xCD);
        w.f32(v.u).f32(v.v);
        w.u32(0xCDCDCDCD);
    }
    at.indexTable = body.here();
    for (const auto i : camera.indices)
        w.u32(i);
    at.polygonTable = body.here();
    for (const auto& p : camera.polygons)
        w.u32(p.kind).u32(p.first).u32(p.count);
    if (camera.glass) {
        at.glass = body.here();
        w.padTo(w.size() + 12, 0xCD);
        for (const float v : camera.glass->unusedValues)
            w.f32(v);
        for (const float v : camera.glass->rect)
            w.f32(v);
        for (const float v : camera.glass->matrix)
            w.f32(v);
    }
    // The offset words run polygon, index, vertex, glass, while the tables lie in the body as
    // vertex, index, polygon, glass. Without glass the last word stays 0.
    w.patchU32(tableWords, at.polygonTable);
    w.patchU32(tableWords + 4, at.indexTable);
    w.patchU32(tableWords + 8, at.vertexTable);
    w.patchU32(tableWords + 12, at.glass);
    at.bodySize = body.here();
    if (layout)
        *layout = at;
    return g3dbChunk(body.data(), camera.trailingCount);
}

} // namespace kit
