#pragma once
// Builds minimal 32-bit program images ("PE" files) for the readers of the game's executable:
// a DOS stub whose word at offset 60 points to the "PE" header, the file header, an optional
// header holding the image base, the section table and the sections' raw data.
//
// Data goes into the section last started with `section()`. Every writer returns the absolute
// address (image base + section address + position) of what it wrote, so tables can point to
// strings and to each other. A section's raw data starts at a multiple of 0x200 in the file,
// after zero padding; the first one at `firstRawOffset` (0x400 unless changed).
#include "kit/byte_writer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class PeWriter {
public:
    static constexpr std::uint32_t kDefaultImageBase = 0x400000;
    // Where the "PE" header stands in the built image, and the offsets of its fields.
    static constexpr std::size_t kPeHeaderOffset = 64;
    static constexpr std::size_t kSectionCountOffset = kPeHeaderOffset + 6;
    static constexpr std::size_t kOptionalHeaderSize = 224;
    static constexpr std::size_t kSectionTableOffset = kPeHeaderOffset + 24 + kOptionalHeaderSize;
    static constexpr std::size_t kSectionHeaderSize = 40;
    static constexpr std::uint32_t kFileAlignment = 0x200;

    explicit PeWriter(std::uint32_t imageBase = kDefaultImageBase) : imageBase_(imageBase) {}

    std::uint32_t imageBase() const { return imageBase_; }

    // Starts a section; what is written next goes into it. Without a virtual address it is
    // placed 1 MiB after the previous one (the first at 0x1000). Returns its index.
    std::size_t section(std::optional<std::uint32_t> virtualAddress = std::nullopt);
    // The virtual size written in a section's header (its raw size unless set).
    void setVirtualSize(std::size_t section, std::uint32_t size);
    // The raw size written in a section's header (the size of its data unless set).
    void setRawSizeField(std::size_t section, std::uint32_t size);
    // The raw data offset written in a section's header (where its data is laid out unless set).
    void setRawOffsetField(std::size_t section, std::uint32_t offset);
    // Where the first section's raw data starts in the file (a multiple of 4 past the headers).
    void setFirstRawOffset(std::uint32_t offset) { firstRawOffset_ = offset; }

    // The address of the next byte of the current section.
    std::uint32_t here() const;
    // The text and its NUL.
    std::uint32_t cstr(std::string_view text);
    // The text and its NUL, right after a NUL byte (one is written first when the section is
    // empty or does not end with one): a string that the game's anchor searches find.
    std::uint32_t string(std::string_view text);
    std::uint32_t u8(std::uint8_t value);
    std::uint32_t u32(std::uint32_t value);
    std::uint32_t i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
    std::uint32_t words(std::initializer_list<std::uint32_t> values);
    std::uint32_t words(std::span<const std::uint32_t> values);
    std::uint32_t bytes(std::span<const std::uint8_t> values);
    std::uint32_t zeros(std::size_t count);
    // Pads the current section with zeros to a multiple of `alignment` of its own start.
    std::uint32_t align(std::size_t alignment);
    // Overwrites a word already written, in whichever section holds the address.
    void patchU32(std::uint32_t address, std::uint32_t value);

    // The file offset that an address will have in the built image (by the current layout), or
    // none when no section holds it.
    std::optional<std::uint64_t> fileOffsetOf(std::uint32_t address) const;

    // The whole image, padded with zeros to `fileSize` bytes when that is larger.
    std::vector<std::uint8_t> build(std::size_t fileSize = 0) const;

private:
    struct Section {
        std::uint32_t virtualAddress = 0;
        ByteWriter data;
        std::optional<std::uint32_t> virtualSize;
        std::optional<std::uint32_t> rawSizeField;
        std::optional<std::uint32_t> rawOffsetField;
    };
    Section& current();
    std::vector<std::uint64_t> rawOffsets() const;

    std::uint32_t imageBase_;
    std::uint32_t firstRawOffset_ = 0x400;
    std::vector<Section> sections_;
};

} // namespace kit
