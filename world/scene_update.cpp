// The scene player's frame: the level scripts ask for a scene file (a radio message or a scripted
// scene) by its path in the game folder and name the entry to start when it has ended; the
// `radio` player plays it through a `ViewerRadio`.
//
// Scene paths come from the scripts' texts and the game's data, so a path that would leave the
// game folder is refused like a file that cannot be read: the scene is skipped and its
// continuation starts at once, as the game does for a missing file.
#include "world/viewer.h"

#include "common/files.h"
#include "data/data_path.h"
#include "world/viewer_radio.h"

#include <string>
#include <string_view>

namespace duskward {
namespace {

// The radio messages are the scenes "radio\<message number>".
constexpr std::string_view kRadioScenePrefix = "radio\\";

} // namespace

void Viewer::updateScenePlayer(float elapsedMs)
{
    ++sceneStep;
    ViewerRadio actions(*this);

    const SceneRequest request = scripts.takeSceneRequest();
    if (!request.path.empty() || request.continuation >= 0) {
        const std::size_t start = request.path.find_first_not_of("\\/");
        const std::string name = start == std::string::npos ? std::string() : request.path.substr(start);
        sceneFlags[kSceneFlashlightWasOn] = flashlightOn;
        sceneFlags[kSceneIsRadio] = name.starts_with(kRadioScenePrefix);
        sceneName = name;
        bool loaded = false;
        if (isSafeGameName(name))
            loaded = radio.load(joinDataPath(dataFolder, name), request.continuation, actions);
        else
            radio.reset();
        if (!loaded && request.continuation >= 0)
            scripts.startEntry(request.continuation);
        return;
    }

    if (!radio.running)
        return;
    const std::int32_t entry = radio.update(elapsedMs, actions);
    if (radio.running)
        return;
    if (sceneFlags[kSceneIsRadio] && sceneFlags[kSceneFlashlightWasOn] && !flashlightOn) {
        flashlightOn = true;
        enterCameraView();
    }
    if (entry >= 0)
        scripts.startEntry(entry);
    updateWindowTitle();
}

} // namespace duskward
