#pragma once
// Private to the model readers: the bytes that one file may still decode.
//
// A model file may point many entries at the same bytes (every channel at one key list, every
// texture entry at one picture, every strip at the whole index array), so what a file decodes is
// not bounded by its size. Each reader takes from one budget per file before it sizes anything
// from a count (and for each record it reads), and gives up when the budget runs out.
#include <cstdint>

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

class ByteReader;
struct Model;

// `readAnimationBlock` taking from the budget of the file being read.
bool readAnimationBlock(ByteReader& body, std::uint64_t blockOffset, std::uint64_t objectTableOffset, Model& model,
                        DecodeBudget& budget);

} // namespace duskward
