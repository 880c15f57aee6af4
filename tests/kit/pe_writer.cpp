/*
 * Assembles a 32-bit PE image from sections filled piece by piece. A section must be started
 * first; appending calls then write to the newest one and return the virtual address of what they
 * wrote, so that later data can point to it. Forward references are written as placeholders and
 * patched by address, in whichever section they lie. Building the file and looking up file offsets
 * share one layout calculation, so the two agree.
 */
#include "kit/pe_writer.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>

namespace kit {
namespace {

constexpr std::uint32_t kSectionSpacing = 0x100000;
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kExecutableImage32 = 0x0102;
constexpr std::uint16_t kOptionalMagic32 = 0x10B;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kReadableData = 0xC0000040;

std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment)
{
    // With alignment 512, 513 becomes 1024, while 512 and 0 stay as they are.
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

std::size_t PeWriter::section(std::optional<std::uint32_t> virtualAddress)
{
    // By default the first section is at 0x1000 and the next at 0x101000. A section that outgrows
    // this 1 MiB spacing would overlap the one after it.
    if (!virtualAddress)
        virtualAddress = sections_.empty() ? kSectionAlignment : sections_.back().virtualAddress + kSectionSpacing;
    sections_.push_back({*virtualAddress, {}, std::nullopt, std::nullopt, std::nullopt});
    return sections_.size() - 1;
}

void PeWriter::setVirtualSize(std::size_t section, std::uint32_t size)
{
    // This and the two setters below change header fields only: the stored bytes and their real
    // place in the file stay the same. An unknown index throws std::out_of_range.
    sections_.at(section).virtualSize = size;
}

void PeWriter::setRawSizeField(std::size_t section, std::uint32_t size)
{
    sections_.at(section).rawSizeField = size;
}

void PeWriter::setRawOffsetField(std::size_t section, std::uint32_t offset)
{
    sections_.at(section).rawOffsetField = offset;
}

// The reference is good only until another section is started, which may move the list.
PeWriter::Section& PeWriter::current()
{
    if (sections_.empty())
        throw std::logic_error("PeWriter: no section started");
    return sections_.back();
}

std::uint32_t PeWriter::here() const
{
    if (sections_.empty())
        throw std::logic_error("PeWriter: no section started");
    const auto& s = sections_.back();
    // With image base 0x400000, section address 0x1000 and 16 bytes written, the result is
    // 0x401010.
    return imageBase_ + s.virtualAddress + static_cast<std::uint32_t>(s.data.size());
}

std::uint32_t PeWriter::cstr(std::string_view text)
{
    // Taken before the write, since afterwards it would be the address of the end.
    const std::uint32_t at = here();
    current().data.cstr(text);
    return at;
}

std::uint32_t PeWriter::string(std::string_view text)
{
    const auto& data = current().data.data();
    // Makes sure that a zero byte stands before the text, even at the start of a section, where
    // the text then begins at offset 1. A zero already there, such as the end of the previous
    // string, is reused.
    if (data.empty() || data.back() != 0)
        current().data.u8(0);
    return cstr(text);
}

std::uint32_t PeWriter::u8(std::uint8_t value)
{
    const std::uint32_t at = here();
    current().data.u8(value);
    return at;
}

std::uint32_t PeWriter::u32(std::uint32_t value)
{
    const std::uint32_t at = here();
    current().data.u32(value);
    return at;
}

std::uint32_t PeWriter::words(std::initializer_list<std::uint32_t> values)
{
    return words(std::span<const std::uint32_t>(values.begin(), values.size()));
}

std::uint32_t PeWriter::words(std::span<const std::uint32_t> values)
{
    const std::uint32_t at = here();
    for (std::uint32_t v : values)
        current().data.u32(v);
    return at;
}

std::uint32_t PeWriter::bytes(std::span<const std::uint8_t> values)
{
    const std::uint32_t at = here();
    current().data.bytes(values);
    return at;
}

std::uint32_t PeWriter::zeros(std::size_t count)
{
    const std::uint32_t at = here();
    current().data.zeros(count);
    return at;
}

std::uint32_t PeWriter::align(std::size_t alignment)
{
    // Counts from the start of the section's data, so the address is aligned as well only if the
    // section's own address is.
    current().data.align(alignment);
    return here();
}

void PeWriter::patchU32(std::uint32_t address, std::uint32_t value)
{
    for (auto& s : sections_) {
        const std::uint32_t start = imageBase_ + s.virtualAddress;
        // All four bytes must lie in data already written: with 10 bytes, offset 6 fits and 7 does
        // not. The 64-bit sum cannot wrap for addresses near the top of the range.
        if (address >= start && std::uint64_t{address} - start + 4 <= s.data.size()) {
            s.data.patchU32(address - start, value);
            return;
        }
    }
    throw std::logic_error("PeWriter: patch outside every section");
}

std::vector<std::uint64_t> PeWriter::rawOffsets() const
{
    std::vector<std::uint64_t> offsets;
    std::uint64_t next = firstRawOffset_;
    // The section headers must end before the first section's data begins.
    assert(next >= kSectionTableOffset + kSectionHeaderSize * sections_.size());
    for (const auto& s : sections_) {
        offsets.push_back(next);
        // With file alignment 512, a section of 600 bytes at 1024 ends at 1624 and the next starts
        // at 2048.
        next = alignUp(next + s.data.size(), kFileAlignment);
    }
    return offsets;
}

std::optional<std::uint64_t> PeWriter::fileOffsetOf(std::uint32_t address) const
{
    const auto offsets = rawOffsets();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const std::uint32_t start = imageBase_ + sections_[i].virtualAddress;
        // Only bytes really written have a file offset; an address in the rest of a larger virtual
        // size gives nullopt.
        if (address >= start && address - start < sections_[i].data.size())
            return offsets[i] + (address - start);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> PeWriter::build(std::size_t fileSize) const
{
    const auto offsets = rawOffsets();
    std::uint32_t imageSize = kSectionAlignment;
    // The largest end counts, not the last, because sections with given addresses can come in any
    // order.
    for (const auto& s : sections_)
        imageSize = std::max<std::uint32_t>(imageSize, s.virtualAddress + static_cast<std::uint32_t>(alignUp(s.data.size(), kSectionAlignment)));

    ByteWriter w;
    // The word at byte 60 of the DOS header tells where the PE header starts.
    w.text("MZ").padTo(60).u32(kPeHeaderOffset);
    // The length is given because the signature holds two zero bytes, at which a plain C string
    // would end.
    w.padTo(kPeHeaderOffset).text(std::string_view("PE\0\0", 4));
    // File header.
    w.u16(kMachineI386).u16(static_cast<std::uint16_t>(sections_.size())).u32(0).u32(0).u32(0);
    w.u16(kOptionalHeaderSize).u16(kExecutableImage32);
    // Optional header: only the image base is read; the rest is what a linker would write.
    const std::size_t optional = w.size();
    w.u16(kOptionalMagic32).u8(6).u8(0);
    w.u32(0).u32(0).u32(0); // code, initialised and uninitialised data sizes
    w.u32(0).u32(0).u32(0); // entry point, base of code, base of data
    w.u32(imageBase_).u32(kSectionAlignment).u32(kFileAlignment);
    w.u16(4).u16(0).u16(0).u16(0).u16(4).u16(0); // system, image and subsystem versions
    w.u32(0).u32(imageSize).u32(static_cast<std::uint32_t>(firstRawOffset_)).u32(0);
    w.u16(2).u16(0); // subsystem (GUI), DLL characteristics
    w.u32(0x100000).u32(0x1000).u32(0x100000).u32(0x1000).u32(0).u32(16);
    // Fills the room of the 16 data directories announced just above.
    w.padTo(optional + kOptionalHeaderSize);
    assert(w.size() == kSectionTableOffset);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const auto& s = sections_[i];
        const auto rawSize = static_cast<std::uint32_t>(s.data.size());
        w.fixedText(".data" + std::to_string(i), 8);
        // Without an override, both size fields hold the number of bytes written.
        w.u32(s.virtualSize.value_or(rawSize)).u32(s.virtualAddress);
        w.u32(s.rawSizeField.value_or(rawSize)).u32(s.rawOffsetField.value_or(static_cast<std::uint32_t>(offsets[i])));
        w.u32(0).u32(0).u16(0).u16(0).u32(kReadableData);
    }
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // Uses the calculated offset even when the header's offset field was overridden.
        w.padTo(offsets[i]);
        w.bytes(sections_[i].data.data());
    }
    w.padTo(fileSize);
    return w.take();
}

} // namespace kit
