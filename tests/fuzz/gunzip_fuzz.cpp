// gzip as the game's compressed copies of its files are read: the first member inflated, within
// a limit on its size, into a separate vector and in place. Both must agree.
#include "common/files.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace duskward;

namespace {

// Far above the inputs' sizes, so the limit is met, and low enough to keep each run quick.
constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> input(data, data + size);
    std::vector<std::uint8_t> out{1, 2, 3};
    const bool inflated = gunzipBuffer(input, out, kLimit);
    FUZZ_CHECK(inflated || out.empty());
    FUZZ_CHECK(out.size() <= kLimit);
    std::vector<std::uint8_t> inPlace = input;
    FUZZ_CHECK(gunzipBuffer(inPlace, inPlace, kLimit) == inflated);
    FUZZ_CHECK(inPlace == out);
    return 0;
}
