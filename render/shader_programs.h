#pragma once
// The renderer's six shader programs, embedded in the program as compiled bgfx shader binaries.
//
// Each program exists for two back-end families: Direct3D bytecode (Direct3D 11 and 12) and SPIR-V
// (Vulkan). The sources are render/shaders/*.sc, compiled at build time by the build's own shaderc;
// only the SPIR-V pair can be built on Linux, so there the Direct3D pointers are null.
#include <bgfx/bgfx.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace duskward {

// One compiled shader: a bgfx shader binary of format 11 ("VSH" or "FSH", then the version byte).
struct ShaderBlob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// One entry of the embedded table.
struct ShaderProgramEntry {
    const char* name;
    ShaderBlob dxVertex;
    ShaderBlob dxFragment;
    ShaderBlob spirvVertex;
    ShaderBlob spirvFragment;
};

// The six entries, in the order "picture", "foreground", "model", "overlay", "beam", "shadow".
std::span<const ShaderProgramEntry> shaderProgramTable();

// The entry whose name equals `name` exactly, or null.
const ShaderProgramEntry* findShaderProgram(std::string_view name);

// Builds the program named `name` for the running bgfx back end: Vulkan takes the SPIR-V pair,
// every other back end the Direct3D pair (bgfx's no-op back end, used by tests, takes the SPIR-V
// pair too). The shaders reference the embedded bytes without copying them and are destroyed with
// the program. The invalid handle when the name is not in the table or the back end has no pair.
bgfx::ProgramHandle createProgramByName(std::string_view name);

} // namespace duskward
