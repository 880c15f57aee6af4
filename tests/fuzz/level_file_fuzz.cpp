// Level files: the header, every section's rows, the collision grid, the trigger geometry and the
// texts. What the reader promises of a level it accepts is checked too: every script it passes on
// starts inside the payload, and every path link names a node.
#include "data/level_file.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

namespace {

void checkPosition(std::int32_t position, std::uint64_t payloadSize)
{
    FUZZ_CHECK(position == 0 || isCodePositionInside(position, payloadSize));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LevelData level;
    if (!readLevelBytes(std::span<const std::uint8_t>(data, size), level))
        return 0;
    const std::uint64_t payloadSize = level.payload.size();
    for (const std::int32_t position : {level.enterScript, level.levelChangeScript, level.actionScript})
        checkPosition(position, payloadSize);
    for (const TriggerRow& row : level.triggerRows) {
        checkPosition(row.enterScript, payloadSize);
        checkPosition(row.leaveScript, payloadSize);
    }
    for (const ZoneRow& row : level.zoneRows) {
        for (const std::int32_t position : {row.enterScript, row.leaveScript, row.actionScript, row.itemScript})
            checkPosition(position, payloadSize);
    }
    for (const EntryPoint& entry : level.entryPoints)
        checkPosition(entry.arrivalScript, payloadSize);
    for (const ScriptEntry& entry : level.scriptEntries)
        checkPosition(entry.codePosition, payloadSize);
    for (const PathNode& node : level.pathNodes) {
        for (const std::int32_t next : node.neighbours)
            FUZZ_CHECK(next >= 0 && static_cast<std::size_t>(next) < level.pathNodes.size());
    }
    FUZZ_CHECK(level.texts.size() <= kLevelMaxTexts);
    level.pickStart(-1);
    level.pickStart(0);
    return 0;
}
