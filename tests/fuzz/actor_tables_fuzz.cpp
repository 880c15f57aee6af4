// The game's scrambled text tables once descrambled: the actor kinds of "NpcCarac.csv" and the
// weapon tables "<x>weap.csv". The first input byte picks the table, the rest is its text.
#include "data/actor_tables.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::vector<WeaponTableRow> rows;
        parseWeaponTable(text, rows);
    } else {
        NpcCaracTable table{};
        parseNpcCarac(text, table);
        for (std::int32_t kind = -1; kind <= static_cast<std::int32_t>(kActorKindCount); ++kind)
            findActorKind(table, kind);
    }
    return 0;
}
