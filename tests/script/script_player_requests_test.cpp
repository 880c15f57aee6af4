/*
 * Tests how the script player hands work to the rest of the game and takes answers back. Scripts
 * or the tests leave a request in the player, such as a scene, picture, question, sound or level
 * change, and a take function returns it and resets it. Questions and pictures go both ways: the
 * first call opens the request, an answer or a dismissal marks it as finished, and a later call
 * collects the result and closes it. Radio messages pass through a queue sorted by priority and
 * end up as scene requests. Some tests drive the player directly, others through a small level
 * whose scripts call natives and report through shared memory.
 */
#include "script/script_player.h"

#include "tests/script/script_player_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace duskward::scripttest {
namespace {

// The scene requests of `count` radio uses without the level's handler.
std::vector<std::string> radioScenes(ScriptPlayer& player, int count)
{
    std::vector<std::string> scenes;
    for (int i = 0; i < count; ++i) {
        // False passes over the level's handler, so the queue or the default message supplies the
        // scene.
        player.useRadio(false);
        // Taking the request after each use empties it, so the next path read here can only come
        // from the next use.
        const SceneRequest request = player.takeSceneRequest();
        EXPECT_EQ(request.continuation, -1);
        scenes.push_back(request.path);
    }
    return scenes;
}

TEST(ScriptRadio, EqualPrioritiesPlayTheLastQueuedFirstThenTheDefaultMessage)
{
    ScriptPlayer player;
    EXPECT_TRUE(player.queueRadioMessage(5, 2));
    EXPECT_TRUE(player.queueRadioMessage(7, 2));
    // The third use finds the queue empty and falls back to the default message, 103.
    EXPECT_EQ(radioScenes(player, 3), (std::vector<std::string>{"radio\\7", "radio\\5", "radio\\103"}));
    EXPECT_TRUE(player.radioMessageHeard(5));
    EXPECT_TRUE(player.radioMessageHeard(7));
    EXPECT_FALSE(player.radioMessageHeard(6));
    EXPECT_EQ(player.progress.done[0], 0xA0); // bits 5 and 7 of the first heard byte
}

TEST(ScriptRadio, TheHighestPriorityPlaysFirst)
{
    ScriptPlayer player;
    const std::pair<std::int32_t, std::int32_t> queued[] = {{1, 5}, {2, 1}, {3, 5}, {4, 3}, {6, 0}};
    for (const auto& [message, priority] : queued)
        EXPECT_TRUE(player.queueRadioMessage(message, priority));
    // The queue is sorted by rising priority, and a new entry goes behind those of equal priority.
    // Playing takes from the back, so of the two with priority 5 message 3, queued later, comes
    // before message 1.
    const std::vector<RadioQueueEntry> expectedQueue = {{6, 0}, {2, 1}, {4, 3}, {1, 5}, {3, 5}};
    EXPECT_EQ(player.progress.radioQueue, expectedQueue);
    EXPECT_EQ(radioScenes(player, 6),
              (std::vector<std::string>{"radio\\3", "radio\\1", "radio\\4", "radio\\2", "radio\\6", "radio\\103"}));
}

TEST(ScriptRadio, MessagesAndPrioritiesAreKeptAsBytes)
{
    ScriptPlayer player;
    EXPECT_TRUE(player.queueRadioMessage(0x105, 300)); // message 5, priority 44
    EXPECT_TRUE(player.queueRadioMessage(9, 50));
    EXPECT_TRUE(player.queueRadioMessage(8, -1)); // priority 255
    // Sorting uses the stored byte: 300 has become 44 and comes before 50, while -1 has become 255
    // and comes last, to be played first.
    EXPECT_EQ(player.progress.radioQueue, (std::vector<RadioQueueEntry>{{5, 44}, {9, 50}, {8, 255}}));
    EXPECT_FALSE(player.queueRadioMessage(5, 0)); // queued already
}

TEST(ScriptRadio, HeardQueuedAndSeventeenthMessagesAreRefused)
{
    ScriptPlayer player;
    player.markRadioMessageHeard(40);
    EXPECT_FALSE(player.queueRadioMessage(40, 1));
    // The sixteen messages fill the queue. Priorities 0 to 2 keep them all below the 9 tried next,
    // which is refused all the same: a full queue does not give up an entry for a higher priority.
    for (std::int32_t message = 0; message < 16; ++message)
        EXPECT_TRUE(player.queueRadioMessage(message, message % 3));
    EXPECT_FALSE(player.queueRadioMessage(16, 9));
    EXPECT_EQ(player.progress.radioQueue.size(), 16u);
    EXPECT_FALSE(player.queueRadioMessage(3, 0));
}

TEST(ScriptRadio, MessagesWithoutAHeardBitTouchNoOtherProgressByte)
{
    ScriptPlayer player;
    const ProgressState before = player.progress;
    // Heard bits exist for messages 0 to 127, in 16 bytes. These values are the first one past
    // them, others that fit in a byte, a negative one and one far too large.
    for (const std::int32_t message : {128, 200, 255, -1, 100000}) {
        player.markRadioMessageHeard(message);
        EXPECT_FALSE(player.radioMessageHeard(message)) << message;
    }
    // Comparing the whole progress state also catches a bit written into a neighbouring field.
    EXPECT_EQ(player.progress, before);

    // Such a message can be queued and played, and is never marked heard.
    EXPECT_TRUE(player.queueRadioMessage(200, 1));
    EXPECT_TRUE(player.queueRadioMessage(255, 2));
    EXPECT_EQ(radioScenes(player, 2), (std::vector<std::string>{"radio\\255", "radio\\200"}));
    EXPECT_EQ(player.progress, before);
    // Playing it left no heard bit, so it is accepted a second time, where a message below 128
    // would be refused.
    EXPECT_TRUE(player.queueRadioMessage(200, 1));

    player.markRadioMessageHeard(127);
    // 127 is 15 * 8 + 7, so the last message uses the top bit of the last heard byte.
    EXPECT_EQ(player.progress.done[15], 0x80);
    EXPECT_TRUE(player.radioMessageHeard(127));
}

TEST(ScriptRadio, TheDefaultMessageCanBeChanged)
{
    ScriptPlayer player;
    player.defaultRadioMessage = 104;
    EXPECT_EQ(radioScenes(player, 1), (std::vector<std::string>{"radio\\104"}));
    EXPECT_TRUE(player.progress.radioQueue.empty());
    // The default message is not marked heard, although 104 has a heard bit, and so it can play
    // again and again.
    EXPECT_FALSE(player.radioMessageHeard(104));
}

TEST_F(ScriptPlayerTest, TheLevelsRadioHandlerTakesTheRadioWhenTried)
{
    LevelBuilder builder;
    const std::uint32_t handler = builder.block([](kit::ScriptAssembler& a) {
        storeShared(a, 0, 1);
        callNative(a, testnative::kWaitForever, {});
    });
    builder.entry(kRadioHandlerEntry, handler);
    attach(builder);
    ASSERT_TRUE(player.queueRadioMessage(9, 1));

    player.useRadio(true);
    EXPECT_EQ(player.runningContextCount(), 1u);
    // The entry holds the position of the block, whose header comes before its code.
    EXPECT_EQ(player.context(0).codeStart(), handler + ScriptBlock::kHeaderSize);
    EXPECT_EQ(player.takeSceneRequest(), SceneRequest{});
    // The handler takes the place of the queue: message 9 is neither played nor removed.
    EXPECT_EQ(player.progress.radioQueue.size(), 1u);

    // Not tried: the queue plays.
    player.useRadio(false);
    EXPECT_EQ(player.takeSceneRequest(), (SceneRequest{"radio\\9", -1}));
    EXPECT_EQ(player.runningContextCount(), 1u);
}

TEST_F(ScriptPlayerTest, WithoutAHandlerTheRadioPlaysTheQueueEvenWhenTried)
{
    LevelBuilder builder;
    // An entry under another number must not be taken for the radio handler.
    builder.entry(29999, waitingBlock(builder));
    attach(builder);
    player.useRadio(true);
    EXPECT_EQ(player.takeSceneRequest(), (SceneRequest{"radio\\103", -1}));
    EXPECT_EQ(player.runningContextCount(), 0u);

    // With no level attached there is no handler to look up, and the queue is used as well.
    player.attachLevel(nullptr, -1);
    player.useRadio(true);
    EXPECT_EQ(player.takeSceneRequest(), (SceneRequest{"radio\\103", -1}));
}

TEST_F(ScriptPlayerTest, AHandlerAtPositionZeroTakesTheRadioAndStartsNothing)
{
    LevelBuilder builder;
    // The entry exists, so the radio counts as handled and no message plays, but position 0 stands
    // for no block and no context is started.
    builder.entry(kRadioHandlerEntry, 0);
    attach(builder);
    player.useRadio(true);
    EXPECT_EQ(player.runningContextCount(), 0u);
    EXPECT_EQ(player.takeSceneRequest(), SceneRequest{});
}

TEST_F(ScriptPlayerTest, TheChoicesOfAQuestionAreItsTextSplitAtEveryAt)
{
    struct Case {
        std::string choices;
        std::vector<std::string> expected;
    };
    // Each @ ends one choice and begins the next, so n of them give n + 1 choices, empty ones
    // included. "Yes@No@" therefore has three.
    const std::vector<Case> cases = {
        {"Yes@No@", {"Yes", "No", ""}},
        {"Open it", {"Open it"}},
        {"", {""}},
        {"@", {"", ""}},
        {"a@@b", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        LevelBuilder builder;
        builder.texts({"Take the key?", c.choices});
        // The question of the case before is still open here. Attaching a level has to drop it,
        // because asking during an open question would keep the old choices.
        attach(builder);
        EXPECT_EQ(player.askQuestion(0, 1), -1);
        EXPECT_TRUE(player.question.active);
        EXPECT_EQ(player.question.text, "Take the key?");
        EXPECT_EQ(player.question.choices, c.expected) << '"' << c.choices << '"';
    }
}

TEST_F(ScriptPlayerTest, AQuestionOfTextsTheLevelLacksHasAnEmptyTextAndOneEmptyChoice)
{
    LevelBuilder builder;
    builder.texts({"only"});
    attach(builder);
    // A text index below zero or past the end reads as an empty text; the question is still
    // opened, and splitting the empty text gives one empty choice.
    EXPECT_EQ(player.askQuestion(-1, 5), -1);
    EXPECT_EQ(player.question.text, "");
    EXPECT_EQ(player.question.choices, (std::vector<std::string>{""}));
}

TEST_F(ScriptPlayerTest, AnAskedQuestionWaitsForItsAnswerAndThenCloses)
{
    LevelBuilder builder;
    builder.texts({"Which?", "A@B@C", "Other?", "X@Y"});
    attach(builder);
    EXPECT_EQ(player.askQuestion(0, 1), -1);
    // Asking again while it waits changes nothing.
    EXPECT_EQ(player.askQuestion(2, 3), -1);
    EXPECT_EQ(player.question.text, "Which?");
    EXPECT_TRUE(player.question.waiting());

    player.answerQuestion(2);
    // The call that finds an answer returns it and closes the question whatever texts it names, so
    // "Other?" is not opened by this call.
    EXPECT_EQ(player.askQuestion(2, 3), 2);
    EXPECT_FALSE(player.question.active);
    EXPECT_EQ(player.question.answer, -1);
    player.answerQuestion(1); // no question: ignored
    EXPECT_EQ(player.question.answer, -1);
}

TEST_F(ScriptPlayerTest, AScriptWaitsForTheAnswerOfItsQuestion)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        // The native's result is left on the stack, and the StoreSharedInt that follows takes it
        // into shared int 0.
        callNative(a, testnative::kAsk, {0, 1}, true);
        a.op(Op::StoreSharedInt, 0);
        storeShared(a, 4, 1);
    });
    builder.texts({"Go on?", "Yes@No"});
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    // While the question is open the script stays at the native call, so the marker in shared int
    // 4 remains 0 however many frames pass.
    for (int frame = 0; frame < 3; ++frame) {
        player.update(16.0f);
        EXPECT_TRUE(player.question.waiting());
        EXPECT_EQ(sharedInt(player, 4), 0);
    }
    player.answerQuestion(1);
    // One update is enough: the call returns 1, the rest of the block runs and its context becomes
    // free.
    player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 0), 1);
    EXPECT_EQ(sharedInt(player, 4), 1);
    EXPECT_FALSE(player.question.active);
    EXPECT_EQ(player.runningContextCount(), 0u);
}

TEST(ScriptPicture, AWaitingPictureEndsOnceItWasDismissed)
{
    ScriptPlayer player;
    EXPECT_FALSE(player.showPictureAndWait("\\DOC\\MAP", 3, 0x10));
    EXPECT_TRUE(player.picture.active);
    EXPECT_FALSE(player.picture.noWait);
    EXPECT_EQ(player.picture.name, "\\DOC\\MAP");
    EXPECT_EQ(player.picture.value, 3);
    EXPECT_EQ(player.picture.flags, 0x10);

    // Another picture waits for the first one.
    EXPECT_FALSE(player.showPictureAndWait("\\DOC\\OTHER", 1, 0));
    EXPECT_EQ(player.picture.name, "\\DOC\\MAP");

    player.pictureDismissed();
    // A dismissed picture stays active with done set, so that the waiting script can still learn
    // of it on its next call.
    EXPECT_TRUE(player.picture.active);
    EXPECT_TRUE(player.picture.done);
    // This call collects the end of the first picture, so it returns true without showing OTHER.
    EXPECT_TRUE(player.showPictureAndWait("\\DOC\\OTHER", 1, 0));
    EXPECT_FALSE(player.picture.active);
    EXPECT_FALSE(player.picture.done);
}

TEST(ScriptPicture, ANoWaitPictureEndsWhenDismissedAndIsReplacedByAWaitingOne)
{
    ScriptPlayer player;
    player.picture = {"\\DOC\\NOTE", -1, 0, true, true, false};
    // No script waits for a no-wait picture, so dismissing it clears the request at once instead
    // of setting done.
    player.pictureDismissed();
    EXPECT_FALSE(player.picture.active);
    EXPECT_FALSE(player.picture.done);

    player.picture = {"\\DOC\\NOTE", -1, 0, true, true, false};
    EXPECT_FALSE(player.showPictureAndWait("\\DOC\\WAIT", 2, 0));
    EXPECT_EQ(player.picture.name, "\\DOC\\WAIT");
    EXPECT_FALSE(player.picture.noWait);
    EXPECT_TRUE(player.picture.active);

    player.picture = {};
    player.pictureDismissed(); // no request: nothing
    EXPECT_FALSE(player.picture.active);
    EXPECT_FALSE(player.picture.done);
}

TEST(ScriptPicture, AnEmptyNameWithoutFlagsOnlyClearsTheRequest)
{
    ScriptPlayer player;
    ASSERT_FALSE(player.showPictureAndWait("\\DOC\\GAMEOVER", -1, 0x60000010));
    // Clearing a picture that was not dismissed returns false, because it did not end by itself;
    // after a dismissal the same call returns true.
    EXPECT_FALSE(player.showPictureAndWait("", -1, 0));
    EXPECT_FALSE(player.picture.active);

    // A request that was dismissed is taken as ended.
    ASSERT_FALSE(player.showPictureAndWait("\\DOC\\GAMEOVER", -1, 0x60000010));
    player.pictureDismissed();
    EXPECT_TRUE(player.showPictureAndWait("", -1, 0));
    EXPECT_FALSE(player.picture.active);

    // Nothing to clear: no empty request is made.
    EXPECT_FALSE(player.showPictureAndWait("", -1, 0));
    EXPECT_FALSE(player.picture.active);
}

TEST_F(ScriptPlayerTest, AScriptWaitsUntilItsPictureIsDismissed)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kShowPicture, {4});
        storeShared(a, 0, 1);
    });
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    player.update(16.0f);
    // The second update calls the native again; it must find its own picture still open and go on
    // waiting.
    player.update(16.0f);
    EXPECT_TRUE(player.picture.active);
    EXPECT_EQ(player.picture.value, 4);
    EXPECT_EQ(sharedInt(player, 0), 0);
    player.pictureDismissed();
    player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 0), 1);
    EXPECT_FALSE(player.picture.active);
}

TEST_F(ScriptPlayerTest, APuzzleKeepsItsResultsAndOutlivesALevelAttach)
{
    LevelBuilder builder;
    attach(builder);
    player.puzzle = {"\\puzzle\\clock", 3, 4, true, false, 0, 0};
    player.finishPuzzle(7, -2);
    EXPECT_TRUE(player.puzzle.done);
    EXPECT_EQ(player.puzzle.result, 7);
    EXPECT_EQ(player.puzzle.secondResult, -2);
    // Unlike an open question, a puzzle and its results are kept when a level is attached.
    attach(builder);
    EXPECT_TRUE(player.puzzle.active);
    EXPECT_TRUE(player.puzzle.done);
    EXPECT_EQ(player.puzzle.name, "\\puzzle\\clock");
}

TEST(ScriptRequests, TheSingleRequestsAreTakenOnce)
{
    ScriptPlayer player;
    struct Case {
        // Pointers to members let one loop check three requests that follow the same rule: -1
        // means none, and taking sets the field back to -1.
        std::int32_t ScriptPlayer::*field;
        std::int32_t (ScriptPlayer::*take)();
        const char* name;
    };
    const Case cases[] = {
        {&ScriptPlayer::cameraRequest, &ScriptPlayer::takeCameraRequest, "camera"},
        {&ScriptPlayer::levelRequest, &ScriptPlayer::takeLevelRequest, "level"},
        {&ScriptPlayer::heroPlacement, &ScriptPlayer::takeHeroPlacement, "hero placement"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((player.*c.take)(), -1) << c.name;
        player.*c.field = 4;
        player.*c.field = 12; // a later request replaces one not yet taken
        EXPECT_EQ((player.*c.take)(), 12) << c.name;
        EXPECT_EQ(player.*c.field, -1) << c.name;
        EXPECT_EQ((player.*c.take)(), -1) << c.name;
    }
}

TEST(ScriptRequests, TheSceneRequestIsTakenOnce)
{
    ScriptPlayer player;
    player.scene = {"scenes\\door", 31};
    EXPECT_EQ(player.takeSceneRequest(), (SceneRequest{"scenes\\door", 31}));
    EXPECT_EQ(player.scene, SceneRequest{});
    EXPECT_EQ(player.takeSceneRequest(), (SceneRequest{"", -1}));
}

TEST(ScriptRequests, TheQueuesAreTakenWholeInOrder)
{
    ScriptPlayer player;
    const std::vector<WorldCommand> world = {
        {WorldCommand::AnimatedPartState, 2, 500}, {WorldCommand::LightLevel, 128, 0}, {WorldCommand::FallingParticles, 1, 0}};
    const std::vector<SoundCommand> sounds = {{SoundCommand::Play, 0, 4, 60, 100, 90}, {SoundCommand::Stop, 0, 0, 60, 127, 127}};
    const std::vector<MusicCommand> music = {{MusicCommand::LoadSong, -1, "tune", 0, 0, 0, 0},
                                             {MusicCommand::PlaySequence, 0, "intro", 127, 127, 1, 0}};
    const std::vector<ItemCount> items = {{26, 1}, {114, 3}};
    player.worldCommands = world;
    player.soundCommands = sounds;
    player.musicCommands = music;
    player.givenItems = items;

    // A take moves out the whole list in the order it was filled and leaves it empty, so a command
    // is not carried out twice.
    EXPECT_EQ(player.takeWorldCommands(), world);
    EXPECT_EQ(player.takeSoundCommands(), sounds);
    EXPECT_EQ(player.takeMusicCommands(), music);
    EXPECT_EQ(player.takeGivenItems(), items);
    EXPECT_TRUE(player.worldCommands.empty());
    EXPECT_TRUE(player.soundCommands.empty());
    EXPECT_TRUE(player.musicCommands.empty());
    EXPECT_TRUE(player.givenItems.empty());
    EXPECT_TRUE(player.takeWorldCommands().empty());
    EXPECT_TRUE(player.takeGivenItems().empty());
}

TEST(ScriptRequests, SixteenSoundKeysAreUsedInTurn)
{
    ScriptPlayer player;
    for (std::int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(player.nextSoundKey(), i);
    EXPECT_EQ(player.nextSoundKey(), 0);
    EXPECT_EQ(player.soundKeyCounter, 17);

    // The key is the low four bits of the counter: 2147483647 gives 15. The counter then has to
    // wrap to the smallest int without a signed overflow, which C++ leaves undefined.
    player.soundKeyCounter = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(player.nextSoundKey(), 15);
    EXPECT_EQ(player.soundKeyCounter, std::numeric_limits<std::int32_t>::min());
}

TEST(ScriptRequests, OnlyChannelsZeroToSevenKeepASequenceName)
{
    ScriptPlayer player;
    // A negative or too large channel must be ignored; used as an index it would write outside the
    // eight names.
    for (const std::int32_t channel : {-1, 8, 1000, std::numeric_limits<std::int32_t>::max(),
                                       std::numeric_limits<std::int32_t>::min()})
        player.setMusicChannelSong(channel, "lost");
    for (const std::string& name : player.channelSequences)
        EXPECT_TRUE(name.empty());

    player.setMusicChannelSong(0, "intro");
    player.setMusicChannelSong(7, "chase");
    EXPECT_EQ(player.channelSequences[0], "intro");
    EXPECT_EQ(player.channelSequences[7], "chase");
    EXPECT_EQ(player.channelSequences.size(), 8u);
    player.clearMusicChannelSongs();
    for (const std::string& name : player.channelSequences)
        EXPECT_TRUE(name.empty());
}

TEST_F(ScriptPlayerTest, OnlyLevelsZeroTo255HaveAProgressByte)
{
    EXPECT_EQ(player.currentLevelByte(), nullptr); // before the first level
    for (const std::int32_t number : {-1, 256, 1000, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(player.levelByte(number), nullptr) << number;
        // as_const selects the const overload, which must keep the same bounds as the other one.
        EXPECT_EQ(std::as_const(player).levelByte(number), nullptr) << number;
    }
    // The pointers are compared, not the values, so what is returned has to be the saved byte
    // itself and not a copy.
    EXPECT_EQ(player.levelByte(0), &player.progress.levels[0]);
    EXPECT_EQ(player.levelByte(255), &player.progress.levels[255]);

    LevelBuilder builder;
    // A level numbered outside 0 to 255 can be attached and simply has no progress byte, so
    // callers have to check for null.
    attach(builder, 300);
    EXPECT_EQ(player.currentLevelByte(), nullptr);
    attach(builder, 12);
    EXPECT_EQ(player.currentLevelByte(), &player.progress.levels[12]);
}

TEST_F(ScriptPlayerTest, LevelTextsOutsideTheLevelAreEmpty)
{
    // No level is attached yet, and this too gives an empty text.
    EXPECT_EQ(player.levelText(0), "");
    LevelBuilder builder;
    builder.texts({"zero", "one"});
    attach(builder);
    EXPECT_EQ(player.levelText(0), "zero");
    EXPECT_EQ(player.levelText(1), "one");
    EXPECT_EQ(player.levelText(2), "");
    EXPECT_EQ(player.levelText(-1), "");
}

} // namespace
} // namespace duskward::scripttest
