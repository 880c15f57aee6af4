#pragma once
// Textures inside G3DB chunks.
//
// Every texture starts with the same header: width and height (u16 at 0 and 2), a flags byte at
// 4 (model textures: a u32 whose low byte is used; bit 0 set = RGB565, clear = ARGB1555; bit 2
// set = vector-quantised, model textures only) and at 40 the offset of the texel data from the
// start of the G3DB body. Three kinds of texture use it:
// - named textures (level glints, weapon sprites, a hand's light sprites): the header lies 16
//   bytes after the texture's name, which is found by searching the file for the name followed
//   by a zero byte. A texture that is not square is a strip of square twiddled tiles along its
//   longer side, the side of a tile being the shorter side.
// - effect sprites (the effect reader decodes the header inside its records the same way);
// - model textures: square, 48-byte entries in a model's texture table, bounded by the G3DB
//   body. Plain ones are twiddled; vector-quantised ones are a code book of 256 entries of 2 x 2
//   texels followed by one entry byte per 2 x 2 block, the blocks in twiddled order.
// Named textures and effect sprites are bounded by the end of the file, not by the body.
//
// A side that is not a power of two makes some twiddled indices point past the texel data (a
// 64 x 40 texture reaches word 3199 of 2560): those texels read as the word 0.
#include "data/byte_reader.h"
#include "data/rgba_image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace duskward {

// The longest side of a texture.
inline constexpr std::uint32_t kTextureMaxSide = 1024;
// Layout of the texture header and of a model's texture table.
inline constexpr std::uint64_t kTextureFlagsAt = 4;
inline constexpr std::uint64_t kTextureDataOffsetAt = 40;
inline constexpr std::uint64_t kModelTextureEntrySize = 48;
// Named textures: the header starts this many bytes after the first byte of the name.
inline constexpr std::uint64_t kNamedTextureHeaderAfterName = 16;
inline constexpr std::uint32_t kTextureFlagRgb565 = 1u << 0;
inline constexpr std::uint32_t kTextureFlagVectorQuantised = 1u << 2;
// The code book of a vector-quantised texture: 256 entries of four 16-bit texels.
inline constexpr std::uint64_t kCodeBookSize = 256 * 4 * 2;

// A plain twiddled texture from the header at file offset `headerOffset`; its data lies at
// `bodyStart` + the header's data offset. False (and `out` empty) when a side is 0 or above
// 1024, or the width x height texels do not lie inside the file.
bool decodeTwiddledTexture(std::span<const std::uint8_t> file, std::uint64_t bodyStart, std::uint64_t headerOffset,
                           RgbaImage& out);

// The file offset of the first place at or after `from` where the bytes of `name` are followed
// by a zero byte; none when there is no such place (or `from` lies past the file).
std::optional<std::uint64_t> findTextureName(std::span<const std::uint8_t> file, std::uint64_t from,
                                             std::string_view name);

// The texture named `name` inside or after the G3DB chunk at `g3dbOffset`: the first match of
// the name from the chunk to the end of the file gives the header 16 bytes after it, decoded with
// the body start at `g3dbOffset` + 16. False when there is no match or the first match does not
// decode; `out` is then empty.
bool findTextureByName(std::span<const std::uint8_t> file, std::uint64_t g3dbOffset, std::string_view name,
                       RgbaImage& out);

// Reads the file `fileName` of `folder`, finds its G3DB chunk (passing over chunks of any tag) and
// the texture named `textureName` in it. False when the file cannot be read, has no G3DB chunk
// with a whole 16-byte header, or has no such texture.
bool readTextureFromFile(const std::string& folder, const std::string& fileName, std::string_view textureName,
                         RgbaImage& out);
// The same from the file's bytes.
bool readTextureFromBytes(std::span<const std::uint8_t> file, std::string_view textureName, RgbaImage& out);

// One entry of a model's texture table at body offset `entryOffset` of the G3DB body `body`
// (which bounds every read; the reader's flag is left alone). False (and `out` empty) when the
// entry does not fit, is not square, its side is not between 2 and 1024, or its data does not lie
// inside the body.
bool decodeModelTexture(ByteReader body, std::uint64_t entryOffset, RgbaImage& out);

} // namespace duskward
