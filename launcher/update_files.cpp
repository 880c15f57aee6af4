// The updater's work on files: checking the archive's entries, finding the unpacked release,
// replacing the program files with a journal and a backup, and undoing that.
//
// An installation moves each top-level file of the release into the program folder, moving the
// file it replaces into Update/old first. Before a file is touched, Update/"install.journal" says
// which file comes next and whether the program folder held one of that name; once the old file
// is in Update/old the journal says so too. A failed installation is undone from the journal at
// once; one that a crash interrupted is undone from it at the next start, before the Update folder
// is removed. The journal is deleted only when the installation is complete or wholly undone.
#include "launcher/updater.h"
#include "launcher/updater_private.h"

#include "common/files.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <unordered_set>

namespace duskward {

namespace fs = std::filesystem;

namespace {

// A journal longer than this is not one of ours.
constexpr std::uintmax_t maxJournalBytes = 16u << 20;

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool isRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool existsAsAnything(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A name from the journal must be a plain file name of the folder it is joined to.
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') // tar on Windows writes text-mode line ends
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// tar writes a backslash as \\, control characters as \n, \t... and other unprintable bytes as
// three octal digits.
std::optional<std::string> unescapeTarName(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out.push_back('\\'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        default: {
            if (i + 3 > text.size())
                return std::nullopt;
            unsigned value = 0;
            for (std::size_t k = i; k < i + 3; ++k) {
                if (text[k] < '0' || text[k] > '7')
                    return std::nullopt;
                value = value * 8 + static_cast<unsigned>(text[k] - '0');
            }
            if (value > 255)
                return std::nullopt;
            out.push_back(static_cast<char>(value));
            i += 2;
        }
        }
    }
    return out;
}

// Journal records, each ended by a line feed:
//   B <length> <backup folder>       once, first
//   E <0|1> <length> <file name>     before the file is touched; 1: the program folder held one
//   A <length> <file name>           the old file is in the backup folder
std::string lengthPrefixed(std::string_view text)
{
    return std::to_string(text.size()) + " " + std::string(text);
}

class JournalWriter {
public:
    bool open(const fs::path& path, std::string_view backupFolder)
    {
        out_.open(path, std::ios::binary | std::ios::trunc);
        return write("B " + lengthPrefixed(backupFolder));
    }
    bool fileNext(std::string_view name, bool existed)
    {
        return write(std::string("E ") + (existed ? "1 " : "0 ") + lengthPrefixed(name));
    }
    bool movedAside(std::string_view name) { return write("A " + lengthPrefixed(name)); }
    void close() { out_.close(); }

private:
    bool write(const std::string& record)
    {
        out_ << record << '\n';
        out_.flush();
        return static_cast<bool>(out_);
    }
    std::ofstream out_;
};

enum class RecordRead { Good, CutShort, Malformed };

// Reads one record at `at`. A record that the end of the text cuts short was being written when
// the process ended; anything else that is not a record makes the whole journal unusable.
// names: the files the journal has named so far, so that a repeated one is found at once.
RecordRead readJournalRecord(std::string_view text, std::size_t& at, InstallJournal& journal,
                             std::unordered_set<std::string>& names)
{
    const bool first = at == 0;
    const auto expect = [&](std::string_view allowed, char& got) {
        if (at >= text.size())
            return RecordRead::CutShort;
        got = text[at++];
        return allowed.find(got) == std::string_view::npos ? RecordRead::Malformed : RecordRead::Good;
    };
    char kind = 0;
    char ignored = 0;
    char existed = '0';
    if (RecordRead r = expect("BEA", kind); r != RecordRead::Good)
        return r;
    if (RecordRead r = expect(" ", ignored); r != RecordRead::Good)
        return r;
    if (kind == 'E') {
        if (RecordRead r = expect("01", existed); r != RecordRead::Good)
            return r;
        if (RecordRead r = expect(" ", ignored); r != RecordRead::Good)
            return r;
    }
    std::size_t length = 0;
    std::size_t digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (++digits > 9)
            return RecordRead::Malformed;
        length = length * 10 + static_cast<std::size_t>(text[at++] - '0');
    }
    if (digits == 0 && at < text.size())
        return RecordRead::Malformed;
    if (RecordRead r = expect(" ", ignored); r != RecordRead::Good)
        return r;
    if (length > text.size() - at)
        return RecordRead::CutShort;
    std::string value(text.substr(at, length));
    at += length;
    if (RecordRead r = expect("\n", ignored); r != RecordRead::Good)
        return r;

    if (kind == 'B') {
        if (!first || value.empty())
            return RecordRead::Malformed;
        journal.backupFolder = std::move(value);
        return RecordRead::Good;
    }
    if (first || !isPlainFileName(value))
        return RecordRead::Malformed;
    if (kind == 'E') {
        if (!names.insert(value).second)
            return RecordRead::Malformed;
        journal.files.push_back(JournalFile{std::move(value), existed == '1', false});
        return RecordRead::Good;
    }
    // An "A" record belongs to the file named just before it, which the program folder held.
    if (journal.files.empty() || journal.files.back().name != value || !journal.files.back().existed ||
        journal.files.back().movedAside)
        return RecordRead::Malformed;
    journal.files.back().movedAside = true;
    return RecordRead::Good;
}

bool moveWith(const UpdaterEnvironment& environment, const fs::path& from, const fs::path& to)
{
    return environment.moveFile ? environment.moveFile(from, to) : moveFileReplacing(from, to);
}

bool rollBackWith(const UpdaterEnvironment& environment, const InstallJournal& journal, const fs::path& programFolder)
{
    const fs::path backupFolder = utf8Path(journal.backupFolder);
    bool complete = true;
    for (const JournalFile& file : journal.files) {
        const fs::path target = programFolder / utf8Path(file.name);
        const fs::path backup = backupFolder / utf8Path(file.name);
        // A crash can fall between moving the old file aside and recording that: the old file is
        // then in the backup folder and nothing is at its place.
        const bool aside = file.movedAside || (file.existed && !existsAsAnything(target) && isRegularFile(backup));
        if (aside) {
            // A backup already gone was moved back by an earlier, interrupted rollback.
            if (existsAsAnything(backup) && !moveWith(environment, backup, target))
                complete = false;
        } else if (!file.existed) {
            std::error_code ec;
            fs::remove(target, ec);
            if (ec)
                complete = false;
        }
    }
    return complete;
}

fs::path journalPath()
{
    const fs::path update = getUpdateFolder();
    return update.empty() ? fs::path() : update / utf8Path(std::string(installJournalName));
}

} // namespace

bool moveFileReplacing(const fs::path& from, const fs::path& to)
{
    return replaceFile(pathToUtf8(from), pathToUtf8(to));
}

bool parseArchiveListing(std::string_view names, std::string_view verbose, std::vector<ArchiveEntry>& entries)
{
    entries.clear();
    const std::vector<std::string_view> nameLines = splitLines(names);
    const std::vector<std::string_view> verboseLines = splitLines(verbose);
    if (nameLines.size() != verboseLines.size())
        return false;
    for (std::size_t i = 0; i < nameLines.size(); ++i) {
        std::optional<std::string> name = unescapeTarName(nameLines[i]);
        // Each verbose line ends with the same escaped name (a link's also with " -> " and its
        // target), so a line that does not hold it belongs to another entry.
        if (!name || verboseLines[i].empty() || verboseLines[i].find(nameLines[i]) == std::string_view::npos)
            return false;
        entries.push_back(ArchiveEntry{std::move(*name), verboseLines[i][0]});
    }
    return true;
}

bool isSafeEntryName(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    while (!name.empty()) {
        const std::size_t end = name.find_first_of("/\\");
        if (name.substr(0, end) == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        name.remove_prefix(end + 1);
    }
    return true;
}

bool archiveEntriesAreSafe(ToolRunner& tools, const fs::path& archive)
{
    const std::string path = pathToUtf8(archive);
    const ToolRun names = tools.run("tar", {"-tf", path});
    if (names.exitCode != 0 || !names.outputComplete)
        return false;
    const ToolRun verbose = tools.run("tar", {"-tvf", path});
    if (verbose.exitCode != 0 || !verbose.outputComplete)
        return false;
    std::vector<ArchiveEntry> entries;
    if (!parseArchiveListing(names.output, verbose.output, entries))
        return false;
    return std::all_of(entries.begin(), entries.end(), [](const ArchiveEntry& entry) {
        return (entry.type == '-' || entry.type == 'd') && isSafeEntryName(entry.name);
    });
}

bool readInstallJournal(const fs::path& path, InstallJournal& journal)
{
    journal = {};
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > maxJournalBytes)
        return false;
    const std::string text = readWholeFile(path);
    if (text.size() != size)
        return false;
    std::size_t at = 0;
    std::unordered_set<std::string> names;
    while (at < text.size()) {
        const RecordRead read = readJournalRecord(text, at, journal, names);
        if (read == RecordRead::Malformed)
            return false;
        if (read == RecordRead::CutShort)
            break;
    }
    return !journal.backupFolder.empty();
}

bool rollBackInstall(const InstallJournal& journal, const fs::path& programFolder)
{
    return rollBackWith(getUpdaterEnvironment(), journal, programFolder);
}

fs::path findReleaseRoot(const fs::path& unpackedFolder)
{
    const auto holdsBothPrograms = [](const fs::path& folder) {
        return isRegularFile(folder / "Launcher.exe") && isRegularFile(folder / "Duskward.exe");
    };
    if (holdsBothPrograms(unpackedFolder))
        return unpackedFolder;
    std::error_code ec;
    fs::directory_iterator it(unpackedFolder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A link to a folder elsewhere is never a release root.
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError) && holdsBothPrograms(it->path()))
            return it->path();
    }
    return {};
}

bool installReleaseFiles(const fs::path& releaseRoot, const fs::path& backupFolder)
{
    const UpdaterEnvironment environment = getUpdaterEnvironment();
    const fs::path programFolder = getUpdaterProgramFolder();
    const fs::path journalFile = journalPath();
    if (programFolder.empty() || journalFile.empty())
        return false;
    std::error_code ec;
    fs::create_directories(backupFolder, ec);
    // A journal left by an installation that could not be undone must be dealt with first.
    if (existsAsAnything(journalFile))
        return false;

    std::vector<fs::path> files;
    fs::directory_iterator it(releaseRoot, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Only regular files, never links; the user's data is never replaced.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && !it->is_symlink(typeError) &&
            !equalsIgnoringAsciiCase(pathToUtf8(it->path().filename()), "UserData"))
            files.push_back(it->path());
    }
    if (ec)
        return false;

    JournalWriter writer;
    InstallJournal journal;
    journal.backupFolder = pathToUtf8(backupFolder);
    bool good = writer.open(journalFile, journal.backupFolder);
    for (std::size_t i = 0; good && i < files.size(); ++i) {
        const fs::path name = files[i].filename();
        const fs::path target = programFolder / name;
        const std::string utf8Name = pathToUtf8(name);
        std::error_code statusError;
        const fs::file_status targetStatus = fs::symlink_status(target, statusError);
        const bool existed = fs::exists(targetStatus);
        // A folder of the program folder is never moved aside for a file.
        if ((statusError && statusError != std::errc::no_such_file_or_directory) ||
            (existed && !fs::is_regular_file(targetStatus) && !fs::is_symlink(targetStatus))) {
            good = false;
            break;
        }
        if (!writer.fileNext(utf8Name, existed)) {
            good = false;
            break;
        }
        journal.files.push_back(JournalFile{utf8Name, existed, false});
        if (existed) {
            good = moveWith(environment, target, backupFolder / name) && writer.movedAside(utf8Name);
            journal.files.back().movedAside = !existsAsAnything(target);
        }
        good = good && moveWith(environment, files[i], target);
    }
    writer.close();

    if (good) {
        fs::remove(journalFile, ec);
        if (!ec)
            return true;
        // A journal left behind would undo the installation at the next start; undo it now.
    }
    if (rollBackWith(environment, journal, programFolder))
        fs::remove(journalFile, ec);
    return false;
}

void removeUpdateFolder()
{
    const fs::path update = getUpdateFolder();
    if (update.empty())
        return;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(update, ec);
    if (ec || !fs::exists(status))
        return;
    const fs::path journalFile = update / utf8Path(std::string(installJournalName));
    if (existsAsAnything(journalFile)) {
        InstallJournal journal;
        // Without a readable journal, or with files that cannot be put back, the folder and the
        // backups in it are kept.
        if (!readInstallJournal(journalFile, journal) || !rollBackInstall(journal, getUpdaterProgramFolder()))
            return;
    }
    fs::remove_all(update, ec);
}

} // namespace duskward
