// The game's executable read as data: the header and section table, the address mapping, and
// every table found by its anchor except the sound catalogue (a target of its own): the menu
// texts, the document map, the controller-page captions, the quick-save messages and the
// voice-archive names.
#include "data/executable_image.h"
#include "data/sound_catalogue.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const ExecutableImage image(bytes);
    const auto menu = readMenuTexts(image);
    FUZZ_CHECK(menu.empty() || menu.size() == kMenuTextCount);
    std::size_t values = 0;
    for (const auto& [name, list] : readDocplateMap(image)) {
        FUZZ_CHECK(list.size() <= kDocumentListMax);
        values += list.size();
    }
    FUZZ_CHECK(values <= kDocumentMapMaxValues);
    const auto messages = readGameMessages(bytes);
    FUZZ_CHECK(messages.empty() || messages.size() == kGameMessageCount);
    FUZZ_CHECK(readGameSaveTexts(bytes).size() <= kGameSaveTextMax);
    FUZZ_CHECK(readVoiceArchiveTable(image).size() <= kVoiceArchiveMax);
    for (const ExecutableSection& section : image.sections) {
        image.addressOf(section.fileOffset);
        image.stringAt(image.imageBase + section.virtualAddress);
    }
    return 0;
}
