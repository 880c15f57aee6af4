#pragma once
// Internals of the updater shared by its source files and its tests.
#include "launcher/system_tool.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// What the updater works with besides its own state and the program folder (getProgramFolder).
// The launcher keeps the defaults; tests put their own transport and failing file moves in their
// place.
struct UpdaterEnvironment {
    ToolRunner* tools = nullptr; // null: the system's tools
    // Moves a file, replacing the destination; null: moveFileReplacing.
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> moveFile;
};

void setUpdaterEnvironment(UpdaterEnvironment environment);
UpdaterEnvironment getUpdaterEnvironment();
// Back to Idle with no latest version, as at program start.
void resetUpdaterState();

// getProgramFolder as a path; empty when the program folder is unknown.
std::filesystem::path getUpdaterProgramFolder();

// replaceFile of common/files.h for paths: renames, replacing the destination, and copies when
// the two lie on different volumes.
bool moveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// A version as the release list gives it is used only when it is not empty and holds nothing
// but ASCII letters, digits, ".", "-" and "+", so it can never name a path outside the Update
// folder.
bool isUsableVersion(std::string_view version);

// The SHA-256 digest (64 lower-case hex digits) that the release list gives for the asset of that
// name: the "digest" member ("sha256:" and the hex digits) of the object whose "name" member is
// the asset name. Empty when there is none, it is malformed, two such objects disagree, or the
// text nests more than 64 objects and arrays deep.
std::string findAssetDigest(std::string_view releaseList, std::string_view assetName);

// One entry of an archive as tar lists it.
struct ArchiveEntry {
    std::string name; // unescaped
    char type = '?';  // first letter of the verbose listing's mode: '-' file, 'd' folder, 'l' link...
};

// Pairs tar's plain listing (-t, names) with its verbose listing (-tv, types), undoing the
// escapes tar writes into names (\\, \n, \ooo...). False when the two do not match line for line
// or a name's escapes are malformed.
bool parseArchiveListing(std::string_view names, std::string_view verbose, std::vector<ArchiveEntry>& entries);
// False for a name that is empty, absolute (a leading / or \), holds a ':' (drive letters,
// Windows' alternate streams) or has a ".." component between / or \ separators.
bool isSafeEntryName(std::string_view name);
// Lists the archive with tar and refuses it when an entry has an unsafe name or is anything but a
// file or a folder (links, devices...).
bool archiveEntriesAreSafe(ToolRunner& tools, const std::filesystem::path& archive);

// The record of an installation in progress: Update/"install.journal". Each file's entry is
// written before the file is touched, so that an installation that a crash interrupts can be
// undone from it and the backup folder.
constexpr std::string_view installJournalName = "install.journal";

struct JournalFile {
    std::string name;
    bool existed = false;    // the program folder held a file of that name
    bool movedAside = false; // and it was moved into the backup folder
};

struct InstallJournal {
    std::string backupFolder; // UTF-8
    std::vector<JournalFile> files;
};

// Reads a journal; a record cut short at the end (a crash while writing it) ends the journal.
// False when the file cannot be read or holds anything else than well-formed records.
bool readInstallJournal(const std::filesystem::path& path, InstallJournal& journal);
// Puts back every file of the journal: backups are moved back over the new files, files that
// were new are deleted. True when every file is back.
bool rollBackInstall(const InstallJournal& journal, const std::filesystem::path& programFolder);

} // namespace duskward
