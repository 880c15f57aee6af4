/*
 * Stands between the updater and the outside world: curl is answered from a map of address to
 * bytes, while unpacking goes to the system's tool. SetUp installs this transport and a temporary
 * program folder before each test, and TearDown takes them out again. In between, a test fills the
 * program folder, serves a release and runs the updater, then reads back the recorded calls or
 * compares folder snapshots. The map and the call record have no lock, so a test should use them
 * only while no updater thread is working.
 */
#include "update_fixture.h"

#include "launcher/sha256.h"

#include <fstream>

namespace duskward {

namespace fs = std::filesystem;

ToolRun FakeTransport::run(std::string_view tool, const std::vector<std::string>& arguments)
{
    // Recorded before the outcome is known, so failed calls are counted as well.
    calls.push_back(ToolCall{std::string(tool), arguments});
    if (tool == "curl") {
        ToolRun result;
        result.exitCode = 22;
        const auto output = std::find(arguments.begin(), arguments.end(), "-o");
        const auto found = arguments.empty() ? served.end() : served.find(arguments.back());
        // The order matters: the end is ruled out before output + 1 is formed, and "-o" as the
        // last argument, with no file after it, also ends with 22.
        if (output == arguments.end() || output + 1 == arguments.end() || found == served.end())
            return result;
        // Binary mode keeps archive bytes unchanged on Windows, where text mode would expand each
        // newline and spoil the digest.
        std::ofstream out(utf8Path(*(output + 1)), std::ios::binary | std::ios::trunc);
        out << found->second;
        // 23 is curl's code for a write error; it results, for example, when the output's folder
        // does not exist and the stream cannot open.
        result.exitCode = out ? 0 : 23;
        return result;
    }
    if (tool == "tar" && tarFails)
        return ToolRun{1, {}, true};
    return systemToolRunner().run(tool, arguments);
}

// Returns copies, so a result stays valid when later calls are recorded or the record is cleared.
std::vector<ToolCall> FakeTransport::callsOf(std::string_view tool, std::string_view first) const
{
    std::vector<ToolCall> out;
    for (const ToolCall& call : calls)
        if (call.tool == tool && (first.empty() || (!call.arguments.empty() && call.arguments[0] == first)))
            out.push_back(call);
    return out;
}

std::map<std::string, std::string> snapshotFolder(const fs::path& folder)
{
    std::map<std::string, std::string> snapshot;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // Forward slashes on every platform, so keys such as "UserData/launcher.ini" can be
        // written the same way everywhere.
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        // Links are tested first because is_directory follows them and would record a link to a
        // folder as a plain folder.
        if (it->is_symlink())
            snapshot[relative] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            snapshot[relative] = "folder";
        else
            snapshot[relative] = "file:" + bytesToString(kit::readWholeFile(it->path()));
    }
    return snapshot;
}

std::string bytesToString(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string releaseList(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& assets)
{
    // The tag goes in unescaped, so a caller has to pass backslashes already escaped for JSON. The
    // release and each uploader carry a "name" too, so a reader that ignores nesting would mistake
    // them for asset names.
    std::string text = "[\n  {\n    \"url\": \"https://example.invalid/releases/1\",\n    \"tag_name\": \"" +
                       std::string(tag) + "\",\n    \"name\": \"Release " + std::string(tag) +
                       "\",\n    \"draft\": false,\n    \"assets\": [";
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // The separator precedes each asset but the first, which leaves no trailing comma; with no
        // assets the array holds only white space and is still valid.
        text += i ? ",\n" : "\n";
        text += "      {\"id\": " + std::to_string(100 + i) + ", \"name\": \"" + assets[i].first +
                "\", \"size\": 1234, \"uploader\": {\"login\": \"someone\", \"name\": null}";
        if (!assets[i].second.empty())
            text += ", \"digest\": \"" + assets[i].second + "\"";
        text += "}";
    }
    text += "\n    ]\n  }\n]\n";
    return text;
}

void fillProgramFolder(const kit::TempFolder& folder)
{
    folder.write("Launcher.exe", "old launcher");
    folder.write("Duskward.exe", "old game");
    folder.write("SDL3.dll", "old library");
    folder.write("readme.txt", "old readme");
    folder.write("UserData/launcher.ini", "language=en\n");
    folder.write("UserData/settings.ini", "vsync=1\n");
    folder.write("Game/levels/level1.dat", "level");
    folder.write("plugins/extra.dll", "old plugin");
}

std::vector<kit::ZipEntry> releaseFiles(std::string_view prefix)
{
    // The prefix is joined as it is, so a folder needs its slash: "pkg/" gives "pkg/Launcher.exe".
    const std::string p(prefix);
    return {
        {p + "Launcher.exe", "new launcher"},
        {p + "Duskward.exe", "new game"},
        {p + "SDL3.dll", "new library"},
        {p + "bgfx.dll", "brand new library"},
    };
}

void writeFiles(const kit::TempFolder& folder, const std::vector<kit::ZipEntry>& entries)
{
    for (const kit::ZipEntry& e : entries)
        folder.write(e.name, e.data);
}

void UpdaterTest::SetUp()
{
    resetUpdaterState();
    // With the system's separator at the end, as the platform gives the program folder.
    setProgramFolderOverride(pathToUtf8(program.path() / ""));
    UpdaterEnvironment environment;
    // The environment keeps a pointer to a member of the fixture, so TearDown has to replace it
    // before the fixture is destroyed.
    environment.tools = &transport;
    setUpdaterEnvironment(std::move(environment));
}

void UpdaterTest::TearDown()
{
    setUpdaterEnvironment({});
    setProgramFolderOverride("");
    resetUpdaterState();
}

std::string UpdaterTest::serveRelease(std::string_view version, const std::vector<kit::ZipEntry>& entries,
                                      std::string digestField)
{
    const std::string archive = bytesToString(kit::zipArchive(entries));
    // By default the digest is taken from the very bytes served, so it matches the download;
    // passing another one makes a release whose digest is wrong or malformed.
    if (digestField.empty())
        digestField = "sha256:" + sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()),
                                                      archive.size()));
    transport.served[releaseArchiveAddress(version)] = archive;
    // Replaces the list of an earlier call, while archives of other versions stay served at their
    // own addresses.
    transport.served[releaseListAddress()] =
        releaseList("v" + std::string(version), {{releaseAssetName(version), digestField}});
    return archive;
}

void UpdaterTest::useMover(std::function<bool(const fs::path&, const fs::path&)> mover)
{
    // Starts from the current environment so that the fake transport set by SetUp stays in use.
    UpdaterEnvironment environment = getUpdaterEnvironment();
    environment.moveFile = std::move(mover);
    setUpdaterEnvironment(std::move(environment));
}

} // namespace duskward
