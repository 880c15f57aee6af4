/*
 * Checks the SHA-256 code against three independent sources: published example digests, its own
 * result when the same bytes arrive in pieces, and the digest the operating system computes. The
 * in-memory tests pass text through a byte view, while the file test writes each message to a
 * temporary folder and hashes it both from disk and from memory. The system digest comes back as
 * text, so a helper that could not run shows up as a string of the wrong length.
 */
#include "launcher/sha256.h"

#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>
#endif

namespace duskward {
namespace {

// The span only points into the text, so the string behind it must outlive the hashing call.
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
    // The factor 7 is odd, so the byte values repeat only after 256 steps; 300 bytes make four
    // full blocks of 64 and a rest of 44.
    for (int i = 0; i < 300; ++i)
        message.push_back(static_cast<char>(i * 7 + 3));
    const std::string whole = sha256Hex(bytesOf(message));
    // Sizes around 64 leave the block buffer partly filled, exactly full or overrun between
    // updates; substr shortens the last piece, so 127 gives 127, 127 and 46.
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

// The system's own SHA-256 of a file: coreutils' sha256sum, on Windows the system's CNG.
std::string systemSha256Hex(const std::filesystem::path& path, const std::string& bytes)
{
#ifdef _WIN32
    (void)path;
    unsigned char digest[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return "no CNG";
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(bytes.size()), 0);
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    std::string hex;
    for (unsigned char b : digest) {
        // Two hex digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
#else
    (void)bytes;
    const std::string command = "sha256sum '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "no sha256sum";
    // The tool prints the file name after the digest, so only the first 64 characters are read.
    char line[65] = {};
    const std::size_t got = std::fread(line, 1, 64, pipe);
    pclose(pipe);
    return std::string(line, got);
#endif
}

// Messages whose padding falls on each side of a block boundary, checked against the system's.
TEST(Sha256, FileDigestsMatchTheSystemsAroundBlockBoundaries)
{
    kit::TempFolder folder;
    // Padding adds one byte and an 8-byte length: 55 + 9 fills one block of 64, 56 needs a second,
    // and 119 and 120 repeat this one block later.
    for (std::size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 65535u, 65536u, 200001u}) {
        std::string message(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            message[i] = static_cast<char>((i * 131 + length) & 0xff);
        const auto path = folder.write("m" + std::to_string(length) + ".bin", message);
        const std::string expected = systemSha256Hex(path, message);
        // A failed helper returns a short text, which stops the test here and is printed.
        ASSERT_EQ(expected.size(), 64u) << expected;
        EXPECT_EQ(sha256FileHex(path), expected) << length << " bytes";
        EXPECT_EQ(sha256Hex(bytesOf(message)), expected) << length << " bytes";
    }
}

TEST(Sha256, AFileThatCannotBeReadGivesNoDigest)
{
    kit::TempFolder folder;
    EXPECT_EQ(sha256FileHex(folder.path() / "missing.zip"), "");
    // A directory exists but has no bytes to read, unlike the missing file above.
    EXPECT_EQ(sha256FileHex(folder.path()), "");
}

} // namespace
} // namespace duskward
