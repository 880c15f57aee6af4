// The running effect records built with a level (emitters, light players, object and creature
// effects, the level-wide and hero effects, the glint picture) and the start of a creature's
// animation slots.
#include "level_folder_fixture.h"

#include "kit/chunk_writer.h"
#include "kit/data_file_reads.h"
#include "kit/effect_writer.h"
#include "kit/picture_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace duskward::leveltest {
namespace {

// Creature slot pairs (kind, value).
using Pairs = std::array<std::pair<std::int8_t, std::int8_t>, 24>;

// A level whose G3DB chunk holds two effects, two property animations and an 8 x 8 "BLINK"
// texture.
class LevelEffects : public LevelFolder {
protected:
    // Builds the chunk, writes level 7 and loads it, so a test must finish filling its writer
    // before it calls this. It may be called again in one test; the level is then written and
    // loaded anew.
    void write(kit::LevelWriter& writer)
    {
        kit::G3dbBodyWriter body;
        std::vector<kit::FileEffect> effects(2);
        // The two effects differ in their particle count, so an instance's pool size tells which
        // one it was made from.
        effects[0].particleCount = 3;
        effects[1].particleCount = 5;
        kit::addEffects(body, effects);
        std::vector<kit::FilePropertyAnimation> animations(2);
        animations[0].length = 100;
        animations[1].length = 200;
        kit::addPropertyAnimations(body, animations);
        // One texel for each place of the 8 x 8 picture.
        const std::vector<std::uint16_t> texels(64, 0xF800);
        kit::addNamedTexture(body.bytes(), "BLINK", 8, 8, 1, texels);
        writeLevel(7, "Harrowell01", writer, body.data());
        selectLevel(7);
        // This and the countdown below are leftovers planted before the load, so that a test can
        // see the load replace them with 2 and 0.
        viewer.effectGroundZ = 9.0f;
        viewer.flashCountdown = 70;
        viewer.reloadLevel();
        ASSERT_TRUE(viewer.levelLoaded);
        // The tests index both lists without a check, so their sizes are settled here.
        ASSERT_EQ(viewer.effectDefinitions.size(), 2u);
        ASSERT_EQ(viewer.propertyAnimations.size(), 2u);
    }

    // The tests compare addresses to tell which record an instance plays. Ask again after each
    // write(), since a load builds new records.
    const EffectDefinition* definition(std::size_t i) const { return viewer.effectDefinitions[i].get(); }
};

// The running list keeps one entry for each row of the level file, also where the row names no
// effect, so that an emitter's number fits both lists.
TEST_F(LevelEffects, EveryEmitterGetsAnInstanceAtItsPlaceAndAnEmissionState)
{
    kit::LevelWriter writer;
    // In each row the first number is the effect and the second chooses the emission state: 1
    // gives -1, while 0 and 2 give 0.
    std::vector<kit::FileEffectEmitter> emitters(4);
    emitters[0] = {0, 1, {1.0f, 2.0f, 3.0f}, {}, 0.5f};
    emitters[1] = {5, 0, {4.0f, 5.0f, 6.0f}, {}, 0.0f}; // no such effect
    emitters[2] = {1, 2, {7.0f, 8.0f, 9.0f}, {}, -1.0f};
    emitters[3] = {-1, 1, {}, {}, 0.0f};
    writer.addEffectEmitters(emitters);
    write(writer);

    ASSERT_EQ(viewer.levelEmitters.size(), 4u);
    EXPECT_EQ(viewer.levelEmitters[0].definition(), definition(0));
    EXPECT_EQ(viewer.levelEmitters[0].particles().size(), 3u);
    EXPECT_EQ(viewer.levelEmitters[1].definition(), nullptr);
    EXPECT_EQ(viewer.levelEmitters[2].definition(), definition(1));
    EXPECT_EQ(viewer.levelEmitters[3].definition(), nullptr);
    EXPECT_EQ(viewer.levelEmitters[2].x, 7.0f);
    EXPECT_EQ(viewer.levelEmitters[2].y, 8.0f);
    EXPECT_EQ(viewer.levelEmitters[2].z, 9.0f);
    EXPECT_EQ(viewer.levelEmitters[0].angle, 0.5f);
    EXPECT_EQ(viewer.levelEmitters[2].angle, -1.0f);
    // Emitter 3 has no effect and still gets -1: the state follows from the row alone.
    EXPECT_EQ(viewer.emitterStates, (std::vector<std::int32_t>{-1, 0, 0, -1}));
    EXPECT_EQ(viewer.effectGroundZ, 2.0f);
    EXPECT_EQ(viewer.flashCountdown, 0);
    EXPECT_EQ(viewer.blinkTexture.width, 8);
    EXPECT_EQ(viewer.blinkTexture.height, 8);
}

TEST_F(LevelEffects, TheLevelFileIsReadOnceForEverythingItHolds)
{
    // Made before write(), because the load to be counted happens inside it.
    const kit::DataFileReads reads;
    kit::LevelWriter writer;
    write(writer);
    // The level, its models, effects, property animations and glint picture from one read.
    EXPECT_EQ(reads.count(levelFilePath(viewer.dataFolder, 7, "Harrowell01")), 1u);
    EXPECT_EQ(viewer.blinkTexture.width, 8);
    // Counting by the end of the path would also find a second read that reached the file under
    // another path.
    EXPECT_EQ(reads.countEndingWith("Harrowell01"), 1u);
}

// Each light, object and creature has a record at its own index, whether or not it names an effect
// that exists.
TEST_F(LevelEffects, LightsObjectsAndCreaturesGetTheirRecords)
{
    kit::LevelWriter writer;
    // Animation 9 does not exist; the second number is what startsOn is read from.
    writer.addAnimatedLights({{0, 1, {}}, {9, 0, {}}});
    kit::FileObject withParts;
    withParts.flags = 0x84;
    // Effects 0 and 1 exist, 7 lies past the end and -1 names none, so the four parts cover every
    // outcome.
    withParts.partEffect = {0, 1, 7, -1};
    kit::FileObject withoutParts;
    withoutParts.partEffect = {0, 0, 0, 0}; // not read without flags 0x84
    writer.addObjects({withParts, withoutParts});

    // Slots not set below keep kind 0 and get no effect. Kind 1 names an effect by its value; kind
    // 4 borrows the pair of the slot its value names, for one step and no further.
    Pairs pairs{};
    pairs[0] = {1, 0};
    pairs[1] = {1, 1};
    pairs[2] = {1, 2};  // no such effect
    pairs[3] = {1, 0};  // every fourth slot names no effect
    pairs[4] = {4, 1};  // as slot 1
    pairs[5] = {4, 30}; // names no slot
    pairs[6] = {4, -1};
    pairs[8] = {2, 0};  // a part animation
    pairs[9] = {1, -1};
    // Slot 3's pair is {1, 0}, so slot 10 gets effect 0 although slot 3 itself stays empty.
    pairs[10] = {4, 3}; // as slot 3, which is an effect slot only for slot 3 itself
    pairs[12] = {4, 12}; // itself: kind 4 again after one step
    kit::FileActor footed;
    // Of the two creatures, the one of kind 5 gets foot effects; their slots are the same.
    footed.kind = 5;
    footed.pairs = pairs;
    kit::FileActor plain;
    plain.kind = 2;
    plain.pairs = pairs;
    writer.addActors({footed, plain});
    // Level effects 1 and 2 feed the first and the second set of foot effects. They name the
    // effects crosswise, 1 then 0, so that swapped sets would show.
    writer.setLevelEffect(1, 1);
    writer.setLevelEffect(2, 0);
    write(writer);

    ASSERT_EQ(viewer.lightStates.size(), 2u);
    EXPECT_TRUE(viewer.lightStates[0].startsOn);
    EXPECT_FALSE(viewer.lightStates[1].startsOn);
    EXPECT_EQ(viewer.lightStates[0].switchOnCount, 0);
    EXPECT_EQ(viewer.lightStates[0].player.definition(), nullptr) << "stopped until the light switches on";
    EXPECT_FALSE(viewer.lightStates[0].showing);

    ASSERT_EQ(viewer.objectEffects.size(), 2u);
    EXPECT_EQ(viewer.objectEffects[0].effects[0].definition(), definition(0));
    EXPECT_EQ(viewer.objectEffects[0].effects[1].definition(), definition(1));
    EXPECT_EQ(viewer.objectEffects[0].effects[2].definition(), nullptr);
    EXPECT_EQ(viewer.objectEffects[0].effects[3].definition(), nullptr);
    for (const EffectInstance& effect : viewer.objectEffects[1].effects)
        EXPECT_EQ(effect.definition(), nullptr);

    ASSERT_EQ(viewer.actorEffects.size(), 2u);
    for (const ActorEffects& record : viewer.actorEffects) {
        std::vector<const EffectDefinition*> slots;
        for (const EffectInstance& effect : record.slotEffects)
            slots.push_back(effect.definition());
        // Starts with no effect anywhere, so the slots whose pair leads nowhere are checked as
        // well as the four filled below.
        std::vector<const EffectDefinition*> expected(24, nullptr);
        expected[0] = definition(0);
        expected[1] = definition(1);
        expected[4] = definition(1);
        expected[10] = definition(0);
        EXPECT_EQ(slots, expected);
        // Creatures and their death effects are shown until an animation says otherwise.
        EXPECT_EQ(record.part.target, kNewObjectLook);
        EXPECT_EQ(record.death.part.target, kNewObjectLook);
    }
    for (const EffectInstance& effect : viewer.actorEffects[0].footEffects[0])
        EXPECT_EQ(effect.definition(), definition(1));
    for (const EffectInstance& effect : viewer.actorEffects[0].footEffects[1])
        EXPECT_EQ(effect.definition(), definition(0));
    // A creature of another kind still has both sets, with instances that play nothing.
    for (const auto& set : viewer.actorEffects[1].footEffects)
        for (const EffectInstance& effect : set)
            EXPECT_EQ(effect.definition(), nullptr);
}

// Three flag bits act apart from each other: 2 gives the ambient effect, 4 switches it on and 8
// gives the hero's effects. So 14, which is 2 + 4 + 8, has them all, and 4 alone is switched on
// with no effect to play.
TEST_F(LevelEffects, TheLevelFlagsChooseTheLevelWideAndHeroEffects)
{
    struct Case {
        std::int32_t flags;
        bool ambient, ambientOn, hero;
    };
    const Case cases[] = {{0, false, false, false}, {2, true, false, false}, {6, true, true, false},
                          {4, false, true, false},  {8, false, false, true}, {14, true, true, true}};
    // All rows load into the same viewer, so each load must also undo the row before: flags 4
    // follow flags 6 and have to drop the ambient effect that 6 brought.
    for (const Case& c : cases) {
        kit::LevelWriter writer;
        writer.setLevelFlags(c.flags);
        // Level effect 0 is the ambient effect, 1 the hero's effects and 3 the trail. Number 2
        // names an effect that does not exist and must not disturb the others.
        writer.setLevelEffect(0, 1);
        writer.setLevelEffect(1, 0);
        writer.setLevelEffect(2, 5);
        writer.setLevelEffect(3, 1);
        // Set to false so that the load has to raise it again, whatever the flags.
        viewer.ambientFirstFrame = false;
        write(writer);
        EXPECT_EQ(viewer.ambientEffect.definition(), c.ambient ? definition(1) : nullptr) << c.flags;
        EXPECT_EQ(viewer.ambientOn, c.ambientOn) << c.flags;
        EXPECT_TRUE(viewer.ambientFirstFrame);
        for (const EffectInstance& effect : viewer.heroEffects)
            EXPECT_EQ(effect.definition(), c.hero ? definition(0) : nullptr) << c.flags;
        EXPECT_EQ(viewer.heroTrailEffect.definition(), c.hero ? definition(1) : nullptr) << c.flags;
    }
}

TEST_F(LevelEffects, ALevelThatCannotBeReadLeavesNothingOfThePreviousLevelsEffects)
{
    kit::LevelWriter writer;
    // Flags 14 and one row of each kind give every list and effect checked below something to
    // lose.
    writer.setLevelFlags(14);
    writer.addEffectEmitters({{0, 1, {}, {}, 0.0f}});
    writer.addAnimatedLights({{0, 1, {}}});
    writer.addObjects({kit::FileObject{}});
    writer.addActors({kit::FileActor{}});
    write(writer);
    ASSERT_FALSE(viewer.levelEmitters.empty());

    // The folder exists but holds no level file, so the load fails after level 7 was in use.
    game.makeFolder("levels/8");
    selectLevel(8);
    viewer.reloadLevel();
    EXPECT_FALSE(viewer.levelLoaded);
    EXPECT_TRUE(viewer.effectDefinitions.empty());
    EXPECT_TRUE(viewer.levelEmitters.empty());
    EXPECT_TRUE(viewer.emitterStates.empty());
    EXPECT_TRUE(viewer.propertyAnimations.empty());
    EXPECT_TRUE(viewer.lightStates.empty());
    EXPECT_TRUE(viewer.objectEffects.empty());
    EXPECT_TRUE(viewer.actorEffects.empty());
    EXPECT_EQ(viewer.ambientEffect.definition(), nullptr);
    EXPECT_FALSE(viewer.ambientOn);
    EXPECT_EQ(viewer.heroEffects[0].definition(), nullptr);
    EXPECT_EQ(viewer.heroTrailEffect.definition(), nullptr);
    EXPECT_TRUE(viewer.blinkTexture.pixels.empty());
}

// A creature with hand-made slots, one effect per slot where the slot names one, and property
// animations: 0 shows the part at 50 ms and starts the accumulator at 1.0; 1 sets the colour.
class ActorSlots : public ::testing::Test {
protected:
    ActorSlots()
    {
        // The creature is put together in memory here, without a level file, so the flag that a
        // load would raise is set by hand.
        viewer.levelLoaded = true;
        PropertyAnimation shows;
        shows.length = 100;
        // Start values count in 4096ths, so 4096 puts the accumulator's target at 1.0.
        shows.startValue = 4096;
        // The key lies at 50 ms rather than 0, so it takes effect when the animation is carried
        // past it, not at the start.
        shows.tracks = {{kPropertyTrackShown, {{{1, 0, 0}, 50}}}};
        PropertyAnimation colours;
        colours.length = 100;
        colours.startValue = -1;
        colours.tracks = {{kPropertyTrackColour, {{{10, 20, 30}, 0}}}};
        viewer.propertyAnimations = shareRecords(std::vector<PropertyAnimation>{shows, colours});
        auto effect = std::make_shared<EffectDefinition>();
        effect->particleCount = 2;
        // An instance whose emittedTime has reached this duration is no longer emitting. A new
        // instance begins at 400 and a start sets it to 0, which is how the tests tell a started
        // effect.
        effect->emissionDuration = 400;
        definition = effect;
    }

    // One creature with these slots; every slot of kind 1 gets an instance of the effect.
    void setSlots(const Pairs& pairs)
    {
        LevelActor actor;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            actor.slotKinds[i] = pairs[i].first;
            actor.slotValues[i] = pairs[i].second;
        }
        viewer.level.actors = {actor};
        // Replacing the record throws away running players and targets, so every call starts from
        // a creature at rest.
        viewer.actorEffects.assign(1, ActorEffects{});
        // Each slot of kind 1 gets the fixture's one effect, whatever its value says.
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].first == 1)
                viewer.actorEffects[0].slotEffects[i] = EffectInstance(definition);
    }

    ActorEffects& record() { return viewer.actorEffects[0]; }

    Viewer viewer;
    std::shared_ptr<const EffectDefinition> definition;
};

// A start from slot 4 covers slots 4, 5 and 6, here one each of the kinds effect, part and colour.
// Slot 7 is the first one left alone.
TEST_F(ActorSlots, ThreeSlotsFromTheFirstStartTheirEffectPartAndColourAnimations)
{
    Pairs pairs{};
    pairs[4] = {1, 0};
    pairs[5] = {2, 0};
    pairs[6] = {3, 1};
    pairs[7] = {1, 0};
    setSlots(pairs);
    EXPECT_EQ(record().slotEffects[4].emittedTime, 400) << "a fresh instance does not emit";
    viewer.startActorSlotAnimations(0, 4);
    EXPECT_EQ(record().slotEffects[4].emittedTime, 0);
    EXPECT_EQ(record().slotEffects[7].emittedTime, 400) << "only three slots start";
    EXPECT_EQ(record().part.player.definition(), viewer.propertyAnimations[0].get());
    EXPECT_EQ(record().colourPlayer.definition(), viewer.propertyAnimations[1].get());
    EXPECT_TRUE(record().colourRunning);
}

// Starting a part animation over a running one first carries the old one to its end, so that keys
// not reached yet still act on the target. Without this a part could stay hidden when its
// animation is cut short.
TEST_F(ActorSlots, APartAnimationFinishesTheRunningOneFirst)
{
    Pairs pairs{};
    pairs[0] = {2, 0};
    pairs[3] = {2, 1};
    setSlots(pairs);
    record().part.target.seen = false; // hidden, so that the finished animation's key shows
    viewer.startActorSlotAnimations(0, 0);
    EXPECT_FALSE(record().part.target.seen);
    // Covers slots 1 to 3; the first two have kind 0 and leave the running animation alone.
    viewer.startActorSlotAnimations(0, 1); // slot 3 starts animation 1
    EXPECT_TRUE(record().part.target.seen) << "the key at 50 ms of the finished animation took effect";
    EXPECT_EQ(record().part.player.definition(), viewer.propertyAnimations[1].get());
    EXPECT_EQ(record().part.player.elapsed, 0);
}

// The start value goes into the accumulator as it is, 4096, and into the target as 4096 / 4096 =
// 1.0.
TEST_F(ActorSlots, AColourAnimationStartsFromItsStartValue)
{
    Pairs pairs{};
    pairs[0] = {3, 0};
    pairs[1] = {4, 0}; // as slot 0
    setSlots(pairs);
    // A value that the start has to overwrite at once, without a frame passing.
    record().colourTarget.value = 9.0f;
    viewer.startActorSlotAnimations(0, 0);
    EXPECT_EQ(record().colourPlayer.definition(), viewer.propertyAnimations[0].get());
    EXPECT_EQ(record().colourPlayer.accumulator, 4096);
    EXPECT_EQ(record().colourTarget.value, 1.0f);
    EXPECT_TRUE(record().colourRunning);
}

TEST_F(ActorSlots, SlotsOutOfRangeAndUnknownKindsStartNothing)
{
    Pairs pairs{};
    pairs[0] = {2, 2};  // no such animation
    pairs[1] = {3, -1}; // no such animation
    pairs[2] = {5, 0};  // no such kind
    pairs[21] = {2, 0};
    pairs[22] = {2, 0};
    pairs[23] = {2, 0};
    setSlots(pairs);
    // Slots 0 to 2 name nothing that exists. A start at 22 would also need slot 24, past the last
    // one at 23, so nothing starts, not even slots 22 and 23.
    for (const std::int32_t first : {0, -1, 22, 1000}) {
        viewer.startActorSlotAnimations(0, first);
        EXPECT_EQ(record().part.player.definition(), nullptr) << first;
        EXPECT_EQ(record().colourPlayer.definition(), nullptr) << first;
        EXPECT_FALSE(record().colourRunning);
    }
    // Slot 0 would now start an animation, so a creature number that slipped through would show.
    pairs[0] = {2, 0};
    setSlots(pairs);
    for (const std::int32_t actor : {-1, 1}) {
        viewer.startActorSlotAnimations(actor, 0);
        viewer.startActorHitAnimations(actor, 1);
    }
    EXPECT_EQ(record().part.player.definition(), nullptr);
    // The creature list is now longer than the record list: number 1 passes a check against the
    // first but has no record.
    viewer.level.actors.push_back(LevelActor{}); // a creature without a record
    viewer.startActorSlotAnimations(1, 0);
    viewer.startActorHitAnimations(1, 0);
    // The calls did not add the lacking record either.
    EXPECT_EQ(viewer.actorEffects.size(), 1u);
}

// Reaction 1 starts at slot 16 and reaction 2 at slot 20; any other tried here falls back to slot
// 0.
TEST_F(ActorSlots, AHitStartsTheSlotsOfItsReaction)
{
    struct Case {
        std::int32_t reaction;
        std::size_t slot;
    };
    const Case cases[] = {{1, 16}, {2, 20}, {0, 0}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        Pairs pairs{};
        // The animation sits in the last of the three slots, for reaction 1 in slot 18, so the
        // start has to reach the end of its range.
        pairs[c.slot + 2] = {2, 1};
        setSlots(pairs);
        viewer.startActorHitAnimations(0, c.reaction);
        EXPECT_EQ(record().part.player.definition(), viewer.propertyAnimations[1].get()) << c.reaction;
    }
    // A hit finishes the running part animation even when its slots start nothing.
    Pairs pairs{};
    pairs[0] = {2, 0};
    setSlots(pairs);
    record().part.target.seen = false; // hidden, so that the finished animation's key shows
    viewer.startActorSlotAnimations(0, 0);
    EXPECT_FALSE(record().part.target.seen);
    // Slots 16 to 18 are empty here, so the part shows because of the finishing step alone.
    viewer.startActorHitAnimations(0, 1);
    EXPECT_TRUE(record().part.target.seen);
}

} // namespace
} // namespace duskward::leveltest
