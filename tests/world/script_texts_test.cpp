// The scripts' texts on screen and their picture over a `Viewer` with a clock of the test's own:
// the typewriter against the clock, restarts, the mode-2 message, the quick-save text's end, the
// Use key's reveal, scroll and answer, the plain box without a front end, and the picture's
// time-out, use latch, restore and refusals. Held keys are 0 here (no platform): the picture's
// key rules are tested on their own in the screens' tests.
#include "level_folder_fixture.h"

#include "kit/front_end_writer.h"
#include "kit/picture_writer.h"
#include "screens/menu_resources.h"
#include "screens/script_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

// The time in milliseconds that the viewer sees. It moves only when a test moves it, so every
// typed character can be counted exactly.
std::uint64_t g_clock = 0;
std::uint64_t testClock()
{
    return g_clock;
}

// A text of `words` words of four letters: 5 characters each with its blank.
std::string wordsText(std::size_t words)
{
    std::string text;
    // The blank goes before each word but the first, so n words give 5n - 1 characters (40 words:
    // 199) and no blank trails at the end; 0 words give an empty text.
    for (std::size_t i = 0; i < words; ++i)
        text += i == 0 ? "word" : " word";
    return text;
}

// Drives the texts through two calls of the viewer: `drawScriptTexts` for a frame and
// `advanceScriptText` for a press of Use. Without `loadFront` the viewer has no front end and
// draws its plain box instead.
class ScriptTextsTest : public leveltest::LevelFolder {
protected:
    ScriptTextsTest()
    {
        viewer.clock = testClock;
        // The clock and the renderer's state are globals that outlive a test, so both are set back
        // here.
        g_clock = 10000;
        viewer.keyBindings = Settings{}.keyBindings;
        rendererState().overlayQuads.clear();
    }

    // The front end is written into the test's own game folder and read back from there. A failed
    // assertion here leaves only this helper, not the test that called it.
    void loadFront()
    {
        kit::writeFrontEnd(game);
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        ASSERT_TRUE(viewer.frontEndLoaded);
    }

    // One frame of the texts `ms` after the previous one.
    void frameAfter(std::uint64_t ms)
    {
        g_clock += ms;
        viewer.drawScriptTexts();
    }

    void setMessage(const std::string& text, std::int32_t mode = 0)
    {
        viewer.scripts.message.text = text;
        viewer.scripts.message.pending = true;
        viewer.scripts.message.mode = mode;
    }

    // An answer of -1 means none yet. The highlighted choice is not touched: tests that need one
    // set `choiceIndex` themselves.
    void askQuestion(const std::string& text, std::vector<std::string> choices)
    {
        viewer.scripts.question.text = text;
        viewer.scripts.question.choices = std::move(choices);
        viewer.scripts.question.active = true;
        viewer.scripts.question.answer = -1;
    }

    const std::vector<OverlayQuad>& shownQuads() const { return rendererState().overlayQuads; }
};

TEST_F(ScriptTextsTest, AStallOfSecondsTypesAtMostThreeCharacters)
{
    loadFront();
    viewer.scripts.caption = "a caption of some length";
    frameAfter(0);
    EXPECT_EQ(viewer.scriptTexts.captionCharacters, 0u); // the first call has no elapsed time
    // At about 30 characters a second, 5000 ms would type some 150; one frame is held to three.
    frameAfter(5000);
    EXPECT_EQ(viewer.scriptTexts.captionCharacters, 3u);
    // The rest of the stall is dropped as well: it does not come out in the following frame.
    frameAfter(0);
    EXPECT_EQ(viewer.scriptTexts.captionCharacters, 3u); // a clock that did not move adds nothing
}

TEST_F(ScriptTextsTest, TenCharactersCompleteAfterTenSteps)
{
    loadFront();
    viewer.scripts.caption = "0123456789";
    // The first frame only takes the text up and notes the time; typing counts from here.
    frameAfter(0);
    // 34 ms frames: one step each, the remainders not adding up to another before the tenth.
    for (std::uint64_t frame = 1; frame <= 12; ++frame) {
        // The loop runs two frames past the text's length to show that the counter stops at 10.
        frameAfter(34);
        EXPECT_EQ(viewer.scriptTexts.captionCharacters, std::min<std::uint64_t>(frame, 10)) << "frame " << frame;
    }
}

// A text is told from the last one by its content, so a script may set the same text every frame
// without holding the typewriter at its start.
TEST_F(ScriptTextsTest, ANewTextRestartsTheTypewriterAndTheSameTextDoesNot)
{
    loadFront();
    viewer.scripts.caption = "first caption";
    setMessage("first message");
    frameAfter(0);
    frameAfter(100);
    ASSERT_EQ(viewer.scriptTexts.captionCharacters, 3u);
    ASSERT_EQ(viewer.scriptTexts.messageBox.shownCharacters, 3u);

    viewer.scripts.caption = std::string("first caption"); // the same text, set again
    // `pending` is set again as well, and that alone must not restart the box.
    setMessage("first message");
    frameAfter(34);
    EXPECT_EQ(viewer.scriptTexts.captionCharacters, 4u);
    EXPECT_EQ(viewer.scriptTexts.messageBox.shownCharacters, 4u);

    // Both captions have 13 characters, so comparing lengths would miss the change.
    viewer.scripts.caption = "other caption"; // as long, but another text
    setMessage("other message");
    frameAfter(34);
    EXPECT_EQ(viewer.scriptTexts.lastCaption, "other caption");
    // The restart and the first step fall in the same frame: back to 0, then one character for the
    // 34 ms.
    EXPECT_EQ(viewer.scriptTexts.captionCharacters, 1u);
    EXPECT_EQ(viewer.scriptTexts.lastMessage, "other message");
    EXPECT_EQ(viewer.scriptTexts.messageBox.shownCharacters, 1u);
    EXPECT_EQ(viewer.scriptTexts.messageBox.firstLine, 0);
}

// Only mode 2 goes to the caption's place; negative and unknown modes fall back to the box.
TEST_F(ScriptTextsTest, AModeTwoMessageIsDrawnAtTheCaptionsPlaceAndOtherModesAsABox)
{
    loadFront();
    struct Case {
        std::int32_t mode;
        bool asCaption;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{7, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.mode);
        // The mode is part of the text, so each round has a new text and starts typing from 0.
        setMessage("a message " + std::to_string(c.mode), c.mode);
        frameAfter(0);
        frameAfter(100);
        const ScriptMessageBox& box = viewer.scriptTexts.messageBox;
        ASSERT_EQ(box.shownCharacters, 3u);
        // The expected list comes from the same builders, called with the characters shown so far.
        // Only the number of quads is compared, so the backdrop check below tells the two layouts
        // apart.
        std::vector<OverlayQuad> expected;
        if (c.asCaption)
            buildCaptionQuads(expected, viewer.menu, viewer.scripts.message.text, box.shownCharacters);
        else
            buildMessageBoxQuads(expected, viewer.menu, box);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(shownQuads().size(), expected.size());
        // A box starts with its backdrop over the whole width; a caption has none.
        const bool backdrop = !shownQuads().empty() && shownQuads().front().textured == 0 &&
                              shownQuads().front().width == 640.0f;
        EXPECT_EQ(backdrop, !c.asCaption);
    }
}

// The message is set first and stays pending, yet the box takes the question's text and its
// choices.
TEST_F(ScriptTextsTest, AQuestionOverAPendingMessageShowsTheQuestion)
{
    loadFront();
    setMessage("the message");
    askQuestion("the question", {"yes", "no"});
    frameAfter(0);
    EXPECT_EQ(viewer.scriptTexts.lastMessage, "the question");
    EXPECT_EQ(viewer.scriptTexts.messageBox.choices, (std::vector<std::string>{"yes", "no"}));
}

// The message is taken away only while it still holds the quick-save text. A script's message that
// replaced it stays, although the quick-save text itself is forgotten in both cases.
TEST_F(ScriptTextsTest, TheQuickSaveTextEndsAfterFiveSecondsUnlessReplaced)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        g_clock = 20000;
        // The text, the time it was set and its shown flag; the five seconds count from that time,
        // here 20000.
        viewer.quickSaveMessage = {"Game saved", g_clock, true};
        setMessage("Game saved");
        frameAfter(0);
        if (replaced)
            setMessage("A script's own message");
        frameAfter(5000);
        EXPECT_TRUE(viewer.scripts.message.pending); // 5000 ms are not more than 5000
        // 25001 - 20000 = 5001, the first value over the limit.
        frameAfter(1);
        EXPECT_EQ(viewer.scripts.message.pending, replaced);
        EXPECT_EQ(viewer.scripts.message.text, replaced ? "A script's own message" : "");
        EXPECT_TRUE(viewer.quickSaveMessage.text.empty());
        // The time and flag stay for the quick-save key's guard.
        EXPECT_EQ(viewer.quickSaveMessage.timeMs, 20000u);
        EXPECT_TRUE(viewer.quickSaveMessage.shown);
    }
}

TEST_F(ScriptTextsTest, UseRevealsThenScrollsAFourLineMessageThenEndsIt)
{
    loadFront();
    const std::string text = wordsText(40);
    ASSERT_EQ(countWrappedLines(viewer.menu, text), 4);
    setMessage(text);
    frameAfter(0);
    // Three characters are typed by now, far from the end, so the first press has something to
    // reveal.
    frameAfter(100);

    ASSERT_TRUE(viewer.advanceScriptText());
    EXPECT_EQ(viewer.scriptTexts.messageBox.shownCharacters, text.size());
    EXPECT_EQ(viewer.scriptTexts.messageBox.firstLine, 0);
    for (const std::int32_t first : {1, 2}) {
        ASSERT_TRUE(viewer.advanceScriptText());
        EXPECT_EQ(viewer.scriptTexts.messageBox.firstLine, first);
        EXPECT_TRUE(viewer.scripts.message.pending);
        frameAfter(34); // the box keeps its scroll while the text stays
        EXPECT_EQ(viewer.scriptTexts.messageBox.firstLine, first);
    }
    ASSERT_TRUE(viewer.advanceScriptText());
    EXPECT_FALSE(viewer.scripts.message.pending);
    // The remembered text goes with the message, so it no longer matches if a script sets the same
    // text again.
    EXPECT_TRUE(viewer.scriptTexts.lastMessage.empty());
    EXPECT_FALSE(viewer.advanceScriptText());
}

// The same 40 words that take a box four presses take two here, since the caption's place has no
// lines to scroll.
TEST_F(ScriptTextsTest, AModeTwoMessageIsRevealedButNeverScrolled)
{
    loadFront();
    setMessage(wordsText(40), 2);
    frameAfter(0);
    ASSERT_TRUE(viewer.advanceScriptText()); // reveals
    EXPECT_TRUE(viewer.scripts.message.pending);
    ASSERT_TRUE(viewer.advanceScriptText()); // closes
    EXPECT_FALSE(viewer.scripts.message.pending);
}

// Drawing copies `choiceIndex` into the box as the selected choice; the press that ends the text
// stores the choice as the answer.
TEST_F(ScriptTextsTest, UseAnswersAQuestionWithTheHighlightedChoice)
{
    loadFront();
    askQuestion("Which one?", {"first", "second", "third"});
    viewer.choiceIndex = 2;
    frameAfter(0);
    EXPECT_EQ(viewer.scriptTexts.messageBox.selectedChoice, 2);
    ASSERT_TRUE(viewer.advanceScriptText()); // reveals
    ASSERT_TRUE(viewer.advanceScriptText()); // one line: answers
    EXPECT_EQ(viewer.scripts.question.answer, 2);
    EXPECT_TRUE(viewer.scriptTexts.lastMessage.empty());
}

// Nothing is left to reveal or scroll in the plain box, so a single press closes even this long
// text.
TEST_F(ScriptTextsTest, WithoutAFrontEndUseClosesAtOnce)
{
    setMessage(wordsText(40));
    frameAfter(0);
    ASSERT_TRUE(viewer.advanceScriptText());
    EXPECT_FALSE(viewer.scripts.message.pending);
}

// The viewer gets a font but no front end, which leads to the plain box. Each character with a
// glyph is one quad, so counting quads by colour counts characters.
class PlainScriptTexts : public ScriptTextsTest {
protected:
    PlainScriptTexts()
    {
        // A 128 x 128 font of opaque cells: every code 32..127 has a glyph.
        viewer.fontAtlas.width = 128;
        viewer.fontAtlas.height = 128;
        viewer.fontAtlas.pixels.assign(128 * 128, 0xFFFFFFFFu);
    }

    std::size_t countColour(std::uint32_t colour) const
    {
        return static_cast<std::size_t>(std::count_if(shownQuads().begin(), shownQuads().end(),
                                                       [&](const OverlayQuad& q) { return q.colour == colour; }));
    }
};

// The box stands on y 470 and grows upwards: 22 a row plus 24 of margin, so three rows take 90 and
// start at 380. Text begins 12 below that, at 392, 414 and 436, the last row holding the choices
// side by side.
TEST_F(PlainScriptTexts, AQuestionOfFortyCharactersAndThreeChoicesTakesThreeRowsFromY380)
{
    // 40 characters that wrap at 36 into two lines.
    const std::string text = wordsText(8) + "w";
    ASSERT_EQ(text.size(), 40u);
    askQuestion(text, {"yes", "no", "maybe"});
    viewer.choiceIndex = 1;
    frameAfter(0);
    ASSERT_FALSE(shownQuads().empty());
    const OverlayQuad& backdrop = shownQuads().front();
    EXPECT_EQ(backdrop.x, 20.0f);
    EXPECT_EQ(backdrop.y, 380.0f);
    EXPECT_EQ(backdrop.width, 600.0f);
    EXPECT_EQ(backdrop.height, 90.0f);
    EXPECT_EQ(backdrop.colour, 0xC0000000u);
    EXPECT_EQ(backdrop.textured, 0);

    std::size_t white = 0;
    for (const OverlayQuad& q : shownQuads()) {
        if (q.colour != 0xFFFFFFFFu)
            continue;
        ++white;
        EXPECT_TRUE(q.y == 392.0f || q.y == 414.0f) << q.y;
        EXPECT_EQ(q.width, 16.0f);
    }
    // Every character of the two lines, blanks too (the test font's cells are all opaque); the
    // blank at the wrap is gone: "word" x 7 (34 characters), then "wordw".
    EXPECT_EQ(white, 34u + 5u);
    EXPECT_EQ(countColour(0xFF00FFFFu), 2u); // "no", yellow
    EXPECT_EQ(countColour(0xFF909090u), 8u); // "yes" and "maybe", grey
    const auto chosen = std::find_if(shownQuads().begin(), shownQuads().end(),
                                     [](const OverlayQuad& q) { return q.colour == 0xFF00FFFFu; });
    ASSERT_NE(chosen, shownQuads().end());
    EXPECT_EQ(chosen->y, 436.0f);
    // Three letters of "yes" and three blank cells of 16 each: 36 + 96 = 132.
    EXPECT_EQ(chosen->x, 36.0f + 6.0f * 16.0f); // after "yes" and three cells
}

TEST_F(PlainScriptTexts, ChoicesPastTheListAndAHundredChoicesDrawWithoutReadingPastIt)
{
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i)
        many.push_back("c" + std::to_string(i));
    // The valid choices are 0 to 99: 100 is the first past the end, 5000 is far past it and -3
    // lies before it. None is highlighted, but the grey choices are still drawn.
    for (const std::int32_t index : {100, 5000, -3}) {
        SCOPED_TRACE(index);
        askQuestion("pick", many);
        viewer.choiceIndex = index;
        frameAfter(0);
        EXPECT_EQ(countColour(0xFF00FFFFu), 0u);
        EXPECT_GT(countColour(0xFF909090u), 0u);
    }
}

TEST_F(PlainScriptTexts, AHugeTextDrawsOnlyTheRowsOnThePicture)
{
    // About 16 million characters at seven words a line make some 479,000 rows, nearly all of them
    // above the picture because the box grows upwards.
    setMessage(wordsText(16u * 1024u * 1024u / 5u));
    frameAfter(0);
    // Rows above the picture give no quads: at most the 22 rows that reach it, 36 cells each.
    EXPECT_LE(shownQuads().size(), 1u + 23u * 36u);
    // More than the backdrop alone: the rows at the bottom are still drawn.
    EXPECT_GT(shownQuads().size(), 1u);
    const std::size_t lines = viewer.scriptTexts.plainLines.lines.size();
    // A second frame with the same text must not add its lines to the list again.
    frameAfter(34);
    EXPECT_EQ(viewer.scriptTexts.plainLines.lines.size(), lines);
}

// Two separate reasons to draw nothing: first a font without a text, then a text without a font.
TEST_F(PlainScriptTexts, NothingIsDrawnWithoutTheFontsPixelsOrAText)
{
    frameAfter(0);
    EXPECT_TRUE(shownQuads().empty());
    viewer.fontAtlas = RgbaImage{};
    setMessage("hello");
    frameAfter(0);
    EXPECT_TRUE(shownQuads().empty());
}

TEST_F(PlainScriptTexts, TheItemTakenTextIsAPlainBoxToo)
{
    viewer.itemTakenText = "You take the key";
    frameAfter(0);
    ASSERT_FALSE(shownQuads().empty());
    // One row: 22 + 24 = 46 above the bottom edge at 470.
    EXPECT_EQ(shownQuads().front().y, 470.0f - 46.0f);
    ASSERT_TRUE(viewer.advanceScriptText());
    EXPECT_TRUE(viewer.itemTakenText.empty());
}

// Pictures.

class ScriptPictureTest : public ScriptTextsTest {
protected:
    // The stored rows are wider and more numerous than the visible picture (8 x 4 against 6 x 3),
    // so a reader that ignored the stride would show the wrong size.
    ScriptPictureTest()
    {
        kit::VrmPicture picture;
        picture.stride = 8;
        picture.rows = 4;
        picture.width = 6;
        picture.height = 3;
        picture.words.assign(8 * 4, 0x7C00); // red
        game.write("DOC/PIC.VRM", kit::vrmFile(picture));
    }

    // One frame of the picture with the keys and commands pressed in it. The result is true while
    // the picture takes the frame and false once the game view has it back.
    bool frame(std::uint64_t ms, const std::vector<std::int32_t>& keys = {},
               const std::vector<std::int32_t>& commands = {})
    {
        g_clock += ms;
        return viewer.showPicture(keys, commands);
    }

    std::int32_t useKey() const { return viewer.keyBindings[KeyAction::Use].primary; }
    std::int32_t rightKey() const { return viewer.keyBindings[KeyAction::Right].primary; }
};

// The limit itself ends the wait: 2999 ms is too early, 3000 is enough. The frame that notices it
// still belongs to the picture.
TEST_F(ScriptPictureTest, AWaitingPictureTimesOutAtItsValue)
{
    viewer.scripts.showPictureAndWait("DOC\\PIC", 3000, 0x10);
    // Leftovers of the world's frame, which must not show over the picture.
    rendererState().sprites.assign(3, SpriteQuad{});
    rendererState().blackFade = 0.5f;
    ASSERT_TRUE(frame(0));
    EXPECT_EQ(viewer.pictureRequest.name, "DOC\\PIC");
    EXPECT_EQ(rendererState().picture.width, 6);
    EXPECT_EQ(rendererState().picture.height, 3);
    EXPECT_TRUE(rendererState().sprites.empty()); // the world's layers go
    EXPECT_EQ(rendererState().blackFade, 0.0f);
    EXPECT_TRUE(viewer.inputEdges.useLatch);

    ASSERT_TRUE(frame(2999));
    EXPECT_FALSE(viewer.scripts.picture.done);
    ASSERT_TRUE(frame(1));
    EXPECT_TRUE(viewer.scripts.picture.done);
    // The next frame gives the game view back.
    EXPECT_FALSE(frame(16));
    EXPECT_TRUE(viewer.pictureRequest.name.empty());
    // The script's call, made again after the end, now reports that the wait is over.
    EXPECT_TRUE(viewer.scripts.showPictureAndWait("DOC\\PIC", 3000, 0x10));
}

// The held keys as a bit set; the function below ignores the bindings, so a test states exactly
// what is down.
std::uint32_t g_held = 0;
std::uint32_t testHeldInput(const KeyBindings&)
{
    return g_held;
}

// A key still down from the game must not dismiss the picture at once. The empty frame in the
// middle arms it, and only a press after that counts.
TEST_F(ScriptPictureTest, KeysHeldWhenShownCountOnlyOnceReleasedAndPressedAgain)
{
    viewer.heldInputSource = testHeldInput;
    viewer.scripts.showPictureAndWait("DOC\\PIC", -1, 0x40000010);
    g_held = HeldInput::Use | HeldInput::Accept;
    ASSERT_TRUE(frame(0));
    ASSERT_TRUE(frame(16));
    EXPECT_FALSE(viewer.scripts.picture.done);
    g_held = 0;
    ASSERT_TRUE(frame(16));
    EXPECT_FALSE(viewer.scripts.picture.done);
    g_held = HeldInput::Flashlight; // not one of its keys
    ASSERT_TRUE(frame(16));
    EXPECT_FALSE(viewer.scripts.picture.done);
    g_held = HeldInput::Accept;
    ASSERT_TRUE(frame(16));
    EXPECT_TRUE(viewer.scripts.picture.done);
    // The held keys are a global, so they are let go for the tests that follow.
    g_held = 0;
}

// Every negative time means no limit, not only -1: five frames of 100 seconds leave the picture
// up.
TEST_F(ScriptPictureTest, NoTimeOutWaitsForever)
{
    for (const std::int32_t value : {-1, -5000}) {
        // Both the script's side and the viewer's side are emptied, so the second value begins
        // with a picture newly shown.
        viewer.scripts.picture = {};
        viewer.pictureRequest = {};
        viewer.scripts.showPictureAndWait("DOC\\PIC", value, 0x10);
        ASSERT_TRUE(frame(0));
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(frame(100000));
        EXPECT_FALSE(viewer.scripts.picture.done);
    }
}

// A picture that cannot be shown counts as done, so a script waiting for it goes on instead of
// hanging. The frame goes straight back to the game view.
TEST_F(ScriptPictureTest, AnUnreadablePictureIsDismissedAtOnce)
{
    game.write("DOC/BAD.VRM", std::string("not a picture"));
    kit::VrmPicture huge;
    // The sizes promise over four billion pixels while only 16 words are given, so the size has to
    // be refused before it is relied on.
    huge.stride = 65535;
    huge.rows = 65535;
    huge.width = 65535;
    huge.height = 65535;
    huge.words.assign(16, 0);
    game.write("DOC/HUGE.VRM", kit::vrmFile(huge));
    for (const char* name : {"DOC\\MISSING", "DOC\\BAD", "DOC\\HUGE", ""}) {
        SCOPED_TRACE(name);
        viewer.scripts.picture = {};
        viewer.scripts.showPictureAndWait(name, -1, 0x10);
        viewer.scripts.picture.name = name; // an empty name too
        EXPECT_FALSE(frame(0));
        EXPECT_TRUE(viewer.scripts.picture.done);
        EXPECT_TRUE(viewer.pictureRequest.name.empty());
    }
}

// Having seen a text over it, the picture leaves together with that text. Without a front end one
// press of Use closes the message, so both go in the same frame; the frame after it is the game's
// again.
TEST_F(ScriptPictureTest, ANoWaitPictureWithAMessageGoesOnceTheMessageCloses)
{
    viewer.scripts.picture = {"DOC\\PIC", 0, 0x10, true, true, false};
    setMessage("Over the picture");
    ASSERT_TRUE(frame(0));
    EXPECT_TRUE(viewer.pictureRequest.textSeen);
    EXPECT_TRUE(viewer.scripts.picture.active);
    ASSERT_TRUE(frame(16, {useKey()}));
    EXPECT_FALSE(viewer.scripts.message.pending);
    EXPECT_FALSE(viewer.scripts.picture.active); // dismissed without a further key
    EXPECT_TRUE(rendererState().overlayQuads.empty());
    EXPECT_FALSE(frame(16));
}

TEST_F(ScriptPictureTest, LeftAndRightMoveTheChoiceOverAPictureAndDoNothingWithoutChoices)
{
    viewer.scripts.picture = {"DOC\\PIC", 0, 0x10, true, true, false};
    askQuestion("Which?", {"a", "b", "c"});
    // Each entry counts as one press, and the choice wraps around: 0, 1, 2, 0, 1. Stopping at the
    // last choice would leave 2.
    ASSERT_TRUE(frame(0, {rightKey(), rightKey(), rightKey(), rightKey()}));
    EXPECT_EQ(viewer.choiceIndex, 1);
    askQuestion("None?", {});
    viewer.choiceIndex = 0;
    // With no choices there is nothing to wrap around, and the index has to stay at 0.
    ASSERT_TRUE(frame(16, {rightKey()}));
    EXPECT_EQ(viewer.choiceIndex, 0);
    // The confirm command answers like the Use key, and a question without choices gets 0 in place
    // of the -1 it was asked with.
    ASSERT_TRUE(frame(16, {}, {InputCommand::Confirm}));
    EXPECT_EQ(viewer.scripts.question.answer, 0);
}

// With no text to close, only a key can end this picture, so it must first have seen Use up.
TEST_F(ScriptPictureTest, ANoWaitPictureWithoutTextIsArmedWhileUseIsUp)
{
    viewer.scripts.picture = {"DOC\\PIC", 0, 0x10, true, true, false};
    ASSERT_TRUE(frame(0));
    // No key is held in this test: the picture arms and stays until Use is held.
    EXPECT_TRUE(viewer.pictureRequest.armed);
    EXPECT_TRUE(viewer.scripts.picture.active);
}

} // namespace
} // namespace duskward
