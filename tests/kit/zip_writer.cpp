/*
 * Writes each entry's local header and data into one buffer while its directory record collects in
 * a second one, which is appended after the last entry and followed by the end record. Checksum,
 * sizes and name have to agree in both places.
 */
#include "kit/zip_writer.h"

#include "kit/byte_writer.h"

#include <zlib.h>

namespace kit {

std::vector<std::uint8_t> zipArchive(const std::vector<ZipEntry>& entries)
{
    constexpr std::uint16_t version = 20;
    constexpr std::uint16_t madeOnUnix = (3u << 8) | version;
    constexpr std::uint16_t utf8Names = 1u << 11;

    ByteWriter out;
    ByteWriter central;
    for (const ZipEntry& entry : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const auto nameSize = static_cast<std::uint16_t>(entry.name.size());
        // Taken before the local header is written, since the directory record points at that
        // header.
        const auto offset = static_cast<std::uint32_t>(out.size());

        // 0x21 packs month 1 and day 1 (1 << 5 | 1).
        out.u32(0x04034b50).u16(version).u16(utf8Names).u16(0).u16(0).u16(0x21);
        out.u32(crc).u32(size).u32(size).u16(nameSize).u16(0).text(entry.name).text(entry.data);

        const bool folder = (entry.unixMode & 0170000) == 040000;
        central.u32(0x02014b50).u16(madeOnUnix).u16(version).u16(utf8Names).u16(0).u16(0).u16(0x21);
        central.u32(crc).u32(size).u32(size).u16(nameSize).u16(0).u16(0).u16(0).u16(0);
        // The upper 16 bits hold the Unix mode, which has this meaning because the record says it
        // was made on Unix; 0x10 is the DOS folder bit.
        central.u32(entry.unixMode << 16 | (folder ? 0x10u : 0u)).u32(offset).text(entry.name);
    }
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    const auto centralSize = static_cast<std::uint32_t>(central.size());
    out.bytes(central.data());
    const auto count = static_cast<std::uint16_t>(entries.size());
    out.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count).u32(centralSize).u32(centralOffset).u16(0);
    return out.take();
}

} // namespace kit
