#pragma once
// Temporary folders for tests: each test gets folders of its own, so `ctest -j` is safe.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kit {

// A fresh empty folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file at a path relative to the folder (UTF-8, '/' or '\' separated), creating the
    // folders on the way. Returns its full path.
    std::filesystem::path write(std::string_view relative, std::span<const std::uint8_t> bytes) const;
    std::filesystem::path write(std::string_view relative, std::string_view text) const;
    // Creates a folder (and its parents) at a relative path. Returns its full path.
    std::filesystem::path makeFolder(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

// A temporary copy of a game folder's skeleton: a folder that holds `levels`.
class TempGameFolder : public TempFolder {
public:
    TempGameFolder();
};

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path);

} // namespace kit
