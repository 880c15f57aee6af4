#pragma once
// Builds little-endian byte images of the game's files for tests.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kit {

class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& u64(std::uint64_t v);
    ByteWriter& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
    ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& f32(float v);
    ByteWriter& bytes(std::span<const std::uint8_t> b);
    ByteWriter& bytes(const void* p, std::size_t n);
    // The characters of the text, without a terminator.
    ByteWriter& text(std::string_view s);
    // The characters of the text and one zero byte.
    ByteWriter& cstr(std::string_view s);
    // The text in a field of exactly n bytes, cut or padded with zeros.
    ByteWriter& fixedText(std::string_view s, std::size_t n);
    ByteWriter& zeros(std::size_t n);
    // Pads with `fill` up to the next multiple of `alignment` (relative to the start).
    ByteWriter& align(std::size_t alignment, std::uint8_t fill = 0);
    // Pads with `fill` until the image is `size` bytes long (does nothing when it is longer).
    ByteWriter& padTo(std::size_t size, std::uint8_t fill = 0);

    // Overwrite bytes already written; the range must lie inside the image.
    void patchU8(std::size_t at, std::uint8_t v);
    void patchU16(std::size_t at, std::uint16_t v);
    void patchU32(std::size_t at, std::uint32_t v);
    void patchF32(std::size_t at, float v);

    std::size_t size() const { return data_.size(); }
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::vector<std::uint8_t> take() { return std::move(data_); }

private:
    std::vector<std::uint8_t> data_;
};

} // namespace kit
