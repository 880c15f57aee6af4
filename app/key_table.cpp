/*
 * Translates between the game's key codes and SDL scancodes by array lookup: two builders turn
 * kKeyTable into one array per direction, a compile-time check keeps its rows in range, and the
 * two lookup functions test their argument before indexing.
 */
#include "app/key_table.h"

namespace duskward {
namespace {

// isKeyHeld runs many times a frame, so both directions of the table are indexed once, at
// compile time. Key codes are 0-255; SDL numbers its scancodes below 512.
constexpr std::size_t kCodeSlots = 256;
constexpr std::size_t kScancodeSlots = 512;

using IndexByCode = std::array<std::int16_t, kCodeSlots>;
using IndexByScancode = std::array<std::int16_t, kScancodeSlots>;

constexpr IndexByCode buildScancodeByCode()
{
    IndexByCode index{};
    // Marks codes without a row, such as 69; the zeros from the initialiser would pass for filled
    // slots below.
    index.fill(-1);
    for (const KeyTableRow& row : kKeyTable) {
        auto& slot = index[static_cast<std::size_t>(row.code)];
        if (slot < 0)
            slot = static_cast<std::int16_t>(row.scancode);
    }
    return index;
}

constexpr IndexByScancode buildCodeByScancode()
{
    IndexByScancode index{};
    index.fill(-1);
    for (const KeyTableRow& row : kKeyTable) {
        auto& slot = index[static_cast<std::size_t>(row.scancode)];
        // Writes only a slot still at -1, so the first row with a scancode wins.
        if (slot < 0)
            slot = static_cast<std::int16_t>(row.code);
    }
    return index;
}

constexpr bool rowsFitTheIndexes()
{
    for (const KeyTableRow& row : kKeyTable) {
        // Zero is refused too, so slot 0 stays -1 in both arrays.
        if (row.code <= 0 || row.code >= static_cast<std::int32_t>(kCodeSlots))
            return false;
        if (row.scancode <= 0 || row.scancode >= static_cast<std::int32_t>(kScancodeSlots))
            return false;
    }
    return true;
}
static_assert(rowsFitTheIndexes(), "key table rows must fit the lookup indexes");

constexpr IndexByCode kScancodeByCode = buildScancodeByCode();
constexpr IndexByScancode kCodeByScancode = buildCodeByScancode();

}  // namespace

std::int32_t scancodeForKeyCode(std::int32_t code)
{
    // A negative code cast to size_t would become a huge index.
    if (code < 0 || code >= static_cast<std::int32_t>(kCodeSlots))
        return -1;
    return kScancodeByCode[static_cast<std::size_t>(code)];
}

std::int32_t keyCodeForScancode(std::int32_t scancode)
{
    // Scancode 224 gives 29; 300 passes this test but has no row, so its slot gives -1.
    if (scancode < 0 || scancode >= static_cast<std::int32_t>(kScancodeSlots))
        return -1;
    return kCodeByScancode[static_cast<std::size_t>(scancode)];
}

}  // namespace duskward
