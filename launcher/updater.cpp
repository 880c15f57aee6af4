// The updater's state, its two threads (the release check and the installation) and the transfers.
#include "launcher/updater.h"

#include "launcher/sha256.h"
#include "launcher/system_tool.h"
#include "launcher/updater_private.h"

#include "common/files.h"
#include "common/paths.h"

#include <SDL3/SDL_timer.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#ifndef DUSKWARD_RELEASE_API_ROOT
#error "DUSKWARD_RELEASE_API_ROOT must be set by the build"
#endif
#ifndef DUSKWARD_RELEASE_DOWNLOAD_ROOT
#error "DUSKWARD_RELEASE_DOWNLOAD_ROOT must be set by the build"
#endif

namespace duskward {

namespace fs = std::filesystem;

namespace {

// The release-hosting service's roots are fixed when the launcher is built; nothing read at run
// time can point the updater elsewhere.
constexpr std::string_view releaseApiRoot = DUSKWARD_RELEASE_API_ROOT;
constexpr std::string_view releaseDownloadRoot = DUSKWARD_RELEASE_DOWNLOAD_ROOT;
static_assert(releaseApiRoot.starts_with("https://"), "the release API root must be an HTTPS address");
static_assert(releaseDownloadRoot.starts_with("https://"), "the download root must be an HTTPS address");

// Starts with a slash because it is appended straight to "/repos" in the list address and to the
// download root in the archive address.
constexpr std::string_view releasePath = "/ketterlow/TheDuskwardRekindled";
constexpr int listSeconds = 30;
constexpr int archiveSeconds = 600;
// A release list is a few kilobytes; anything near this size is not one.
constexpr std::uintmax_t maxReleaseListBytes = 16u << 20;

// The two atomics can be polled without the mutex. The mutex is not recursive, so code holding it
// must not call getUpdaterEnvironment, tools or getLatestVersion, which lock it themselves.
struct UpdaterModule {
    std::atomic<std::int32_t> state{static_cast<std::int32_t>(UpdateState::Idle)};
    std::atomic<bool> moving{false}; // true while installReleaseFiles runs
    std::mutex mutex;                // guards everything below
    std::string latestVersion;
    std::string latestDigest;        // the SHA-256 the release list gives for the latest archive
    bool closing = false;            // the launcher is shutting down: no file may be moved any more
    UpdaterEnvironment environment;
};

// Never destroyed: a detached thread may still be running while the process exits.
UpdaterModule& updater()
{
    // The initialisation of a function-local static is thread-safe, so whichever thread comes
    // first creates the one module.
    static UpdaterModule* module = new UpdaterModule;
    return *module;
}

void setState(UpdateState state)
{
    updater().state.store(static_cast<std::int32_t>(state));
}

// The environment is a copy, but the runner is only pointed to, so one that was set must outlive
// every transfer and unpacking that uses it.
ToolRunner& tools()
{
    ToolRunner* runner = getUpdaterEnvironment().tools;
    return runner ? *runner : systemToolRunner();
}

// The strings are moved into the new thread, which owns them until the body returns, so the
// caller's may go at once. False means no thread was created, and the caller must then take back
// the state it has set.
bool startThread(void (*body)(const std::string&, const std::string&), std::string version, std::string digest)
{
    try {
        std::thread(body, std::move(version), std::move(digest)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Gives runUpdateCheck the two-string signature that startThread expects; both strings are empty
// and ignored.
void checkThread(const std::string&, const std::string&)
{
    runUpdateCheck();
}

// The order matters: first the digest, then the names and types of the entries, and only then the
// extraction. The digest is compared as text, so it must be spelled as sha256FileHex writes it.
// The unpack folder must already exist, since tar's -C only changes into it.
bool unpackArchive(const fs::path& archive, const fs::path& unpackFolder, const std::string& digest)
{
    // Only the archive the release list vouches for is opened at all.
    if (digest.empty() || sha256FileHex(archive) != digest)
        return false;
    if (!archiveEntriesAreSafe(tools(), archive))
        return false;
    return tools().run("tar", {"-xf", pathToUtf8(archive), "-C", pathToUtf8(unpackFolder)}).exitCode == 0;
}

} // namespace

void setUpdaterEnvironment(UpdaterEnvironment environment)
{
    std::lock_guard lock(updater().mutex);
    updater().environment = std::move(environment);
}

// Returns a copy, so callers can use it after the lock is released, even while another environment
// is being set.
UpdaterEnvironment getUpdaterEnvironment()
{
    std::lock_guard lock(updater().mutex);
    return updater().environment;
}

// Puts back everything but the environment, which stays as last set.
void resetUpdaterState()
{
    std::lock_guard lock(updater().mutex);
    updater().state.store(static_cast<std::int32_t>(UpdateState::Idle));
    updater().moving.store(false);
    updater().latestVersion.clear();
    updater().latestDigest.clear();
    updater().closing = false;
}

fs::path getUpdaterProgramFolder()
{
    const std::string folder = getProgramFolder();
    return folder.empty() ? fs::path() : utf8Path(folder);
}

fs::path getUpdateFolder()
{
    // Without a program folder "Update" would name a folder of the current directory.
    const fs::path program = getUpdaterProgramFolder();
    return program.empty() ? fs::path() : program / "Update";
}

std::string_view builtInVersion()
{
    return "0.2.1";
}

UpdateState getUpdateState()
{
    return static_cast<UpdateState>(updater().state.load());
}

std::string getLatestVersion()
{
    std::lock_guard lock(updater().mutex);
    return updater().latestVersion;
}

// per_page=1 limits the list to one release, so the first "tag_name" in the answer is that
// release's.
std::string releaseListAddress()
{
    return std::string(releaseApiRoot) + "/repos" + std::string(releasePath) + "/releases?per_page=1";
}

// Puts back the "v" that runUpdateCheck strips from the tag: for 0.3.0 the path ends in
// /releases/download/v0.3.0/DuskwardRekindled-0.3.0-windows-x64.zip.
std::string releaseArchiveAddress(std::string_view version)
{
    return std::string(releaseDownloadRoot) + std::string(releasePath) + "/releases/download/v" +
           std::string(version) + "/" + releaseAssetName(version);
}

bool runCurl(std::string_view address, const fs::path& outputPath, int maxSeconds)
{
    return tools().run("curl", curlArguments(address, pathToUtf8(outputPath), maxSeconds)).exitCode == 0;
}

// An unreadable file and an empty one give the same result; readInstallJournal tells them apart by
// comparing the length with the file size.
std::string readWholeFile(const fs::path& path)
{
    std::vector<std::uint8_t> bytes;
    if (!readFileBytes(pathToUtf8(path), bytes))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

void startUpdateCheck()
{
    std::int32_t current = updater().state.load();
    // A failed exchange reloads current, so the state is judged again before the next try. Of
    // several simultaneous callers only one moves it to Checking and starts a thread.
    do {
        const auto state = static_cast<UpdateState>(current);
        if (state == UpdateState::Checking || state == UpdateState::Installing || state == UpdateState::Installed)
            return;
    } while (!updater().state.compare_exchange_weak(current, static_cast<std::int32_t>(UpdateState::Checking)));
    // Without this the state would stay at Checking, and every later request would be ignored.
    if (!startThread(checkThread, {}, {}))
        setState(UpdateState::CheckFailed);
}

void startUpdateInstall()
{
    std::int32_t current = updater().state.load();
    do {
        const auto state = static_cast<UpdateState>(current);
        if (state != UpdateState::Available && state != UpdateState::InstallFailed)
            return;
    } while (!updater().state.compare_exchange_weak(current, static_cast<std::int32_t>(UpdateState::Installing)));
    std::string version;
    std::string digest;
    {
        // Both are read under one lock, so the digest belongs to the version. No check can replace
        // them now, because startUpdateCheck does nothing while Installing. After InstallFailed
        // the same pair is used again.
        std::lock_guard lock(updater().mutex);
        version = updater().latestVersion;
        digest = updater().latestDigest;
    }
    if (!startThread(runUpdateInstall, std::move(version), std::move(digest)))
        setState(UpdateState::InstallFailed);
}

// closing is set under the mutex that runUpdateInstall holds while it tests closing and sets
// moving. So either moving is already true here and is waited for, or the installation sees
// closing and moves nothing. A running download is not waited for.
void waitForUpdateFiles()
{
    {
        std::lock_guard lock(updater().mutex);
        updater().closing = true;
    }
    while (updater().moving.load())
        SDL_Delay(10);
}

void runUpdateCheck()
{
    const fs::path update = getUpdateFolder();
    if (update.empty()) {
        setState(UpdateState::CheckFailed);
        return;
    }
    std::error_code ec;
    fs::create_directories(update, ec);
    const fs::path listFile = update / "latest.json";
    if (!runCurl(releaseListAddress(), listFile, listSeconds)) {
        setState(UpdateState::CheckFailed);
        return;
    }
    const std::uintmax_t size = fs::file_size(listFile, ec);
    const std::string text = !ec && size <= maxReleaseListBytes ? readWholeFile(listFile) : std::string();
    fs::remove(listFile, ec);
    fs::remove(update, ec); // only when empty

    // "v0.3.0" becomes "0.3.0"; with the letter left on, the first piece "v0" would be compared as
    // a string, not as a number.
    std::string version = readJsonString(text, "tag_name");
    if (!version.empty() && version[0] == 'v')
        version.erase(0, 1);
    if (!isUsableVersion(version)) {
        setState(UpdateState::CheckFailed);
        return;
    }
    // A newer release counts only with a Windows archive whose digest the list gives.
    const std::string digest =
        compareVersions(version, builtInVersion()) > 0 ? findAssetDigest(text, releaseAssetName(version)) : std::string();
    {
        // Stored before the state becomes Available, so an installation started from that state
        // finds both values.
        std::lock_guard lock(updater().mutex);
        updater().latestVersion = version;
        updater().latestDigest = digest;
    }
    // UpToDate also covers a newer release without a usable digest; getLatestVersion then still
    // returns that newer version.
    setState(digest.empty() ? UpdateState::UpToDate : UpdateState::Available);
}

void runUpdateInstall(const std::string& version, const std::string& sha256Digest)
{
    const fs::path update = getUpdateFolder();
    // The version becomes part of a file name and of an address, so it is checked before either is
    // built.
    if (update.empty() || !isUsableVersion(version)) {
        setState(UpdateState::InstallFailed);
        return;
    }
    const fs::path archive = update / releaseAssetName(version);
    const fs::path unpackFolder = update / "new";
    std::error_code ec;
    // Files left by an earlier attempt could otherwise be taken by findReleaseRoot for part of
    // this release.
    fs::remove_all(unpackFolder, ec);
    fs::create_directories(unpackFolder, ec);

    bool installed = false;
    if (runCurl(releaseArchiveAddress(version), archive, archiveSeconds) &&
        unpackArchive(archive, unpackFolder, sha256Digest)) {
        const fs::path root = findReleaseRoot(unpackFolder);
        bool mayMove = false;
        if (!root.empty()) {
            std::lock_guard lock(updater().mutex);
            mayMove = !updater().closing;
            if (mayMove)
                updater().moving.store(true);
        }
        if (mayMove) {
            // moving stays true through a rollback as well, since installReleaseFiles undoes a
            // failed installation before it returns.
            installed = installReleaseFiles(root, update / "old");
            updater().moving.store(false);
        }
    }
    // Update/old is left alone here; removeUpdateFolder deletes it at a later start.
    fs::remove(archive, ec);
    fs::remove_all(unpackFolder, ec);
    setState(installed ? UpdateState::Installed : UpdateState::InstallFailed);
}

} // namespace duskward
