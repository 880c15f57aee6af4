// Property animations of level and model files, then players running the first of them against
// a light and a model part: stepped, finished and started again. The first input byte says
// whether the rest is read as a level file or as a model file.
#include "data/property_animation.h"

#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using namespace duskward;

namespace {

constexpr std::size_t kAnimationsPlayed = 8;
constexpr std::int32_t kSteps[] = {16, 0, 1000, 1 << 30};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    std::vector<PropertyAnimation> animations;
    if (data[0] & 1)
        readModelPropertyAnimations(file, animations);
    else
        readLevelPropertyAnimations(file, animations);
    FUZZ_CHECK(animations.size() <= kPropertyAnimationMaxCount);
    // The animations read before a refused record stay, and the world keeps them: play them too.
    const auto shared = shareRecords(std::move(animations));
    for (std::size_t i = 0; i < std::min(shared.size(), kAnimationsPlayed); ++i) {
        for (const PropertyTrack& track : shared[i]->tracks) {
            std::array<std::int32_t, 3> colour{};
            for (const std::int64_t time : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{500}, std::int64_t{1} << 40})
                sampleColourTrack(track.keys, time, colour);
        }
        ColourTarget light;
        PartTarget part;
        PropertyAnimationPlayer lightPlayer;
        PropertyAnimationPlayer partPlayer;
        lightPlayer.startWithValue(shared[i], light);
        partPlayer.start(shared[i]);
        for (const std::int32_t ms : kSteps) {
            lightPlayer.advanceColour(light, ms);
            partPlayer.advancePart(part, ms);
        }
        lightPlayer.startWithValue(shared[i], light);
        lightPlayer.finishColour(light);
        partPlayer.start(shared[i]);
        partPlayer.finishPart(part);
    }
    return 0;
}
