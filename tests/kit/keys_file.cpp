/*
 * Lays out key codes as 8-byte records and forces the result to a given size.
 */
#include "kit/keys_file.h"

#include "kit/byte_writer.h"

namespace kit {

std::vector<std::uint8_t> keysFile(std::span<const std::int32_t> codes, std::size_t size,
                                   std::int32_t filler)
{
    ByteWriter writer;
    for (const std::int32_t code : codes)
        writer.i32(code).i32(filler);
    writer.padTo(size);
    std::vector<std::uint8_t> bytes = writer.take();
    // Cuts what exceeds the size: 13 codes make 104 bytes, of which the default keeps 96.
    bytes.resize(size);
    return bytes;
}

} // namespace kit
