// The save file: its text, a round trip over every keyword, the reader's edge cases and the files
// it refuses, each left as it was.
#include "common/paths.h"
#include "kit/temp_folder.h"
#include "world/save_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace duskward {
namespace {

// The reader demands this first line, tag and version, before it looks at a keyword; the line
// tests put it before their bodies.
constexpr const char* kHeader = "DuskwardSave 1\n";

// A program folder of the test's own, so that `UserData` belongs to it.
class SaveFolder : public ::testing::Test {
protected:
    // `program_` is built before this body runs and removed after the destructor's body, so the
    // override is set only while the folder exists.
    SaveFolder() { setProgramFolderOverride(program_.path().string()); }
    ~SaveFolder() override { setProgramFolderOverride(""); }

    std::filesystem::path userData() const { return program_.path() / "UserData"; }
    std::filesystem::path saveFile(const std::string& name) const { return userData() / (name + ".sav"); }
    void writeSave(const std::string& name, const std::string& text) const
    {
        program_.write("UserData/" + name + ".sav", text);
    }
    std::string readSave(const std::string& name) const
    {
        // Reads bytes rather than text, so that line ends and NUL bytes compare exactly as they
        // stand on the disk.
        const std::vector<std::uint8_t> bytes = kit::readWholeFile(saveFile(name));
        return std::string(bytes.begin(), bytes.end());
    }

    kit::TempFolder program_;
};

// A save with every field away from its default.
SaveGame fullSave()
{
    SaveGame save;
    // Two spaces in a row: the label must come back with its inner spacing, not split into words.
    save.label = "Mireva  at the gate";
    save.hero = 1;
    save.level = 132;
    save.camera = 7;
    // None of these is a short decimal value in a float, so they come back equal only if enough
    // digits are written.
    save.place = {0.1f, -1234.5678f, 3.4e-7f};
    save.heading = 2.71828175f;
    save.flashlight = false;
    save.hands = {3, 12};
    ProgressState& p = save.progress;
    // The values wrap at 256: index 7 gives 264, stored as 8. Some below index 152 must carry the
    // bit 0x20, as index 1 does with 42, or the reader would add that bit to all of them and the
    // round trip would differ.
    for (std::size_t i = 0; i < p.levels.size(); ++i)
        p.levels[i] = static_cast<std::uint8_t>(i * 37 + 5);
    for (std::size_t i = 0; i < 16; ++i) {
        p.story[i] = static_cast<std::uint8_t>(255 - i);
        p.done[i] = static_cast<std::uint8_t>(i * 16);
    }
    for (std::size_t i = 0; i < p.objects.size(); ++i)
        p.objects[i] = static_cast<std::uint8_t>(i % 8);
    // Three of the 256 slots are filled, the first and the last among them. The writer names these
    // slots and leaves the default ones out.
    p.actors[0] = {1u, 255u};
    // The largest 32-bit word, which must be written and read as unsigned.
    p.actors[3] = {0xFFFFFFFFu, 0x30FFu};
    p.actors[255] = {0x3FFFFu | 1u, 0x10FFu};
    p.scriptValues = {-5, std::numeric_limits<std::int32_t>::max()};
    p.life = 42;
    p.radioQueue = {{12, 3}, {255, 0}, {0, 255}};
    // Order matters here, as do the odd counts: negative, zero and the smallest 32-bit value all
    // have to survive.
    p.inventory.items = {{126, 4}, {94, 1}, {7, -3}, {8, std::numeric_limits<std::int32_t>::min()}, {9, 0}};
    p.inventory.chosen = 94;
    p.inventory.noted = {5, 1000, -1};
    p.inventory.clips = {{-2, 1}, {3, 12}, {7, 0}};
    for (std::size_t i = 0; i < p.timers.size(); ++i)
        p.timers[i] = {static_cast<std::int32_t>(i) * 1000 - 1, static_cast<std::int32_t>(i) + 30000};
    // The reader sets this when it meets a clips line, so the save must have it set to compare
    // equal after a round trip.
    save.clipsRead = true;
    save.scriptVariables.resize(1048);
    for (std::size_t i = 0; i < save.scriptVariables.size(); ++i)
        save.scriptVariables[i] = static_cast<std::uint8_t>(i * 13);
    save.musicFiles = {"\\midi\\harrowell\\intro_b1", "midi/mireva/chase"};
    MusicChannelState heard;
    heard.channel = 0;
    // A channel with a last heard volume, even though its own volume is 0. It gets a musicheard
    // line as well; the second channel, with -1 for both, gets none.
    heard.sequence = "intro_b1";
    heard.left = 0;
    heard.right = 0;
    heard.section = 2;
    heard.times = -1;
    heard.lastLeft = 90;
    heard.lastRight = 80;
    MusicChannelState unheard;
    unheard.channel = 7;
    unheard.sequence = "chase";
    unheard.left = 127;
    unheard.right = 64;
    unheard.lastLeft = -1;
    unheard.lastRight = -1;
    save.musicChannels = {heard, unheard};
    return save;
}

std::vector<std::string> lines(const std::string& text)
{
    // `getline` makes no empty entry after the final line break, so the result has as many entries
    // as the text has lines.
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST_F(SaveFolder, EveryKeywordReadsBackAsWritten)
{
    SaveGame save = fullSave();
    save.progress.scriptFlags = {1, 2}; // never saved
    ASSERT_TRUE(writeSaveGame("save04", save));

    SaveGame read;
    std::string reason;
    ASSERT_TRUE(readSaveGame("save04", read, &reason)) << reason;
    // Built anew, without the script flags set above: the comparison of whole saves therefore also
    // requires the flags to come back as zeros.
    SaveGame expected = fullSave();
    EXPECT_EQ(read.progress.scriptFlags, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(read.place, expected.place) << "floats come back exactly";
    EXPECT_EQ(read.heading, expected.heading);
    EXPECT_TRUE(read == expected) << readSave("save04");
}

TEST_F(SaveFolder, TheWriterPutsEveryKeywordOnItsOwnLineInItsOrder)
{
    SaveGame save = fullSave();
    // Without bytes the line is a short "variables -"; the 1048 bytes would give 2096 digits.
    save.scriptVariables.clear();
    const std::string text = saveGameText(save);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> keywords;
    for (const std::string& line : lines(text))
        keywords.push_back(line.substr(0, line.find(' ')));
    // The order is more than looks: musicheard has to follow the musicchannel lines, because the
    // reader applies it to channels it has already read.
    EXPECT_EQ(keywords,
              (std::vector<std::string>{"DuskwardSave", "label",   "musicfile", "musicfile", "musicchannel",
                                        "musicchannel", "musicheard", "hero",   "level",     "camera",
                                        "place",        "heading", "flashlight", "hands",    "life",
                                        "levels",       "story",   "done",      "objects",   "actors",
                                        "pair",         "ranked",  "items",     "chosen",    "noted",
                                        "clips",        "timers",  "variables"}));
    // The indices below follow the keyword list above, with the first line as 0; a new keyword
    // moves all those after it.
    const std::vector<std::string> all = lines(text);
    EXPECT_EQ(all[0], "DuskwardSave 1");
    EXPECT_EQ(all[1], "label Mireva  at the gate");
    EXPECT_EQ(all[4], "musicchannel 0 0 0 2 -1 intro_b1");
    // The two zeros are the section and the times, which `fullSave` leaves at their defaults for
    // this channel.
    EXPECT_EQ(all[5], "musicchannel 7 127 64 0 0 chase");
    EXPECT_EQ(all[6], "musicheard 0 90 80");
    // Nine significant digits are enough to bring any 32-bit float back exactly, which is why 0.1f
    // appears as 0.100000001.
    EXPECT_EQ(all[10], "place 0.100000001 -1234.56775 3.40000014e-07");
    EXPECT_EQ(all[12], "flashlight 0");
    // Groups of a slot and its two words, closed by -1. The words are decimal: 12543 is 0x30FF,
    // 262143 is 0x3FFFF and 4351 is 0x10FF.
    EXPECT_EQ(all[19], "actors 0 1 255 3 4294967295 12543 255 262143 4351 -1");
    EXPECT_EQ(all[21], "ranked 3 12 3 255 0 0 255");
    // A count comes first, then that many pairs. The ranked and clips lines are built the same
    // way.
    EXPECT_EQ(all[22], "items 5 126 4 94 1 7 -3 8 -2147483648 9 0");
    EXPECT_EQ(all[25], "clips 3 -2 1 3 12 7 0");
    EXPECT_EQ(all[27], "variables -");
    EXPECT_EQ(all[16], "story fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0");
}

TEST(SaveText, AFreshSaveHasAnEmptyActorsLineAndEmptyLists)
{
    const std::vector<std::string> all = lines(saveGameText(SaveGame{}));
    // Compares whole lines, so "items 0" would not be found in a line that goes on after it.
    const auto has = [&all](const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); };
    // The blank after the keyword is written even when the label is empty.
    EXPECT_TRUE(has("label "));
    // With no slot to name, the closing -1 stands alone.
    EXPECT_TRUE(has("actors -1"));
    EXPECT_TRUE(has("ranked 0"));
    EXPECT_TRUE(has("items 0"));
    EXPECT_TRUE(has("chosen -1"));
    EXPECT_TRUE(has("clips 0"));
    EXPECT_TRUE(has("place 0 0 0"));
    EXPECT_TRUE(has("hands 1 0"));
    EXPECT_TRUE(has("timers -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0 -1 0"));
}

TEST(SaveText, LabelsLoseLineBreaksAndNamesThatCannotStandInALineAreLeftOut)
{
    SaveGame save;
    // The length is given because the text holds a NUL, at which the constructor without a length
    // would stop. The twelve characters are "two", two line break characters, "lines", the NUL and
    // "x"; the three control characters are dropped.
    save.label = std::string("two\r\nlines\0x", 12);
    // A name is one word in its line, so a space, a tab, another control character or no text at
    // all rules it out, and "good" alone remains.
    save.musicFiles = {"good", "with space", "tab\there", "", "bell\a"};
    MusicChannelState broken;
    broken.channel = 2;
    broken.sequence = "a b";
    // A last heard volume on a channel that is left out: its musicheard line must go with it, or
    // it would refer to a channel that the file does not have.
    broken.lastLeft = 5;
    MusicChannelState empty;
    empty.channel = 3;
    MusicChannelState fine;
    fine.channel = 4;
    fine.sequence = "fine";
    fine.lastLeft = 6;
    fine.lastRight = 7;
    save.musicChannels = {broken, empty, fine};
    const std::vector<std::string> all = lines(saveGameText(save));
    EXPECT_EQ(all[1], "label twolinesx");
    EXPECT_EQ(all[2], "musicfile good");
    EXPECT_EQ(all[3], "musicchannel 4 127 127 0 0 fine");
    EXPECT_EQ(all[4], "musicheard 4 6 7");
    // The hero line comes directly after channel 4, which shows that nothing was written for
    // channels 2 and 3.
    EXPECT_EQ(all[5], "hero 0");
}

TEST(SaveNames, SlotsAreNamedWithTwoDigits)
{
    EXPECT_EQ(saveSlotName(0), "save00");
    EXPECT_EQ(saveSlotName(7), "save07");
    EXPECT_EQ(saveSlotName(15), "save15");
}

// `bytes` is what the output holds after the call. It starts as {9}, so {9} in a refused case
// means that the output was not touched.
struct HexCase {
    std::string text;
    bool read;
    std::vector<std::uint8_t> bytes;
};

TEST(SaveHex, BytesAreTwoDigitsEachAndOnlyHexDigitsRead)
{
    // A null pointer is allowed with a count of 0. The dash stands for "no bytes", so the value in
    // the line is not blank.
    EXPECT_EQ(hexEncode(nullptr, 0), "-");
    const std::uint8_t bytes[] = {0x00, 0xab, 0xff, 0x10};
    EXPECT_EQ(hexEncode(bytes, 4), "00abff10");

    // An odd last digit is dropped: "abc" gives one byte and "f" gives none, yet both are read.
    // The dash has its meaning only when it is the whole text.
    const HexCase cases[] = {
        {"0102", true, {1, 2}},
        {"ABcd", true, {0xab, 0xcd}},
        {"abc", true, {0xab}},
        {"-", true, {}},
        {"f", true, {}},
        {"0g", false, {9}},
        {"--", false, {9}},
        {"-1", false, {9}},
        {"12 34", false, {9}},
    };
    for (const HexCase& c : cases) {
        std::vector<std::uint8_t> out = {9};
        EXPECT_EQ(hexDecode(c.text, out), c.read) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(SaveHex, BlocksTakeAtMostTheirSizeAndKeepTheBytesBeyondWhatWasDecoded)
{
    std::array<std::uint8_t, 16> block{};
    // Filled with 7 so that bytes the reader does not reach can be told from bytes it sets to
    // zero.
    block.fill(7);
    EXPECT_TRUE(readHexBlock16("0102", block));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(block[2], 7);
    // Forty digits are 20 bytes for a block of 16; the surplus is ignored and is no reason to
    // refuse.
    EXPECT_TRUE(readHexBlock16(std::string(40, 'e'), block));
    EXPECT_EQ(block[15], 0xee);
    EXPECT_FALSE(readHexBlock16("zz", block));
    // The refused text left the block as the call before had filled it.
    EXPECT_EQ(block[0], 0xee);

    std::array<std::uint8_t, 256> big{};
    EXPECT_TRUE(readHexBlock256(std::string(600, '3'), big));
    EXPECT_EQ(big[255], 0x33);
    // A dash is read successfully but decodes to no bytes, so the block keeps what it had.
    EXPECT_TRUE(readHexBlock256("-", big));
    EXPECT_EQ(big[0], 0x33);
}

std::string hexOf(std::size_t count, const std::function<std::uint8_t(std::size_t)>& byte)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = byte(i);
    return hexEncode(bytes.data(), bytes.size());
}

// The leading space lets the result follow a count directly: pairs(2, 1000) is " 1000 1 1001 1".
std::string pairs(std::size_t count, std::int32_t first)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += " " + std::to_string(first + static_cast<std::int32_t>(i)) + " 1";
    return text;
}

struct ReadCase {
    std::string name;
    std::string body; // the lines after the first
    std::function<void(const SaveGame&)> check;
};

TEST(SaveRead, EdgeCasesOfTheLines)
{
    // What a save holds before any line is read; the cases compare with it where a line is absent
    // or changes nothing.
    const ProgressState fresh;
    const ReadCase cases[] = {
        {"story 0102 sets two bytes", "story 0102\n",
         [](const SaveGame& s) {
             // The 14 bytes after the two given ones keep their fresh value, which is zero.
             std::array<std::uint8_t, 16> expected{};
             expected[0] = 1;
             expected[1] = 2;
             EXPECT_EQ(s.progress.story, expected);
         }},
        {"objects - changes nothing", "objects -\n",
         [&](const SaveGame& s) { EXPECT_EQ(s.progress.objects, fresh.objects); }},
        {"levels with 300 bytes copies 256", "levels " + hexOf(300, [](std::size_t i) { return std::uint8_t(i * 7); }) + "\n",
         [](const SaveGame& s) {
             // The 300 bytes exceed the block by 44, which are dropped. Index 5 holds 35, or 0x23,
             // so the bit 0x20 is present and the reader adds none.
             for (std::size_t i = 0; i < 256; ++i)
                 EXPECT_EQ(s.progress.levels[i], std::uint8_t(i * 7)) << i;
         }},
        {"variables with an odd digit count drop the last", "variables abcde\n",
         [](const SaveGame& s) { EXPECT_EQ(s.scriptVariables, (std::vector<std::uint8_t>{0xab, 0xcd})); }},
        {"no levels line keeps the fresh lights-on bits", "hero 1\n",
         [&](const SaveGame& s) { EXPECT_EQ(s.progress.levels, fresh.levels); }},
        {"levels without any 0x20 bit below 152 get them all", "levels " + hexOf(256, [](std::size_t) { return 0x41; }) + "\n",
         [](const SaveGame& s) {
             // 0x41 with 0x20 added is 0x61. From index 152 on the bytes stay as they were in the
             // line.
             for (std::size_t i = 0; i < 256; ++i)
                 EXPECT_EQ(s.progress.levels[i], i < 152 ? 0x61 : 0x41) << i;
         }},
        {"one 0x20 bit below 152 keeps the others off", "levels " + hexOf(256, [](std::size_t i) { return i == 151 ? 0x20 : 0; }) + "\n",
         [](const SaveGame& s) {
             // Index 151 is the last one that is looked at. Its bit alone is enough to take the
             // line as it stands, so index 0 stays 0.
             EXPECT_EQ(s.progress.levels[151], 0x20);
             EXPECT_EQ(s.progress.levels[0], 0);
         }},
        {"actors keep slot 3 and skip slot 300", "actors 3 1 2 300 5 6 -1\n",
         [](const SaveGame& s) {
             // Slot 300 lies beyond the 256 slots, but its two words are still passed over.
             // Otherwise the 5 would be taken for a slot and the closing -1 for a word.
             for (std::size_t i = 0; i < 256; ++i)
                 EXPECT_EQ(s.progress.actors[i], (i == 3 ? ActorProgress{1, 2} : ActorProgress{})) << i;
         }},
        {"actors stop at a negative slot", "actors 4 1 2 -7 5 6 8 9 9\n",
         [](const SaveGame& s) {
             // Had the reading gone on past -7 and its two words, slot 8 would hold {9, 9}.
             EXPECT_EQ(s.progress.actors[4], (ActorProgress{1, 2}));
             EXPECT_EQ(s.progress.actors[8], ActorProgress{});
         }},
        {"items of 300 keep 256 and the line's rest is lost", "items 300" + pairs(300, 1000) + "\nchosen 9\n",
         [](const SaveGame& s) {
             ASSERT_EQ(s.progress.inventory.items.size(), 256u);
             // The first 256 pairs are kept, so the last has the number 1000 + 255 = 1255. The
             // chosen line after it is read as usual.
             EXPECT_EQ(s.progress.inventory.items.back(), (ItemCount{1255, 1}));
             EXPECT_EQ(s.progress.inventory.chosen, 9);
         }},
        {"two items lines add both sets", "items 1 5 2\nitems 2 6 3 5 4\n",
         [](const SaveGame& s) {
             // The second line appends, and item 5 stands there twice: equal numbers are not added
             // together.
             EXPECT_EQ(s.progress.inventory.items, (std::vector<ItemCount>{{5, 2}, {6, 3}, {5, 4}}));
         }},
        {"items missing at the end of the line keep what was read", "items 3 5 2 6\n",
         [](const SaveGame& s) { EXPECT_EQ(s.progress.inventory.items, (std::vector<ItemCount>{{5, 2}})); }},
        {"ranked keeps 64 and cuts to bytes", "ranked 100 300 -1" + pairs(99, 0) + "\n",
         [](const SaveGame& s) {
             // 300 cut to a byte is 44 and -1 is 255. Of the 100 entries the first 64 remain.
             ASSERT_EQ(s.progress.radioQueue.size(), 64u);
             EXPECT_EQ(s.progress.radioQueue[0], (RadioQueueEntry{44, 255}));
             EXPECT_EQ(s.progress.radioQueue[1], (RadioQueueEntry{0, 1}));
         }},
        {"noted keeps 256", "noted 300" + pairs(150, 0) + "\n",
         [](const SaveGame& s) { EXPECT_EQ(s.progress.inventory.noted.size(), 256u); }},
        {"clips keep 64, a later pair of a weapon wins", "clips 70 3 5 3 9" + pairs(68, 100) + "\n",
         [](const SaveGame& s) {
             // The limit counts pairs read, not weapons: the 64 pairs are two for weapon 3 and 62
             // others, which makes 63 different weapons.
             EXPECT_TRUE(s.clipsRead);
             EXPECT_EQ(s.progress.inventory.clips.size(), 63u);
             EXPECT_EQ(s.progress.inventory.clips.at(3), 9);
         }},
        {"clips 0 still counts as read", "clips 0\n", [](const SaveGame& s) {
             // The flag tells a save with no clips in it from one without a clips line, where the
             // map is just as empty.
             EXPECT_TRUE(s.clipsRead);
             EXPECT_TRUE(s.progress.inventory.clips.empty());
         }},
        {"no clips line", "life 3\n", [](const SaveGame& s) { EXPECT_FALSE(s.clipsRead); }},
        {"timers missing at the end keep their values", "timers 5 6 7 8 9 10\n",
         [](const SaveGame& s) {
             // Six numbers fill the first three timers. The line ending early is no error, and the
             // fourth keeps its fresh value.
             EXPECT_EQ(s.progress.timers[0], (ScriptTimer{5, 6}));
             EXPECT_EQ(s.progress.timers[2], (ScriptTimer{9, 10}));
             EXPECT_EQ(s.progress.timers[3], ScriptTimer{});
         }},
        {"musicheard reaches the channels read before it", "musicheard 2 9 9\nmusicchannel 2 1 2 3 4 seq\nmusicheard 2 50 60\n",
         [](const SaveGame& s) {
             // The first musicheard finds no channel 2 and has no effect; it is not kept for
             // later. A failed ASSERT here leaves just this check, so the other cases still run.
             ASSERT_EQ(s.musicChannels.size(), 1u);
             EXPECT_EQ(s.musicChannels[0].sequence, "seq");
             EXPECT_EQ(s.musicChannels[0].lastLeft, 50);
             EXPECT_EQ(s.musicChannels[0].lastRight, 60);
         }},
        {"musicchannel without values takes the defaults", "musicchannel\n",
         [](const SaveGame& s) {
             // The channel is added even though its line gives nothing, with -1 as its number.
             ASSERT_EQ(s.musicChannels.size(), 1u);
             const MusicChannelState& c = s.musicChannels[0];
             EXPECT_EQ(c.channel, -1);
             EXPECT_EQ(c.left, 127);
             EXPECT_EQ(c.right, 127);
             EXPECT_EQ(c.section, 0);
             EXPECT_EQ(c.times, 0);
             EXPECT_EQ(c.sequence, "");
             EXPECT_EQ(c.lastLeft, -1);
         }},
        {"flashlight 0 is off, 7 on, no value on", "flashlight 0\nflashlight 7\n",
         [](const SaveGame& s) { EXPECT_TRUE(s.flashlight); }},
        {"flashlight 0", "flashlight 0\n", [](const SaveGame& s) { EXPECT_FALSE(s.flashlight); }},
        {"flashlight without a value", "flashlight 0\nflashlight\n", [](const SaveGame& s) { EXPECT_TRUE(s.flashlight); }},
        {"keywords compare with their case, unknown lines are skipped", "Hero 4\nweather rain 3\n\nhero 2\n",
         [](const SaveGame& s) { EXPECT_EQ(s.hero, 2); }},
        {"hero without a value keeps 0 and the lines after it", "hero\nlevel 12\n",
         [](const SaveGame& s) {
             // A missing value is accepted where a wrong one is not: "hero one" is among the
             // refused texts further down.
             EXPECT_EQ(s.hero, 0);
             EXPECT_EQ(s.level, 12);
         }},
        {"a label loses one leading space", "label   two more\n", [](const SaveGame& s) { EXPECT_EQ(s.label, "  two more"); }},
        {"place nan reads as a number that is none", "place nan 0 0\n",
         [](const SaveGame& s) { EXPECT_TRUE(std::isnan(s.place[0])); }},
        {"place with two values keeps z", "place 1.5 2\n",
         [](const SaveGame& s) { EXPECT_EQ(s.place, (std::array<float, 3>{1.5f, 2.0f, 0.0f})); }},
        {"floats of six digits still read", "place 123.457 -0.333333 1e+06\nheading -3.14159\n",
         [](const SaveGame& s) {
             // Exact comparison works because the text and the literal name the same decimal
             // number and so give the same nearest float.
             EXPECT_EQ(s.place, (std::array<float, 3>{123.457f, -0.333333f, 1e6f}));
             EXPECT_EQ(s.heading, -3.14159f);
         }},
        {"upper-case hex reads as its values", "story ABCDEF\n",
         [](const SaveGame& s) {
             EXPECT_EQ(s.progress.story[0], 0xab);
             EXPECT_EQ(s.progress.story[2], 0xef);
         }},
        {"hands and pair", "hands 4\npair -9 8\n",
         [](const SaveGame& s) {
             EXPECT_EQ(s.hands, (std::array<std::int32_t, 2>{4, 0}));
             EXPECT_EQ(s.progress.scriptValues, (std::array<std::int32_t, 2>{-9, 8}));
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new save for each case, so that no line of one case can help the next.
        SaveGame save;
        save.label = "before";
        std::string reason;
        ASSERT_TRUE(parseSaveGame(kHeader + c.body, save, &reason)) << reason;
        c.check(save);
    }
}

TEST(SaveRead, WindowsLineEndsStillRead)
{
    SaveGame save;
    // The carriage return must be dropped from the first line as well, or the tag would not match,
    // and from the label, which otherwise takes the rest of its line.
    ASSERT_TRUE(parseSaveGame("DuskwardSave 1\r\nlabel At home\r\nlife 42\r\nstory 01\r\n", save));
    EXPECT_EQ(save.label, "At home");
    EXPECT_EQ(save.progress.life, 42);
    EXPECT_EQ(save.progress.story[0], 1);
}

// `reason` is only a part of the expected message, so the rest of the wording can change without
// breaking the cases.
struct RefusedCase {
    std::string name;
    std::string text;
    std::string reason; // a part of the reason
};

std::string validText()
{
    return saveGameText(fullSave());
}

TEST_F(SaveFolder, RefusedFilesLeaveTheSaveUntouchedAndTheFileAsItWas)
{
    const std::string valid = validText();
    std::string withNul = valid;
    // The first line takes 15 characters, so position 20 is just behind the word "label". The tag
    // stays whole, and the refusal is due to the NUL.
    withNul.insert(20, 1, '\0');
    std::string big = kHeader;
    // The text has a good first line and then lines that would merely be skipped, so its size is
    // the one thing to refuse.
    while (big.size() <= (std::size_t{2} << 20))
        big += "comment line that no keyword knows\n";
    const RefusedCase cases[] = {
        {"empty", "", "empty"},
        {"text of another program", "[Settings]\nvolume=3\n", "first line"},
        {"version 2", "DuskwardSave 2\nhero 1\n", "first line"},
        {"the tag in other case", "duskwardsave 1\nhero 1\n", "first line"},
        {"no version", "DuskwardSave\nhero 1\n", "first line"},
        {"cut in the middle", valid.substr(0, valid.size() / 2), "cut"},
        {"a NUL byte", withNul, "NUL"},
        {"2 MiB of text", big, "larger than 1 MiB"},
        {"a word as the hero", std::string(kHeader) + "hero one\n", "line 2: hero"},
        {"a number beyond 32 bits", std::string(kHeader) + "level 4294967296\n", "level"},
        {"a place that is not a number", std::string(kHeader) + "place 1 two 3\n", "place"},
        {"a negative actor word", std::string(kHeader) + "actors 3 1 -2 -1\n", "actors"},
        {"a word among the items", std::string(kHeader) + "items 2 5 1 x 2\n", "items"},
        {"a letter beyond f in a block", std::string(kHeader) + "levels 0g\n", "levels"},
        {"a dash inside the variables", std::string(kHeader) + "variables 12-4\n", "variables"},
        {"a bad value after good lines", valid + "timers 1 2 3 four\n", "line 29: timers"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeSave("quick", c.text);
        SaveGame save;
        save.label = "untouched";
        save.hero = 9;
        // The copy has fields away from their defaults, so both a partly filled and a reset save
        // would be noticed.
        const SaveGame before = save;
        std::string reason;
        EXPECT_FALSE(readSaveGame("quick", save, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // This holds even when 28 good lines come before the bad one, so the reader may not hand
        // over any value until the whole text has been accepted.
        EXPECT_TRUE(save == before);
        EXPECT_EQ(readSave("quick"), c.text);
    }
}

TEST_F(SaveFolder, AMissingFileAndAFolderOfTheNameAreRefused)
{
    SaveGame save;
    save.label = "untouched";
    std::string reason;
    EXPECT_FALSE(readSaveGame("save03", save, &reason));
    EXPECT_EQ(reason, "missing");
    // A folder under the save's own name exists but cannot be read as a save; its reason must
    // differ from that of a name that is not there.
    program_.makeFolder("UserData/quick.sav");
    EXPECT_FALSE(readSaveGame("quick", save, &reason));
    EXPECT_EQ(reason, "not a file");
    EXPECT_EQ(save.label, "untouched");
    EXPECT_TRUE(std::filesystem::is_directory(saveFile("quick")));
}

TEST_F(SaveFolder, AFailedWriteKeepsTheOldFile)
{
    writeSave("save01", "old bytes\n");
    // The folder takes the name of the temporary file that the writer fills first, so the write
    // fails before the old save would be replaced.
    program_.makeFolder("UserData/save01.sav.tmp");
    EXPECT_FALSE(writeSaveGame("save01", fullSave()));
    EXPECT_EQ(readSave("save01"), "old bytes\n");
}

TEST_F(SaveFolder, TheSlotListTellsUsedFreeAndRefusedSlotsApart)
{
    SaveGame save;
    save.label = "In the cellar";
    ASSERT_TRUE(writeSaveGame("save00", save));
    // A default save has an empty label, yet its slot counts as used: that depends on the file
    // being readable, not on its label.
    ASSERT_TRUE(writeSaveGame("quick", SaveGame{}));
    // An unknown version gives the third state: neither used nor missing, with the reader's reason
    // in `refusal`. A menu can so tell it from a free slot.
    writeSave("save02", "DuskwardSave 2\n");
    const SaveSlots slots = readSaveSlots();
    EXPECT_EQ(slots.quick.name, "quick");
    EXPECT_TRUE(slots.quick.used);
    EXPECT_EQ(slots.numbered[0].name, "save00");
    EXPECT_TRUE(slots.numbered[0].used);
    EXPECT_EQ(slots.numbered[0].label, "In the cellar");
    EXPECT_FALSE(slots.numbered[1].used);
    EXPECT_TRUE(slots.numbered[1].missing);
    EXPECT_FALSE(slots.numbered[2].used);
    EXPECT_FALSE(slots.numbered[2].missing);
    EXPECT_NE(slots.numbered[2].refusal.find("first line"), std::string::npos);
    // The last slot has its name although no file was written for it.
    EXPECT_EQ(slots.numbered[15].name, "save15");
}

} // namespace
} // namespace duskward
