#pragma once
// Private to the readers of data/: the bytes that one file may still decode.
//
// A model or level file may point many entries at the same bytes (every channel at one key list,
// every texture entry or effect at one picture, every strip at the whole index array), so what a
// file decodes is not bounded by its size. Each reader takes from one budget per file before it
// sizes anything from a count (and for each record it reads), and gives up when the budget runs
// out. The budget grows with the file (`limitForSize`, common/files.h): a few bytes of decoded data
// for each byte of the file, and a floor that no real file reaches.
#include "data/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duskward {

class DecodeBudget {
public:
    explicit DecodeBudget(std::uint64_t limit) : left_(limit) {}

    // Takes `count` x `size` bytes; false, taking nothing, when that is more than what is left.
    // The product is never formed, so no count can wrap it.
    bool take(std::uint64_t count, std::uint64_t size)
    {
        if (size != 0 && count > left_ / size)
            return false;
        left_ -= count * size;
        return true;
    }

    std::uint64_t left() const { return left_; }

private:
    std::uint64_t left_;
};

// Makes `list` `count` long for a table of `count` records of `recordSize` bytes at `offset` of
// `body`, paying the budget for the list's elements. False, with `list` left alone, when the
// table does not lie inside the body or the budget runs out.
template <typename T>
bool sizeForTable(const ByteReader& body, std::uint64_t offset, std::uint64_t count, std::uint64_t recordSize,
                  DecodeBudget& budget, std::vector<T>& list)
{
    if (!body.fitsArray(offset, count, recordSize) || !budget.take(count, sizeof(T)))
        return false;
    list.resize(static_cast<std::size_t>(count));
    return true;
}

struct Model;

// `readAnimationBlock` taking from the budget of the file being read.
bool readAnimationBlock(ByteReader& body, std::uint64_t blockOffset, std::uint64_t objectTableOffset, Model& model,
                        DecodeBudget& budget);

} // namespace duskward
