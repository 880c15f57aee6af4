#pragma once
// Writers of the game's chunk container: chunks of any tag with their trailing tables, G3DB
// chunks, and the table at the start of a G3DB body.
#include "kit/byte_writer.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kit {

// Appends one chunk: the four tag letters, the payload size, the trailing count, the payload and
// `trailingCount` words (filled with 0xEEEEEEEE so that a reader that takes them shows).
void writeChunk(ByteWriter& out, std::string_view tag, std::span<const std::uint8_t> payload,
                std::uint32_t trailingCount = 0);
std::vector<std::uint8_t> chunk(std::string_view tag, std::span<const std::uint8_t> payload,
                                std::uint32_t trailingCount = 0);

// Appends one G3DB chunk: "G3DB", `unreadWord`, the body size, the trailing count, the body and
// the trailing words.
void writeG3dbChunk(ByteWriter& out, std::span<const std::uint8_t> body, std::uint32_t trailingCount = 0,
                    std::uint32_t unreadWord = 0);
std::vector<std::uint8_t> g3dbChunk(std::span<const std::uint8_t> body, std::uint32_t trailingCount = 0);

// A G3DB body that starts with its 36-byte table (all zero); records are appended after it and
// the table words point at them (body offsets).
class G3dbBodyWriter {
public:
    G3dbBodyWriter();

    ByteWriter& bytes() { return body_; }
    // The body offset at which the next appended byte goes.
    std::uint32_t here() const { return static_cast<std::uint32_t>(body_.size()); }

    void setObjects(std::uint32_t count, std::uint32_t tableOffset);
    void setCameraRecord(std::uint32_t offset);
    void setEffects(std::uint32_t count, std::uint32_t tableOffset);
    void setPropertyAnimations(std::uint32_t count, std::uint32_t tableOffset);

    const std::vector<std::uint8_t>& data() const { return body_.data(); }

private:
    ByteWriter body_;
};

} // namespace kit
