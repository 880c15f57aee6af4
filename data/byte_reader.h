#pragma once
// The one bounded little-endian reader through which every reader of the game's files takes its
// numbers.
//
// A `ByteReader` is a view of `length()` bytes starting at `bytes()`: a whole file, a chunk's
// payload, a G3DB body or one record of a table. It never touches a byte outside its view. A read
// of width w at offset o succeeds when o + w <= length; a read that does not fit yields 0 (or an
// empty span) and clears the sticky `ok()` flag, so a parser may read a whole record and check
// the flag once. Offsets and sizes are taken as 64-bit values and compared without wrapping, so a
// hostile 0xFFFFFFFF offset simply does not fit.
//
// Two ways of reading:
// - at an offset (`readU32At(o)`, ...): the cursor does not move; this is how the game's formats
//   are laid out (fields at fixed offsets of a record, tables at stored offsets);
// - at the cursor (`readU32()`, ...): the value at `position()`, after which the cursor moves past
//   it; a read that does not fit leaves the cursor at the end of the view.
//
// `sub(offset, size)` gives a reader over a range of this one (offsets inside it count from the
// range's start), so a parser handed a record or a table cannot leave it. When the range does not
// fit, the result is an empty reader whose flag is cleared, and this reader's flag is cleared too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace duskward {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(bytes ? length : 0) {}
    explicit ByteReader(std::span<const std::uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}
    explicit ByteReader(const std::vector<std::uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}
    // A view must not outlive its bytes.
    explicit ByteReader(std::vector<std::uint8_t>&&) = delete;

    const std::uint8_t* bytes() const { return bytes_; }
    std::size_t length() const { return length_; }
    std::span<const std::uint8_t> span() const { return {bytes_, length_}; }
    // False once any read, skip, seek or sub-range did not fit.
    bool ok() const { return ok_; }
    // Clears the flag by hand, for a parser that decides on its own that the data is bad.
    void fail() { ok_ = false; }

    // Whether `size` bytes at `offset` lie inside the view (no flag is touched).
    bool fits(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= length_ && size <= length_ - offset;
    }
    // Whether `count` records of `size` bytes each at `offset` lie inside the view; the product
    // is never formed, so no count can wrap it.
    bool fitsArray(std::uint64_t offset, std::uint64_t count, std::uint64_t size) const
    {
        if (offset > length_)
            return false;
        return size == 0 || count <= (length_ - offset) / size;
    }

    // Reads at an offset of the view; the cursor stays.
    std::uint8_t readU8At(std::uint64_t offset) { return fits(offset, 1) ? bytes_[offset] : failRead<std::uint8_t>(); }
    std::uint16_t readU16At(std::uint64_t offset);
    std::uint32_t readU32At(std::uint64_t offset);
    std::int8_t readI8At(std::uint64_t offset) { return static_cast<std::int8_t>(readU8At(offset)); }
    std::int16_t readI16At(std::uint64_t offset) { return static_cast<std::int16_t>(readU16At(offset)); }
    std::int32_t readI32At(std::uint64_t offset) { return static_cast<std::int32_t>(readU32At(offset)); }
    // The 32-bit float taken bit for bit.
    float readF32At(std::uint64_t offset);
    // `size` bytes at the offset, or an empty span.
    std::span<const std::uint8_t> readBytesAt(std::uint64_t offset, std::uint64_t size);
    // The bytes from `offset` up to the next NUL, without it; none when the offset is outside the
    // view or no NUL follows before its end. The flag is not touched.
    std::optional<std::string_view> cstringAt(std::uint64_t offset) const;

    // Reads at the cursor, which then moves past the value.
    std::uint8_t readU8() { return static_cast<std::uint8_t>(advance(1, readU8At(position_))); }
    std::uint16_t readU16() { return static_cast<std::uint16_t>(advance(2, readU16At(position_))); }
    std::uint32_t readU32() { return static_cast<std::uint32_t>(advance(4, readU32At(position_))); }
    std::int8_t readI8() { return static_cast<std::int8_t>(readU8()); }
    std::int16_t readI16() { return static_cast<std::int16_t>(readU16()); }
    std::int32_t readI32() { return static_cast<std::int32_t>(readU32()); }
    float readF32();
    std::span<const std::uint8_t> readBytes(std::uint64_t size);

    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return length_ - position_; }
    // Moves the cursor forward; past the end it stops at the end and clears the flag.
    void skip(std::uint64_t size);
    // Puts the cursor at an offset; past the end it stops at the end and clears the flag.
    void seek(std::uint64_t offset);

    // A reader over `size` bytes at `offset` of this view (see the top of this file).
    ByteReader sub(std::uint64_t offset, std::uint64_t size);
    // A reader from `offset` to the end of this view.
    ByteReader subFrom(std::uint64_t offset);

private:
    template <typename T>
    T failRead()
    {
        ok_ = false;
        return T{};
    }
    // Moves the cursor past a value just read at it, or to the end when it did not fit.
    std::uint32_t advance(std::uint64_t size, std::uint32_t value)
    {
        position_ = fits(position_, size) ? position_ + size : length_;
        return value;
    }

    const std::uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
    std::uint64_t position_ = 0;
    bool ok_ = true;
};

} // namespace duskward
