/*
 * Loads a whole BMP file into memory, checks its header and exact size, and turns the rows over so
 * that Picture::rgb can index from the top left.
 */
#include "kit/bmp_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kit {

std::array<int, 3> Picture::rgb(std::uint32_t x, std::uint32_t y) const
{
    // Widening y first keeps the product out of 32-bit arithmetic. At width 640, pixel (2, 1)
    // starts at byte (640 + 2) * 4 = 2568; x and y are not range checked.
    const std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
    return {p[2], p[1], p[0]};
}

bool readBmp(const std::filesystem::path& path, Picture& out)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
               std::uint32_t(bytes[at + 3]) << 24;
    };
    // A file that cannot be opened gives no bytes and fails the size test, which has to come first
    // because u32 does not check its index.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || u32(10) != 54)
        return false;
    out.width = u32(18);
    out.height = u32(22);
    const std::size_t rowBytes = std::size_t(out.width) * 4;
    if (bytes.size() != 54 + rowBytes * out.height)
        return false;
    out.bgra.resize(rowBytes * out.height);
    for (std::uint32_t row = 0; row < out.height; ++row) {
        // With three rows, output row 0 comes from stored row 2.
        const std::uint8_t* from = &bytes[54 + rowBytes * (out.height - 1 - row)];
        std::copy(from, from + rowBytes, &out.bgra[rowBytes * row]);
    }
    return true;
}

} // namespace kit
