// Effect definitions of level and model files (records, tracks, keys, sprites), then a few frames
// of an instance of the first definitions: emission, every track kind run over the particles'
// ages, and the renderer's tests of each particle. The first input byte says whether the rest is
// read as a level file or as a model file.
#include "data/effect.h"

#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

using namespace duskward;

namespace {

constexpr std::size_t kDefinitionsPlayed = 4;
constexpr std::int32_t kFrames[] = {16, 33, 250, 1};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    std::vector<EffectDefinition> definitions;
    if (data[0] & 1)
        readModelEffects(file, definitions);
    else
        readLevelEffects(file, definitions);
    FUZZ_CHECK(definitions.size() <= kEffectMaxDefinitions);
    // The effects read before a refused record stay, and the world keeps them: play them too.
    const auto shared = shareRecords(std::move(definitions));
    for (std::size_t i = 0; i < std::min(shared.size(), kDefinitionsPlayed); ++i) {
        const EffectDefinition& definition = *shared[i];
        FUZZ_CHECK(definition.particleCount >= 0 && definition.particleCount <= kEffectMaxParticles);
        FUZZ_CHECK(definition.emissionPeriod >= 1);
        FUZZ_CHECK(definition.tracks.size() <= kKeyTrackMaxTracks);
        EffectInstance instance(shared[i]);
        instance.angle = 0.5f;
        instance.emittedTime = 0;
        for (const std::int32_t ms : kFrames) {
            instance.update(ms);
            for (const EffectParticle& particle : instance.particles()) {
                instance.isParticleAlive(particle);
                instance.isParticleShown(particle);
            }
        }
        instance.restart();
    }
    return 0;
}
