// The game's own key table "keys.bin" of a game folder (here a folder of this process's own), as
// the game's layout is loaded: a refused file leaves the game's layout, an accepted one binds
// only the game's key codes 1-255. The names shown for the bound keys are looked up too.
#include "app/key_bindings.h"

#include "fuzz_check.h"
#include "kit/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kit::TempFolder gameFolder;
    gameFolder.write("keys.bin", std::span<const std::uint8_t>(data, size));
    KeyBindings bindings;
    setDefaultKeyBindings(bindings);
    const bool loaded = loadOriginalKeyBindings(gameFolder.path().string(), bindings);
    KeyBindings original;
    setOriginalKeyBindings(original);
    FUZZ_CHECK(loaded || bindings == original);
    for (const KeyBinding& binding : bindings.keys) {
        FUZZ_CHECK(!loaded || (binding.primary >= 1 && binding.primary <= 255 && binding.secondary == -1));
        getKeyName(binding.primary);
    }
    return 0;
}
