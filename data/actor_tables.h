#pragma once
// The game's two small tables kept as scrambled, semicolon-separated text files: "NpcCarac.csv",
// the values of the sixteen actor kinds (kinds of creature), and one weapon table per hero
// ("<first letter of the hero's word>weap.csv"), both in the game folder.
//
// Both files are text once descrambled: lines end at '\n' (a '\r' before it stays part of the
// line's last field), fields are the pieces between ';' characters, a ';' at the very end of a
// line makes no empty last field, and numbers are read as the C library's decimal conversion
// into a 32-bit value reads them (leading white space, one sign, digits up to the first other
// character; no digits give 0; values beyond 32 bits saturate).
//
// "NpcCarac.csv": blank lines are ignored everywhere; the first line left is a header. Then a
// block per kind: a block row (the kind's name, its id 0-15) and 32 value rows (a blank first
// field, the value in the fifth field).
//
// Weapon table: every line that starts with a decimal digit is a weapon row of at least twelve
// fields (number; name; plain flag; aims-at-target flag; shots per clip; shots per box; rounds
// per shot; damage; shot interval; weapon item; ammunition item; hit reaction). Other lines are
// headers and comments.
//
// Both readers are lenient: they keep what they could read and tell by their result whether the
// whole file was as expected; their callers go on either way.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

inline constexpr std::size_t kActorKindCount = 16;
inline constexpr std::size_t kActorKindValueCount = 32;

// The values of an actor kind that the world reads.
enum ActorKindValue : std::size_t {
    kKindStartingLife = 1, // taken when an actor's life is unset; 1 for a kind without data
    kKindHitDamage = 2,    // one hit of the creature's attack (negative: none)
    kKindBiteDamage = 4,   // per step while the creature holds the hero (negative: 0)
    kKindGrabFirst = 5,    // the two numbers handed on when the creature grabs the hero
    kKindGrabSecond = 6,   // (1 and 1 for a kind without data)
    kKindBreakFreeCost = 7, // the life the creature loses when the hero breaks free (negative: 0)
};

// One kind of actor. A fresh entry has an empty name and all values 0; an entry whose name is
// empty counts as a kind without data.
struct NpcCaracEntry {
    std::string name; // the block row's first field, trailing spaces removed
    std::array<std::int16_t, kActorKindValueCount> values{}; // in file order

    bool hasData() const { return !name.empty(); }
    bool operator==(const NpcCaracEntry&) const = default;
};

// The sixteen actor kinds, indexed by the kind of a level actor (0-15).
using NpcCaracTable = std::array<NpcCaracEntry, kActorKindCount>;

// The entry of a kind, or null for a kind outside 0-15.
const NpcCaracEntry* findActorKind(const NpcCaracTable& table, std::int32_t kind);

// One weapon of a hero. A default row stands for no weapon: number, shot interval, weapon item
// and ammunition item -1, an empty name, both flags false, every other value 0.
struct WeaponTableRow {
    // The number after "/weapon" in the name of the hero's model variant for this weapon; keys
    // the rounds loaded per weapon and picks the HUD's ammunition pictures.
    std::int32_t number = -1;
    std::string name; // kept; nothing reads it
    bool plainFlag = false; // kept; nothing reads it
    bool aimsAtTarget = false; // aiming turns toward the chosen target only when set
    std::int32_t shotsPerClip = 0;
    std::int32_t shotsPerBox = 0;
    std::int32_t roundsPerShot = 0; // a shot needs at least max(roundsPerShot, 1) rounds loaded
    std::int32_t clipRounds = 0;    // shotsPerClip x roundsPerShot, wrapped to 32 bits
    std::int32_t boxRounds = 0;     // shotsPerBox x roundsPerShot, wrapped to 32 bits
    std::int32_t damage = 0;        // one hit on a creature
    std::int32_t shotInterval = -1; // ms between shots of a hold-to-fire weapon; 0 or less: none
    std::int32_t weaponItem = -1;
    std::int32_t ammunitionItem = -1;
    std::int32_t hitReaction = 0; // 1 and 2 select a creature's two hit reactions

    bool operator==(const WeaponTableRow&) const = default;
};

// Reads "NpcCarac.csv" of the data folder into the table: each block fills the entry of its id
// (name and 32 values, zeros after the values read), entries that the file does not name keep
// what they held. False, with the table untouched, when the file cannot be read; false also when
// anything in it is not as expected (a stray or short row, a block of fewer than 32 values, an id
// outside 0-15), after reading what could be read.
bool readNpcCarac(const std::string& dataFolder, NpcCaracTable& table);

// The same over the descrambled text.
bool parseNpcCarac(std::string_view text, NpcCaracTable& table);

// Reads the named weapon table of the data folder into `rows`, replacing its contents. False,
// with `rows` untouched, when the file cannot be read; false at the first data line of fewer than
// twelve fields (the rows above it stay) and when there is no data line at all.
bool readWeaponTable(const std::string& dataFolder, const std::string& fileName, std::vector<WeaponTableRow>& rows);

// The same over the descrambled text.
bool parseWeaponTable(std::string_view text, std::vector<WeaponTableRow>& rows);

// True when the line is empty or holds only ' ', '\t' and '\r'.
bool isBlankLine(std::string_view line);

// The fields of a line: the pieces between ';' characters; a ';' at the very end makes no empty
// last field, two in a row make an empty field. An empty line has no fields.
std::vector<std::string> splitSemicolonFields(std::string_view line);

inline constexpr const char* kNpcCaracFileName = "NpcCarac.csv";

} // namespace duskward
