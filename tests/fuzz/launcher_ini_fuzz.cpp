// The launcher's launcher.ini: the interface language is kept to the three languages, and what is
// read comes back unchanged when written and read again.
#include "launcher/launcher_state.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LauncherState state;
    parseLauncherIni(std::string(reinterpret_cast<const char*>(data), size), state);
    FUZZ_CHECK(state.language >= 0 && state.language <= 2);
    // A folder ending in a carriage return loses it on the way back, as a line ending would.
    if (!state.gameFolder.empty() && state.gameFolder.back() == '\r')
        return 0;
    LauncherState again;
    parseLauncherIni(formatLauncherIni(state), again);
    FUZZ_CHECK(again.language == state.language && again.gameFolder == state.gameFolder);
    return 0;
}
