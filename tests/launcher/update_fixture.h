#pragma once
// Helpers of the updater's tests: a transport that serves releases from memory and unpacks with
// the real tar, a program folder in a temporary folder, release lists and folder snapshots.
#include "common/files.h"
#include "common/paths.h"
#include "kit/temp_folder.h"
#include "kit/zip_writer.h"
#include "launcher/system_tool.h"
#include "launcher/updater.h"
#include "launcher/updater_private.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace duskward {

struct ToolCall {
    std::string tool;
    std::vector<std::string> arguments;
};

// curl: writes the bytes served for the address (the last argument) to the file after "-o" and
// ends with 0, or ends with 22 (an HTTP error) for an address it does not serve. tar: the real
// one, unless told to fail.
class FakeTransport final : public ToolRunner {
public:
    ToolRun run(std::string_view tool, const std::vector<std::string>& arguments) override;

    std::map<std::string, std::string> served;
    std::vector<ToolCall> calls;
    bool tarFails = false;

    // The calls of one tool whose first argument is `first` ("" for any).
    std::vector<ToolCall> callsOf(std::string_view tool, std::string_view first = {}) const;
};

// Every file, folder and link under the folder: relative path -> "file:" + bytes, "folder" or
// "link:" + target.
std::map<std::string, std::string> snapshotFolder(const std::filesystem::path& folder);

std::string bytesToString(const std::vector<std::uint8_t>& bytes);

// A release list as the release-hosting service gives it: one release with the tag and one asset
// per (name, digest field) pair; an empty digest field leaves the member out.
std::string releaseList(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& assets);

// The program folder's usual contents: the two programs, a library, a text file, the user's data,
// a game folder and another sub-folder.
void fillProgramFolder(const kit::TempFolder& folder);
// A release's files: new programs and library, a file the program folder lacks.
std::vector<kit::ZipEntry> releaseFiles(std::string_view prefix = {});

// Writes the entries' files into the folder, as unpacking them would.
void writeFiles(const kit::TempFolder& folder, const std::vector<kit::ZipEntry>& entries);

// Each test gets a program folder of its own and the fake transport, and leaves the updater Idle.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path programFolder() const { return program.path(); }
    std::filesystem::path updateFolder() const { return program.path() / "Update"; }
    // Serves the archive for the version and a release list naming it with its digest (or with
    // `digestField` when given); returns the archive's bytes as served.
    std::string serveRelease(std::string_view version, const std::vector<kit::ZipEntry>& entries,
                             std::string digestField = {});
    void useMover(std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> mover);

    kit::TempFolder program;
    FakeTransport transport;
};

} // namespace duskward
