// The listings of a downloaded release archive that tar gives the updater (plain names, and the
// verbose lines with each entry's type), and the test of each entry's name before anything is
// unpacked. The input is the plain listing, a zero byte, then the verbose listing. A name that
// passes the test stays inside the folder it is unpacked in, whatever its separators.
#include "launcher/updater_private.h"

#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view names = input.substr(0, split);
    const std::string_view verbose = split < input.size() ? input.substr(split + 1) : std::string_view();
    std::vector<ArchiveEntry> entries;
    parseArchiveListing(names, verbose, entries);
    for (const ArchiveEntry& entry : entries) {
        if (!isSafeEntryName(entry.name))
            continue;
        std::string slashed = entry.name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const std::filesystem::path normal = std::filesystem::path(slashed).lexically_normal();
        FUZZ_CHECK(!normal.has_root_path());
        FUZZ_CHECK(normal.empty() || *normal.begin() != "..");
    }
    return 0;
}
