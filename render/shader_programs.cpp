#include "render/shader_programs.h"

#include <array>
#include <cstdint>
#include <limits>

#include "render_shader_blobs.h"

namespace duskward {
namespace {

#if DUSKWARD_HAS_DX_SHADERS
#define DUSKWARD_DX_BLOB(symbol) ShaderBlob{symbol##_dx, symbol##_dx_size}
#else
#define DUSKWARD_DX_BLOB(symbol) ShaderBlob{}
#endif
#define DUSKWARD_SPIRV_BLOB(symbol) ShaderBlob{symbol##_spirv, symbol##_spirv_size}
#define DUSKWARD_PROGRAM(name)                                                                          \
    ShaderProgramEntry{#name, DUSKWARD_DX_BLOB(vs_##name), DUSKWARD_DX_BLOB(fs_##name),                 \
                       DUSKWARD_SPIRV_BLOB(vs_##name), DUSKWARD_SPIRV_BLOB(fs_##name)}

const std::array<ShaderProgramEntry, 6> kPrograms = {
    DUSKWARD_PROGRAM(picture), DUSKWARD_PROGRAM(foreground), DUSKWARD_PROGRAM(model),
    DUSKWARD_PROGRAM(overlay), DUSKWARD_PROGRAM(beam),       DUSKWARD_PROGRAM(shadow),
};

#undef DUSKWARD_PROGRAM
#undef DUSKWARD_SPIRV_BLOB
#undef DUSKWARD_DX_BLOB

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
    if (!usable(vertex) || !usable(fragment))
        return BGFX_INVALID_HANDLE;

    const bgfx::ShaderHandle fs = createShaderFrom(fragment);
    const bgfx::ShaderHandle vs = createShaderFrom(vertex);
    bgfx::ProgramHandle program = BGFX_INVALID_HANDLE;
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
