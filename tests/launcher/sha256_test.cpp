#include "launcher/sha256.h"

#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace duskward {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct KnownDigest {
    std::string message;
    const char* digest;
};

// The examples of the standard (FIPS 180-4 and its published test vectors).
TEST(Sha256, GivesTheStandardsExampleDigests)
{
    const KnownDigest cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const KnownDigest& c : cases)
        EXPECT_EQ(sha256Hex(bytesOf(c.message)), c.digest) << "message of " << c.message.size() << " bytes";
}

TEST(Sha256, PiecewiseUpdatesGiveTheDigestOfTheWhole)
{
    std::string message;
    for (int i = 0; i < 300; ++i)
        message.push_back(static_cast<char>(i * 7 + 3));
    const std::string whole = sha256Hex(bytesOf(message));
    for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u}) {
        Sha256 hash;
        for (std::size_t at = 0; at < message.size(); at += piece)
            hash.update(bytesOf(std::string_view(message).substr(at, piece)));
        const auto digest = hash.finish();
        Sha256 again;
        again.update(bytesOf(message));
        EXPECT_EQ(digest, again.finish()) << "pieces of " << piece;
    }
    EXPECT_EQ(whole.size(), 64u);
}

// Messages whose padding falls on each side of a block boundary, checked against coreutils.
TEST(Sha256, FileDigestsMatchSha256sumAroundBlockBoundaries)
{
    kit::TempFolder folder;
    for (std::size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 65535u, 65536u, 200001u}) {
        std::string message(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            message[i] = static_cast<char>((i * 131 + length) & 0xff);
        const auto path = folder.write("m" + std::to_string(length) + ".bin", message);
        const std::string command = "sha256sum '" + path.string() + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[65] = {};
        ASSERT_EQ(std::fread(line, 1, 64, pipe), 64u);
        pclose(pipe);
        EXPECT_EQ(sha256FileHex(path), std::string(line, 64)) << length << " bytes";
        EXPECT_EQ(sha256Hex(bytesOf(message)), std::string(line, 64)) << length << " bytes";
    }
}

TEST(Sha256, AFileThatCannotBeReadGivesNoDigest)
{
    kit::TempFolder folder;
    EXPECT_EQ(sha256FileHex(folder.path() / "missing.zip"), "");
    EXPECT_EQ(sha256FileHex(folder.path()), "");
}

} // namespace
} // namespace duskward
