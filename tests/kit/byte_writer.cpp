/*
 * Appends values to one growing byte vector and overwrites earlier bytes in place. Wider writes
 * are built from narrower ones, low half first, so the output is little-endian whatever the host's
 * byte order. The appending methods return the writer for chaining; the patch methods never change
 * the size, so space must be reserved before it is patched.
 */
#include "kit/byte_writer.h"

#include <bit>
#include <cassert>
#include <cstring>

namespace kit {

ByteWriter& ByteWriter::u8(std::uint8_t v)
{
    data_.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t v)
{
    // The low byte goes first: 0x1234 is stored as 34 12.
    u8(static_cast<std::uint8_t>(v));
    return u8(static_cast<std::uint8_t>(v >> 8));
}

ByteWriter& ByteWriter::u32(std::uint32_t v)
{
    u16(static_cast<std::uint16_t>(v));
    return u16(static_cast<std::uint16_t>(v >> 16));
}

ByteWriter& ByteWriter::u64(std::uint64_t v)
{
    u32(static_cast<std::uint32_t>(v));
    return u32(static_cast<std::uint32_t>(v >> 32));
}

ByteWriter& ByteWriter::f32(float v)
{
    return u32(std::bit_cast<std::uint32_t>(v));
}

// The source must not lie in this writer's own data, because inserting a vector's own range into
// itself is not allowed.
ByteWriter& ByteWriter::bytes(std::span<const std::uint8_t> b)
{
    data_.insert(data_.end(), b.begin(), b.end());
    return *this;
}

ByteWriter& ByteWriter::bytes(const void* p, std::size_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(p);
    data_.insert(data_.end(), b, b + n);
    return *this;
}

ByteWriter& ByteWriter::text(std::string_view s)
{
    return bytes(s.data(), s.size());
}

ByteWriter& ByteWriter::cstr(std::string_view s)
{
    text(s);
    return u8(0);
}

ByteWriter& ByteWriter::fixedText(std::string_view s, std::size_t n)
{
    // In a field of 4, "abcdef" becomes "abcd" with no terminator and "ab" gets two zero bytes.
    // Since keep is at most n, the padding length cannot wrap.
    const std::size_t keep = s.size() < n ? s.size() : n;
    bytes(s.data(), keep);
    return zeros(n - keep);
}

ByteWriter& ByteWriter::zeros(std::size_t n)
{
    data_.insert(data_.end(), n, 0);
    return *this;
}

ByteWriter& ByteWriter::align(std::size_t alignment, std::uint8_t fill)
{
    // An alignment of 0 would divide by zero in the loop below.
    assert(alignment > 0);
    while (data_.size() % alignment != 0)
        data_.push_back(fill);
    return *this;
}

ByteWriter& ByteWriter::padTo(std::size_t size, std::uint8_t fill)
{
    if (data_.size() < size)
        data_.insert(data_.end(), size - data_.size(), fill);
    return *this;
}

void ByteWriter::patchU8(std::size_t at, std::uint8_t v)
{
    assert(at < data_.size());
    data_[at] = v;
}

void ByteWriter::patchU16(std::size_t at, std::uint16_t v)
{
    // Going through patchU8 applies the range assertion to each byte, so a patch that straddles
    // the end is caught in builds with assertions.
    patchU8(at, static_cast<std::uint8_t>(v));
    patchU8(at + 1, static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::patchU32(std::size_t at, std::uint32_t v)
{
    patchU16(at, static_cast<std::uint16_t>(v));
    patchU16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void ByteWriter::patchF32(std::size_t at, float v)
{
    patchU32(at, std::bit_cast<std::uint32_t>(v));
}

} // namespace kit
