// The scene player on hostile scene files, as the world plays them: the file loaded with an
// entry, then 64 frames of varied lengths against a scene interface whose tests answer in turn
// that the effect goes on or has ended, with the camera arriving now and then. The player must
// report its entry at most once and run nothing after it.
//
// Input: the scene file.
#include "script/scene_player.h"

#include "fuzz_check.h"
#include "tests/script/level_script_fixture.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

namespace {

constexpr std::int32_t kEntry = 5;
constexpr int kFrames = 64;
constexpr float kFrameMs[] = {16.0f, 0.0f, 100.0f, 33.3f, -5.0f};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scripttest::RecordingRadio radio;
    radio.cameras = {0, 1, 2};
    ScenePlayer player;
    const bool loaded = player.loadBytes(std::span(data, size), kEntry, radio);
    FUZZ_CHECK(loaded == player.running);
    bool reported = false;
    for (int frame = 0; frame < kFrames; ++frame) {
        radio.calls.clear();
        radio.busy = frame % 3 != 2;
        radio.camera = frame % 4;
        const std::int32_t entry = player.update(kFrameMs[frame % std::size(kFrameMs)], radio);
        FUZZ_CHECK(entry == -1 || (entry == kEntry && !reported));
        reported = reported || entry == kEntry;
        FUZZ_CHECK(player.running == (loaded && !reported));
    }
    return 0;
}
