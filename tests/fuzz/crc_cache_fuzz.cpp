// The cache of the launcher's file check ("fileCheck.cfg"): read for one game folder, and what is
// read comes back unchanged when written and read again.
#include "launcher/crc_cache.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace duskward;

namespace {

// The folder the seeds' first lines name.
const std::string kGameFolder = "/games/Gloamfen";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CrcCache cache = parseCrcCache(std::string(reinterpret_cast<const char*>(data), size), kGameFolder);
    FUZZ_CHECK(parseCrcCache(formatCrcCache(kGameFolder, cache), kGameFolder) == cache);
    return 0;
}
