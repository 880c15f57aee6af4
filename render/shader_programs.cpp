/*
 * Maps a program name to embedded shader bytes and turns them into a bgfx program. Macros build a
 * constant table with a Direct3D and a SPIR-V pair for each name; creation looks up the name,
 * picks a pair by the running back end, and links it. bgfx must therefore be initialised before a
 * program is created, while the table can be read at any time.
 */
#include "render/shader_programs.h"

#include <array>
#include <cstdint>
#include <limits>

#include "render_shader_blobs.h"

namespace duskward {
namespace {

#if DUSKWARD_HAS_DX_SHADERS
// The symbol is pasted into two names: vs_picture becomes vs_picture_dx and vs_picture_dx_size.
#define DUSKWARD_DX_BLOB(symbol) ShaderBlob{symbol##_dx, symbol##_dx_size}
#else
// An empty blob keeps the table's shape the same in builds without Direct3D shaders; `usable` then
// refuses it.
#define DUSKWARD_DX_BLOB(symbol) ShaderBlob{}
#endif
#define DUSKWARD_SPIRV_BLOB(symbol) ShaderBlob{symbol##_spirv, symbol##_spirv_size}
#define DUSKWARD_PROGRAM(name, vertex, fragment)                                                        \
    ShaderProgramEntry{name, DUSKWARD_DX_BLOB(vertex), DUSKWARD_DX_BLOB(fragment), DUSKWARD_SPIRV_BLOB(vertex), \
                       DUSKWARD_SPIRV_BLOB(fragment)}

// The shadow passes draw the same clip-space quads as the overlay, so they share its vertex shader.
const std::array<ShaderProgramEntry, 6> kPrograms = {
    DUSKWARD_PROGRAM("picture", vs_picture, fs_picture),
    DUSKWARD_PROGRAM("foreground", vs_foreground, fs_foreground),
    DUSKWARD_PROGRAM("model", vs_model, fs_model),
    DUSKWARD_PROGRAM("overlay", vs_overlay, fs_overlay),
    DUSKWARD_PROGRAM("beam", vs_beam, fs_beam),
    DUSKWARD_PROGRAM("shadow", vs_overlay, fs_shadow),
};

#undef DUSKWARD_PROGRAM
#undef DUSKWARD_SPIRV_BLOB
#undef DUSKWARD_DX_BLOB

// The upper bound matters because createShaderFrom narrows the size to 32 bits, which would cut a
// larger one short.
bool usable(const ShaderBlob& blob)
{
    return blob.data != nullptr && blob.size > 0 && blob.size <= std::numeric_limits<std::uint32_t>::max();
}

bgfx::ShaderHandle createShaderFrom(const ShaderBlob& blob)
{
    return bgfx::createShader(bgfx::makeRef(blob.data, static_cast<std::uint32_t>(blob.size)));
}

} // namespace

std::span<const ShaderProgramEntry> shaderProgramTable()
{
    return kPrograms;
}

const ShaderProgramEntry* findShaderProgram(std::string_view name)
{
    for (const ShaderProgramEntry& entry : kPrograms) {
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

bgfx::ProgramHandle createProgramByName(std::string_view name)
{
    const ShaderProgramEntry* entry = findShaderProgram(name);
    if (entry == nullptr)
        return BGFX_INVALID_HANDLE;
    const bgfx::RendererType::Enum type = bgfx::getRendererType();
    const bool spirv = type == bgfx::RendererType::Vulkan || type == bgfx::RendererType::Noop;
    const ShaderBlob& vertex = spirv ? entry->spirvVertex : entry->dxVertex;
    const ShaderBlob& fragment = spirv ? entry->spirvFragment : entry->dxFragment;
    // Both halves are checked before either shader is created, so this return leaves nothing to
    // destroy.
    if (!usable(vertex) || !usable(fragment))
        return BGFX_INVALID_HANDLE;

    const bgfx::ShaderHandle fs = createShaderFrom(fragment);
    const bgfx::ShaderHandle vs = createShaderFrom(vertex);
    bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
    // With true, bgfx would destroy the shaders itself and the calls below would release them a
    // second time.
    if (bgfx::isValid(vs) && bgfx::isValid(fs))
        program = bgfx::createProgram(vs, fs, false);
    // bgfx counts references to shaders: the program holds its own, so dropping ours here makes the
    // shaders go with the program, and go at once when no program was made.
    if (bgfx::isValid(vs))
        bgfx::destroy(vs);
    if (bgfx::isValid(fs))
        bgfx::destroy(fs);
    return program;
}

} // namespace duskward
