// The save file: building its text, parsing it back, and the slot names. The format and what the
// reader refuses are described at the top of save_game.h.
#include "world/save_game.h"

#include "common/files.h"
#include "common/paths.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace duskward {
namespace {

// saveGameText writes this tag and parseSaveGame compares it letter for letter, so a changed tag
// makes every existing save refused. The refusal text in parseSaveGame spells tag and version out
// by hand and has to follow any change here.
constexpr const char* kSaveTag = "DuskwardSave";
constexpr const char* kSaveExtension = ".sav";
// Significant digits of a float: enough for every float to read back as itself.
constexpr int kFloatDigits = 9;
// Most values read from one line of each list.
constexpr std::int32_t kRankedPerLine = 64;
constexpr std::int32_t kItemsPerLine = 256;
constexpr std::int32_t kNotedPerLine = 256;
constexpr std::int32_t kClipsPerLine = 64;
// One half of kLevelLitBits: parseSaveGame looks for this bit on levels 0-151 and sets it on all
// of them when none has it.
constexpr std::uint8_t kLitHalf = 0x20;
constexpr char kHexDigits[] = "0123456789abcdef";

// The line feed is not listed because parseSaveGame has already split the text at it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The value 0-15 of a hex digit, or -1 for any other character. hexDecode tests every character
// against -1 before it combines any, so the -1 never gets into a byte.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes into a temporary first, so a bad digit leaves the block as it was. Bytes beyond N are
// dropped, and a short text changes only the front: "ff00" sets bytes 0 and 1 and keeps the rest.
template <std::size_t N>
bool readHexBlock(std::string_view text, std::array<std::uint8_t, N>& block)
{
    std::vector<std::uint8_t> bytes;
    if (!hexDecode(text, bytes))
        return false;
    std::copy_n(bytes.begin(), std::min(bytes.size(), N), block.begin());
    return true;
}

// The values of one line after its keyword. A value that is not there (the line ended) is
// missing, which is no fault: the caller keeps what it had. A value that is there but is not of
// its type marks the line bad, and the whole file is refused.
class LineValues {
public:
    // Keeps only a view, so the text being parsed has to outlive this object and the tokens taken
    // from it.
    explicit LineValues(std::string_view rest) : rest_(rest) {}

    // Takes the next run of non-blank characters off the front of the line. At the end of the line
    // it returns false and leaves `out` alone.
    bool token(std::string_view& out)
    {
        std::size_t start = 0;
        while (start < rest_.size() && isSpace(rest_[start]))
            ++start;
        if (start == rest_.size())
            return false;
        std::size_t end = start;
        while (end < rest_.size() && !isSpace(rest_[end]))
            ++end;
        out = rest_.substr(start, end - start);
        // The separator after the token stays in `rest_`; the "label" branch of parseLine counts
        // on that and takes off exactly one space.
        rest_.remove_prefix(end);
        return true;
    }

    // False means either missing or bad, and `value` is unchanged in both cases; bad() tells the
    // two apart. After the first bad value no more numbers are read, so a chain of calls can
    // simply stop at the first false.
    template <typename T>
    bool number(T& value)
    {
        std::string_view text;
        if (bad_ || !token(text))
            return false;
        T read{};
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
        // The whole token has to be used up: "12x" parses as 12 but stops before the x, so it is
        // refused, as is a number too large for T.
        if (error != std::errc() || end != text.data() + text.size()) {
            fail(text);
            return false;
        }
        value = read;
        return true;
    }

    // The next value, read by `decode` (a hex block's reader), which is false for a value that is
    // not its kind.
    template <typename Decode>
    void hex(Decode decode)
    {
        std::string_view text;
        if (!bad_ && token(text) && !decode(text))
            fail(text);
    }

    std::string_view rest() const { return rest_; }
    bool bad() const { return bad_; }
    // The value that made the line bad, for the refusal message; empty while bad() is false.
    const std::string& badValue() const { return badValue_; }

private:
    void fail(std::string_view text)
    {
        bad_ = true;
        // A copy of at most 40 characters, so that a huge token does not end up whole in the
        // message shown for the slot.
        badValue_.assign(text.substr(0, 40));
    }

    std::string_view rest_;
    bool bad_ = false;
    std::string badValue_;
};

// to_chars ignores the locale, so the decimal sign is a point on every system and from_chars in
// LineValues can read it back. Nine digits with sign, point and exponent stay well inside the 32
// characters.
void appendFloat(std::string& text, float value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, kFloatDigits);
    text.append(digits, end.ptr);
}

// The 24 characters hold any 64-bit integer (at most 20 characters with its sign). Byte types come
// out as numbers too: a message of 65 is written "65", not "A".
template <typename T>
void appendNumber(std::string& text, T value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

// Appends " value" for each value.
template <typename... T>
void appendValues(std::string& text, T... values)
{
    ((text += ' ', appendNumber(text, values)), ...);
}

// For values that are already text. Exactly one space follows the keyword, which is the one the
// "label" branch of parseLine removes.
void appendLine(std::string& text, const char* keyword, const std::string& value)
{
    text += keyword;
    text += ' ';
    text += value;
    text += '\n';
}

// Reads `count` then at most min(count, cap) items with `readOne`, which returns false when its
// values are missing (the rest of the line is then left).
template <typename ReadOne>
void readCountedList(LineValues& values, std::int32_t cap, ReadOne readOne)
{
    // The count starts at 0, so a line without one adds nothing, and a negative count does not
    // enter the loop. With a cap of 64, a count of 100 reads 64 entries and leaves the rest of the
    // line unread; a count of 3 with two entries present gives two.
    std::int32_t count = 0;
    if (!values.number(count))
        return;
    for (std::int32_t i = 0; i < std::min(count, cap); ++i)
        if (!readOne())
            return;
}

// One line of the file into the save; false when a value is not of its type.
bool parseLine(std::string_view keyword, LineValues& values, SaveGame& save)
{
    // Each branch writes straight into `save`, also on a line that turns out bad halfway. That
    // does no harm because parseSaveGame passes a scratch save and drops it on a refusal.
    ProgressState& progress = save.progress;
    Inventory& inventory = progress.inventory;
    if (keyword == "label") {
        // Takes the raw rest of the line instead of tokens, so blanks inside the label survive.
        // Only the one separating space goes: a label that itself begins with a space keeps it.
        std::string_view rest = values.rest();
        if (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        save.label.assign(rest);
    } else if (keyword == "musicfile") {
        std::string_view name;
        if (values.token(name))
            save.musicFiles.emplace_back(name);
    } else if (keyword == "musicchannel") {
        // The channel is added even when the line ends early, with defaults for what is missing;
        // only a bad value keeps it out. The name comes last, after the five numbers.
        MusicChannelState channel; // heard levels -1: none
        channel.channel = -1;
        std::string_view name;
        if (values.number(channel.channel) && values.number(channel.left) && values.number(channel.right) &&
            values.number(channel.section) && values.number(channel.times) && values.token(name))
            channel.sequence.assign(name);
        if (!values.bad())
            save.musicChannels.push_back(std::move(channel));
    } else if (keyword == "musicheard") {
        std::int32_t channel = -1;
        std::int32_t left = -1;
        std::int32_t right = -1;
        if (values.number(channel) && values.number(left))
            values.number(right);
        // Applies to channels read so far, so a "musicheard" line has to come after its
        // "musicchannel" line, as the writer arranges. Several channels with the same number all
        // get the levels.
        for (MusicChannelState& state : save.musicChannels) {
            if (state.channel != channel)
                continue;
            state.lastLeft = left;
            state.lastRight = right;
        }
    } else if (keyword == "hero") {
        values.number(save.hero);
    } else if (keyword == "level") {
        values.number(save.level);
    } else if (keyword == "camera") {
        values.number(save.camera);
    } else if (keyword == "life") {
        values.number(progress.life);
    } else if (keyword == "chosen") {
        values.number(inventory.chosen);
    } else if (keyword == "place") {
        if (values.number(save.place[0]) && values.number(save.place[1]))
            values.number(save.place[2]);
    } else if (keyword == "heading") {
        values.number(save.heading);
    } else if (keyword == "flashlight") {
        // A "flashlight" line without a value means on, and so does any number other than 0.
        std::int32_t on = 1;
        values.number(on);
        save.flashlight = on != 0;
    } else if (keyword == "hands") {
        if (values.number(save.hands[0]))
            values.number(save.hands[1]);
    } else if (keyword == "pair") {
        if (values.number(progress.scriptValues[0]))
            values.number(progress.scriptValues[1]);
    } else if (keyword == "levels") {
        values.hex([&](std::string_view hex) { return readHexBlock256(hex, progress.levels); });
    } else if (keyword == "story") {
        values.hex([&](std::string_view hex) { return readHexBlock16(hex, progress.story); });
    } else if (keyword == "done") {
        values.hex([&](std::string_view hex) { return readHexBlock16(hex, progress.done); });
    } else if (keyword == "objects") {
        values.hex([&](std::string_view hex) { return readHexBlock256(hex, progress.objects); });
    } else if (keyword == "variables") {
        values.hex([&](std::string_view hex) { return hexDecode(hex, save.scriptVariables); });
    } else if (keyword == "actors") {
        std::int32_t slot = 0;
        // Ends at the -1 the writer puts last, at the end of the line or at a bad value. A slot
        // whose two words are not both there is not stored.
        while (values.number(slot) && slot >= 0) {
            ActorProgress words;
            if (!values.number(words.packedState) || !values.number(words.packedMode))
                break;
            // The words of a slot number out of range have been read by now and are merely
            // dropped, so the next slot number is still taken from the right place.
            if (isProgressSlot(slot))
                progress.actors[static_cast<std::size_t>(slot)] = words;
        }
    } else if (keyword == "ranked") {
        readCountedList(values, kRankedPerLine, [&] {
            std::int32_t message = 0;
            std::int32_t rank = 0;
            if (!values.number(message) || !values.number(rank))
                return false;
            // Both numbers are cut to their low byte, the size a queue entry has: 300 becomes 44.
            progress.radioQueue.push_back(
                {static_cast<std::uint8_t>(message & 0xFF), static_cast<std::uint8_t>(rank & 0xFF)});
            return true;
        });
    } else if (keyword == "items") {
        readCountedList(values, kItemsPerLine, [&] {
            ItemCount entry;
            if (!values.number(entry.item) || !values.number(entry.count))
                return false;
            // Added only once both numbers are there, so a cut line leaves no half entry. Entries
            // with the same item are not merged.
            inventory.items.push_back(entry);
            return true;
        });
    } else if (keyword == "noted") {
        readCountedList(values, kNotedPerLine, [&] {
            std::int32_t id = 0;
            if (!values.number(id))
                return false;
            inventory.noted.push_back(id);
            return true;
        });
    } else if (keyword == "clips") {
        readCountedList(values, kClipsPerLine, [&] {
            std::int32_t weapon = 0;
            std::int32_t rounds = 0;
            if (!values.number(weapon) || !values.number(rounds))
                return false;
            // Stored by weapon number: if a weapon appears twice, the later rounds replace the
            // earlier ones.
            inventory.clips[weapon] = rounds;
            return true;
        });
        // Set for any "clips" line, also one with a count of 0, so that a save with no clips can
        // be told from a file without the line.
        save.clipsRead = true;
    } else if (keyword == "timers") {
        // Timers are filled in order from timer 0. Those the line does not reach stay at their
        // defaults, which means off. The values go directly into the timer, so a time without its
        // entry is still kept.
        for (ScriptTimer& timer : progress.timers)
            if (!values.number(timer.millisecondsLeft) || !values.number(timer.entryId))
                break;
    }
    // A line with an unknown keyword matches no branch and reads no value, so it is not bad and
    // gets through here as skipped.
    return !values.bad();
}

// Reads a save file; `missing` tells a file that is not there from one that was refused. The
// file's kind and size are looked at first, so that a folder of the name or a huge file is named
// as such and never read; the read itself refuses a file that has grown past the limit since.
bool readSaveFile(const std::string& name, SaveGame& save, std::string* reason, bool* missing)
{
    const auto refuse = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Cleared before any return, so the caller can rely on the flag whatever the outcome.
    if (missing)
        *missing = false;
    const std::string folder = getUserDataFolder();
    const std::string path = folder + name + kSaveExtension;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(utf8Path(path), error);
    // Without a user data folder there is nowhere a save could be, which counts as a missing file
    // and not as a failure.
    if (folder.empty() || status.type() == std::filesystem::file_type::not_found) {
        if (missing)
            *missing = true;
        return refuse("missing");
    }
    // When the status query itself fails, the type is not regular either; `error` decides which of
    // the two reasons is given.
    if (status.type() != std::filesystem::file_type::regular)
        return refuse(error ? "cannot be read" : "not a file");
    const std::uintmax_t size = std::filesystem::file_size(utf8Path(path), error);
    // A failed size query is passed over here, since the read below has the same limit and reports
    // its own failure.
    if (!error && size > kSaveFileLimit)
        return refuse("larger than 1 MiB");
    std::vector<std::uint8_t> bytes;
    if (!readFileBytes(path, bytes, kSaveFileLimit))
        return refuse("cannot be read");
    // The view points into `bytes`, which lives until the parse returns; the parser copies what it
    // keeps into the save.
    return parseSaveGame(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), save, reason);
}

} // namespace

// Slot 3 gives "save03" and slot 12 "save12". The name is also the file name without its
// extension, so another pattern would no longer find existing saves.
std::string saveSlotName(std::int32_t slot)
{
    char name[24];
    std::snprintf(name, sizeof name, "save%02d", static_cast<int>(slot));
    return name;
}

// A lone "-" stands for no bytes because an empty value would look to the reader like a missing
// one, which keeps the old content instead of clearing it.
std::string hexEncode(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return "-";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The text "a7f" gives one byte, 10 * 16 + 7 = 167, and the f is dropped.
bool hexDecode(std::string_view text, std::vector<std::uint8_t>& out)
{
    if (text == "-") {
        out.clear();
        return true;
    }
    // The odd last character is checked as well, although it is not used.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return hexValue(c) >= 0; }))
        return false;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(hexValue(text[2 * i]) << 4 | hexValue(text[2 * i + 1]));
    out = std::move(bytes);
    return true;
}

bool readHexBlock16(std::string_view text, std::array<std::uint8_t, 16>& block)
{
    return readHexBlock(text, block);
}

bool readHexBlock256(std::string_view text, std::array<std::uint8_t, 256>& block)
{
    return readHexBlock(text, block);
}

// Names are written bare between blanks, so a blank inside one would cut it short when read back,
// and an empty one would be taken for a missing value.
bool isSaveToken(std::string_view name)
{
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        // Unsigned, so that the bytes of UTF-8 letters, 0x80 and above, are not taken for control
        // characters where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7F;
    });
}

// Lines whose order matters to the reader are the tag, which has to be first, and the channels,
// which have to precede their heard levels.
std::string saveGameText(const SaveGame& save)
{
    const ProgressState& progress = save.progress;
    const Inventory& inventory = progress.inventory;
    std::string text;
    text += kSaveTag;
    appendValues(text, kSaveFormatVersion);
    text += '\n';

    std::string label = save.label;
    // A line break would end the label early and turn its remainder into a line of its own,
    // perhaps with a known keyword. A NUL byte would make parseSaveGame refuse the whole file.
    std::erase_if(label, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    appendLine(text, "label", label);
    for (const std::string& file : save.musicFiles)
        if (isSaveToken(file))
            appendLine(text, "musicfile", file);
    for (const MusicChannelState& c : save.musicChannels) {
        if (!isSaveToken(c.sequence))
            continue;
        text += "musicchannel";
        appendValues(text, c.channel, c.left, c.right, c.section, c.times);
        text += ' ';
        text += c.sequence;
        text += '\n';
    }
    for (const MusicChannelState& c : save.musicChannels) {
        // The same name test as in the loop above, so that no heard levels are written for a
        // channel that was left out. A negative left level means there is nothing heard to store.
        if (!isSaveToken(c.sequence) || c.lastLeft < 0)
            continue;
        text += "musicheard";
        appendValues(text, c.channel, c.lastLeft, c.lastRight);
        text += '\n';
    }

    const auto intLine = [&text](const char* keyword, auto... values) {
        text += keyword;
        appendValues(text, values...);
        text += '\n';
    };
    intLine("hero", save.hero);
    intLine("level", save.level);
    intLine("camera", save.camera);
    text += "place";
    for (const float value : save.place) {
        text += ' ';
        appendFloat(text, value);
    }
    // Starts with the line feed that closes the "place" line; "items", "clips" and "timers" below
    // close the line before them in the same way. Moving one of these lines means moving its line
    // feed as well.
    text += "\nheading ";
    appendFloat(text, save.heading);
    text += '\n';
    intLine("flashlight", save.flashlight ? 1 : 0);
    intLine("hands", save.hands[0], save.hands[1]);
    intLine("life", progress.life);
    appendLine(text, "levels", hexEncode(progress.levels.data(), progress.levels.size()));
    appendLine(text, "story", hexEncode(progress.story.data(), progress.story.size()));
    appendLine(text, "done", hexEncode(progress.done.data(), progress.done.size()));
    appendLine(text, "objects", hexEncode(progress.objects.data(), progress.objects.size()));

    text += "actors";
    for (std::size_t slot = 0; slot < progress.actors.size(); ++slot) {
        const ActorProgress& words = progress.actors[slot];
        // Bit 0 marks a slot with a stored state. Other slots are not written and come back as the
        // defaults; with none stored the line is just "actors -1".
        if ((words.packedState & 1u) != 0)
            appendValues(text, slot, words.packedState, words.packedMode);
    }
    text += " -1\n";
    intLine("pair", progress.scriptValues[0], progress.scriptValues[1]);

    text += "ranked";
    // The count goes first because readCountedList needs it to know how many entries to take.
    appendValues(text, progress.radioQueue.size());
    for (const RadioQueueEntry& entry : progress.radioQueue)
        appendValues(text, entry.message, entry.rank);
    text += "\nitems";
    appendValues(text, inventory.items.size());
    for (const ItemCount& entry : inventory.items)
        appendValues(text, entry.item, entry.count);
    text += '\n';
    intLine("chosen", inventory.chosen);
    text += "noted";
    appendValues(text, inventory.noted.size());
    for (const std::int32_t id : inventory.noted)
        appendValues(text, id);
    text += "\nclips";
    appendValues(text, inventory.clips.size());
    for (const auto& [weapon, rounds] : inventory.clips)
        appendValues(text, weapon, rounds);
    text += "\ntimers";
    // All timers are written, the switched-off ones too, because the reader tells them apart by
    // position alone.
    for (const ScriptTimer& timer : progress.timers)
        appendValues(text, timer.millisecondsLeft, timer.entryId);
    text += '\n';
    appendLine(text, "variables", hexEncode(save.scriptVariables.data(), save.scriptVariables.size()));
    return text;
}

bool writeSaveGame(const std::string& name, const SaveGame& save)
{
    return writeUserDataFile(name + kSaveExtension, saveGameText(save));
}

bool parseSaveGame(std::string_view text, SaveGame& save, std::string* reason)
{
    const auto refuse = [reason](std::string why) {
        if (reason)
            *reason = std::move(why);
        return false;
    };
    if (text.empty())
        return refuse("empty");
    if (text.find('\0') != std::string_view::npos)
        return refuse("holds a NUL byte");
    // saveGameText ends every line with a line feed, so a text without one at its end was cut. The
    // loop below depends on this check: each search for a line feed is then sure to find one.
    if (text.back() != '\n')
        return refuse("cut short (no line feed at its end)");

    // Everything is read into a fresh save and moved out only at the end. A refusal therefore
    // leaves the caller's save untouched, and the lists start out empty.
    SaveGame read;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A file that went through an editor with Windows line ends still reads.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        LineValues values(line);
        // `line` and `values` still view the same characters; only the start of the remaining text
        // moves. The + 1 skips the line feed, so the loop ends when the last line has been taken.
        text.remove_prefix(end + 1);
        ++lineNumber;

        std::string_view keyword;
        if (lineNumber == 1) {
            std::int32_t version = 0;
            if (!values.token(keyword) || keyword != kSaveTag || !values.number(version) ||
                version != kSaveFormatVersion)
                return refuse("its first line is not \"DuskwardSave 1\"");
            continue;
        }
        if (!values.token(keyword))
            continue;
        if (!parseLine(keyword, values, read))
            return refuse("line " + std::to_string(lineNumber) + ": " + std::string(keyword) + " value \"" +
                          values.badValue() + "\" cannot be read");
    }

    // One set bit among levels 0-151 is enough to show that the file kept these bits, and then
    // nothing changes. Otherwise each of the levels gets the bit: a visited level with 0x50
    // becomes 0x70 and so is shown lit. A file without a "levels" line still has the fresh state's
    // bits and is not affected.
    auto& levels = read.progress.levels;
    const bool anyLitHalf = std::any_of(levels.begin(), levels.begin() + kLevelsLitAtStart,
                                        [](std::uint8_t byte) { return (byte & kLitHalf) != 0; });
    if (!anyLitHalf)
        std::for_each(levels.begin(), levels.begin() + kLevelsLitAtStart, [](std::uint8_t& byte) { byte |= kLitHalf; });
    save = std::move(read);
    return true;
}

bool readSaveGame(const std::string& name, SaveGame& save, std::string* reason)
{
    return readSaveFile(name, save, reason, nullptr);
}

// Each file is read and parsed in full, only to keep its label, so a slot shown as used is one
// that parseSaveGame accepted at that moment.
SaveSlots readSaveSlots()
{
    SaveSlots slots;
    const auto readSlot = [](SaveSlot& slot, std::string name) {
        slot.name = std::move(name);
        SaveGame save;
        // A slot without a file gets the reason "missing" in `refusal` as well, so `missing` is
        // what separates a free slot from a refused file.
        slot.used = readSaveFile(slot.name, save, &slot.refusal, &slot.missing);
        if (slot.used) {
            slot.label = std::move(save.label);
            slot.refusal.clear();
        }
    };
    readSlot(slots.quick, kQuickSaveName);
    for (std::int32_t n = 0; n < kSaveSlotCount; ++n)
        readSlot(slots.numbered[static_cast<std::size_t>(n)], saveSlotName(n));
    return slots;
}

} // namespace duskward
