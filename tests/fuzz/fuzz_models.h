#pragma once
// How the model and animation targets read a model file: as readModelBytes does (the G3DB chunk
// found past "DRAM", "HAND" and "WEAP" chunks), but within a decode budget of 64 MiB instead of
// the reader's 1 GiB. The reader's budget does not yet depend on the file's size, so a file of a
// few kilobytes may still reserve hundreds of megabytes (a 4 KB file's strips once asked for
// 400 MB of triangles), past the memory a fuzz run may take. Go back to readModelBytes once the
// budget follows the file's size.
#include "data/chunk.h"
#include "data/model.h"

#include <cstdint>
#include <span>
#include <vector>

inline bool readFuzzedModels(std::span<const std::uint8_t> file, std::vector<duskward::Model>& out)
{
    constexpr std::uint64_t kDecodeLimit = std::uint64_t{64} << 20;
    out.clear();
    const auto g3db = duskward::findG3dbChunk(file, false);
    return g3db && duskward::readModels(file, *g3db, out, kDecodeLimit);
}
