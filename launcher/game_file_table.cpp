#include "launcher/game_file_table.h"

namespace duskward {

// Defined by the source that the build generates from the table's data file.
extern const GameFileEntry kGameFileRows[];
extern const int kGameFileRowCount;

const GameFileEntry* gameFileTable(int& count)
{
    count = kGameFileRowCount;
    return kGameFileRows;
}

} // namespace duskward
