// Cost of mapping addresses and file offsets through the section rows of a program image with as
// many sections as the format allows (96, 4 KiB of raw data each): one lookup per iteration, the
// addresses spread over every section and the gaps between them, as the sound catalogue's
// hundred thousand lookups are.
#include "data/executable_image.h"

#include "kit/pe_writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace duskward {
namespace {

constexpr std::uint32_t kSections = 96;
constexpr std::uint32_t kSectionBytes = 0x1000;
constexpr std::uint32_t kSectionStep = 0x2000; // every other page is a gap

const std::vector<std::uint8_t>& ninetySixSectionImage()
{
    static const std::vector<std::uint8_t> file = [] {
        kit::PeWriter pe;
        pe.setFirstRawOffset(kit::PeWriter::kSectionTableOffset + kit::PeWriter::kSectionHeaderSize * kSections);
        for (std::uint32_t i = 0; i < kSections; ++i) {
            pe.section(kSectionStep * (i + 1));
            pe.zeros(kSectionBytes);
        }
        return pe.build();
    }();
    return file;
}

// Walks the addresses in a large odd stride, so that successive lookups land in far sections.
std::uint32_t nextProbe(std::uint32_t probe)
{
    return (probe + 0x9E37) % (kSectionStep * (kSections + 1));
}

void BM_FileOffsetOf(benchmark::State& state)
{
    const ExecutableImage image(ninetySixSectionImage());
    std::uint32_t probe = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.fileOffsetOf(image.imageBase + probe));
        probe = nextProbe(probe);
    }
}
BENCHMARK(BM_FileOffsetOf);

void BM_AddressOf(benchmark::State& state)
{
    const ExecutableImage image(ninetySixSectionImage());
    const std::uint32_t fileEnd = static_cast<std::uint32_t>(image.bytes.size());
    std::uint32_t probe = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.addressOf(probe));
        probe = (probe + 0x9E37) % fileEnd;
    }
}
BENCHMARK(BM_AddressOf);

} // namespace
} // namespace duskward
