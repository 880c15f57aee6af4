/*
 * The first tests call runUpdateCheck directly and read the resulting state at once; the later
 * ones go through startUpdateCheck and startUpdateInstall, which leave the work to threads, and so
 * poll the state first. In both, the test fills transport.served, lets the updater run against it,
 * then compares state, latest version, recorded tool calls and the files on disk. An install needs
 * the state Available, so tests of a working install run a check first. The threads share the
 * transport with the test, which touches it only while no updater work is under way.
 */
#include "update_fixture.h"

#include "launcher/sha256.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace duskward {
namespace {

namespace fs = std::filesystem;

// 64 characters is the length of a SHA-256 in hex, so the field is well formed with a hex digit as
// fill. It matches no real archive, which is enough for a check because a check downloads only the
// list.
std::string digestField(char fill)
{
    return "sha256:" + std::string(64, fill);
}

// `list` is the raw text served to curl. `latest` is the version expected from getLatestVersion:
// it is set even when a newer release has no usable archive and the state is UpToDate, and is
// empty when the check fails.
struct CheckCase {
    const char* what;
    std::string list;
    UpdateState state;
    const char* latest;
};

TEST_F(UpdaterTest, CheckComparesTheNewestReleaseWithOursAndLooksForItsArchive)
{
    const auto assetFor = [](const char* version) { return releaseAssetName(version); };
    // The expected states rest on our version being 0.2.1. A candidate sorts before its final
    // version, so 0.2.1-rc.1 is older than ours while 0.3.0-rc.1 is newer. Numbers compare as
    // numbers: as text, 0.10.0 would sort before 0.2.1. The doubled backslashes reach the list as
    // JSON escapes, so the parsed tag holds single ones. The tag "v" leaves nothing once its v is
    // dropped.
    const CheckCase cases[] = {
        {"newer, tagged with v", releaseList("v0.2.2", {{assetFor("0.2.2"), digestField('a')}}),
         UpdateState::Available, "0.2.2"},
        {"newer, tagged without v", releaseList("0.2.2", {{assetFor("0.2.2"), digestField('a')}}),
         UpdateState::Available, "0.2.2"},
        {"newer, no Windows archive", releaseList("v0.2.2", {{"DuskwardRekindled-0.2.2-linux.tar.gz", digestField('a')}}),
         UpdateState::UpToDate, "0.2.2"},
        {"newer, archive of another version", releaseList("v0.2.3", {{assetFor("0.2.2"), digestField('a')}}),
         UpdateState::UpToDate, "0.2.3"},
        {"newer, archive without a digest", releaseList("v0.2.2", {{assetFor("0.2.2"), ""}}),
         UpdateState::UpToDate, "0.2.2"},
        {"newer, malformed digest", releaseList("v0.2.2", {{assetFor("0.2.2"), "sha256:abc"}}),
         UpdateState::UpToDate, "0.2.2"},
        {"the same version", releaseList("v0.2.1", {{assetFor("0.2.1"), digestField('a')}}), UpdateState::UpToDate,
         "0.2.1"},
        {"a release candidate of the next version",
         releaseList("v0.3.0-rc.1", {{assetFor("0.3.0-rc.1"), digestField('a')}}), UpdateState::Available,
         "0.3.0-rc.1"},
        {"a release candidate of our version",
         releaseList("v0.2.1-rc.1", {{assetFor("0.2.1-rc.1"), digestField('a')}}), UpdateState::UpToDate,
         "0.2.1-rc.1"},
        {"0.10 after 0.9", releaseList("v0.10.0", {{assetFor("0.10.0"), digestField('a')}}), UpdateState::Available,
         "0.10.0"},
        {"older", releaseList("v0.1.9", {{assetFor("0.1.9"), digestField('a')}}), UpdateState::UpToDate, "0.1.9"},
        {"a tag with a slash", releaseList("v0.2.2/../../x", {{assetFor("0.2.2/../../x"), digestField('a')}}),
         UpdateState::CheckFailed, ""},
        {"a tag with a backslash", releaseList("v0.2.2\\\\..\\\\x", {}), UpdateState::CheckFailed, ""},
        {"a tag with a space", releaseList("v0.2.2 x", {}), UpdateState::CheckFailed, ""},
        {"an empty tag", releaseList("v", {}), UpdateState::CheckFailed, ""},
        {"no tag at all", R"([{"name": "Release", "assets": []}])", UpdateState::CheckFailed, ""},
        {"an empty list", "", UpdateState::CheckFailed, ""},
    };
    for (const CheckCase& c : cases) {
        resetUpdaterState();
        // The cases share one transport; without this the recorded curl calls would add up and the
        // count of one below would fail from the second case on.
        transport.calls.clear();
        transport.served = {{releaseListAddress(), c.list}};
        runUpdateCheck();
        EXPECT_EQ(getUpdateState(), c.state) << c.what;
        EXPECT_EQ(getLatestVersion(), c.latest) << c.what;
        // The list is fetched from the built-in address into Update/latest.json, which is gone
        // afterwards, with the emptied Update folder.
        const std::vector<ToolCall> curls = transport.callsOf("curl");
        // Must stop the test on failure, because curls[0] is read next.
        ASSERT_EQ(curls.size(), 1u) << c.what;
        EXPECT_EQ(curls[0].arguments, curlArguments(releaseListAddress(), pathToUtf8(updateFolder() / "latest.json"), 30))
            << c.what;
        EXPECT_FALSE(fs::exists(updateFolder())) << c.what;
        // A check ends at the list: even an available release is not unpacked.
        EXPECT_TRUE(transport.callsOf("tar").empty()) << c.what;
    }
}

TEST_F(UpdaterTest, CheckFailsWhenTheListCannotBeFetched)
{
    runUpdateCheck(); // nothing served: curl ends with an HTTP error
    EXPECT_EQ(getUpdateState(), UpdateState::CheckFailed);
    // The transport returns its error before it opens the output file, so there is no list to read
    // a version from.
    EXPECT_EQ(getLatestVersion(), "");
}

TEST_F(UpdaterTest, CheckFailsWhenTheListIsFarTooLarge)
{
    std::string list = releaseList("v0.2.2", {{releaseAssetName("0.2.2"), digestField('a')}});
    // Pads the list to 16777217 bytes, one more than 16 MiB. Trailing spaces are valid JSON, so
    // only the size can make the check fail. The min keeps the unsigned subtraction from wrapping
    // if the list were already longer; one space would then be added.
    list += std::string((16u << 20) + 1 - std::min<std::size_t>(list.size(), 16u << 20), ' ');
    transport.served = {{releaseListAddress(), list}};
    runUpdateCheck();
    EXPECT_EQ(getUpdateState(), UpdateState::CheckFailed);
}

TEST_F(UpdaterTest, CheckKeepsAnUpdateFolderThatHoldsOtherFiles)
{
    // Makes the Update folder non-empty before the check, which may then remove its own
    // latest.json but not the folder.
    program.write("Update/old/Launcher.exe", "older launcher");
    transport.served = {{releaseListAddress(), releaseList("v0.2.1", {})}};
    runUpdateCheck();
    EXPECT_EQ(getUpdateState(), UpdateState::UpToDate);
    EXPECT_FALSE(fs::exists(updateFolder() / "latest.json"));
    EXPECT_EQ(bytesToString(kit::readWholeFile(updateFolder() / "old" / "Launcher.exe")), "older launcher");
}

TEST_F(UpdaterTest, TheUpdateFolderIsInTheRunningProgramsFolderByDefault)
{
    // SetUp has pointed the updater at the temporary folder; an empty override brings back the
    // lookup of the running program.
    setProgramFolderOverride("");
    // The test program's own folder. It ends with a separator, which the C runtime of Windows
    // does not take in a file's status: it is compared without it.
    const fs::path base = getUpdaterProgramFolder();
#ifdef _WIN32
    // The extra zeroed element keeps the text terminated even if the path fills all MAX_PATH
    // characters.
    wchar_t self[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // On a path that ends with a separator, parent_path drops only the separator. The comparison
    // is by file identity, so different spellings of the same folder still match.
    EXPECT_TRUE(fs::equivalent(base.parent_path(), fs::path(self).parent_path()));
#else
    EXPECT_TRUE(fs::equivalent(base.parent_path(), fs::read_symlink("/proc/self/exe").parent_path()));
#endif
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(getUpdateFolder(), base / "Update");
}

// The start functions and their threads.

bool waitUntilSettled(std::chrono::seconds limit = std::chrono::seconds(60))
{
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const UpdateState state = getUpdateState();
        // Idle and the results of an earlier run count as settled too, so callers rely on a start
        // function having set Checking or Installing by the time it returns.
        if (state != UpdateState::Checking && state != UpdateState::Installing)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

using ConcurrentUpdater = UpdaterTest;

// The alias puts the threaded tests in a suite of their own, which can be filtered by name, with
// the same fixture.
TEST_F(ConcurrentUpdater, CheckThenInstallRunOnTheirThreadsAndEndInstalled)
{
    fillProgramFolder(program);
    serveRelease("0.2.2", releaseFiles());
    startUpdateCheck();
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_EQ(getUpdateState(), UpdateState::Available);
    EXPECT_EQ(getLatestVersion(), "0.2.2");

    startUpdateInstall();
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(getUpdateState(), UpdateState::Installed);
    EXPECT_EQ(bytesToString(kit::readWholeFile(programFolder() / "Launcher.exe")), "new launcher");

    // Installed is final for the run: neither a check nor another installation starts.
    const std::size_t callsBefore = transport.calls.size();
    startUpdateCheck();
    startUpdateInstall();
    EXPECT_EQ(getUpdateState(), UpdateState::Installed);
    // Gives a thread started by mistake time to reach the transport before the calls are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(transport.calls.size(), callsBefore);
}

TEST_F(ConcurrentUpdater, InstallStartsOnlyWhenAReleaseIsAvailable)
{
    fillProgramFolder(program);
    const auto before = snapshotFolder(programFolder());
    startUpdateInstall(); // Idle
    EXPECT_EQ(getUpdateState(), UpdateState::Idle);
    transport.served = {{releaseListAddress(), releaseList("v0.2.1", {})}};
    startUpdateCheck();
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_EQ(getUpdateState(), UpdateState::UpToDate);
    startUpdateInstall(); // UpToDate
    EXPECT_EQ(getUpdateState(), UpdateState::UpToDate);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(transport.callsOf("tar").empty());
    // The snapshot predates the check, so this also shows that the check left no Update folder
    // behind.
    EXPECT_EQ(snapshotFolder(programFolder()), before);
}

TEST_F(ConcurrentUpdater, AFailedInstallCanBeStartedAgain)
{
    fillProgramFolder(program);
    const std::string archive = serveRelease("0.2.2", releaseFiles());
    startUpdateCheck();
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_EQ(getUpdateState(), UpdateState::Available);
    transport.served.erase(releaseArchiveAddress("0.2.2")); // the download fails once
    startUpdateInstall();
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_EQ(getUpdateState(), UpdateState::InstallFailed);
    // The same bytes are served again and no new check runs, so the retry depends on the version
    // and digest found by the first check outliving the failed install.
    transport.served[releaseArchiveAddress("0.2.2")] = archive;
    startUpdateInstall();
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(getUpdateState(), UpdateState::Installed);
    EXPECT_EQ(bytesToString(kit::readWholeFile(programFolder() / "Duskward.exe")), "new game");
}

TEST_F(ConcurrentUpdater, ShutDownWaitsForTheFilesToBeInPlace)
{
    fillProgramFolder(program);
    serveRelease("0.2.2", releaseFiles());
    runUpdateCheck();
    ASSERT_EQ(getUpdateState(), UpdateState::Available);

    // The first file move waits until the test lets it go.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Only the first move may signal, since setting a promise twice throws. It is atomic because
    // the mover runs on the installer's thread. The mover holds these locals by reference, so the
    // install has to settle before the test returns.
    std::atomic<bool> first{true};
    useMover([&](const fs::path& from, const fs::path& to) {
        if (first.exchange(false)) {
            entered.set_value();
            released.wait();
        }
        return moveFileReplacing(from, to);
    });
    startUpdateInstall();
    // Ensures the installer is inside its first move before the wait for the files begins.
    entered.get_future().wait();

    // The async policy forces a thread of its own; a deferred call would make wait_for report
    // deferred instead of timeout.
    std::future<void> waited = std::async(std::launch::async, waitForUpdateFiles);
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Has to come before waited.get(), or the test and the installer would wait for each other
    // forever.
    release.set_value();
    waited.get();
    // Once the wait returns every file is in place.
    for (const auto& entry : releaseFiles())
        EXPECT_EQ(bytesToString(kit::readWholeFile(programFolder() / entry.name)), entry.data) << entry.name;
    // The wait above covers the files only, so the final state is polled separately.
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(getUpdateState(), UpdateState::Installed);
}

TEST_F(ConcurrentUpdater, NoFileIsMovedOnceShutDownHasWaited)
{
    fillProgramFolder(program);
    serveRelease("0.2.2", releaseFiles());
    runUpdateCheck();
    ASSERT_EQ(getUpdateState(), UpdateState::Available);
    const auto before = snapshotFolder(programFolder());
    // Nothing is being installed yet, so this returns without waiting, but it bars the file moves
    // of the install started next.
    waitForUpdateFiles(); // the window closed while the download ran
    startUpdateInstall();
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);
    auto after = snapshotFolder(programFolder());
    // The failed install leaves an empty Update folder. A file left inside would have its own key,
    // such as "Update/x", and break the comparison below.
    EXPECT_EQ(after.erase("Update"), 1u);
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace duskward
