/*
 * Gives each test a folder of its own on disk and fills it through relative paths. The constructor
 * claims a new folder and keeps its path; writes and folder requests are resolved beneath that
 * path, with parent folders made first, and the destructor removes the tree. A failure to create,
 * write or read throws, while a failure to remove is ignored.
 */
#include "kit/temp_folder.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace kit {
namespace {

// Relative paths are UTF-8 on every system (on Windows a narrow path would be read in the ANSI
// code page).
std::filesystem::path relativePath(std::string_view relative)
{
    std::u8string s(relative.begin(), relative.end());
    // Outside Windows a backslash is an ordinary file name character, so "xa\Xa00.xa" would
    // otherwise become one oddly named file instead of a file in a folder.
    for (char8_t& c : s)
        if (c == u8'\\')
            c = u8'/';
    return std::filesystem::path(s);
}

} // namespace

TempFolder::TempFolder()
{
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto name = "duskward-test-" + std::to_string(rd()) + "-" + std::to_string(counter++);
        std::error_code ec;
        // The result is false when the folder already exists, so a name in use leads to another
        // attempt rather than to a shared folder.
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::write(std::string_view relative, std::span<const std::uint8_t> bytes) const
{
    const auto full = path_ / relativePath(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + full.string());
    return full;
}

std::filesystem::path TempFolder::write(std::string_view relative, std::string_view text) const
{
    return write(relative, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::filesystem::path TempFolder::makeFolder(std::string_view relative) const
{
    const auto full = path_ / relativePath(relative);
    std::filesystem::create_directories(full);
    return full;
}

TempGameFolder::TempGameFolder()
{
    makeFolder("levels");
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace kit
