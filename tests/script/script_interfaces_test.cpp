#include "script/radio_actions.h"
#include "script/script_world.h"

#include "tests/script/script_player_fixture.h"

#include <gtest/gtest.h>

namespace duskward::scripttest {
namespace {

TEST_F(ScriptPlayerTest, NativesReachTheWorldThroughThePlayer)
{
    RecordingWorld world;
    world.speaking = true;
    player.world = &world;
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kPlayVoice, {1204});
        a.op(Op::Reserve, 4);
        callNative(a, testnative::kIsSpeaking, {});
        a.op(Op::StoreSharedInt, 0);
    });
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    player.update(16.0f);
    EXPECT_EQ(world.calls, (std::vector<Call>{{"playVoice", {1204}, {}}, {"isSpeaking", {}, {}}}));
    EXPECT_EQ(sharedInt(player, 0), 1);
}

TEST_F(ScriptPlayerTest, WithoutAWorldTheNativesDoNothing)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kPlayVoice, {1204});
        storeShared(a, 4, 9);
        a.op(Op::Reserve, 4);
        callNative(a, testnative::kIsSpeaking, {});
        a.op(Op::StoreSharedInt, 0);
    });
    attach(builder);
    player.sharedMemory[0] = 5;
    ASSERT_TRUE(player.startAt(block));
    player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 4), 9);
    EXPECT_EQ(sharedInt(player, 0), 0);
}

TEST(ScriptWorldInterface, EveryOperationArrivesWithItsArgumentsAndAnswers)
{
    RecordingWorld recording;
    recording.heroAnimating = true;
    recording.facingDegrees = 270;
    recording.handPose = 3;
    recording.stateWords = {0x14, 0x4, -1};
    ScriptWorld& world = recording;

    world.startFade(1, 0, 255, 500);
    world.fadeOut(250);
    world.shakeScreen(6, 300);
    world.setBands(true);
    world.rumble(128, 166);
    world.playVoice(77);
    EXPECT_FALSE(world.isSpeaking());
    world.showDocument("DOC\\LETTER");
    world.setStateWord(1);
    world.setLedByGame(false);
    world.setControl(0x5);
    world.playHeroAnimation(12, true, false);
    EXPECT_TRUE(world.isHeroAnimating());
    world.turnTo(3, 400, true);
    world.walkPath(1, 2, {10, 11, 12, 13, 14}, 0.5f);
    world.endPath();
    EXPECT_FALSE(world.isPointInBeam(4));
    EXPECT_FALSE(world.isFacing(4, 30));
    EXPECT_EQ(world.getFacing(), 270);
    EXPECT_EQ(world.getHandPose(), 3);
    EXPECT_EQ(world.getStateWord(0), 0x14);

    const std::vector<Call> expected = {
        {"startFade", {1, 0, 255, 500}, {}},
        {"fadeOut", {250}, {}},
        {"shakeScreen", {6, 300}, {}},
        {"setBands", {1}, {}},
        {"rumble", {128, 166}, {}},
        {"playVoice", {77}, {}},
        {"isSpeaking", {}, {}},
        {"showDocument", {}, "DOC\\LETTER"},
        {"setStateWord", {1}, {}},
        {"setLedByGame", {0}, {}},
        {"setControl", {5}, {}},
        {"playHeroAnimation", {12, 1, 0}, {}},
        {"isHeroAnimating", {}, {}},
        {"turnTo", {3, 400, 1}, {}},
        {"walkPath", {1, 2, 10, 11, 12, 13, 14, 2048}, {}},
        {"endPath", {}, {}},
        {"isPointInBeam", {4}, {}},
        {"isFacing", {4, 30}, {}},
        {"getFacing", {}, {}},
        {"getHandPose", {}, {}},
        {"getStateWord", {0}, {}},
    };
    EXPECT_EQ(recording.calls, expected);
}

TEST(RadioActionsInterface, EveryOperationArrivesWithItsArguments)
{
    RecordingRadio recording;
    recording.answer = true;
    recording.number = 4;
    RadioActions& radio = recording;

    radio.setCamera(2);
    EXPECT_EQ(radio.getCamera(), 4);
    radio.setLedByGame(true);
    radio.setControl(0x3);
    radio.walkLine(5);
    EXPECT_TRUE(radio.isWalkingLine());
    radio.turnTo(6, 700);
    EXPECT_TRUE(radio.isTurning());
    radio.playHeroAnimation(9, true);
    EXPECT_TRUE(radio.isHeroAnimating());
    radio.setBands(false);
    radio.playVoice(300);
    EXPECT_TRUE(radio.isSpeaking());
    radio.giveItem(26);
    radio.setAnim(1, 2);
    radio.setLight(true);
    radio.placeHero(7);
    radio.queueSound(44, 60, 100, 110);
    radio.addItem(114);
    EXPECT_TRUE(radio.isItemShown());
    radio.setEffect(3, 1);
    radio.setCharState(0, 5);
    radio.sendCharTo(0, 8);
    EXPECT_TRUE(radio.isCharGoing(0, 8));
    radio.walkChar(1, 9);
    EXPECT_TRUE(radio.isCharMoving(1));
    radio.turnChar(1, 2, 300);
    EXPECT_TRUE(radio.isCharTurning(1));
    radio.placeChar(1, 3);
    radio.setActor(2, 5);
    radio.moveActor(2, 1);
    EXPECT_TRUE(radio.isActorMoving(2));
    radio.placeActor(2, 4);
    radio.enableActor(2);
    radio.disableActor(3);
    radio.fadeOut(1000);
    radio.setBrightness(200);
    radio.shakeScreen(8, 250);
    radio.saveVariant();
    radio.restoreVariant();
    radio.useWeapon(2);
    radio.examine(6);
    radio.endExamine();
    radio.playObjectAnimation(6, 1);
    EXPECT_TRUE(radio.isObjectAnimating(6));

    const std::vector<Call> expected = {
        {"setCamera", {2}, {}},         {"getCamera", {}, {}},         {"setLedByGame", {1}, {}},
        {"setControl", {3}, {}},        {"walkLine", {5}, {}},         {"isWalkingLine", {}, {}},
        {"turnTo", {6, 700}, {}},       {"isTurning", {}, {}},         {"playHeroAnimation", {9, 1}, {}},
        {"isHeroAnimating", {}, {}},    {"setBands", {0}, {}},         {"playVoice", {300}, {}},
        {"isSpeaking", {}, {}},         {"giveItem", {26}, {}},        {"setAnim", {1, 2}, {}},
        {"setLight", {1}, {}},          {"placeHero", {7}, {}},        {"queueSound", {44, 60, 100, 110}, {}},
        {"addItem", {114}, {}},         {"isItemShown", {}, {}},       {"setEffect", {3, 1}, {}},
        {"setCharState", {0, 5}, {}},   {"sendCharTo", {0, 8}, {}},    {"isCharGoing", {0, 8}, {}},
        {"walkChar", {1, 9}, {}},       {"isCharMoving", {1}, {}},     {"turnChar", {1, 2, 300}, {}},
        {"isCharTurning", {1}, {}},     {"placeChar", {1, 3}, {}},     {"setActor", {2, 5}, {}},
        {"moveActor", {2, 1}, {}},      {"isActorMoving", {2}, {}},    {"placeActor", {2, 4}, {}},
        {"enableActor", {2}, {}},       {"disableActor", {3}, {}},     {"fadeOut", {1000}, {}},
        {"setBrightness", {200}, {}},   {"shakeScreen", {8, 250}, {}}, {"saveVariant", {}, {}},
        {"restoreVariant", {}, {}},     {"useWeapon", {2}, {}},        {"examine", {6}, {}},
        {"endExamine", {}, {}},         {"playObjectAnimation", {6, 1}, {}}, {"isObjectAnimating", {6}, {}},
    };
    EXPECT_EQ(recording.calls, expected);
}

} // namespace
} // namespace duskward::scripttest
