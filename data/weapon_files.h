#pragma once
// Weapon and hand files: the model files of a hero's weapon and hand variants.
//
// A weapon file starts with a "WEAP" chunk, a hand file with a "HAND" chunk; the G3DB chunk with
// the file's models, effects, property animations and sprite textures follows. The payload starts
// at file offset 12; the offsets below are file offsets.
//
// WEAP: the model index of the weapon (i16 at 16; 0 or below means none), the weapon kind (i16 at
// 20), seven byte indices (24-30; 255 means none), eight slot pairs (32-47: a kind byte and an
// index byte; kind 1 names an effect of the file, kind 3 a property animation, other kinds mean
// nothing), the payload offset of an optional second block (u32 at 48; 0 = none) and from 52 to
// the end of the payload the animation rows, ten i16 animation numbers each. The 32-byte second
// block holds a second model index (i16 at 0), three byte indices (8-10) and eight slot pairs
// (16-31).
//
// HAND: the light that the hand carries: a colour (bytes 16-18, 7-bit channels), the beam colour
// (the low 24 bits of the u32 at 20), three values (28-30), the on byte (32) and the beam mode
// (33). Its G3DB chunk, taken right after the HAND payload, holds the light's sprite textures
// "FLARE", "GLOW" and "LINE".
//
// Each reader reads the whole file again from the folder and file name it is given; the overloads
// over a file's bytes let a caller read it once.
#include "data/rgba_image.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// One animation row of a weapon file: the animation numbers that the hero's movement states pick
// from by column (the first column serves when the chosen one gives no animation).
struct WeaponAnimationRow {
    std::array<std::int16_t, 10> animations{};

    bool operator==(const WeaponAnimationRow&) const = default;
};

// The second block of a weapon file (a second model, such as a muzzle flash or a beam).
struct WeaponSecondBlock {
    std::int32_t modelIndex = -1;
    std::array<std::int32_t, 3> byteIndices{-1, -1, -1}; // -1 = none
    std::vector<std::int32_t> effectsLow;                // effect indices of pairs 0-3
    std::vector<std::int32_t> effectsHigh;               // effect indices of pairs 4-7
    std::vector<std::int32_t> propertyAnimationsLow;     // property animation indices of pairs 0-3
    std::vector<std::int32_t> propertyAnimationsHigh;    // property animation indices of pairs 4-7

    bool operator==(const WeaponSecondBlock&) const = default;
};

// The light of a hand file (the flashlight).
struct HandLight {
    bool on = false;
    std::uint8_t beamMode = 0;   // bits 0 and 1 choose the beam's shape
    std::uint32_t colour = 0;     // red in bits 0-7, green 8-15, blue 16-23, alpha 0
    std::uint32_t beamColour = 0; // the low 24 bits of the word at 20 (red, green, blue bytes)
    std::array<std::uint8_t, 3> values{};
    RgbaImage flare; // the sprites: empty unless the light is on and the texture is found
    RgbaImage glow;
    RgbaImage line;

    bool operator==(const HandLight&) const = default;
};

// The model index (-1 first), the effect indices of the slot pairs of kind 1 (emptied first), the
// number of them among pairs 0-3 (when asked for), and the property animation indices of the
// pairs of kind 3 appended to the list for pairs 0-3 or 4-7 (when given; not emptied). False when
// the file cannot be read, is shorter than 48 bytes or is not a weapon file.
bool readWeaponSlots(const std::string& folder, const std::string& file, std::int32_t& modelIndex,
                     std::vector<std::int32_t>& effectIndices, std::int32_t* firstHalfEffectCount,
                     std::vector<std::int32_t>* propertyAnimationsLow, std::vector<std::int32_t>* propertyAnimationsHigh);
bool readWeaponSlots(std::span<const std::uint8_t> file, std::int32_t& modelIndex,
                     std::vector<std::int32_t>& effectIndices, std::int32_t* firstHalfEffectCount,
                     std::vector<std::int32_t>* propertyAnimationsLow, std::vector<std::int32_t>* propertyAnimationsHigh);

// The second block, reset first. True only when the block lies inside the payload and the file
// and its model index is above 0 (a block with model index 0 or below is still read).
bool readWeaponSecondSlots(const std::string& folder, const std::string& file, WeaponSecondBlock& out);
bool readWeaponSecondSlots(std::span<const std::uint8_t> file, WeaponSecondBlock& out);

// The animation rows, replacing `out`. False, with `out` left as it was, when the file cannot be
// read, is not a weapon file or is shorter than its payload claims.
bool readWeaponRecords(const std::string& folder, const std::string& file, std::vector<WeaponAnimationRow>& out);
bool readWeaponRecords(std::span<const std::uint8_t> file, std::vector<WeaponAnimationRow>& out);

// The weapon kind, -1 when the file cannot be read, is shorter than 52 bytes or is not a weapon
// file.
std::int16_t readWeaponWord(const std::string& folder, const std::string& file);
std::int16_t readWeaponWord(std::span<const std::uint8_t> file);

// The seven byte indices (255 becomes -1). False, with `out` left as it was, when the file cannot
// be read, is shorter than 52 bytes or is not a weapon file.
bool readWeaponByteIndices(const std::string& folder, const std::string& file, std::array<std::int32_t, 7>& out);
bool readWeaponByteIndices(std::span<const std::uint8_t> file, std::array<std::int32_t, 7>& out);

// The hand's light, reset first. False when the file cannot be read, is shorter than 36 bytes or
// is not a hand file. A sprite that is missing or does not decode stays empty.
bool readHandLight(const std::string& folder, const std::string& file, HandLight& out);
bool readHandLight(std::span<const std::uint8_t> file, HandLight& out);

} // namespace duskward
