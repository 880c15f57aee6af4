// gzip as the game's compressed copies of its files are read: the first member inflated, within
// the limit that the input's size gives, into a separate vector and in place. Both must agree.
#include "common/files.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> input(data, data + size);
    std::vector<std::uint8_t> out{1, 2, 3};
    const bool inflated = gunzipBuffer(input, out);
    FUZZ_CHECK(inflated || out.empty());
    FUZZ_CHECK(out.size() <= inflateLimit(size));
    std::vector<std::uint8_t> inPlace = input;
    FUZZ_CHECK(gunzipBuffer(inPlace, inPlace) == inflated);
    FUZZ_CHECK(inPlace == out);
    return 0;
}
