#pragma once
// Saved games: small text files in the `UserData` folder, "save00.sav" to "save15.sav" for the
// sixteen slots of the inventory's save dialog and "quick.sav" for the quick-save key.
//
// A save file is one line "DuskwardSave 1" (the tag and the format version), then one keyword per
// line with its values, separated by single spaces, every line ending in a line feed. Integers
// are decimal, the creatures' packed words unsigned; floats carry 9 significant digits, so that a
// place reads back exactly (older files with 6 still read); byte blocks are two hex digits a byte,
// "-" when empty. The keywords, in the order the writer puts them:
//
//   label        the text the slot lists show, to the end of the line
//   musicfile    a song file loaded in the game (one line each)
//   musicchannel channel, left, right, section, times, sequence name (one line per channel)
//   musicheard   channel, heard left, heard right (for channels that were heard)
//   hero level camera      one integer each
//   place        x y z;  heading: one float
//   flashlight   1 or 0;  hands: the hero's hand and model variant
//   life         the progress's life
//   levels story done objects   the progress's byte blocks in hex
//   actors       slot word word ... for every stored creature slot, then -1
//   pair         the two values of the level scripts (`ProgressState::scriptValues`)
//   ranked       a count, then message and rank of each queued radio message
//   items        a count, then item and count of each inventory entry
//   chosen       the item taken last;  noted: a count, then the ids
//   clips        a count, then weapon and rounds, ascending weapon numbers
//   timers       milliseconds and entry of each of the 16 script timers
//   variables    the level scripts' shared memory in hex
//
// Reading is line by line, in any order; a line of a keyword the reader does not know is skipped,
// and values missing at the end of a line keep what the reader had. Lists are appended to within
// one read, each line capped (64 radio pairs, 256 items, 256 noted ids, 64 clips), so two "items"
// lines give both sets. Older files kept no lights-on bits: a file whose levels 0-151 lack every
// 0x20 bit gets them all.
//
// A save must never be lost or half loaded: the reader refuses, untouched, a file that is missing,
// larger than 1 MiB (it is not read whole), holds a NUL byte, does not end in a line feed (it was
// cut), starts with anything but the tag and version 1 (a newer or foreign file), or holds a value
// of a known keyword that is not of its type (hex blocks included). The writer builds the whole
// text first and replaces the file atomically, so a failed write keeps the old file.
#include "audio/music_player.h"
#include "data/progress_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

inline constexpr std::int32_t kSaveFormatVersion = 1;
inline constexpr std::int32_t kSaveSlotCount = 16;
inline constexpr std::uint64_t kSaveFileLimit = std::uint64_t{1} << 20;
inline constexpr const char* kQuickSaveName = "quick";

struct SaveGame {
    std::string label;
    std::int32_t hero = 0;    // index into the `Viewer`'s heroes
    std::int32_t level = 1;   // level number
    std::int32_t camera = -1; // camera number, -1 none
    std::array<float, 3> place{};
    float heading = 0.0f;
    bool flashlight = true;
    std::array<std::int32_t, 2> hands{1, 0}; // the hero's current hand and model variant
    ProgressState progress;
    bool clipsRead = false; // the file had a "clips" line
    std::vector<std::uint8_t> scriptVariables;
    std::vector<std::string> musicFiles;
    std::vector<MusicChannelState> musicChannels;

    bool operator==(const SaveGame&) const = default;
};

// "save%02d" of a slot.
std::string saveSlotName(std::int32_t slot);

// Two lower-case hex digits per byte; "-" for no bytes.
std::string hexEncode(const std::uint8_t* bytes, std::size_t count);
// The bytes of hex text, pairs of digits (either case) from the start; a last odd digit is
// dropped and "-" gives none. False, with `out` untouched, when a character is not a hex digit.
bool hexDecode(std::string_view text, std::vector<std::uint8_t>& out);
// Decodes hex text over the first bytes of a block, at most its size; the bytes beyond those
// decoded keep their values. False, with the block untouched, for a character that is not a hex
// digit.
bool readHexBlock16(std::string_view text, std::array<std::uint8_t, 16>& block);
bool readHexBlock256(std::string_view text, std::array<std::uint8_t, 256>& block);

// Whether a song or sequence name can stand in a save line: not empty, and without white space
// or control characters.
bool isSaveToken(std::string_view name);

// The whole text of a save file. Song files and channels whose names cannot stand in a line are
// left out, and the label loses line breaks and NUL bytes.
std::string saveGameText(const SaveGame& save);
// Writes the save as "<name>.sav" in `UserData`, replacing the old file atomically; false when
// the file could not be written (the old one is then as it was).
bool writeSaveGame(const std::string& name, const SaveGame& save);

// Reads save text into `save`, which is reset to the defaults first. False, with `save` untouched
// and the reason in `reason` when given, when the text is refused.
bool parseSaveGame(std::string_view text, SaveGame& save, std::string* reason = nullptr);
// Reads "<name>.sav" from `UserData`. False, with `save` untouched, when the file is refused;
// `reason` then says why ("missing" for a file that is not there).
bool readSaveGame(const std::string& name, SaveGame& save, std::string* reason = nullptr);

// What a save slot holds, read once for the save dialog and the load menu.
struct SaveSlot {
    std::string name;  // "quick" or "save%02d"
    bool used = false; // the file was read
    bool missing = false; // there is no file: the slot is free
    std::string label; // the save's label when used
    std::string refusal; // why an existing file was refused
};

struct SaveSlots {
    SaveSlot quick;
    std::array<SaveSlot, kSaveSlotCount> numbered;
};

// Reads the quick save and the sixteen slots.
SaveSlots readSaveSlots();

} // namespace duskward
