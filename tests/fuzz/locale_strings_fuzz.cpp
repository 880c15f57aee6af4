// The texts of a translated game folder: the UTF-16 string table of "Provider\locale", and the
// resource names that the document map is keyed by.
#include "data/game_texts.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t characters = 0;
    for (const std::string& text : parseLocaleStrings(std::span<const std::uint8_t>(data, size)))
        characters += text.size();
    FUZZ_CHECK(characters <= kLocaleMaxUnits);
    normaliseResourceName(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
