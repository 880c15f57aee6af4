#pragma once
// Reading back the screenshots that the renderer writes: uncompressed 32-bit BMP files, rows
// stored bottom-up.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kit {

// A picture read back from a screenshot: rows top to bottom, bytes blue, green, red, alpha.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;

    // (red, green, blue) of a pixel.
    std::array<int, 3> rgb(std::uint32_t x, std::uint32_t y) const;
};

// Reads a 32-bit bottom-up BMP file as the renderer writes it; false for anything else.
bool readBmp(const std::filesystem::path& path, Picture& out);

} // namespace kit
