// A save file as the user's UserData folder may hold it, parsed as loading a game parses it. A
// refused file leaves the save as it was; an accepted one, written again, reads back.
#include "world/save_game.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SaveGame save;
    save.label = "untouched";
    std::string reason;
    if (!parseSaveGame(text, save, &reason)) {
        FUZZ_CHECK(!reason.empty());
        FUZZ_CHECK(save.label == "untouched" && save.musicFiles.empty() && save.progress.inventory.items.empty());
        return 0;
    }
    SaveGame again;
    FUZZ_CHECK(parseSaveGame(saveGameText(save), again));
    FUZZ_CHECK(again.hero == save.hero && again.level == save.level && again.camera == save.camera);
    FUZZ_CHECK(again.progress.levels == save.progress.levels);
    // Only the slots that hold a stored state are written.
    for (std::size_t slot = 0; slot < save.progress.actors.size(); ++slot)
        if ((save.progress.actors[slot].packedState & 1u) != 0)
            FUZZ_CHECK(again.progress.actors[slot] == save.progress.actors[slot]);
    return 0;
}
