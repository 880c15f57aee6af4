// The sound tables of the game's executable: the sample tables, the banks and their entry lists,
// both music instrument tables and the song rows, all reached through anchors and the addresses
// that point at them.
#include "data/executable_image.h"
#include "data/sound_catalogue.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ExecutableImage image(std::span<const std::uint8_t>(data, size));
    SoundCatalogue catalogue;
    readSoundCatalogue(image, catalogue);
    FUZZ_CHECK(catalogue.banks.size() <= kBankMax);
    FUZZ_CHECK(catalogue.banks.size() == catalogue.bankValues.size());
    std::size_t samples = 0;
    for (const auto& [key, names] : catalogue.banks) {
        FUZZ_CHECK(names.size() <= kBankSampleMax);
        samples += names.size();
    }
    FUZZ_CHECK(samples <= kCatalogueSampleMax);
    FUZZ_CHECK(catalogue.songKinds.size() <= kSongMax);
    return 0;
}
