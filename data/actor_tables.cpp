/*
 * Turns the two descrambled, semicolon-separated tables into typed entries and rows. Each reader
 * loads and descrambles a file into a local byte buffer, then hands a text view of it to the
 * matching parser, which works without file access. Both parsers share the line walker and the
 * field splitter. The weapon parser finishes each line on its own, while the actor parser first
 * collects its rows, because a block spans many of them. A parser's false result does not undo
 * what it has already stored.
 */
#include "data/actor_tables.h"

#include "common/decimal_text.h"
#include "common/files.h"
#include "data/data_path.h"

namespace duskward {

namespace {

constexpr std::size_t kBlockRowFields = 2;
constexpr std::size_t kValueField = 4;
constexpr std::size_t kWeaponFields = 12;

// The lines of a text, each up to (not including) its '\n'; a last line without one counts.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        if (!visit(text.substr(at, end - at)))
            return;
        // When the last line has no '\n', this steps past the size and ends the loop. A text that
        // ends in '\n' yields no extra empty line.
        at = end + 1;
    }
}

bool hasBlankFirstField(const std::vector<std::string>& fields)
{
    return fields.empty() || isBlankLine(fields[0]);
}

std::string withoutTrailingSpaces(std::string name)
{
    const std::size_t last = name.find_last_not_of(' ');
    name.erase(last == std::string::npos ? 0 : last + 1);
    return name;
}

// A 64-bit product cut to 32 bits, as the game's 32-bit multiplication wraps.
std::int32_t wrappedProduct(std::int32_t a, std::int32_t b)
{
    // The 64-bit product of two 32-bit values cannot overflow, and the unsigned casts keep its low
    // 32 bits: 65536 x 65536 gives 0.
    const std::int64_t product = std::int64_t{a} * std::int64_t{b};
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product)));
}

bool readScrambledText(const std::string& folder, const std::string& name, std::vector<std::uint8_t>& bytes)
{
    if (!readDataFile(joinDataPath(folder, name), bytes))
        return false;
    descrambleText(bytes);
    return true;
}

std::string_view textOf(const std::vector<std::uint8_t>& bytes)
{
    // The view borrows the buffer, so `bytes` must outlive the parse; the parsers copy what they
    // keep into strings and numbers.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

const NpcCaracEntry* findActorKind(const NpcCaracTable& table, std::int32_t kind)
{
    return kind >= 0 && static_cast<std::size_t>(kind) < table.size() ? &table[static_cast<std::size_t>(kind)] : nullptr;
}

bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::vector<std::string> splitSemicolonFields(std::string_view line)
{
    std::vector<std::string> fields;
    if (line.empty())
        return fields;
    // Only one ';' is dropped: "a;b;" gives two fields, "a;;" gives "a" and an empty one. Before a
    // '\r' the ';' is not last, so "a;\r" gives a second field holding the '\r'.
    if (line.back() == ';')
        line.remove_suffix(1);
    std::size_t from = 0;
    for (;;) {
        const std::size_t cut = line.find(';', from);
        fields.emplace_back(line.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
        if (cut == std::string_view::npos)
            return fields;
        from = cut + 1;
    }
}

bool parseNpcCarac(std::string_view text, NpcCaracTable& table)
{
    std::vector<std::vector<std::string>> rows;
    forEachLine(text, [&](std::string_view line) {
        if (!isBlankLine(line))
            rows.push_back(splitSemicolonFields(line));
        return true;
    });

    bool result = true;
    std::size_t r = 1; // row 0 is the header
    while (r < rows.size()) {
        const auto& blockRow = rows[r++];
        // The row is already consumed here, so stray rows are skipped one by one until a block row
        // turns up.
        if (blockRow.size() < kBlockRowFields || hasBlankFirstField(blockRow)) {
            result = false;
            continue;
        }
        const std::int32_t id = parseDecimal32(blockRow[1]);
        NpcCaracEntry entry;
        entry.name = withoutTrailingSpaces(blockRow[0]);
        std::size_t gathered = 0;
        // A row with a non-blank first field ends the block early and stays unread, so the outer
        // loop takes it as the next block row. Value rows beyond the 32nd also go back there and
        // count as stray.
        while (gathered < kActorKindValueCount && r < rows.size() && hasBlankFirstField(rows[r])) {
            const auto& valueRow = rows[r++];
            // A short row is consumed without filling a slot, so the next good value takes the
            // slot it would have had.
            if (valueRow.size() <= kValueField) {
                result = false;
                continue;
            }
            // The low 16 bits of the 32-bit value, taken as signed.
            entry.values[gathered++] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(parseDecimal32(valueRow[kValueField]))));
        }
        if (gathered < kActorKindValueCount)
            result = false;
        // The id is checked only after the block's value rows are consumed; otherwise each of them
        // would be met again as a stray row.
        if (id < 0 || static_cast<std::size_t>(id) >= table.size()) {
            result = false;
            continue;
        }
        // The whole entry is replaced, so when an id occurs twice the later block wins and no
        // value of the earlier one remains.
        table[static_cast<std::size_t>(id)] = std::move(entry);
    }
    return result;
}

bool readNpcCarac(const std::string& dataFolder, NpcCaracTable& table)
{
    std::vector<std::uint8_t> bytes;
    return readScrambledText(dataFolder, kNpcCaracFileName, bytes) && parseNpcCarac(textOf(bytes), table);
}

bool parseWeaponTable(std::string_view text, std::vector<WeaponTableRow>& rows)
{
    rows.clear();
    bool complete = true;
    forEachLine(text, [&](std::string_view line) {
        // The emptiness test must come first, since it guards `line[0]`. Even a leading space
        // makes the line a skipped one.
        if (line.empty() || line[0] < '0' || line[0] > '9')
            return true;
        const std::vector<std::string> fields = splitSemicolonFields(line);
        if (fields.size() < kWeaponFields) {
            complete = false;
            // Returning false stops the line walk, so rows below the short one are never looked
            // at.
            return false;
        }
        WeaponTableRow row;
        row.number = parseDecimal32(fields[0]);
        row.name = fields[1];
        row.plainFlag = parseDecimal32(fields[2]) != 0;
        row.aimsAtTarget = parseDecimal32(fields[3]) != 0;
        row.shotsPerClip = parseDecimal32(fields[4]);
        row.shotsPerBox = parseDecimal32(fields[5]);
        row.roundsPerShot = parseDecimal32(fields[6]);
        row.damage = parseDecimal32(fields[7]);
        row.shotInterval = parseDecimal32(fields[8]);
        row.weaponItem = parseDecimal32(fields[9]);
        row.ammunitionItem = parseDecimal32(fields[10]);
        row.hitReaction = parseDecimal32(fields[11]);
        // With 6 shots per clip and 2 rounds per shot, a clip holds 12 rounds.
        row.clipRounds = wrappedProduct(row.shotsPerClip, row.roundsPerShot);
        row.boxRounds = wrappedProduct(row.shotsPerBox, row.roundsPerShot);
        rows.push_back(std::move(row));
        return true;
    });
    return complete && !rows.empty();
}

bool readWeaponTable(const std::string& dataFolder, const std::string& fileName, std::vector<WeaponTableRow>& rows)
{
    std::vector<std::uint8_t> bytes;
    return readScrambledText(dataFolder, fileName, bytes) && parseWeaponTable(textOf(bytes), rows);
}

} // namespace duskward
