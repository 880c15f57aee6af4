// The user's text replacement files of screens ("Provider/<sum>.txt"): the input's first byte is
// the number of texts the screen has, the rest the replacement file, read from a game folder of
// this process's own.
#include "data/screen_file.h"

#include "fuzz_check.h"
#include "kit/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kit::TempFolder gameFolder;
    if (size < 1)
        return 0;
    ScreenFile screen;
    for (std::uint8_t i = 0; i < data[0] % 16; ++i)
        screen.texts.push_back("text " + std::to_string(i));
    gameFolder.write("Provider/" + screenReplacementFileName(screen.texts),
                     std::span<const std::uint8_t>(data + 1, size - 1));
    const std::size_t count = screen.texts.size();
    FUZZ_CHECK(replaceScreenTexts(gameFolder.path().string(), screen));
    FUZZ_CHECK(screen.texts.size() == count);
    return 0;
}
