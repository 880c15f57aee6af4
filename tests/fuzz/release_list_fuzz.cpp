// The release list the launcher downloads: the latest version's tag, the comparison with the
// launcher's own version, and the archive's SHA-256 digest, as the update check takes them. A
// digest is 64 lower-case hex digits or nothing, a version that names a path is never used, and
// comparing versions is an order.
#include "launcher/updater.h"
#include "launcher/updater_private.h"

#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace duskward;

namespace {

void checkDigest(const std::string& digest)
{
    FUZZ_CHECK(digest.empty() || (digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                                  })));
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

constexpr std::array<std::string_view, 4> kVersions{"0.2.1", "1.0", "0.10.0-beta.2", "2"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string version = readJsonString(text, "tag_name");
    if (!version.empty() && version[0] == 'v')
        version.erase(0, 1);
    checkDigest(findAssetDigest(text, releaseAssetName(builtInVersion())));
    if (!isUsableVersion(version))
        return 0;
    FUZZ_CHECK(version.find('/') == std::string::npos && version.find('\\') == std::string::npos);
    checkDigest(findAssetDigest(text, releaseAssetName(version)));
    FUZZ_CHECK(compareVersions(version, version) == 0);
    for (const std::string_view other : kVersions)
        FUZZ_CHECK(sign(compareVersions(version, other)) == -sign(compareVersions(other, version)));
    return 0;
}
