// Lip sync in the world: whose item the voice line opens the mouth of, the rig cache by model,
// the guess of who says a scene's line the table does not know, and the radio message's check of
// its speaker by the voice. The mixer is open with its device paused: a line's playback time is
// 0 until a test mixes it on. The heroes, the level's models, scene characters and objects are
// made in memory from kit heads.
#include "world_frame_fixture.h"

#include "audio/mixer.h"
#include "kit/head_writer.h"
#include "kit/mixer_fixture.h"
#include "world/scene_items.h"
#include "world/viewer_radio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace duskward::worldtest {
namespace {

constexpr std::uint16_t kDrawnAsModel = 4;

// Builds the head as file bytes and parses them with readModelBytes, so the tests use heads in the
// form the game's own reader produces. If parsing fails, the test is marked failed and an empty
// Model comes back.
Model readHead(std::span<const kit::LipPoint> lips)
{
    kit::HeadShape shape;
    shape.lips.assign(lips.begin(), lips.end());
    shape.headPoints = 70;
    std::vector<Model> models;
    // This has to be EXPECT: the ASSERT macros return without a value and would not compile in a
    // function that returns a Model.
    EXPECT_TRUE(readModelBytes(kit::modelFile({kit::headObject(shape)}), models));
    return models.empty() ? Model{} : models.front();
}

// The heads of the level's models, by the mouth template they carry.
enum LevelHead : std::int32_t {
    // The values are indexes into viewer.levelModels, so SetUp must fill that list in exactly this
    // order. characters() and objects() store them as the model number of what they make.
    kManHead = 0,    // template 0: 'M', 170 Hz
    kWomanHead = 1,  // template 1: 'F', 290 Hz
    kWoman245 = 2,   // template 2: 'F', 245 Hz
    kUnpitched = 3,  // template 5: 'M' without a pitch
    kBlock = 4,      // no face
};

// Fixture for a viewer with one hero, five level models and a line to play. Tests pick who is in
// the level with characters() and objects(), start a line with playLine() or sceneLine(), and pose
// an item to hand to applyLipSync. Speakers are numbered 0 for the hero, 1 + index for a scene
// character and 1000 + index for a level object. The members are public because the setUp
// functions of GuessCase reach them through a plain LipSync reference.
class LipSync : public WorldFrame {
public:
    void SetUp() override
    {
        // The audio member is opened while the fixture is constructed, before SetUp. A failure
        // here keeps the test's body from running.
        ASSERT_TRUE(audio.isOpen());
        viewer.settings.lipSync = true;
        heroWith(kit::kMouthTemplate0Lips, "Harrowell01");
        viewer.levelModels = {readHead(kit::kMouthTemplate0Lips), readHead(kit::kMouthTemplate1Lips),
                              readHead(kit::kMouthTemplate2Lips), readHead(kit::kMouthTemplate5Lips),
                              Model{}};
        // The block takes the last place, which the list above holds with an empty Model. It is
        // assigned in place: rigs are cached by the model's address, so the list must not grow
        // once a test has asked for a rig.
        std::vector<Model> block;
        ASSERT_TRUE(readModelBytes(kit::modelFile({kit::blockObject(10.0f, 10.0f, 0x1234)}), block));
        viewer.levelModels[kBlock] = block.front();
        viewer.levelLoaded = true;
        // Reads away what has been logged so far, so that a later newMessages() in a test returns
        // just the messages of that test.
        newMessages();
    }

    // Replaces the hero list by one hero. The new model may land at the address of the old one,
    // and the rig cache goes by address and point count, so a test that changes heroes also clears
    // viewer.mouthRigs.
    void heroWith(std::span<const kit::LipPoint> lips, const std::string& modelName)
    {
        Hero hero;
        // The name is the model name without its two digits: "Harrowell01" gives "Harrowell".
        hero.name = modelName.substr(0, modelName.size() - 2);
        hero.modelName = modelName;
        hero.model = readHead(lips);
        viewer.heroes = {hero};
        viewer.heroIndex = 0;
    }

    // Replaces the scene's characters; an empty list removes them all. The character at index 0 is
    // speaker 1, the one at index 2 is speaker 3.
    void characters(std::initializer_list<LevelHead> heads)
    {
        viewer.level.sceneCharacters.clear();
        for (const LevelHead head : heads) {
            SceneCharacter character;
            character.model = head;
            viewer.level.sceneCharacters.push_back(character);
        }
    }
    // Replaces the level's objects with shown ones that carry the model flag. The object at index
    // 0 is speaker 1000, the one at index 1 is speaker 1001.
    void objects(std::initializer_list<LevelHead> heads)
    {
        viewer.level.objects.clear();
        for (const LevelHead head : heads) {
            LevelObject object;
            object.model = head;
            object.shown = true;
            object.flags = kDrawnAsModel;
            viewer.level.objects.push_back(object);
        }
    }

    // A voice line of `seconds` playing: loud throughout, or silent for its first half.
    void playLine(float seconds = 2.0f, bool silentStart = false)
    {
        // Half a second gives 22,050 samples; the default of 2 s gives 88,200, of which
        // silentStart clears the first 44,100.
        std::vector<float> samples(static_cast<std::size_t>(seconds * 44100.0f), 0.5f);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 50) % 2 == 0 ? 0.5f : -0.5f; // a 441 Hz square wave
        if (silentStart)
            std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), 0.0f);
        // Curves and measured pitches are looked up by this id, so a test that sets a line's pitch
        // must do it after playLine().
        viewer.voiceSoundId = addFloatClip(samples);
        viewer.voiceHandle = playSound(viewer.voiceSoundId, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Dialogue);
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_GE(viewer.voiceHandle, 0);
    }

    // A scene's line of the given pitch (set as measured), said in scene step 7.
    void sceneLine(float pitch, std::int32_t speaker = kVoiceSpeakerUnknown)
    {
        // Comes first because it sets voiceSoundId, the key of the pitch below. The stored pitch
        // stands in for a measurement of the 441 Hz wave.
        playLine();
        viewer.voicePitches[viewer.voiceSoundId] = pitch;
        viewer.voiceFromScene = true;
        viewer.voiceSpeaker = speaker;
        // The line's scene and the current step are both 7. The guess cases give an addressee step
        // 7 to belong to this line and step 6 to belong to another scene.
        viewer.voiceScene = 7;
        viewer.sceneStep = 7;
    }

    // The item of `model` in its rest pose.
    SceneDrawItem posed(const Model& model)
    {
        // The points are as many as the model's own, which is what applyLipSync appends the lip
        // copies to. An item whose mouth has been opened therefore has to be posed again before
        // the next call.
        SceneDrawItem item;
        item.model = &model;
        // The matrices go into the fixture's shared bones, so an item must be passed to
        // applyLipSync before another model is posed.
        model.poseMatrices(-1, 0.0f, bones);
        model.transformBonePoints(bones, item.points);
        return item;
    }

    // Takes the first hero whatever heroIndex says, so it still works in the cases that have no
    // current hero.
    const Model& hero() const { return viewer.heroes[0].model; }

    PausedAudio audio;
    std::vector<Matrix4> bones;
};

// ---- Whose mouth opens ---------------------------------------------------------------------------

TEST_F(LipSync, OpensTheMouthOfTheLinesSpeakerOnlyWhileTheSettingIsOnAndTheLinePlays)
{
    // Each case changes a state in which the hero's mouth would open. The item is posed from the
    // hero's model in all of them, even for speaker 1000: the speaker's number decides whether the
    // mouth opens, not which model the item shows.
    struct Case {
        std::string what;
        std::function<void(Viewer&)> setUp;
        std::int32_t speaker; // the item's
        bool opens;
    };
    // Without voiceFromScene the line belongs to the hero whose model name starts with voiceHero,
    // in either case: 'H' fits "Harrowell01" and "harrowell01", 'M' does not.
    const std::vector<Case> cases{
        {"the hero's own dialogue file", [](Viewer&) {}, 0, true},
        {"the setting off", [](Viewer& v) { v.settings.lipSync = false; }, 0, false},
        {"no voice playing", [](Viewer& v) { v.voiceHandle = kNoSound; }, 0, false},
        {"no sound id", [](Viewer& v) { v.voiceSoundId = -1; }, 0, false},
        {"a voice that has stopped", [](Viewer& v) { stopSound(v.voiceHandle); }, 0, false},
        {"the other hero's file", [](Viewer& v) { v.voiceHero = 'M'; }, 0, false},
        {"no hero's file", [](Viewer& v) { v.voiceHero = 0; }, 0, false},
        {"a hero model name in lower case",
         [](Viewer& v) { v.heroes[0].modelName = "harrowell01"; }, 0, true},
        {"a level object for a line of the scripts", [](Viewer&) {}, 1000, false},
        {"no current hero", [](Viewer& v) { v.heroIndex = 1; }, 0, false},
        {"a scene's line of the hero",
         [](Viewer& v) {
             // From here on voiceSpeaker decides instead of voiceHero.
             v.voiceFromScene = true;
             v.voiceSpeaker = 0;
         },
         0, true},
        {"a scene's line of nobody seen",
         [](Viewer& v) {
             // voiceHero is still 'H' here, and the mouth stays shut all the same: the letter does
             // not count for a scene's line.
             v.voiceFromScene = true;
             v.voiceSpeaker = kVoiceSpeakerNobody;
         },
         0, false},
        {"a scene's line of a level object, the hero's item",
         [](Viewer& v) {
             v.voiceFromScene = true;
             v.voiceSpeaker = 1000;
         },
         0, false},
        {"a scene's line of a level object, its item",
         [](Viewer& v) {
             v.voiceFromScene = true;
             v.voiceSpeaker = 1000;
         },
         1000, true},
    };
    for (const Case& c : cases) {
        playLine();
        // Undoes whatever the case before changed. A new case that touches another field of the
        // viewer needs that field restored here too, ahead of setUp.
        viewer.voiceHero = 'H';
        viewer.voiceFromScene = false;
        viewer.voiceSpeaker = kVoiceSpeakerNobody;
        viewer.heroIndex = 0;
        viewer.heroes[0].modelName = "Harrowell01";
        viewer.settings.lipSync = true;
        c.setUp(viewer);
        SceneDrawItem item = posed(hero());
        const std::vector<ModelPoint> before = item.points;
        viewer.applyLipSync(hero(), bones, item, c.speaker);
        // Asked for in the closed cases as well: it shows that this head does have a mouth, so the
        // mouth stayed shut because of the case and not for want of a rig.
        const MouthRig* rig = viewer.mouthRigFor(hero());
        ASSERT_NE(rig, nullptr);
        if (c.opens) {
            // Opening swaps the item's model for the rig's and appends one point per lip copy.
            // modelOfMouthRig leads back from the rig's model to the hero's.
            EXPECT_EQ(item.model, &rig->model) << c.what;
            EXPECT_EQ(item.points.size(), before.size() + rig->lipCopies.size()) << c.what;
            EXPECT_EQ(viewer.modelOfMouthRig(item.model), &hero()) << c.what;
        } else {
            EXPECT_EQ(item.model, &hero()) << c.what;
            EXPECT_EQ(item.points, before) << c.what;
        }
        stopSound(viewer.voiceHandle);
    }
    // None of the cases leaves the speaker at kVoiceSpeakerUnknown, the value that starts a guess
    // and its log message.
    EXPECT_TRUE(newMessages().empty()) << "no speaker was guessed";
}

// Three reasons to keep the plain model although the item's speaker is the line's: the opening is
// 0, a bone matrix is lacking, or the model has no mouth to open.
TEST_F(LipSync, AClosedMouthARefusedOpeningOrAFacelessModelKeepThePlainModel)
{
    // Playback stands at 0 and the mouth looks 0.04 s ahead, which is well inside the silent
    // second.
    playLine(2.0f, true); // silent for its first second
    viewer.voiceHero = 'H';
    SceneDrawItem item = posed(hero());
    const std::vector<ModelPoint> before = item.points;
    viewer.applyLipSync(hero(), bones, item, 0);
    EXPECT_EQ(item.model, &hero()) << "opening 0";
    EXPECT_EQ(item.points, before);
    EXPECT_EQ(viewer.mouthCurves.count(viewer.voiceSoundId), 1u) << "the curve is made all the same";

    // Loud from the start, but the pose lacks the head bone's matrix.
    playLine();
    viewer.voiceHero = 'H';
    item = posed(hero());
    // The head is the kit model's second bone, so a span of one matrix ends just before the one
    // the jaw and lips need. The refusal must leave model and points as they were, not half
    // changed.
    viewer.applyLipSync(hero(), std::span(bones).first(1), item, 0);
    EXPECT_EQ(item.model, &hero()) << "refused";
    EXPECT_EQ(item.points, before);

    // A level object without a face.
    viewer.voiceFromScene = true;
    viewer.voiceSpeaker = 1000;
    const Model& block = viewer.levelModels[kBlock];
    item = posed(block);
    const std::vector<ModelPoint> blockPoints = item.points;
    viewer.applyLipSync(block, bones, item, 1000);
    EXPECT_EQ(item.model, &block);
    EXPECT_EQ(item.points, blockPoints);
    // A model without a face yields a null rig, which callers of mouthRigFor have to expect.
    EXPECT_EQ(viewer.mouthRigFor(block), nullptr);
}

// Looks at both ends of a line. At time 0 the mouth already follows the sound at 0.04 s, and near
// the end the same lead carries it past the last value, where it is shut.
TEST_F(LipSync, TheMouthLeadsTheSoundAndClosesAfterIt)
{
    playLine(0.5f);
    viewer.voiceHero = 'H';
    SceneDrawItem item = posed(hero());
    viewer.applyLipSync(hero(), bones, item, 0);
    const MouthRig* rig = viewer.mouthRigFor(hero());
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(item.model, &rig->model) << "0.04 s into a loud line at its start";
    const MouthCurve& curve = viewer.mouthCurves.at(viewer.voiceSoundId);
    EXPECT_FLOAT_EQ(curve.step, 1.0f / 60.0f);
    // Half a second at 60 values a second.
    EXPECT_EQ(curve.values.size(), 30u);
    // Played to its last 10 ms: 40 ms ahead lies past the curve's end.
    mixFrames(44100 / 2 - 441);
    // 22,050 - 441 = 21,609 frames are 0.49 s, and 0.49 + 0.04 = 0.53 s lies beyond the 0.5 s
    // curve. The line is still playing, so the mouth shuts because of the curve and not because
    // the voice has ended.
    ASSERT_GE(soundPlaybackTime(viewer.voiceHandle), 0.48f);
    item = posed(hero());
    viewer.applyLipSync(hero(), bones, item, 0);
    EXPECT_EQ(item.model, &hero());
}

// Speaker 1001 is the object at index 1, so the block before it must keep its own model. The rig's
// model is drawn with the texture base of the head it was built from.
TEST_F(LipSync, TheCollectorsDrawTheSpeakingObjectWithTheRigsModelAndItsOwnersTextures)
{
    objects({kBlock, kManHead});
    sceneLine(150.0f, 1001);
    SceneDrawList list;
    viewer.collectObjectItems(list);
    // Must stop the test on failure, since both items are indexed below.
    ASSERT_EQ(list.count, 2u);
    const Model& head = viewer.levelModels[kManHead];
    const MouthRig* rig = viewer.mouthRigFor(head);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(list.items[0].model, &viewer.levelModels[kBlock]);
    EXPECT_EQ(list.items[1].model, &rig->model);
    EXPECT_EQ(list.items[1].points.size(), head.points.size() + rig->lipCopies.size());
    EXPECT_EQ(list.items[1].textureBase, viewer.modelTextureBase(&head));
}

// ---- The rig cache -------------------------------------------------------------------------------

TEST_F(LipSync, TheRigIsKeptByModelRebuiltWhenItsPointCountChangesAndDroppedOnReload)
{
    Model& head = viewer.levelModels[kManHead];
    const MouthRig* rig = viewer.mouthRigFor(head);
    ASSERT_NE(rig, nullptr);
    // The cache stores the model's point count plus one: a head of 100 points is entered as 101.
    EXPECT_EQ(viewer.mouthRigs.at(&head).pointCount, static_cast<std::int32_t>(head.points.size()) + 1);
    // The rig's last part starts at a lip copy, and the copies follow the model's own points, so
    // this index moves with the point count. It is kept as a number because the rig is replaced
    // further down.
    const std::uint32_t firstInterior = rig->model.parts.back().indices.front();

    // The same count: the rig stays, even though the lips moved away.
    for (ModelPoint& point : head.points)
        point.position[1] += 10.0f;
    // The cache compares the point count and not the positions, so points edited in place do not
    // refresh a rig. The lips are moved back afterwards so that the rebuild below finds the mouth
    // where it was.
    EXPECT_EQ(viewer.mouthRigFor(head), rig);
    for (ModelPoint& point : head.points)
        point.position[1] -= 10.0f;

    // One point more: built again, its copies one further on.
    head.points.push_back(head.points.back());
    // Fetched again because the changed count replaces the cached rig; the old pointer must not be
    // used past this call.
    rig = viewer.mouthRigFor(head);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->model.parts.back().indices.front(), firstInterior + 1);
    EXPECT_EQ(viewer.modelOfMouthRig(&rig->model), &head);
    // A model that is no rig's comes back as itself, whether it has a rig, like the head, or none,
    // like the block.
    EXPECT_EQ(viewer.modelOfMouthRig(&head), &head);
    EXPECT_EQ(viewer.modelOfMouthRig(&viewer.levelModels[kBlock]), &viewer.levelModels[kBlock]);

    viewer.reloadLevel();
    // The rigs are keyed by the addresses of level models, which a reload replaces, so none may
    // outlive it.
    EXPECT_TRUE(viewer.mouthRigs.empty());
}

// ---- The guess -----------------------------------------------------------------------------------

struct GuessCase {
    std::string what;
    // Run after check() has reset the viewer and started the line, so what it sets wins over the
    // defaults.
    std::function<void(LipSync&, Viewer&)> setUp;
    float pitch;
    std::int32_t speaker;
};

// Runs tables of guesses. Candidates are those whose face fits the voice: characters are taken
// before objects, and the hero comes after both unless something names him.
class SpeakerGuess : public LipSync {
protected:
    void check(const std::vector<GuessCase>& cases)
    {
        for (const GuessCase& c : cases) {
            // Each case starts from an empty level, no addressees, no previous speaker, no script
            // animation and a hero with a man's face, so the order of the cases does not matter.
            viewer.mouthRigs.clear();
            viewer.levelLoaded = true;
            characters({});
            objects({});
            viewer.heroAddressee = {};
            viewer.characterAddressee = {};
            viewer.objectAddressee = {};
            viewer.previousSpeaker = kVoiceSpeakerNobody;
            viewer.scriptAnimation = -1;
            heroWith(kit::kMouthTemplate0Lips, "Harrowell01");
            // Leaves the speaker unknown and sets the line's scene to 7, which the addressees in
            // setUp refer to.
            sceneLine(c.pitch);
            c.setUp(*this, viewer);
            viewer.guessVoiceSpeaker();
            EXPECT_EQ(viewer.voiceSpeaker, c.speaker) << c.what;
            stopSound(viewer.voiceHandle);
        }
    }
};

// Animations 1, 400, 401 and 403 in the line's own scene strike the hero from the candidates,
// while 2 and 402 name him. Being named is not enough: at 250 Hz his man's face does not fit, and
// nobody is left.
TEST_F(SpeakerGuess, WhatTheLinesSceneDidToTheHeroNamesHimOrLeavesHimOut)
{
    const auto heroAnimation = [](std::int32_t animation, std::uint64_t step = 7) {
        return [animation, step](LipSync&, Viewer& v) { v.heroAddressee = {step, 0, animation}; };
    };
    check({
        {"animation 1: left out, nobody else", heroAnimation(1), 150.0f, kVoiceSpeakerNobody},
        {"animation 400", heroAnimation(400), 150.0f, kVoiceSpeakerNobody},
        {"animation 401", heroAnimation(401), 150.0f, kVoiceSpeakerNobody},
        {"animation 403", heroAnimation(403), 150.0f, kVoiceSpeakerNobody},
        {"animation 402: the hero", heroAnimation(402), 150.0f, kVoiceSpeakerHero},
        {"animation 2: the hero", heroAnimation(2), 150.0f, kVoiceSpeakerHero},
        {"animation 1 of another scene: the hero as the only candidate", heroAnimation(1, 6), 150.0f,
         kVoiceSpeakerHero},
        {"animation 2 but a woman's voice for a man's face", heroAnimation(2), 250.0f, kVoiceSpeakerNobody},
        {"animation 1 and a scene character",
         [&](LipSync& t, Viewer& v) {
             // Reuses the outer function to strike the hero out, then adds somebody else who can
             // speak. Capturing by reference works because check() runs the cases before the test
             // returns.
             heroAnimation(1)(t, v);
             t.characters({kManHead});
         },
         150.0f, 1},
    });
}

TEST_F(SpeakerGuess, ACharacterSentToAPointOtherThanOneOrAnAnimatedObjectSpeaks)
{
    const auto sent = [](std::int32_t index, std::int32_t point) {
        return [index, point](LipSync& t, Viewer& v) {
            // For a voice of 150 Hz the candidates are the men at index 1 and 2, speakers 2 and 3.
            // Sending index 2 to point 2 picks speaker 3; sending him to point 1 says nothing, and
            // the first candidate, 2, is taken.
            t.characters({kWomanHead, kManHead, kManHead});
            v.characterAddressee = {7, index, point};
        };
    };
    const auto animated = [](std::int32_t index) {
        return [index](LipSync& t, Viewer& v) {
            t.objects({kManHead, kManHead});
            // Object 1 is picked over object 0 because this entry carries the line's step, 7; with
            // step 6 the same entry is ignored and the guess falls back to 1000.
            v.objectAddressee = {7, index, 3};
        };
    };
    check({
        {"character 2 sent to point 2", sent(2, 2), 150.0f, 3},
        {"character 2 sent to point 1: the first candidate", sent(2, 1), 150.0f, 2},
        {"character 0 sent, a woman's face for a man's voice", sent(0, 2), 150.0f, 2},
        {"character 0 sent, a woman's voice", sent(0, 2), 300.0f, 1},
        {"object 1 animated", animated(1), 150.0f, 1001},
        {"no object animated: the first candidate", [](LipSync& t, Viewer&) { t.objects({kManHead, kManHead}); },
         150.0f, 1000},
        {"an object of another scene",
         [](LipSync& t, Viewer& v) {
             t.objects({kManHead, kManHead});
             v.objectAddressee = {6, 1, 3};
         },
         150.0f, 1000},
        {"a hidden object is no candidate",
         [](LipSync& t, Viewer& v) {
             t.objects({kManHead, kManHead});
             // With the first object out, the first candidate is the one at index 1, speaker 1001.
             v.level.objects[0].shown = false;
         },
         150.0f, 1001},
        {"a faceless object is no candidate", [](LipSync& t, Viewer&) { t.objects({kBlock, kManHead}); }, 150.0f,
         1001},
    });
}

// What counts is how much nearer the best face is than the next one. At 275 Hz that is 30 - 15 =
// 15, enough for the object; at 274 Hz it is 29 - 16 = 13, and the previous speaker goes on.
// Without a previous speaker the pitches are not compared, and the first candidate speaks.
TEST_F(SpeakerGuess, APitchNearerByFifteenHertzWinsOverThePreviousSpeaker)
{
    // A woman's voice: the candidates are scene character 0 (245 Hz) and level object 0 (290 Hz);
    // the hero's face is a man's.
    const auto women = [](std::int32_t previous) {
        return [previous](LipSync& t, Viewer& v) {
            t.characters({kWoman245});
            t.objects({kWomanHead});
            v.previousSpeaker = previous;
        };
    };
    check({
        {"15 Hz from 290, 30 from 245: the object", women(1), 275.0f, 1000},
        {"16 Hz from 290, 29 from 245: the previous speaker", women(1), 274.0f, 1},
        {"a gap of 15 but no previous speaker: the first candidate", women(kVoiceSpeakerNobody), 275.0f, 1},
        {"a gap of 15 and a previous speaker who is no candidate", women(1000), 275.0f, 1000},
        {"one candidate only",
         [](LipSync& t, Viewer& v) {
             t.characters({kWoman245});
             // Speaker 5 is not in the level, so he cannot go on. The single candidate is taken
             // although her 245 Hz is 45 Hz off.
             v.previousSpeaker = 5;
         },
         290.0f, 1},
        // A man's voice of 150: 20 from 170, 150 from 0, but the second face gives no pitch.
        {"a candidate without a pitch: the previous speaker",
         [](LipSync& t, Viewer& v) {
             t.characters({kManHead, kUnpitched});
             v.previousSpeaker = 2;
         },
         150.0f, 2},
        {"the previous speaker among the candidates",
         [](LipSync& t, Viewer& v) {
             // Both faces have the same pitch, so neither is nearer, and the previous speaker is
             // kept ahead of the first candidate.
             t.characters({kManHead, kManHead});
             v.previousSpeaker = 2;
         },
         150.0f, 2},
    });
}

// The last resorts, when no addressee and no previous speaker settles it. The script's animation
// 402 or 404 puts the hero ahead of the character, who would otherwise be the first candidate.
TEST_F(SpeakerGuess, TheHeroInAnimation402Or404ElseTheFirstCandidateElseNobody)
{
    const auto withCharacter = [](std::int32_t animation) {
        return [animation](LipSync& t, Viewer& v) {
            t.characters({kManHead});
            v.scriptAnimation = animation;
        };
    };
    check({
        {"animation 402", withCharacter(402), 150.0f, kVoiceSpeakerHero},
        {"animation 404", withCharacter(404), 150.0f, kVoiceSpeakerHero},
        {"animation 403", withCharacter(403), 150.0f, 1},
        {"no animation", withCharacter(-1), 150.0f, 1},
        {"no candidates: a woman's voice, only men's faces", withCharacter(-1), 300.0f, kVoiceSpeakerNobody},
        {"no pitch: any face fits", [](LipSync& t, Viewer&) { t.characters({kWomanHead}); }, 0.0f, 1},
        {"no level: the hero", [](LipSync& t, Viewer& v) {
             // The character is still in the list, but without a loaded level he is not
             // considered.
             t.characters({kManHead});
             v.levelLoaded = false;
         },
         150.0f, kVoiceSpeakerHero},
        {"no hero and no level",
         [](LipSync&, Viewer& v) {
             // There is a single hero, so index 1 means that none is current.
             v.heroIndex = 1;
             v.levelLoaded = false;
         },
         150.0f, kVoiceSpeakerNobody},
    });
    // The last case leaves this false, and check() resets it just at the start of a case.
    viewer.levelLoaded = true;
}

// The first applyLipSync of any item makes the guess, here the hero's, whose mouth then stays
// shut. The second call finds speaker 1 already set, so a single message is logged for both.
TEST_F(LipSync, AnUnknownSpeakerIsGuessedOnceAndLoggedAsGuessed)
{
    characters({kWomanHead});
    sceneLine(300.0f);
    const Model& face = viewer.levelModels[kWomanHead];
    SceneDrawItem heroItem = posed(hero());
    viewer.applyLipSync(hero(), bones, heroItem, 0);
    EXPECT_EQ(viewer.voiceSpeaker, 1);
    EXPECT_EQ(heroItem.model, &hero());
    SceneDrawItem item = posed(face);
    viewer.applyLipSync(face, bones, item, 1);
    EXPECT_EQ(item.model, &viewer.mouthRigFor(face)->model);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice said by the scene's character 0 (guessed, pitch 300 Hz)"});
}

// ---- The radio message's check -------------------------------------------------------------------

TEST_F(LipSync, ARadioLineTheTableGivesTheHeroOrNobodyIsCheckedByTheVoice)
{
    // The check applies to scenes under "radio\" and to lines the table gives to the hero or to
    // nobody. A voice that contradicts the hero's face takes the line from him, and a woman's
    // voice gives the heroine a line that was nobody's; a man's voice does not do the same for the
    // hero. The limits are exclusive: 240 Hz and 190 Hz change nothing.
    const struct {
        std::string what;
        std::string scene;
        bool heroine;
        float pitch;
        std::int32_t speaker; // the table's
        std::int32_t checked;
        std::string reason;
    } cases[] = {
        {"a woman's voice for the hero", "radio\\r1", false, 250.0f, 0, kVoiceSpeakerNobody,
         "the scene's table, not the hero's voice"},
        {"a man's voice for the heroine", "radio\\r1", true, 150.0f, 0, kVoiceSpeakerNobody,
         "the scene's table, not the hero's voice"},
        {"a man's voice for the hero", "radio\\r1", false, 150.0f, 0, 0, "the scene's table"},
        {"a woman's voice for nobody, the heroine playing", "radio\\r1", true, 250.0f, kVoiceSpeakerNobody, 0,
         "the scene's table, the hero's voice"},
        {"a woman's voice for nobody, the hero playing", "radio\\r1", false, 250.0f, kVoiceSpeakerNobody,
         kVoiceSpeakerNobody, "the scene's table"},
        {"a man's voice for nobody, the hero playing", "radio\\r1", false, 150.0f, kVoiceSpeakerNobody,
         kVoiceSpeakerNobody, "the scene's table"},
        {"240 Hz is no woman's", "radio\\r1", false, 240.0f, 0, 0, "the scene's table"},
        {"190 Hz is no man's", "radio\\r1", true, 190.0f, 0, 0, "the scene's table"},
        {"no pitch", "radio\\r1", true, 0.0f, 0, 0, "the scene's table"},
        {"a cut scene", "cs\\r1", false, 250.0f, 0, 0, "the scene's table"},
        {"the folder in capitals", "RADIO\\r1", false, 250.0f, 0, 0, "the scene's table"},
        {"a scene character", "radio\\r1", false, 250.0f, 1, 1, "the scene's table"},
    };
    for (const auto& c : cases) {
        if (c.heroine)
            heroWith(kit::kMouthTemplate1Lips, "Mireva01");
        else
            heroWith(kit::kMouthTemplate0Lips, "Harrowell01");
        // The hero was just replaced, so a rig cached for the one before must not answer for the
        // new face.
        viewer.mouthRigs.clear();
        viewer.sceneName = c.scene;
        // No clip is added for this id; the pitch stored under it is what the check reads.
        viewer.voiceSoundId = 77;
        viewer.voicePitches[77] = c.pitch;
        viewer.voiceSpeaker = c.speaker;
        EXPECT_EQ(checkRadioVoiceSpeaker(viewer), c.reason) << c.what;
        EXPECT_EQ(viewer.voiceSpeaker, c.checked) << c.what;
    }
    // Without a hero, or with a faceless one, nothing is checked.
    viewer.sceneName = "radio\\r1";
    // With a man's face these values would turn the speaker into nobody, as in the first case.
    // That the table's answer stands shows that a missing face, and then a missing hero, ends the
    // check.
    viewer.voiceSpeaker = 0;
    viewer.voicePitches[77] = 250.0f;
    viewer.heroes[0].model = viewer.levelModels[kBlock];
    // The model was exchanged at the same address, so the old rig has to go or the block might
    // pass for a face.
    viewer.mouthRigs.clear();
    EXPECT_EQ(checkRadioVoiceSpeaker(viewer), std::string("the scene's table"));
    viewer.heroIndex = 1;
    EXPECT_EQ(checkRadioVoiceSpeaker(viewer), std::string("the scene's table"));
    EXPECT_EQ(viewer.voiceSpeaker, 0);
}

TEST_F(LipSync, ARadioLineForNobodyInAWomansVoiceIsTheHeroinesWhenSheIsPlaying)
{
    // Line 611 of "radio\radio_c" is nobody's in the table.
    heroWith(kit::kMouthTemplate1Lips, "Mireva01");
    playLine();
    viewer.voiceSounds[611] = viewer.voiceSoundId;
    // 260 Hz is above the limit of 240 for a woman's voice, and the current hero has a woman's
    // face, so the line passes from nobody to her.
    viewer.voicePitches[viewer.voiceSoundId] = 260.0f;
    viewer.sceneName = "radio\\radio_c.scn";
    ViewerRadio radio(viewer);
    radio.playVoice(611);
    EXPECT_EQ(viewer.voiceSpeaker, kVoiceSpeakerHero);
    const auto messages = newMessages();
    // The speaker's message is the second of the two; the size is asserted because it is indexed
    // next.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "voice said by the hero (the scene's table, the hero's voice, pitch 260 Hz)");
}

} // namespace
} // namespace duskward::worldtest
