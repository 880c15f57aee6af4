#include "launcher/updater.h"
#include "launcher/updater_private.h"

#include "kit/allocation_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

struct VersionCase {
    const char* a;
    const char* b;
    int expected; // sign of compareVersions (a, b)
};

TEST(CompareVersions, OrdersVersionsByCoreThenSuffix)
{
    const VersionCase cases[] = {
        {"0.2.2", "0.2.1", 1},
        {"0.2.1", "0.2.1", 0},
        {"0.2.0", "0.2.1", -1},
        {"0.3.0-rc.1", "0.2.1", 1},   // the core decides
        {"0.2.1-rc.1", "0.2.1", -1},  // a suffix is below the release itself
        {"0.2.1", "0.2.1-rc.1", 1},
        {"0.10", "0.9", 1},           // numeric pieces
        {"0.2.a", "0.2.1", 1},        // a and 1 compared as bytes
        {"1.2.0", "1.2", 1},
        {"1.2", "1.2.0", -1},
        {"1.0-rc.2", "1.0-rc.10", -1},
        {"1.0-beta", "1.0-rc", -1},
        {"1.0-rc.1", "1.0-rc.1", 0},
        {"1.0-rc.1-hotfix", "1.0-rc.1-hotfix", 0},
        {"007", "7", 0},
        {"1.01", "1.1", 0},
        {"", "", 0},
        {"", "0", -1},
        {"1..2", "1.0.2", -1},        // an empty piece is not a number: "" before "0"
        {"1.2+build", "1.2", 1},
        {"1.0-", "1.0", -1},          // an empty suffix is still a suffix
        // Pieces far beyond any integer type are still compared by value.
        {"2147483648", "2147483647", 1},
        {"4294967297", "1", 1},
        {"18446744073709551617", "18446744073709551616", 1},
        {"99999999999999999999999999", "100000000000000000000000000", -1},
        {"0.99999999999999999999", "0.100000000000000000000", -1},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(sign(compareVersions(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(compareVersions(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CompareVersionParts, EqualSharedPiecesGiveTheDifferenceOfThePieceCounts)
{
    EXPECT_EQ(compareVersionParts("1.2.0.0", "1.2"), 2);
    EXPECT_EQ(compareVersionParts("1.2", "1.2.0.0"), -2);
    EXPECT_EQ(compareVersionParts("1.2.", "1.2"), 0);  // a trailing dot adds no piece
    EXPECT_EQ(compareVersionParts("3", "2.9.9"), 1);   // a difference decides before the counts
    EXPECT_EQ(compareVersionParts("rc.2", "rc.10"), -1);
    EXPECT_EQ(compareVersionParts("rc.2", "rc.2"), 0);
    EXPECT_EQ(compareVersionParts("b", "ab"), 1);      // byte strings, not lengths
    EXPECT_EQ(compareVersionParts("ab", "abc"), -1);   // a prefix is lower
    // Bytes above 127 count as unsigned.
    EXPECT_EQ(compareVersionParts("\xc3", "z"), 1);
}

TEST(SplitVersion, CutsAtDotsLikeLines)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"1", {"1"}},
        {"1.2.3", {"1", "2", "3"}},
        {"1.", {"1"}},
        {"1..2", {"1", "", "2"}},
        {".", {""}},
        {".1", {"", "1"}},
        {"a..", {"a", ""}},
        {"rc.10", {"rc", "10"}},
    };
    for (const auto& [text, pieces] : cases)
        EXPECT_EQ(splitVersion(text), pieces) << '"' << text << '"';
}

TEST(ReadJsonString, TakesTheFirstValueAfterTheKeyWithoutInterpretingEscapes)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"tag_name": "v0.2.2"})", "v0.2.2"},
        {R"({"tag_name":"x"})", "x"},
        {R"([{"url":"u","tag_name" :  "0.3.0-rc.1","name":"n"}])", "0.3.0-rc.1"},
        {R"({"tag_name":"a","tag_name":"b"})", "a"},
        {R"({"tag_name": "v1\"x"})", "v1\\"},              // the value ends at its first quote
        {R"({"tag_name": 5, "b": "c"})", "b"},              // whatever precedes the quote is skipped
        {R"({"tag_name": ""})", ""},
        {R"({"name": "tag_name"})", ""},                   // the key met as a value: no colon follows
        {R"({"tag_name"})", ""},
        {R"({"tag_name": 5})", ""},
        {R"({"tag_name": "v1)", ""},
        {R"({"other": "v1"})", ""},
        {"", ""},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(readJsonString(text, "tag_name"), value) << text;
}

TEST(IsUsableVersion, AllowsOnlyLettersDigitsDotsDashesAndPlus)
{
    const std::pair<const char*, bool> cases[] = {
        {"0.2.2", true},      {"1.0-rc.1+b5", true}, {"Beta2", true},    {"..", true},
        {"", false},          {"0.2/../x", false},  {"0.2\\x", false},  {"0.2 x", false},
        {"0.2\n", false},     {"\xc3\xa9", false},   {"0.2:x", false},   {"0.2\"x", false},
        {"0.2%2Fx", false},   {"0.2?x", false},
    };
    for (const auto& [text, usable] : cases)
        EXPECT_EQ(isUsableVersion(text), usable) << text;
}

constexpr const char* ourAsset = "DuskwardRekindled-0.2.2-windows-x64.zip";
const std::string digestHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string asset(const std::string& name, const std::string& digestField, const std::string& extra = {})
{
    std::string text = "{\"name\": \"" + name + "\", \"size\": 5";
    if (!digestField.empty())
        text += ", \"digest\": \"" + digestField + "\"";
    return text + extra + "}";
}

std::string list(const std::vector<std::string>& assets, const std::string& body = "notes")
{
    std::string text = R"([{"tag_name": "v0.2.2", "name": "Release", "body": ")" + body + R"(", "assets": [)";
    for (std::size_t i = 0; i < assets.size(); ++i)
        text += (i ? ", " : "") + assets[i];
    return text + "]}]";
}

TEST(FindAssetDigest, ReadsTheDigestOfTheAssetNamedLikeOurArchive)
{
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";
    const std::string other = std::string(64, 'f');
    const std::pair<std::string, std::string> cases[] = {
        {list({asset(ourAsset, "sha256:" + digestHex)}), digestHex},
        {list({asset("other.zip", "sha256:" + other), asset(ourAsset, "sha256:" + digestHex)}), digestHex},
        {list({asset(ourAsset, "sha256:" + upper)}), digestHex},
        // the digest member before the name
        {list({"{\"digest\": \"sha256:" + digestHex + "\", \"name\": \"" + ourAsset + "\"}"}), digestHex},
        // a nested object of the asset does not hide the asset's own members
        {list({asset(ourAsset, "sha256:" + digestHex, ", \"uploader\": {\"name\": \"x\", \"digest\": null}")}),
         digestHex},
        // the same digest twice
        {list({asset(ourAsset, "sha256:" + digestHex), asset(ourAsset, "sha256:" + digestHex)}), digestHex},
        // no digest for our archive, while another asset has one
        {list({asset(ourAsset, ""), asset("other.zip", "sha256:" + other)}), ""},
        // our archive named only in the release notes
        {list({asset("other.zip", "sha256:" + other)}, std::string("see \\\"name\\\": \\\"") + ourAsset + "\\\""), ""},
        // two different digests for our archive
        {list({asset(ourAsset, "sha256:" + digestHex), asset(ourAsset, "sha256:" + other)}), ""},
        // a listing without a digest anywhere
        {list({asset(ourAsset, "")}), ""},
        // other kinds of digest and malformed ones
        {list({asset(ourAsset, "sha1:" + digestHex.substr(0, 40))}), ""},
        {list({asset(ourAsset, "sha256:" + digestHex.substr(1))}), ""},
        {list({asset(ourAsset, "sha256:" + digestHex + "0")}), ""},
        {list({asset(ourAsset, "sha256:" + digestHex.substr(1) + "g")}), ""},
        {list({asset(ourAsset, "SHA256:" + digestHex)}), ""},
        // an asset whose name only begins like ours
        {list({asset(std::string(ourAsset) + ".sig", "sha256:" + digestHex)}), ""},
        // a text cut short before the asset's object ends
        {list({asset(ourAsset, "sha256:" + digestHex)}).substr(0, 120), ""},
        {"", ""},
        {"}}]]{\"name\"", ""},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(findAssetDigest(text, ourAsset), digest) << text;
}

TEST(FindAssetDigest, ATextNestedFarTooDeepIsRefusedWithoutAllocatingForEveryLevel)
{
    // The asset's object is the fourth level of a list; 60 arrays around the list make it the 64th.
    const std::string asset64 = std::string(60, '[') + list({asset(ourAsset, "sha256:" + digestHex)}) +
                                std::string(60, ']');
    EXPECT_EQ(findAssetDigest(asset64, ourAsset), digestHex) << "64 levels are followed";
    const std::string asset65 = "[" + asset64 + "]";
    EXPECT_EQ(findAssetDigest(asset65, ourAsset), "");

    // A megabyte of nothing but openings.
    const std::string openings(1u << 20, '[');
    kit::AllocationCount count;
    EXPECT_EQ(findAssetDigest(openings, ourAsset), "");
    EXPECT_LT(count.largest(), 64u * 1024) << "memory must not follow the nesting";
}

TEST(ReleaseAddresses, AreHttpsAndFollowTheServicesLayout)
{
    EXPECT_EQ(releaseAssetName("0.2.2"), "DuskwardRekindled-0.2.2-windows-x64.zip");
    const std::string listAddress = releaseListAddress();
    EXPECT_EQ(listAddress.rfind("https://", 0), 0u) << listAddress;
    EXPECT_TRUE(listAddress.ends_with("/repos/ketterlow/TheDuskwardRekindled/releases?per_page=1")) << listAddress;
    const std::string archiveAddress = releaseArchiveAddress("0.3.0-rc.1");
    EXPECT_EQ(archiveAddress.rfind("https://", 0), 0u) << archiveAddress;
    EXPECT_TRUE(archiveAddress.ends_with("/ketterlow/TheDuskwardRekindled/releases/download/v0.3.0-rc.1/"
                                         "DuskwardRekindled-0.3.0-rc.1-windows-x64.zip"))
        << archiveAddress;
    EXPECT_EQ(builtInVersion(), "0.2.1");
}

} // namespace
} // namespace duskward
