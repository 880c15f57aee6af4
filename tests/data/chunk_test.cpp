/*
 * Assembles small files out of chunks and checks how they are walked, measured and opened. The
 * usual path is findG3dbChunk for an offset, readG3dbChunk for the header there, g3dbBody for a
 * bounded reader and readG3dbBodyTable for the words at its start. A step may succeed on data that
 * the next one refuses, so the tests check each boundary separately. Sizes and counts near the
 * 32-bit limit show that offsets are added up in 64 bits. A ByteReader keeps its failure: a read
 * outside its range gives 0 and ok() stays false afterwards.
 */
#include "data/chunk.h"

#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// The tests need payloads of a certain length, not certain contents. The filler is not zero, so
// payload bytes read by mistake as a size or count do not pass for 0.
std::vector<std::uint8_t> bytesOf(std::size_t n, std::uint8_t fill = 0x5A)
{
    return std::vector<std::uint8_t>(n, fill);
}

// Joins the parts with no padding, as chunks follow each other directly even when a payload has an
// odd length.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Words are little-endian, so the first letter sits in the lowest byte: DRAM reads as 0x4D415244.
// A constant written the other way round would match no file.
TEST(ChunkTag, LettersReadInFileOrder)
{
    const std::pair<const char*, std::uint32_t> tags[] = {
        {"DRAM", kTagDram}, {"HAND", kTagHand}, {"WEAP", kTagWeap}, {"DR2D", kTagDr2d}, {"G3DB", kTagG3db}};
    for (const auto& [letters, tag] : tags) {
        const auto file = kit::chunk(letters, {});
        EXPECT_EQ(ByteReader(file).readU32At(0), tag) << letters;
    }
}

TEST(Chunk, HeaderAndNextOffset)
{
    const auto file = concat({kit::chunk("DRAM", bytesOf(10), 3), kit::chunk("HAND", bytesOf(2))});
    Chunk first;
    ASSERT_TRUE(readChunk(file, 0, first));
    EXPECT_EQ(first.tag, kTagDram);
    EXPECT_EQ(first.payloadSize, 10u);
    EXPECT_EQ(first.trailingCount, 3u);
    EXPECT_EQ(first.payloadOffset(), 12u);
    // Header, payload and three trailing words of 4 bytes: 12 + 10 + 12 = 34. The payload size
    // does not include the trailing words.
    EXPECT_EQ(first.nextOffset(), 12u + 10u + 12u);
    EXPECT_EQ(nextChunkOffset(file, 0), 34u);
    Chunk second;
    ASSERT_TRUE(readChunk(file, first.nextOffset(), second));
    EXPECT_EQ(second.tag, kTagHand);
    EXPECT_EQ(second.nextOffset(), file.size());
    EXPECT_FALSE(readChunk(file, second.nextOffset(), second));
    // Eleven bytes are left here, one fewer than a chunk header needs.
    EXPECT_FALSE(readChunk(file, file.size() - 11, second));
}

// nextChunkOffset gives an offset even where no complete header exists, so its result says nothing
// about whether a chunk is there. A caller has to check the offset against the file before using
// it.
TEST(Chunk, NextOffsetNeverWraps)
{
    kit::ByteWriter w;
    w.text("DRAM").u32(0xFFFFFFFF).u32(0xFFFFFFFF);
    const auto file = w.take();
    // The sum is about 21 billion. In 32 bits it would wrap to a small offset, and a walk could
    // jump back into the file.
    EXPECT_EQ(nextChunkOffset(file, 0), 12u + 0xFFFFFFFFull + 4ull * 0xFFFFFFFFull);
    // Size and count that do not fit in the file read as 0.
    EXPECT_EQ(nextChunkOffset(file, 4), 4u + 12u + 0xFFFFFFFFull) << "the count does not fit: 0";
    // From offset 8 the size would be at 12, where the file ends. Size and count both read as 0
    // and just the 12 header bytes are added.
    EXPECT_EQ(nextChunkOffset(file, 8), 8u + 12u);
    EXPECT_EQ(nextChunkOffset(file, 100), 112u);
}

TEST(Chunk, PayloadReaderIsBoundedByThePayload)
{
    const auto file = concat({kit::chunk("DRAM", std::vector<std::uint8_t>{1, 2, 3, 4}, 1)});
    Chunk chunk;
    ASSERT_TRUE(readChunk(file, 0, chunk));
    ByteReader payload = chunkPayload(file, chunk);
    EXPECT_TRUE(payload.ok());
    EXPECT_EQ(payload.length(), 4u);
    EXPECT_EQ(payload.readU32At(0), 0x04030201u);
    // A trailing word follows the payload in the file, but the payload reader must not reach it.
    // The read gives 0 and marks the reader as failed.
    EXPECT_EQ(payload.readU8At(4), 0);
    EXPECT_FALSE(payload.ok());

    // Three of the four payload bytes remain. The reader comes back empty and failed, not
    // shortened to three bytes, so a cut payload cannot be taken for a whole one.
    std::vector<std::uint8_t> cut(file.begin(), file.begin() + 15);
    ByteReader cutPayload = chunkPayload(cut, chunk);
    EXPECT_FALSE(cutPayload.ok());
    EXPECT_EQ(cutPayload.length(), 0u);
}

// One file and the offset the walk should return, or no value when it finds nothing. With anyTag
// the walk passes chunks whatever their tag; without it, a tag it does not know ends the search.
struct WalkCase {
    std::string name;
    std::vector<std::uint8_t> file;
    bool anyTag;
    std::optional<std::uint64_t> expected;
};

std::vector<WalkCase> walkCases()
{
    // The sizes used in the offsets below: this chunk takes 16 + 8 = 24 bytes, the DRAM chunk 12 +
    // 20 + 20 = 52 and the ABCD chunk 12 + 4 = 16.
    const auto g3db = kit::g3dbChunk(bytesOf(8));
    const auto dram = kit::chunk("DRAM", bytesOf(20), 5);
    const auto other = kit::chunk("ABCD", bytesOf(4));
    std::vector<WalkCase> cases;
    cases.push_back({"bare G3DB file at offset 0", g3db, false, 0});
    cases.push_back({"DRAM with trailing words then G3DB", concat({dram, g3db}), false, 12 + 20 + 4 * 5});
    // HAND takes 12 + 3 = 15 bytes and WEAP 12 + 1 + 2 * 4 = 21, so the G3DB chunk starts at 36.
    cases.push_back({"HAND then WEAP then G3DB", concat({kit::chunk("HAND", bytesOf(3)), kit::chunk("WEAP", bytesOf(1), 2), g3db}),
                     false, 15 + 21});
    cases.push_back({"unknown first tag: the model walk finds nothing", concat({other, g3db}), false, std::nullopt});
    cases.push_back({"unknown first tag: the texture walk passes it", concat({other, g3db}), true, 16});
    cases.push_back({"DR2D passed only by the texture walk", concat({kit::chunk("DR2D", bytesOf(4)), g3db}), true, 16});
    cases.push_back({"DR2D stops the model walk", concat({kit::chunk("DR2D", bytesOf(4)), g3db}), false, std::nullopt});
    cases.push_back({"file of 11 bytes", bytesOf(11), true, std::nullopt});
    cases.push_back({"empty file", {}, true, std::nullopt});
    cases.push_back({"11 bytes after the last chunk", concat({dram, bytesOf(11)}), true, std::nullopt});
    {
        // 12 to 15 bytes after a chunk: the walk reaches the cut-short G3DB header.
        auto cutG3db = concat({dram, std::vector<std::uint8_t>(g3db.begin(), g3db.begin() + 12)});
        // The walk needs 12 bytes to recognise a chunk, but a G3DB header has 16. So an offset is
        // found here although the header cannot be read, and readG3dbChunk has to refuse it.
        cases.push_back({"G3DB header cut to 12 bytes", cutG3db, false, 12 + 20 + 20});
    }
    {
        kit::ByteWriter w;
        w.text("DRAM").u32(0x7FFFFFFF).u32(0);
        cases.push_back({"payload size past the file", concat({w.take(), g3db}), true, std::nullopt});
    }
    {
        kit::ByteWriter w;
        // In 32 bits four times this count is -4, and the next offset would be 12 - 4 = 8, inside
        // the same header. The 64-bit sum lies past the file and ends the walk.
        w.text("DRAM").u32(0).u32(0xFFFFFFFF);
        cases.push_back({"trailing count past the file", concat({w.take(), g3db}), true, std::nullopt});
    }
    cases.push_back({"only DRAM chunks", concat({dram, dram, dram}), false, std::nullopt});
    return cases;
}

TEST(FindG3dbChunk, EdgeCases)
{
    for (const auto& c : walkCases()) {
        EXPECT_EQ(findG3dbChunk(c.file, c.anyTag), c.expected) << c.name;
    }
}

// Even an empty chunk moves the walk on by its 12 header bytes, so it reaches the end of these
// 120000 bytes instead of standing still.
TEST(FindG3dbChunk, ManyEmptyChunksEndTheWalk)
{
    std::vector<std::uint8_t> file;
    for (int i = 0; i < 10000; ++i) {
        const auto c = kit::chunk("DRAM", {});
        file.insert(file.end(), c.begin(), c.end());
    }
    EXPECT_EQ(findG3dbChunk(file, false), std::nullopt);
}

TEST(G3dbChunk, HeaderAndBodyViews)
{
    kit::G3dbBodyWriter body;
    // The fixed table fills the first 36 bytes of the body, so this word lands at offset 36 and
    // makes the body 40 bytes long.
    body.bytes().u32(0xCAFEF00D);
    body.setObjects(2, 36);
    body.setEffects(3, 40);
    body.setPropertyAnimations(4, 44);
    body.setCameraRecord(48);
    const auto file = concat({kit::chunk("DRAM", bytesOf(8), 1), kit::g3dbChunk(body.data(), 2)});
    const auto offset = findG3dbChunk(file, false);
    // The DRAM chunk takes 12 + 8 + 4 = 24 bytes. The body then starts 16 bytes later, at 40.
    ASSERT_EQ(offset, std::optional<std::uint64_t>(24));
    G3dbChunk chunk;
    ASSERT_TRUE(readG3dbChunk(file, *offset, chunk));
    EXPECT_EQ(chunk.tag, kTagG3db);
    EXPECT_EQ(chunk.bodySize, 40u);
    EXPECT_EQ(chunk.trailingCount, 2u);
    EXPECT_EQ(chunk.bodyOffset(), 40u);
    EXPECT_EQ(chunk.endOffset(), file.size());

    ByteReader view = g3dbBody(file, chunk);
    ASSERT_TRUE(view.ok());
    EXPECT_EQ(view.length(), 40u);
    EXPECT_EQ(view.readU32At(36), 0xCAFEF00Du);
    // The table's words are handed on as they stand. Here the offsets 40, 44 and 48 lie at or past
    // the end of the 40-byte body and the reader is still ok, so whoever follows an offset must
    // check it first.
    const G3dbBodyTable table = readG3dbBodyTable(view);
    EXPECT_TRUE(view.ok());
    EXPECT_EQ(table.objectCount, 2u);
    EXPECT_EQ(table.objectTableOffset, 36u);
    EXPECT_EQ(table.cameraRecordOffset, 48u);
    EXPECT_EQ(table.effectCount, 3u);
    EXPECT_EQ(table.effectTableOffset, 40u);
    EXPECT_EQ(table.propertyAnimationCount, 4u);
    EXPECT_EQ(table.propertyAnimationTableOffset, 44u);

    // This reader runs on to the end of the file, so it also covers the two trailing words that
    // g3dbBody leaves out.
    ByteReader toEnd = g3dbBodyToFileEnd(file, chunk);
    EXPECT_EQ(toEnd.length(), 40u + 8u) << "the trailing words are inside the file";
}

TEST(G3dbChunk, HeaderShorterThan16BytesIsRefused)
{
    const auto g3db = kit::g3dbChunk(bytesOf(4));
    // With 12 to 15 bytes the walk still recognises the chunk, but the 16-byte header is
    // incomplete.
    for (std::size_t cut = 12; cut < 16; ++cut) {
        auto file = concat({kit::chunk("DRAM", bytesOf(4)), std::vector<std::uint8_t>(g3db.begin(), g3db.begin() + cut)});
        const auto offset = findG3dbChunk(file, false);
        ASSERT_TRUE(offset.has_value()) << cut;
        G3dbChunk chunk;
        EXPECT_FALSE(readG3dbChunk(file, *offset, chunk)) << cut;
    }
}

TEST(G3dbChunk, BodyPastTheFileGivesAnEmptyFailedView)
{
    auto file = kit::g3dbChunk(bytesOf(32));
    // Of the 32 body bytes, 40 - 16 = 24 remain. The header is whole and can be read, g3dbBody
    // refuses the cut body, and the reader to the file end takes what is there.
    file.resize(40);
    G3dbChunk chunk;
    ASSERT_TRUE(readG3dbChunk(file, 0, chunk));
    ByteReader body = g3dbBody(file, chunk);
    EXPECT_FALSE(body.ok());
    EXPECT_EQ(body.length(), 0u);
    ByteReader toEnd = g3dbBodyToFileEnd(file, chunk);
    EXPECT_TRUE(toEnd.ok());
    EXPECT_EQ(toEnd.length(), 24u);
}

// Eight bytes hold the object count and the object table offset. The fields behind them read as 0,
// which looks like an empty table, so ok() is what tells a short body from one without effects.
TEST(G3dbChunk, BodyTableOfAShortBodyReadsZeros)
{
    const auto file = kit::g3dbChunk(std::vector<std::uint8_t>{7, 0, 0, 0, 9, 0, 0, 0});
    G3dbChunk chunk;
    ASSERT_TRUE(readG3dbChunk(file, 0, chunk));
    ByteReader body = g3dbBody(file, chunk);
    const auto table = readG3dbBodyTable(body);
    EXPECT_EQ(table.objectCount, 7u);
    EXPECT_EQ(table.objectTableOffset, 9u);
    EXPECT_EQ(table.effectCount, 0u);
    EXPECT_FALSE(body.ok());
}

TEST(LevelG3db, FollowsTheFirstDramChunk)
{
    const auto file = concat({kit::chunk("DRAM", bytesOf(100), 7), kit::g3dbChunk(bytesOf(4))});
    EXPECT_EQ(g3dbAfterFirstChunk(file), std::optional<std::uint64_t>(12 + 100 + 28));
    // The first chunk must be DRAM: after a WEAP chunk no offset is given, although a G3DB chunk
    // does follow.
    const auto weap = concat({kit::chunk("WEAP", bytesOf(100)), kit::g3dbChunk(bytesOf(4))});
    EXPECT_EQ(g3dbAfterFirstChunk(weap), std::nullopt);
    EXPECT_EQ(g3dbAfterFirstChunk(std::vector<std::uint8_t>(11, 0)), std::nullopt);
    // The offset is past the file when the first chunk claims more than there is.
    kit::ByteWriter w;
    w.text("DRAM").u32(0xFFFFFFFF).u32(0xFFFFFFFF);
    const auto huge = g3dbAfterFirstChunk(w.data());
    ASSERT_TRUE(huge.has_value());
    G3dbChunk chunk;
    // The offset was handed out without a check against the file, so the refusal has to come from
    // this step.
    EXPECT_FALSE(readG3dbChunk(w.data(), *huge, chunk));
}

TEST(HandFile, G3dbIsTakenRightAfterThePayloadWithoutTheTrailingTable)
{
    const auto file = concat({kit::chunk("HAND", bytesOf(20), 3), kit::g3dbChunk(bytesOf(4))});
    // 12 + 20 = 32. The rule for other chunks would add the three trailing words and give 44.
    EXPECT_EQ(handFileG3dbOffset(file), std::optional<std::uint64_t>(32));
    EXPECT_EQ(handFileG3dbOffset(kit::chunk("DRAM", bytesOf(20))), std::nullopt);
    // The tag is right, but four bytes are not a chunk header.
    EXPECT_EQ(handFileG3dbOffset(std::vector<std::uint8_t>{'H', 'A', 'N', 'D'}), std::nullopt);
}

TEST(BareG3dbFile, LengthMustMatchExactly)
{
    // 16 header bytes, 40 of body and 3 trailing words make 68 bytes. A file one byte longer or
    // shorter is refused, so the trailing words count towards the length.
    const auto file = kit::g3dbChunk(bytesOf(40), 3);
    G3dbChunk chunk;
    ASSERT_TRUE(readBareG3dbFile(file, chunk));
    EXPECT_EQ(chunk.bodySize, 40u);
    EXPECT_EQ(chunk.offset, 0u);

    auto longer = file;
    longer.push_back(0);
    EXPECT_FALSE(readBareG3dbFile(longer, chunk)) << "one extra byte at the end";
    auto shorter = file;
    shorter.pop_back();
    EXPECT_FALSE(readBareG3dbFile(shorter, chunk));
    EXPECT_FALSE(readBareG3dbFile(kit::chunk("DRAM", bytesOf(4)), chunk)) << "not G3DB";
    // The tag is intact, but one byte of the 16-byte header is missing.
    EXPECT_FALSE(readBareG3dbFile(std::vector<std::uint8_t>(file.begin(), file.begin() + 15), chunk));
}

} // namespace
} // namespace duskward
