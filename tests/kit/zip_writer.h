#pragma once
// Zip archives for tests: stored (uncompressed) entries with any name and any Unix file type, so
// that tests can build archives no archiver would write (entries named "../x", links, devices).
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct ZipEntry {
    std::string name;            // as stored; a folder's name ends with "/"
    std::string data;            // a link's data is its target
    std::uint32_t unixMode = 0100644; // file type and permissions (0120777 a link, 040755 a folder)
};

// A complete zip archive (local headers, central directory, end record) made on "Unix".
std::vector<std::uint8_t> zipArchive(const std::vector<ZipEntry>& entries);

} // namespace kit
