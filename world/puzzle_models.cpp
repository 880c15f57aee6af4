// The open puzzle screen's models on the renderer. The textures go over only when the renderer
// does not hold the current model list's (`puzzleModelsUploaded`), that is once per open; they
// take the place of the world's, which go back when the screen closes.
#include "world/viewer.h"

namespace duskward {

void Viewer::drawPuzzleModels()
{
    if (!buildPuzzleModelGeometry(puzzle.script, puzzle.models, puzzleModelGeometry)) {
        setModelGeometry({}, {});
        return;
    }
    if (puzzleModelsUploaded != puzzle.modelListNumber) {
        std::vector<ModelTexture> textures;
        for (const Model& model : puzzle.models)
            appendModelTextures(model, textures);
        setModelTextures(textures);
        puzzleModelsUploaded = puzzle.modelListNumber;
    }
    setFocalLength(puzzleModelGeometry.focalLength);
    setAmbientColour(0.0f, 0.0f, 0.0f);
    setModelGeometry(puzzleModelGeometry.vertices, puzzleModelGeometry.usedParts());
}

} // namespace duskward
