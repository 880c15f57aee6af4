/*
 * Drives the updater through whole installations inside a temporary program folder and checks what
 * ends up on disk. A test fills the folder, serves a zip through the fixture's transport, runs the
 * installation with that zip's digest and compares folder snapshots, which are maps from relative
 * path to content. Later tests skip the archive and call installReleaseFiles directly with a
 * replaced file mover, which lets them fail or end the process at a chosen move. Update/old holds
 * the replaced files, and the journal beside it marks an installation that removeUpdateFolder has
 * to undo at the next start. The tests compare against a snapshot taken before the installation,
 * so stray, lost and altered files all show up.
 */
#include "update_fixture.h"

#include "launcher/sha256.h"

#include <unistd.h>

namespace duskward {
namespace {

namespace fs = std::filesystem;

// Gives the digest an honest caller would pass to runUpdateInstall for these bytes. The span only
// views the string, so nothing is copied.
std::string digestOf(const std::string& bytes)
{
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The program folder's snapshot without the Update folder.
std::map<std::string, std::string> programFiles(const fs::path& folder)
{
    auto snapshot = snapshotFolder(folder);
    // The slash in the prefix matters: a file such as Updater.exe stays in the snapshot, while the
    // folder's own entry is caught by the exact comparison.
    std::erase_if(snapshot, [](const auto& entry) { return entry.first == "Update" || entry.first.starts_with("Update/"); });
    return snapshot;
}

// Compares the paths as text and does not touch the disk, so it also works for files that are not
// there yet. The added slash keeps /a/older/x from counting as under /a/old, and a folder is not
// under itself. Pass the folder without a trailing slash, or nothing matches.
bool under(const fs::path& path, const fs::path& folder)
{
    const std::string p = path.lexically_normal().generic_string();
    const std::string f = folder.lexically_normal().generic_string() + "/";
    return p.starts_with(f);
}

TEST_F(UpdaterTest, AGoodArchiveInstallsItsTopLevelFilesAndKeepsTheReplacedOnes)
{
    fillProgramFolder(program);
    std::vector<kit::ZipEntry> entries = releaseFiles();
    // Folders of the release, the user's data among them, are not installed.
    entries.push_back({"UserData/", "", 040755});
    entries.push_back({"UserData/launcher.ini", "language=de\n"});
    entries.push_back({"extras/", "", 040755});
    entries.push_back({"extras/tool.exe", "extra"});
    const std::string archive = serveRelease("0.2.2", entries);
    // Starts from the folder as it is and changes only the entries the installation may touch.
    // Comparing the whole map then also fails on an installed UserData or extras entry.
    auto expected = snapshotFolder(programFolder());

    runUpdateCheck();
    ASSERT_EQ(getUpdateState(), UpdateState::Available);
    runUpdateInstall(getLatestVersion(), digestOf(archive));
    EXPECT_EQ(getUpdateState(), UpdateState::Installed);

    expected["Launcher.exe"] = "file:new launcher";
    expected["Duskward.exe"] = "file:new game";
    expected["SDL3.dll"] = "file:new library";
    // This file had no predecessor, so there is no Update/old/bgfx.dll below. The archive,
    // Update/new and the journal are missing from the expected map too, because a finished
    // installation must have removed them.
    expected["bgfx.dll"] = "file:brand new library";
    expected["Update"] = "folder";
    expected["Update/old"] = "folder";
    expected["Update/old/Launcher.exe"] = "file:old launcher";
    expected["Update/old/Duskward.exe"] = "file:old game";
    expected["Update/old/SDL3.dll"] = "file:old library";
    EXPECT_EQ(snapshotFolder(programFolder()), expected);

    // Download to Update/<archive name>, list twice, unpack into Update/new.
    const fs::path archivePath = updateFolder() / releaseAssetName("0.2.2");
    const std::vector<ToolCall> curls = transport.callsOf("curl");
    // The first call belongs to runUpdateCheck and the second fetches the archive. The size is
    // asserted because the next line indexes the list.
    ASSERT_EQ(curls.size(), 2u);
    EXPECT_EQ(curls[1].arguments, curlArguments(releaseArchiveAddress("0.2.2"), pathToUtf8(archivePath), 600));
    const std::vector<ToolCall> tars = transport.callsOf("tar");
    ASSERT_EQ(tars.size(), 3u);
    EXPECT_EQ(tars[0].arguments, (std::vector<std::string>{"-tf", pathToUtf8(archivePath)}));
    // The verbose listing adds the mode column, whose first letter tells a link or a device from a
    // plain file. The bare listing above gives the names alone.
    EXPECT_EQ(tars[1].arguments, (std::vector<std::string>{"-tvf", pathToUtf8(archivePath)}));
    EXPECT_EQ(tars[2].arguments,
              (std::vector<std::string>{"-xf", pathToUtf8(archivePath), "-C", pathToUtf8(updateFolder() / "new")}));

    // The next start removes the Update folder with the old files.
    removeUpdateFolder();
    EXPECT_FALSE(fs::exists(updateFolder()));
    // A completed installation leaves no journal, so removing the folder must not bring the old
    // launcher back.
    EXPECT_EQ(bytesToString(kit::readWholeFile(programFolder() / "Launcher.exe")), "new launcher");
}

TEST_F(UpdaterTest, AReleaseInOneFolderOfTheArchiveInstallsThatFoldersFiles)
{
    fillProgramFolder(program);
    std::vector<kit::ZipEntry> entries{{"README.txt", "top level, no programs here"}, {"DuskwardRekindled/", "", 040755}};
    for (const kit::ZipEntry& e : releaseFiles("DuskwardRekindled/"))
        entries.push_back(e);
    entries.push_back({"DuskwardRekindled/shaders/", "", 040755});
    entries.push_back({"DuskwardRekindled/shaders/fs.bin", "shader"});
    const std::string archive = serveRelease("0.2.2", entries);
    // No update check runs first: the version and the digest arrive as arguments, so the
    // installation does not depend on an earlier check.
    runUpdateInstall("0.2.2", digestOf(archive));
    EXPECT_EQ(getUpdateState(), UpdateState::Installed);
    const auto files = programFiles(programFolder());
    EXPECT_EQ(files.at("Launcher.exe"), "file:new launcher");
    EXPECT_EQ(files.at("bgfx.dll"), "file:brand new library");
    // The archive's top-level README.txt must not be installed. Where case matters it would appear
    // as a new entry, which the next check catches; where case is ignored it would change the
    // content seen here.
    EXPECT_EQ(files.at("readme.txt"), "file:old readme");
    EXPECT_EQ(files.count("README.txt"), 0u);
    EXPECT_EQ(files.count("shaders"), 0u);
}

// One row of the table below. The extra entries are normally added to a complete, valid release,
// so the bad entry or the wrong digest is the only ground for refusing it.
struct RefusedArchive {
    const char* what;
    std::vector<kit::ZipEntry> extraEntries;
    bool wrongDigest = false;
    bool unpacks = false; // tar -xf runs, but there is nothing to install
};

TEST_F(UpdaterTest, ARefusedArchiveLeavesTheProgramFolderByteForByteAsItWas)
{
    fillProgramFolder(program);
    const RefusedArchive cases[] = {
        {"a digest that does not match", {}, true},
        {"an entry named ../x", {{"../x", "escaped"}}},
        {"an entry with .. deeper down", {{"docs/../../x", "escaped"}}},
        {"an absolute entry", {{"/tmp/x", "escaped"}}},
        {"an entry with a drive letter", {{"C:/x", "escaped"}}},
        {"an entry with a drive letter and no slash", {{"C:x", "escaped"}}},
        {"an entry naming a stream", {{"Launcher.exe:hidden", "escaped"}}},
        {"a backslash path that escapes", {{"docs\\..\\..\\x", "escaped"}}},
        {"a leading backslash", {{"\\x", "escaped"}}},
        {"a link entry", {{"x", "/etc/passwd", 0120777}}},
        {"a link entry named like a program", {{"SDL3.dll", "/etc/passwd", 0120777}}},
        {"a device entry", {{"x", "", 020644}}},
        {"a block device entry", {{"x", "", 060644}}},
        {"a socket entry", {{"x", "", 0140644}}},
        {"no programs at all", {}, false, true},
    };
    const auto before = snapshotFolder(programFolder());
    // The folder above the program folder is shared with other programs: only a change to what
    // stands there under the escaping name counts.
    const fs::path escaped = program.path().parent_path() / "x";
    // Records the type and write time of whatever stands at that path. symlink_status does not
    // follow a link, so a link planted there is seen as one. A missing file gets a fixed default
    // time, so two missing states compare equal.
    const auto escapedState = [&escaped] {
        std::error_code ec;
        const auto status = fs::symlink_status(escaped, ec);
        return std::make_pair(status.type(), ec ? fs::file_time_type{} : fs::last_write_time(escaped, ec));
    };
    const auto escapedBefore = escapedState();
    for (const RefusedArchive& c : cases) {
        // Without the reset, the InstallFailed left by the previous case could satisfy this case's
        // check. The recorded calls are cleared as well, because the tar counts below are per
        // case.
        resetUpdaterState();
        transport.calls.clear();
        // The row without programs needs a different base, since adding entries to a full release
        // could not take its programs away. string_view makes this a comparison of text and not of
        // pointers.
        std::vector<kit::ZipEntry> entries = std::string_view(c.what) == "no programs at all"
                                                 ? std::vector<kit::ZipEntry>{{"readme.txt", "new readme"}}
                                                 : releaseFiles();
        entries.insert(entries.end(), c.extraEntries.begin(), c.extraEntries.end());
        const std::string archive = serveRelease("0.2.2", entries);
        // The added space yields a well-formed digest of other bytes, so the mismatch is what gets
        // refused and not the format.
        runUpdateInstall("0.2.2", c.wrongDigest ? digestOf(archive + " ") : digestOf(archive));
        EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed) << c.what;
        auto after = snapshotFolder(programFolder());
        // Only the emptied Update folder is left.
        EXPECT_EQ(after.erase("Update"), 1u) << c.what;
        // Only the key Update itself was erased, so anything left inside the folder still fails
        // here. For example, ../x unpacked from Update/new would show up as Update/x.
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(escapedState(), escapedBefore) << c.what;
        // Bad entries have to be found from the listings, before tar writes anything to disk.
        EXPECT_EQ(transport.callsOf("tar", "-xf").size(), c.unpacks ? 1u : 0u) << c.what;
        // Checks both directions: a wrong digest means tar never sees the file, and with a right
        // digest it is at least listed.
        EXPECT_EQ(transport.callsOf("tar").empty(), c.wrongDigest) << c.what;
    }
}

TEST_F(UpdaterTest, ADownloadOrAnUnpackingThatFailsChangesNothing)
{
    fillProgramFolder(program);
    const auto before = snapshotFolder(programFolder());

    // 64 characters is the length of a SHA-256 in hex, so the digest has a plausible form and the
    // missing download is what fails.
    runUpdateInstall("0.2.2", std::string(64, 'a')); // nothing served
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);
    EXPECT_TRUE(transport.callsOf("tar").empty());

    // Bytes that are no archive, with their right digest: tar cannot list them.
    const std::string garbage = "PK\x03\x04 this is not really a zip archive";
    transport.served[releaseArchiveAddress("0.2.2")] = garbage;
    runUpdateInstall("0.2.2", digestOf(garbage));
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);
    EXPECT_TRUE(transport.callsOf("tar", "-xf").empty());

    const std::string archive = serveRelease("0.2.2", releaseFiles());
    transport.tarFails = true;
    runUpdateInstall("0.2.2", digestOf(archive));
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);

    // No digest to check against: nothing is opened.
    transport.tarFails = false;
    // The runs above have already called tar, so the check for no calls needs an empty list.
    transport.calls.clear();
    runUpdateInstall("0.2.2", "");
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);
    EXPECT_TRUE(transport.callsOf("tar").empty());

    auto after = snapshotFolder(programFolder());
    after.erase("Update");
    EXPECT_EQ(after, before);
}

// A mover that fails one move of the third file it is asked to move.
struct ThirdFileFailure {
    const char* what;
    bool failMovingAside; // else: fail moving the new file in
};

TEST_F(UpdaterTest, AFailureWhileMovingTheThirdFileRestoresEveryFile)
{
    fillProgramFolder(program);
    program.write("bgfx.dll", "old bgfx"); // every release file replaces one
    const std::string archive = serveRelease("0.2.2", releaseFiles());
    const auto before = programFiles(programFolder());
    const ThirdFileFailure cases[] = {{"moving the old file aside", true}, {"moving the new file in", false}};
    for (const ThirdFileFailure& c : cases) {
        // Names in the order they are first moved. Both moves of a file end in the same file name,
        // Update/old/X and then X in the program folder, so a file counts once. The third name
        // therefore appears with the fifth move when each file is moved aside and replaced before
        // the next.
        std::vector<std::string> order;
        int failures = 0;
        const fs::path backup = updateFolder() / "old";
        useMover([&](const fs::path& from, const fs::path& to) {
            const std::string name = pathToUtf8(to.filename());
            if (std::find(order.begin(), order.end(), name) == order.end())
                order.push_back(name);
            // A move aside is known by its target and a move in by its source. Moves that restore
            // a backup run from Update/old to the program folder and match neither, so the
            // rollback is left to work.
            const bool aside = under(to, backup);
            const bool movingIn = under(from, updateFolder() / "new");
            // With size 3 the fourth file has not been touched yet, so the failure falls in the
            // middle of the installation, with two files already replaced.
            if (failures == 0 && order.size() == 3 && name == order[2] && (c.failMovingAside ? aside : movingIn)) {
                ++failures;
                return false;
            }
            return moveFileReplacing(from, to);
        });
        resetUpdaterState();
        runUpdateInstall("0.2.2", digestOf(archive));
        // Proves that the installation reached the chosen move; otherwise the checks below could
        // pass without a rollback having run.
        EXPECT_EQ(failures, 1) << c.what;
        EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed) << c.what;
        EXPECT_EQ(programFiles(programFolder()), before) << c.what;
        // A leftover journal would make the next start roll back again.
        EXPECT_FALSE(fs::exists(updateFolder() / installJournalName)) << c.what;
        // The backups went back where they came from.
        EXPECT_TRUE(fs::is_empty(backup)) << c.what;
    }
}

TEST_F(UpdaterTest, AFolderInTheWayOfABackupStopsTheInstallationAndRestoresEveryFile)
{
    fillProgramFolder(program);
    // A file cannot replace a folder that has something in it, so moving the old SDL3.dll aside
    // fails.
    program.write("Update/old/SDL3.dll/keep.txt", "in the way");
    const std::string archive = serveRelease("0.2.2", releaseFiles());
    const auto before = snapshotFolder(programFolder());
    runUpdateInstall("0.2.2", digestOf(archive));
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);
    // Compares the Update folder as well, unlike programFiles: the obstacle must still be there,
    // and no backup, archive or journal may remain beside it.
    EXPECT_EQ(snapshotFolder(programFolder()), before);
}

TEST_F(UpdaterTest, AFolderOfTheProgramFolderIsNeverMovedAsideForAFile)
{
    fillProgramFolder(program);
    const std::string archive = serveRelease("0.2.2", [] {
        auto entries = releaseFiles();
        entries.push_back({"plugins", "a file named like a folder"});
        return entries;
    }());
    const auto before = programFiles(programFolder());
    runUpdateInstall("0.2.2", digestOf(archive));
    EXPECT_EQ(getUpdateState(), UpdateState::InstallFailed);
    EXPECT_EQ(programFiles(programFolder()), before);
    // The files replaced before the failure have left the backup folder again, and the plugins
    // folder was never put there.
    EXPECT_TRUE(fs::is_empty(updateFolder() / "old"));
}

TEST_F(UpdaterTest, InstallReleaseFilesSkipsFoldersLinksAndUserData)
{
    fillProgramFolder(program);
    kit::TempFolder root;
    writeFiles(root, releaseFiles());
    root.write("UserData", "a file in the place of the user's data");
    // Where case is ignored this overwrites the file written just before; elsewhere there are two
    // files. Neither may be installed.
    root.write("userdata", "the same on a file system that ignores case");
    root.write("sub/file.txt", "sub");
#ifndef _WIN32 // links need a privilege on Windows
    fs::create_symlink("/etc/hostname", root.path() / "hostname.dll");
    fs::create_symlink(root.path() / "sub", root.path() / "linkedFolder");
#endif
    const auto before = programFiles(programFolder());
    ASSERT_TRUE(installReleaseFiles(root.path(), updateFolder() / "old"));
    // Only the release files may differ. An installed link, sub folder or UserData would be an
    // additional key and fail the comparison.
    auto expected = before;
    for (const kit::ZipEntry& e : releaseFiles())
        expected[e.name] = "file:" + e.data;
    EXPECT_EQ(programFiles(programFolder()), expected);
    EXPECT_FALSE(fs::exists(updateFolder() / installJournalName));
}

// An empty path means that no root was found. The folder is built up step by step, so each check
// differs from the one before only by the files just written.
TEST(FindReleaseRoot, TakesTheFolderItselfOrOneSubFolderHoldingBothPrograms)
{
    kit::TempFolder unpacked;
    EXPECT_EQ(findReleaseRoot(unpacked.path()), fs::path());
    unpacked.write("Launcher.exe", "l");
    EXPECT_EQ(findReleaseRoot(unpacked.path()), fs::path()); // one program only
    unpacked.write("deeper/down/Launcher.exe", "l");
    unpacked.write("deeper/down/Duskward.exe", "d");
    EXPECT_EQ(findReleaseRoot(unpacked.path()), fs::path()); // only one level is searched
    unpacked.write("release/Launcher.exe", "l");
    unpacked.write("release/Duskward.exe", "d");
    EXPECT_EQ(findReleaseRoot(unpacked.path()), unpacked.path() / "release");
    unpacked.write("Duskward.exe", "d");
    // Both the folder and its release sub folder qualify now, and the folder itself wins.
    EXPECT_EQ(findReleaseRoot(unpacked.path()), unpacked.path());

#ifndef _WIN32 // links need a privilege on Windows
    kit::TempFolder elsewhere;
    elsewhere.write("Launcher.exe", "l");
    elsewhere.write("Duskward.exe", "d");
    kit::TempFolder linked;
    fs::create_directory_symlink(elsewhere.path(), linked.path() / "release");
    EXPECT_EQ(findReleaseRoot(linked.path()), fs::path()); // a link to a folder elsewhere is no root
    // The linked release folder from above is still present, so the next check needs both kinds of
    // link to be refused.
    fs::create_directory(linked.path() / "links");
    fs::create_symlink(elsewhere.path() / "Launcher.exe", linked.path() / "links" / "Launcher.exe");
    fs::create_symlink(elsewhere.path() / "Duskward.exe", linked.path() / "links" / "Duskward.exe");
    EXPECT_EQ(findReleaseRoot(linked.path()), fs::path()); // programs that are links are no programs
#endif
}

// Crashes in the middle of an installation: the child process of a death test installs and ends
// abruptly at one file move; the next start (removeUpdateFolder) must put every file back.
struct CrashPoint {
    int move;          // the move (counted from 1) at which the process ends
    bool afterTheMove; // ends right after the move instead of right before it
};

// EXPECT_EXIT runs its block in a child process. The child's file changes stay on disk, but its
// mover does not reach the parent, so the parent's rollback uses working moves.
TEST_F(UpdaterTest, AnInstallationInterruptedByACrashIsRolledBackAtTheNextStart)
{
#ifdef _WIN32
    GTEST_SKIP() << "the child of a death test on Windows is a new run of the test program, with temporary folders "
                    "of its own";
#endif
    fillProgramFolder(program);
    program.write("bgfx.dll", "old bgfx");
    const auto before = programFiles(programFolder());
    constexpr int movesOfAnInstallation = 8; // four files, each moved aside and replaced
    // Odd moves take an old file aside and even ones put the new file in. Ending after move 5, for
    // example, leaves two files replaced and the third missing from the program folder. Each round
    // relies on the rollback of the previous one, as the folder is not filled again.
    for (int move = 1; move <= movesOfAnInstallation; ++move) {
        for (bool after : {false, true}) {
            const CrashPoint crash{move, after};
            // Made anew each round, because the child moves files out of it.
            kit::TempFolder root;
            writeFiles(root, releaseFiles());
            EXPECT_EXIT(
                {
                    int count = 0;
                    useMover([&](const fs::path& from, const fs::path& to) {
                        // _exit runs no destructors or exit handlers, so nothing is tidied up, as
                        // in a crash. Code 0 tells the parent that the chosen move was reached; an
                        // installation that returns first ends with code 1 and fails the test.
                        if (++count == crash.move && !crash.afterTheMove)
                            _exit(0);
                        const bool moved = moveFileReplacing(from, to);
                        if (count == crash.move)
                            _exit(0);
                        return moved;
                    });
                    installReleaseFiles(root.path(), updateFolder() / "old");
                    _exit(1);
                },
                ::testing::ExitedWithCode(0), "")
                << "move " << move << (after ? " after" : " before");
            // Must hold even when the process ended before move 1 or after move 8, so the journal
            // is written before the first move and removed only after the last.
            ASSERT_TRUE(fs::exists(updateFolder() / installJournalName));
            removeUpdateFolder();
            EXPECT_EQ(programFiles(programFolder()), before) << "move " << move << (after ? " after" : " before");
            EXPECT_FALSE(fs::exists(updateFolder())) << "move " << move;
        }
    }
}

TEST_F(UpdaterTest, ARollbackInterruptedByACrashIsFinishedAtTheNextStart)
{
#ifdef _WIN32
    GTEST_SKIP() << "the child of a death test on Windows is a new run of the test program, with temporary folders "
                    "of its own";
#endif
    fillProgramFolder(program);
    kit::TempFolder root;
    writeFiles(root, releaseFiles());
    const auto before = programFiles(programFolder());
    EXPECT_EXIT(
        {
            int count = 0;
            useMover([&](const fs::path& from, const fs::path& to) {
                // The program folder has no bgfx.dll here, so a full installation takes seven
                // moves: three files aside and in, and one only in. By the sixth at least two
                // backups exist, whatever the order of the files, so moves 7 and 8 both belong to
                // the rollback.
                ++count;
                if (count == 6)
                    return false; // the installation fails...
                if (count == 8)
                    _exit(0); // ...and the process ends while it is being undone
                return moveFileReplacing(from, to);
            });
            installReleaseFiles(root.path(), updateFolder() / "old");
            _exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    // One file was already put back by move 7, so the rollback has to cope with a backup that is
    // no longer in Update/old.
    removeUpdateFolder();
    EXPECT_EQ(programFiles(programFolder()), before);
    EXPECT_FALSE(fs::exists(updateFolder()));
}

TEST_F(UpdaterTest, AFailedRollbackKeepsTheBackupsForTheNextStart)
{
    fillProgramFolder(program);
    kit::TempFolder root;
    writeFiles(root, releaseFiles());
    const auto before = programFiles(programFolder());
    int count = 0;
    // The mover holds this by reference, so clearing it later repairs the moves without installing
    // another mover.
    bool broken = true;
    useMover([&](const fs::path& from, const fs::path& to) {
        ++count;
        if (count >= 5 && broken)
            return false; // the installation fails and nothing can be moved back
        return moveFileReplacing(from, to);
    });
    EXPECT_FALSE(installReleaseFiles(root.path(), updateFolder() / "old"));
    // The journal has to outlive a failed rollback, as it is what tells the next start that there
    // are files to put back.
    EXPECT_TRUE(fs::exists(updateFolder() / installJournalName));
    // A second installation does not start over a pending rollback.
    broken = false;
    // Moves work again here, so the refusal comes from the pending journal. Starting over would
    // move the new files already installed into Update/old, on top of the only copies of the old
    // ones.
    EXPECT_FALSE(installReleaseFiles(root.path(), updateFolder() / "old"));
    // The next start can move files again and finishes the rollback.
    removeUpdateFolder();
    EXPECT_EQ(programFiles(programFolder()), before);
    EXPECT_FALSE(fs::exists(updateFolder()));
}

// Without a readable journal there is no telling whether the backups are still needed, so keeping
// the folder is the choice that loses nothing.
TEST_F(UpdaterTest, RemoveUpdateFolderKeepsTheFolderWhenItsJournalCannotBeRead)
{
    program.write("Update/install.journal", "not a journal\n");
    program.write("Update/old/Launcher.exe", "the only copy of the old launcher");
    removeUpdateFolder();
    EXPECT_EQ(bytesToString(kit::readWholeFile(updateFolder() / "old" / "Launcher.exe")),
              "the only copy of the old launcher");
}

TEST_F(UpdaterTest, RemoveUpdateFolderRemovesItWithItsContentsAndIgnoresAMissingOne)
{
    removeUpdateFolder();
    EXPECT_FALSE(fs::exists(updateFolder()));
    // There is no journal among these files, so nothing has to be rolled back and the folder can
    // go with everything in it.
    program.write("Update/new/sub/file.bin", "x");
    program.write("Update/DuskwardRekindled-0.2.2-windows-x64.zip", "partial download");
    program.write("Update/latest.json", "{}");
    removeUpdateFolder();
    EXPECT_FALSE(fs::exists(updateFolder()));
}

TEST_F(UpdaterTest, ARollbackJournalNamingPathsIsNotActedUpon)
{
    // Only plain file names of the program folder are ever removed or replaced by a rollback.
    fillProgramFolder(program);
    const std::string backup = pathToUtf8(updateFolder() / "old");
    for (const std::string name : {"plugins/extra.dll", "..", "Game\\levels", "C:x"}) {
        // Each text is preceded by its length in bytes, so the name .. gives the line E 0 2 .. and
        // plugins/extra.dll gives a length of 17. The lengths are correct, which leaves the name
        // as the reason for the refusal.
        program.write("Update/install.journal", "B " + std::to_string(backup.size()) + " " + backup + "\nE 0 " +
                                                    std::to_string(name.size()) + " " + name + "\n");
        // Taken after the journal is written, so the comparison also requires the journal and the
        // Update folder to stay in place.
        const auto before = snapshotFolder(programFolder());
        removeUpdateFolder();
        EXPECT_EQ(snapshotFolder(programFolder()), before) << name;
    }
}

} // namespace
} // namespace duskward
