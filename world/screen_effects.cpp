/*
 * Steps the fade, shake and cinema bars by the frame's time, handing each new value to the
 * renderer, and builds the menu's swaying sprite quads.
 */
#include "render/renderer.h"
#include "render/screen_effects.h"
#include "world/viewer.h"

namespace duskward {

void Viewer::updateScreenEffects(float elapsedMs)
{
    const FadeAmounts fades = advanceFade(fade, elapsedMs);
    setFades(fades.black, fades.white);
    const ShakeOffsets offsets = advanceShake(shake, elapsedMs);
    setShake(offsets.x, offsets.y);
    barsHeight = advanceBandHeight(barsHeight, cinemaBars, elapsedMs);
    setCinemaBars(barsHeight);
    if (examinedObject >= 0)
        examineTimer += elapsedMs;
}

std::span<const SpriteQuad> Viewer::buildSwayingMenuMesh(std::int32_t elapsedMs)
{
    // Emptied before the checks, so a refused model leaves no old quads; the returned span views
    // this member and lasts only until the next rebuild.
    menuMeshQuads.clear();
    if (!menuModelLoaded || menuModel.textures.empty() || !isWholePicture(*menuModel.textures.front()))
        return {};
    menuSwayPhase = advanceMenuSwayPhase(menuSwayPhase, elapsedMs);
    buildMenuMesh(menuModel, menuSwayPhase, menuMeshPoints, menuMeshQuads);
    return menuMeshQuads;
}

} // namespace duskward
