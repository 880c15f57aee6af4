#pragma once
// The updater: at every start the launcher asks the release-hosting service for the newest
// release, compares its version with ours and, when the user agrees, downloads the release
// archive, checks it, unpacks it and replaces the top-level files of the program folder, keeping
// the replaced files in Update/old so that a failed or interrupted installation can be undone.
//
// The work runs on detached threads, one at a time; the main thread sees it only through the
// atomic UpdateState and the latest version string. Everything happens inside the Update folder
// of the program folder; UserData, the program folder's sub-folders and the game folder are never
// touched.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

enum class UpdateState : std::int32_t {
    Idle = 0,          // nothing asked yet
    Checking = 1,      // the release list is being fetched
    UpToDate = 2,      // no newer release with a Windows archive
    Available = 3,     // a newer release with a Windows archive exists
    CheckFailed = 4,   // the release list could not be had or read
    Installing = 5,    // download, unpacking and installation run
    Installed = 6,     // the new files are in place; the launcher must be restarted
    InstallFailed = 7, // the installation failed and was rolled back
};

// "0.2.1"
std::string_view builtInVersion();

UpdateState getUpdateState();
// The newest release's version as the last check read it; empty until a check reads one.
std::string getLatestVersion();

// Ignored while Checking, Installing or Installed; otherwise sets Checking and starts the check
// on a detached thread.
void startUpdateCheck();
// Only in Available or InstallFailed: sets Installing and starts the installation of the latest
// version on a detached thread.
void startUpdateInstall();
// Called at shut-down: returns once no installation is moving files, and keeps any installation
// from starting to move files afterwards, so the process never ends with the program folder half
// replaced.
void waitForUpdateFiles();
// Called at start-up: rolls back an installation that a crash interrupted (from Update/old), then
// removes the Update folder with its contents. Errors are ignored; when the rollback cannot be
// completed the folder is kept so that the next start tries again.
void removeUpdateFolder();

// The program folder joined with "Update"; empty when the program folder is unknown.
std::filesystem::path getUpdateFolder();

// The release archive's file name: "DuskwardRekindled-" + version + "-windows-x64.zip".
std::string releaseAssetName(std::string_view version);
// The addresses on the release-hosting service (HTTPS roots fixed at build time).
std::string releaseListAddress();
std::string releaseArchiveAddress(std::string_view version);

// curl with the arguments of curlArguments; true exactly when it ends with exit code 0.
bool runCurl(std::string_view address, const std::filesystem::path& outputPath, int maxSeconds);

// A file's bytes; empty when it cannot be opened.
std::string readWholeFile(const std::filesystem::path& path);

// The value of the first "key": "value" pair of a JSON text, read without interpreting escapes
// (the value ends at its first double quote); empty when any part is missing.
std::string readJsonString(std::string_view text, std::string_view key);

// The pieces between "." characters: "" gives none, a trailing "." adds no empty piece, two dots
// in a row give an empty piece.
std::vector<std::string> splitVersion(std::string_view text);
// Piece by piece: numeric pieces as numbers, others as byte strings; when the shared pieces are
// equal, the difference of the piece counts. Negative, 0, positive as a is lower, equal, higher.
int compareVersionParts(std::string_view a, std::string_view b);
// As compareVersionParts on the cores before the first "-"; with equal cores a version without a
// suffix is above one with a suffix, and two suffixes are compared as version parts.
int compareVersions(std::string_view a, std::string_view b);

// The folder of an unpacked archive that holds both programs: the folder itself, else its first
// sub-folder (as the directory lists them) holding both; empty when there is none.
std::filesystem::path findReleaseRoot(const std::filesystem::path& unpackedFolder);
// Moves every regular top-level file of the release root (but "UserData") into the program folder,
// moving each file it replaces into the backup folder. On failure every file is put back and the
// result is false.
bool installReleaseFiles(const std::filesystem::path& releaseRoot, const std::filesystem::path& backupFolder);

// The thread bodies (run synchronously by the tests).
void runUpdateCheck();
void runUpdateInstall(const std::string& version, const std::string& sha256Digest);

} // namespace duskward
