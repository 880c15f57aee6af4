#pragma once
// The game's spoken lines: the voice-line index, the voice archives and their ADX decoder, the
// `.wav` overrides and the table of who speaks a scene's line.
//
// A voice line is a number, its row in "Xa.txt" (a scrambled text file in the game folder): each
// row names an archive and an entry in it, "3,7" for entry 7 of "xa\Xa03.xa". An archive is an AFS
// file, a table of {offset, size} rows after an 8-byte header, and each entry is an ADX stream:
// 4-bit ADPCM in frames of a 2-byte scale and nibbles, predicted from the two samples before with
// coefficients that come from the stream's high-pass cutoff. The names of the entries are kept
// only in the game's executable, 16 per archive (data/sound_catalogue.h); they serve the user's
// overrides, "Dialog\<name>.wav", the play log and the hero letter of the line ("HA_..." are
// the lines of the hero whose model is "harrowell", "MI_..." those of "mireva").
//
// Every file here is untrusted: the index, the archives and the streams are bounded by the named
// limits below, an entry is read alone from its archive (header, row and entry, nothing else) and
// a failure is a false with its reason, never a crash or an allocation beyond what the data holds.
//
// `VoiceIndex` is filled once at start-up (`loadVoiceIndex`) and only read afterwards; the
// `Viewer` keeps it with the voice state (world/voice_lines.cpp plays the lines).
#include "data/sound_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// A row of the index: the number the scripts and scenes play.
using VoiceLine = std::int32_t;

// Where a line lives: an entry of a numbered archive.
struct VoiceLineEntry {
    std::int32_t archive = 0;
    std::int32_t entry = 0;

    bool operator==(const VoiceLineEntry&) const = default;
};

struct VoiceIndex {
    std::string xaFolder;     // the game folder joined with "xa"
    std::string dialogFolder; // the game folder joined with "Dialog"
    std::vector<VoiceLineEntry> lines;
    // Per archive, its 16 entry names (empty where the executable has none).
    std::vector<VoiceArchiveNames> archiveNames;
};

// The most lines of "Xa.txt" that are kept; the game has a few thousand. The rest are dropped
// with one play-log line.
inline constexpr std::size_t kMaxVoiceLines = std::size_t{1} << 20;
// The largest archive entry that is read: a voice line of several minutes is a few MB.
inline constexpr std::uint64_t kMaxVoiceEntryBytes = std::uint64_t{64} << 20;
// The lowest sample rate of a line that is played. The game's lines are at 22050 Hz; a stream
// that claims far less would only grow in the conversion to the mixer's 44100 Hz (one that says
// 1 Hz 44,100-fold) and is refused instead.
inline constexpr int kMinVoiceSampleRate = 8000;

// Fills the index from the game folder: "Xa.txt" and the archive names of "gloam4.exe". False,
// with no lines and no names, when "Xa.txt" cannot be read; otherwise true when it gave a line.
// A row that is empty or has no comma takes no number; the archive number is the decimal value
// at the row's start and the entry the one after its first comma (each saturating at the ends of
// the 32-bit range, 0 where there is none).
bool loadVoiceIndex(VoiceIndex& index, const std::string& gameFolder);
// Sets `dialogFolder` and fills `archiveNames` from the folder's executable; none when it is
// missing, not a program image or has no voice-name table.
void readVoiceArchiveNames(VoiceIndex& index, const std::string& gameFolder);
// Reads the rows of a descrambled "Xa.txt" into `lines` (emptied first); the number of rows past
// kMaxVoiceLines that were dropped.
std::size_t parseVoiceLines(std::string_view text, std::vector<VoiceLineEntry>& lines);

// The entry name of a line; empty for a line outside the index or an archive without names.
std::string voiceEntryName(const VoiceIndex& index, VoiceLine line);
// The line's override, "<dialogFolder>\<entry name>.wav", when that file exists (a game path: open
// it through resolveGamePath); empty otherwise, also for a line outside the index, an empty name
// and a name that holds a separator or would leave the folder.
std::string voiceWavPath(const VoiceIndex& index, VoiceLine line);
// The file name of an archive: "Xa%02d.xa" of its number ("Xa05.xa", "Xa123.xa").
std::string voiceArchiveName(std::int32_t archive);
// The archive's file in `xaFolder`.
std::string voiceArchivePath(const VoiceIndex& index, std::int32_t archive);

// Why a line gave no sound from its archive.
enum class VoiceReadError : std::int32_t {
    None = 0,
    NoLine,         // the number is outside the index
    Missing,        // no archive file, or not a regular file
    NotArchive,     // too short for the header or no "AFS"
    NoEntry,        // the entry is outside the archive's table
    EntryPastEnd,   // the entry's row or its bytes do not lie inside the archive
    EntryTooLarge,  // above kMaxVoiceEntryBytes
    Unreadable,     // a read of the file failed
    Damaged,        // the ADX stream fails its checks or gives no sample
    RateTooLow,     // below kMinVoiceSampleRate
};
// "no line", "missing", "not an archive", "no such entry", "entry past the end", "entry too
// large", "unreadable", "damaged stream", "rate too low"; empty for None.
const char* voiceReadErrorText(VoiceReadError error);

// Reads the line's entry from its archive and decodes it: 16-bit samples of its first channel and
// their rate. False, with the reason in `error` when given, for any failure above.
bool readVoiceFromArchive(const VoiceIndex& index, VoiceLine line, std::vector<std::int16_t>& samples, int& sampleRate,
                          VoiceReadError* error = nullptr);

// Decodes an ADX stream (4-bit, type 3) into the 16-bit samples of its first channel. `sampleRate`
// is set from the header whenever its 20 bytes are there, even when a later check fails. The
// output never holds more than the header's total nor more than the stream's frames can give.
// True when at least one sample came out.
bool decodeAdx(std::span<const std::uint8_t> bytes, std::vector<std::int16_t>& samples, int& sampleRate);

// The prediction coefficients of an ADX stream, in units of 1/4096: the second is applied to the
// sample before last. Exposed for the tests of the decoder.
struct AdxCoefficients {
    std::int32_t k1 = 0;
    std::int32_t k2 = 0;
};
AdxCoefficients adxCoefficients(std::uint32_t cutoff, std::int32_t sampleRate);

// The hero whose dialogue a voice file is: 'H' or 'M' (the first letter of that hero's model
// name) when the file name, after its last '/' or '\', is longer than 2 characters and begins with
// "HA_" or "MI_" in any case; 0 otherwise.
char speakingHeroOfVoiceFile(std::string_view fileName);

// ---- Who speaks a scene's line ----------------------------------------------------------------

// Speaker values: the hero, a scene character n - 1 (1..999), a level object n - 1000 (1000 on).
inline constexpr std::int32_t kVoiceSpeakerHero = 0;
inline constexpr std::int32_t kVoiceSpeakerNobody = -1;  // nobody seen
inline constexpr std::int32_t kVoiceSpeakerUnknown = -2; // the table has no such row
inline constexpr std::int32_t kVoiceSpeakerFirstObject = 1000;

// A row of the speaker table: a scene name in lower case with '\' separators and no extension
// ("cs\a100_101", "radio\radio_c"), a line said in it and who says it.
struct VoiceSpeakerRow {
    std::string_view scene;
    VoiceLine line = 0;
    std::int32_t speaker = kVoiceSpeakerNobody;
};

// The table built into the program (audio/voice_speakers.cpp).
std::span<const VoiceSpeakerRow> builtInVoiceSpeakers();

// A scene file's name as the table keeps it: leading '\' and '/' dropped, lower case, '/' made
// '\', and the extension cut (from the last '.' when no '\' follows it).
std::string voiceSceneKey(std::string_view sceneName);

// The speaker of the first row with the line and the scene (any spelling `voiceSceneKey` takes);
// kVoiceSpeakerUnknown when there is none.
std::int32_t lookUpVoiceSpeaker(std::string_view sceneName, VoiceLine line,
                                std::span<const VoiceSpeakerRow> table = builtInVoiceSpeakers());

} // namespace duskward
