// Hostile puzzles: every native with hostile arguments, corrupted blocks and random mutations of
// a valid one, each loaded, started and run for frames. Built with the sanitizers, a read outside
// the block, the shared memory or a stack ends the test program; every run ends by itself (the
// machine's budget stops scripts that loop), and the host's lists stay within their limits.
//
// The random mutations are split into shards, one CTest test each, so that they run in parallel.
// Each shard is fixed by its seed.
#include "tests/screens/puzzle_fixture.h"

#include "kit/corruption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace duskward::puzzletest {
namespace {

// A puzzle that uses most natives every frame: handlers, timers, a call that waits, requests,
// and entry 2 moving a sprite, a quad and a model placement.
kit::PuzzleWriter busyPuzzle()
{
    kit::PuzzleWriter w = examplePuzzle();
    w.sharedMemorySize(256);
    addEntry(w, 12, [](ScriptAssembler& a) {
        callNative(a, 2, {kCountingEntry});
        callNative(a, 52, {7});
        callNative(a, 51, {12, 40});
    });
    addEntry(w, 1, [](ScriptAssembler& a) { storeResult(a, 53, {}, 8); });
    addEntry(w, 2, [](ScriptAssembler& a) {
        a.pushInt(0);
        callNative(a, 28, {arg(spriteHandle(0))});
        a.pushInt(1).op(Op::Add).op(Op::StoreSharedInt, 0);
        a.pushInt(20).op(Op::LoadSharedInt, 0).pushInt(arg(spriteHandle(0))).callNative(24).op(Op::Drop, 12);
        callNative(a, 47, {arg(quadHandle(1)), -1, 3, 4});
        callNative(a, 59, {arg(placementHandle(0)), 7, 1});
        storeResult(a, 68, {}, 4);
        a.op(Op::LoadSharedInt, 0).pushInt(400).op(Op::Less).opTo(Op::JumpIfFalse, "done");
        callNative(a, 65, {1, 2});
        a.label("done");
    });
    addEntry(w, 0, [](ScriptAssembler& a) {
        callNative(a, 1, {12, 1});
        callNative(a, 61, {kOtherCountingEntry, 2});
        callNative(a, 51, {12, 100});
        callNative(a, 51, {kCountingEntry, 30});
        callNative(a, 67, {5});
        callNative(a, 6, {});
        callNative(a, 3, {kOtherCountingEntry});
    });
    return w;
}

// What a screen does between frames: take the requests, say whether the voice plays.
void takeRequests(PuzzleScript& host, bool voicePlays)
{
    host.soundRequests.clear();
    host.voiceRequest = -1;
    host.stopVoiceRequest = false;
    host.notDone.clear();
    host.voicePlaying = voicePlays;
}

// The host's memory stays within what its block and its limits allow.
::testing::AssertionResult bounded(const PuzzleScript& host)
{
    const std::size_t size = host.block.size();
    const bool loaded = !host.contexts.empty();
    std::string fault;
    if (host.sprites.size() * 28 > size || host.texts.size() * 32 > size || host.quads.size() * 76 > size ||
        host.placements.size() * 32 > size || host.lights.size() * 32 > size || host.cameras.size() * 32 > size)
        fault = "a table larger than the block";
    else if (host.sharedMemory.size() > 0xFFFF)
        fault = "shared memory past 64 KiB";
    else if (loaded && host.contexts.size() != kPuzzleContextCount)
        fault = "contexts";
    else if (host.soundRequests.size() > kPuzzleSoundRequestLimit)
        fault = "sound requests";
    else if (host.notDone.size() > kPuzzleNativeSlotCount)
        fault = "missing natives";
    else if (host.keyHandlers.size() > kPuzzleKeyHandlerLimit)
        fault = "key handlers";
    else if (!loaded && (size != 0 || !host.sharedMemory.empty()))
        fault = "an empty host with a block";
    if (fault.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

// Loads, starts and runs a block for `frames` frames with the given input; false when the block
// was refused.
template <class Input>
bool play(PuzzleScript& host, std::span<const std::uint8_t> block, int frames, Input input)
{
    if (!host.load(block))
        return false;
    host.start(3, 4);
    for (int frame = 0; frame < frames; ++frame) {
        std::uint32_t pressed = 0;
        std::uint32_t held = 0;
        std::int32_t elapsed = 16;
        bool voice = false;
        input(frame, pressed, held, elapsed, voice);
        takeRequests(host, voice);
        host.update(pressed, held, elapsed);
        if (host.finished)
            host.finish();
    }
    return true;
}

TEST(PuzzleRobustness, EveryNativeTakesHostileArguments)
{
    PuzzleScript loaded;
    ASSERT_TRUE(loaded.load(busyPuzzle().payload()));
    loaded.start(0, 0);
    PuzzleScript empty;

    std::vector<std::vector<std::int32_t>> argumentSets;
    for (const std::int32_t v : {-1, INT32_MIN, INT32_MAX, 2})
        argumentSets.push_back({v, v, v, v, v, v});
    // Handles and indices equal to the example's table sizes.
    for (const PuzzleObjectKind kind : {PuzzleObjectKind::Sprite, PuzzleObjectKind::Text, PuzzleObjectKind::Quad,
                                        PuzzleObjectKind::ModelPlacement})
        argumentSets.push_back({arg(makePuzzleHandle(kind, 2)), -1, INT32_MIN, INT32_MAX, 2, 4});
    argumentSets.push_back({kStuckEntry, INT32_MAX, 1, 1, 1, 1});
    argumentSets.push_back({kCountingEntry, -1, 0, 0, 0, 0});

    std::vector<std::uint8_t> shared(64, 0);
    for (PuzzleScript* host : {&empty, &loaded}) {
        SCOPED_TRACE(host == &empty ? "empty host" : "loaded host");
        const NativeTable table{puzzleNativeTable().data(), kPuzzleNativeSlotCount, host, &reportMissingPuzzleNative};
        for (int native = 0; native < 256; ++native) {
            for (const auto& arguments : argumentSets) {
                ScriptAssembler a;
                const std::uint32_t block = a.block();
                storeResult(a, static_cast<std::uint16_t>(native), arguments, 0);
                a.op(Op::End);
                const std::vector<std::uint8_t> data = a.finish();
                ScriptContext context(kPuzzleScriptStackSize, shared);
                ASSERT_TRUE(context.start(data, block));
                context.run(table, 16.0f);
                // Only native 2 may wait (for the stuck entry).
                if (native != 2) {
                    EXPECT_FALSE(context.active()) << "native " << native;
                }
                EXPECT_EQ(context.errorText(), "") << "native " << native;
                ASSERT_TRUE(bounded(*host)) << "native " << native;
            }
        }
        for (int frame = 0; frame < 20; ++frame) {
            host->update(frame % 2 == 0 ? 0xFFFFFFFFu : 0u, 0xFFFFFFFFu, frame % 3 == 0 ? INT32_MAX : -1);
            ASSERT_TRUE(bounded(*host));
        }
    }
    // The empty host has noted the natives that have no slot, and still has no block.
    EXPECT_EQ(empty.notDone.size(), 22u);
    EXPECT_TRUE(empty.contexts.empty());
}

TEST(PuzzleRobustness, CorruptedBlocksLoadOrAreRefused)
{
    const std::vector<std::uint8_t> payload = busyPuzzle().payload();
    int loads = 0;
    int refusals = 0;
    kit::forEachCorruption(payload, payload.size() / 4, [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        // An allocation of exactly the corrupted size, so that a read past its end is caught.
        const std::vector<std::uint8_t> block(bytes.begin(), bytes.end());
        PuzzleScript host;
        const bool loaded = play(host, block, 20, [](int frame, std::uint32_t& pressed, std::uint32_t& held,
                                                     std::int32_t&, bool& voice) {
            pressed = frame % 4 == 0 ? 1u : 0u;
            held = frame % 3 == 0 ? 3u : 0u;
            voice = frame % 5 == 0;
        });
        (loaded ? loads : refusals) += 1;
        ASSERT_TRUE(bounded(host)) << what;
        if (!loaded) {
            ASSERT_TRUE(host.contexts.empty() && host.block.empty() && host.sprites.empty()) << what;
        }
    });
    EXPECT_GT(loads, 0);
    EXPECT_GT(refusals, 0);
}

// Random mutations of the busy puzzle's block: bytes, header fields, words, ranges and code, and
// truncations, each then played with random input.
class PuzzleMutations : public ::testing::TestWithParam<int> {};

constexpr int kMutantsPerShard = 20000;
constexpr int kMutationFrames = 12;

TEST_P(PuzzleMutations, MutatedBlocksStayInsideTheirMemory)
{
    std::mt19937_64 random(0x50C0DE00u + static_cast<std::uint64_t>(GetParam()));
    const auto below = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::uint8_t> original = busyPuzzle().payload();
    // The header's fields, as {offset, width}.
    const std::pair<std::size_t, std::size_t> fields[] = {
        {0, 2},  {2, 2},  {8, 2},  {10, 2}, {14, 2}, {16, 2}, {20, 2}, {22, 2},
        {32, 4}, {36, 4}, {48, 4}, {56, 4}, {60, 4}, {64, 4}, {76, 4},
    };
    int loads = 0;
    int refusals = 0;
    std::set<std::string> errors;
    std::vector<std::uint8_t> bytes;
    for (int mutant = 0; mutant < kMutantsPerShard; ++mutant) {
        bytes = original;
        const std::size_t mutations = 1 + below(4);
        for (std::size_t m = 0; m < mutations; ++m) {
            switch (below(6)) {
            case 0: // a byte anywhere
                bytes[below(bytes.size())] = static_cast<std::uint8_t>(random());
                break;
            case 1: { // a header field: hostile, small or random
                const auto [at, width] = fields[below(std::size(fields))];
                const std::uint32_t value = below(3) == 0   ? kit::kHostileWords[below(4)]
                                            : below(2) == 0 ? static_cast<std::uint32_t>(below(bytes.size() + 64))
                                                            : static_cast<std::uint32_t>(random());
                for (std::size_t k = 0; k < width; ++k)
                    bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
                break;
            }
            case 2: { // an aligned word after the header
                const std::size_t word = 24 + below((bytes.size() - 96) / 4);
                const std::uint32_t value = below(2) == 0 ? kit::kHostileWords[below(4)]
                                                          : static_cast<std::uint32_t>(random());
                for (std::size_t k = 0; k < 4; ++k)
                    bytes[4 * word + k] = static_cast<std::uint8_t>(value >> (8 * k));
                break;
            }
            case 3: { // a range copied over another
                const std::size_t length = 1 + below(32);
                const std::size_t from = below(bytes.size() - length);
                const std::size_t to = below(bytes.size() - length);
                std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(from), length,
                            bytes.begin() + static_cast<std::ptrdiff_t>(to));
                break;
            }
            case 4: // a few bits of the code
                bytes[bytes.size() - 1 - below(bytes.size() / 2)] ^= static_cast<std::uint8_t>(1u << below(8));
                break;
            default: // two bytes in the back half, where the scripts lie
                bytes[bytes.size() - 2 - below(bytes.size() / 2)] = static_cast<std::uint8_t>(random());
                bytes[bytes.size() - 1 - below(bytes.size() / 2)] = static_cast<std::uint8_t>(random());
                break;
            }
        }
        // Cut short, now and then.
        if (below(16) == 0)
            bytes.resize(below(bytes.size()));
        const std::vector<std::uint8_t> block(bytes.begin(), bytes.end());
        PuzzleScript host;
        const bool loaded = play(host, block, kMutationFrames, [&](int, std::uint32_t& pressed, std::uint32_t& held,
                                                                   std::int32_t& elapsed, bool& voice) {
            pressed = static_cast<std::uint32_t>(random()) & 7u;
            held = pressed | (static_cast<std::uint32_t>(random()) & 7u);
            elapsed = static_cast<std::int32_t>(below(120)) - 10;
            voice = below(2) == 0;
        });
        (loaded ? loads : refusals) += 1;
        ASSERT_TRUE(bounded(host)) << "mutant " << mutant;
        for (const PuzzleContextSlot& slot : host.contexts)
            errors.insert(std::string(slot.context->errorText()));
    }
    EXPECT_GT(loads, kMutantsPerShard / 4);
    EXPECT_GT(refusals, 0);
    // The mutants reach the machine's errors, not only refusals.
    EXPECT_GT(errors.size(), 2u);
    std::string summary = "loaded " + std::to_string(loads) + ", refused " + std::to_string(refusals) + ", errors:";
    for (const std::string& e : errors)
        summary += " \"" + e + "\"";
    RecordProperty("outcomes", summary);
}

INSTANTIATE_TEST_SUITE_P(Shards, PuzzleMutations, ::testing::Range(0, 8));

} // namespace
} // namespace duskward::puzzletest
