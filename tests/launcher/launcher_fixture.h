#pragma once
// Shared by the launcher's tests: UserData in a temporary folder of each test's own, and a game
// folder with a file table made up by the test.
#include "common/files.h"
#include "common/paths.h"
#include "launcher/file_check.h"

#include "kit/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace duskward {

// Moves the program folder, and with it UserData, into a temporary folder for the test.
class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override { setProgramFolderOverride(program); }
    void TearDown() override { setProgramFolderOverride(""); }

    kit::TempFolder programFolder;
    std::string program = pathToUtf8(programFolder.path()) + "/";
};

inline std::uint32_t crcOf(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A game folder and a table of its files, both made up by the test. Every check is stopped and
// the row hook removed when the test ends.
class FileCheckTest : public UserDataTest {
protected:
    void TearDown() override
    {
        stopFileCheck();
        setFileCheckRowHook({});
        UserDataTest::TearDown();
    }

    // A row for `contents`; the file is written into the game folder too when `write` is set.
    void row(std::string_view path, std::string_view contents, std::uint8_t mask = 3, bool write = true)
    {
        paths.emplace_back(path);
        table.push_back(GameFileEntry{paths.back().c_str(), static_cast<std::uint32_t>(contents.size()), crcOf(contents), mask});
        if (write)
            game.write(path, contents);
    }

    void infoFile(std::string_view text) { game.write("goggame-4031998275.info", text); }

    // Runs a check over the game folder with the test's table and waits until it is done.
    FileCheckSnapshot runCheck()
    {
        startFileCheck(gameFolder, table);
        return waitForCheck();
    }

    static FileCheckSnapshot waitForCheck()
    {
        for (;;) {
            FileCheckSnapshot s = getFileCheckSnapshot();
            if (s.done)
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string cacheText() const { return readUserDataFile("fileCheck.cfg"); }

    kit::TempGameFolder game;
    std::string gameFolder = pathToUtf8(game.path());
    std::deque<std::string> paths; // keeps the table's path texts alive
    std::vector<GameFileEntry> table;
};

} // namespace duskward
