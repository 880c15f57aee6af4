#pragma once
// gzip for test fixtures: the game stores some of its files gzip-compressed.
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

// The bytes wrapped as a gzip stream (1F 8B ...), as zlib writes it with window bits 31.
std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> plain);
// A gzip stream of `count` zero bytes, packed piece by piece: a gigabyte of zeros costs a megabyte
// of output and no more memory.
std::vector<std::uint8_t> gzipZeros(std::uint64_t count);

} // namespace kit
