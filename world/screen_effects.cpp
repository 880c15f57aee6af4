#include "render/screen_effects.h"
#include "world/viewer.h"

namespace duskward {

std::span<const SpriteQuad> Viewer::buildSwayingMenuMesh(std::int32_t elapsedMs)
{
    menuMeshQuads.clear();
    if (!menuModelLoaded || menuModel.textures.empty() || !isWholePicture(*menuModel.textures.front()))
        return {};
    menuSwayPhase = advanceMenuSwayPhase(menuSwayPhase, elapsedMs);
    buildMenuMesh(menuModel, menuSwayPhase, menuMeshQuads);
    return menuMeshQuads;
}

} // namespace duskward
