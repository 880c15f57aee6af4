#pragma once
// The GoogleTest fixture of the level-script player's tests: a player with the test natives in
// their slots and a level of the test's making.
#include <gtest/gtest.h>

#include "tests/script/level_script_fixture.h"

namespace duskward::scripttest {

class ScriptPlayerTest : public ::testing::Test {
protected:
    ScriptPlayerTest()
    {
        player.natives[testnative::kWaitForever] = &testnative::waitForever;
        player.natives[testnative::kWaitMs] = &testnative::waitMs;
        player.natives[testnative::kStartEntry] = &testnative::startEntry;
        player.natives[testnative::kAsk] = &testnative::ask;
        player.natives[testnative::kShowPicture] = &testnative::showPicture;
        player.natives[testnative::kPlayVoice] = &testnative::playVoice;
        player.natives[testnative::kIsSpeaking] = &testnative::isSpeaking;
    }

    // Builds the level and attaches it under `number`; the old level is let go first.
    void attach(LevelBuilder& builder, std::int32_t number = 7)
    {
        player.attachLevel(nullptr, -1);
        level = builder.build();
        player.attachLevel(&level, number);
    }

    // A block that waits for ever.
    static std::uint32_t waitingBlock(LevelBuilder& builder)
    {
        return builder.block([](kit::ScriptAssembler& a) { callNative(a, testnative::kWaitForever, {}); });
    }

    // Makes the first `count` contexts busy with a block that waits for ever.
    void occupy(std::uint32_t waitingPosition, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(player.startAt(waitingPosition));
    }

    LevelData level;
    ScriptPlayer player;
};

} // namespace duskward::scripttest
