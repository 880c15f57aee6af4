/*
 * Range-checked reads assemble numbers from single bytes, so neither alignment nor the host's byte
 * order matters. The offset versions test their range before forming a pointer; the cursor
 * versions go through them and then move position_. The cursor never passes length_, which keeps
 * the subtraction in remaining() from wrapping.
 */
#include "data/byte_reader.h"

#include <bit>
#include <cstring>

namespace duskward {

std::uint16_t ByteReader::readU16At(std::uint64_t offset)
{
    if (!fits(offset, 2))
        return failRead<std::uint16_t>();
    const std::uint8_t* p = bytes_ + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ByteReader::readU32At(std::uint64_t offset)
{
    if (!fits(offset, 4))
        return failRead<std::uint32_t>();
    const std::uint8_t* p = bytes_ + offset;
    // Widening before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float ByteReader::readF32At(std::uint64_t offset)
{
    return std::bit_cast<float>(readU32At(offset));
}

std::span<const std::uint8_t> ByteReader::readBytesAt(std::uint64_t offset, std::uint64_t size)
{
    if (!fits(offset, size))
        return failRead<std::span<const std::uint8_t>>();
    return {bytes_ + offset, static_cast<std::size_t>(size)};
}

std::optional<std::string_view> ByteReader::cstringAt(std::uint64_t offset) const
{
    if (offset >= length_)
        return std::nullopt;
    const auto* start = bytes_ + offset;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(start, 0, length_ - offset));
    if (!nul)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(nul - start));
}

float ByteReader::readF32()
{
    return std::bit_cast<float>(readU32());
}

std::span<const std::uint8_t> ByteReader::readBytes(std::uint64_t size)
{
    auto bytes = readBytesAt(position_, size);
    // A failed read gives an empty span for a nonzero size, so the sizes differ and the cursor
    // goes to the end; a read of 0 bytes leaves it in place.
    position_ = bytes.size() == size ? position_ + size : length_;
    return bytes;
}

void ByteReader::skip(std::uint64_t size)
{
    if (fits(position_, size)) {
        position_ += size;
    } else {
        position_ = length_;
        ok_ = false;
    }
}

void ByteReader::seek(std::uint64_t offset)
{
    if (offset <= length_) {
        position_ = offset;
    } else {
        position_ = length_;
        ok_ = false;
    }
}

ByteReader ByteReader::sub(std::uint64_t offset, std::uint64_t size)
{
    if (!fits(offset, size)) {
        ok_ = false;
        ByteReader empty;
        empty.ok_ = false;
        return empty;
    }
    return ByteReader(bytes_ + offset, static_cast<std::size_t>(size));
}

ByteReader ByteReader::subFrom(std::uint64_t offset)
{
    // Past the end the subtraction would wrap, so 1 byte is asked for, which cannot fit and makes
    // sub fail; at exactly the end the result is a valid empty reader.
    return sub(offset, offset <= length_ ? length_ - offset : 1);
}

} // namespace duskward
