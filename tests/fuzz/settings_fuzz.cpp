// The user's settings.ini, read as the game reads it at start-up from the UserData folder (here
// beside a program folder of this process's own). Reading never fails; what it gives must be
// within the ranges the game relies on, and must come back unchanged when written and read again.
#include "app/settings.h"

#include "common/paths.h"
#include "fuzz_check.h"
#include "kit/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

namespace {

const kit::TempFolder& programFolder()
{
    static const kit::TempFolder folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setProgramFolderOverride(programFolder().path().string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    programFolder().write("UserData/settings.ini", std::span<const std::uint8_t>(data, size));
    const Settings settings = readSettings();
    for (const std::int32_t volume : {settings.effectsVolume, settings.musicVolume, settings.dialogueVolume})
        FUZZ_CHECK(volume >= 0 && volume <= 127);
    FUZZ_CHECK(settings.stereoMode >= 0 && settings.stereoMode <= 2);
    FUZZ_CHECK(settings.frameRateLimit == 0 || (settings.frameRateLimit >= 30 && settings.frameRateLimit <= 1000));
    FUZZ_CHECK(settings.resolution >= 0 && settings.resolution <= 4320);
    FUZZ_CHECK(settings.antialiasing >= 0 && settings.antialiasing <= 8);
    FUZZ_CHECK(writeSettings(settings));
    FUZZ_CHECK(readSettings() == settings);
    return 0;
}
