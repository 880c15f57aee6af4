#include "audio/sequencer.h"

#include "kit/song_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Events = std::vector<SequenceEvent>;
using Bytes = std::vector<std::uint8_t>;

// A rate of 200000 gives a step of 1000 per tick: one delta unit every tick.
constexpr std::uint32_t kOneUnitPerTick = 200000;

SongSequence sequenceOf(const kit::SequenceWriter& writer)
{
    const Bytes chunk = writer.chunk();
    Song song;
    EXPECT_TRUE(parseSongFile(kit::songFile(1, "seq", chunk), "test.", song));
    EXPECT_EQ(song.sequences.size(), 1u);
    return song.sequences.empty() ? SongSequence{} : song.sequences.front();
}

SequenceEvent noteOn(std::int32_t track, std::int32_t note, std::int32_t program = 0)
{
    return {SequenceEvent::NoteOn, track, note - 12, program};
}
SequenceEvent noteOff(std::int32_t track)
{
    return {SequenceEvent::NoteOff, track, 60, 0};
}
SequenceEvent marker(std::int32_t number, std::int32_t value, std::int32_t track = 0)
{
    return {SequenceEvent::ScriptMarker, track, number, value};
}
const SequenceEvent kReleaseAll{SequenceEvent::ReleaseAll, 0, 60, 0};

// The events of each of `ticks` ticks.
std::vector<Events> run(SequencePlayer& player, int ticks)
{
    std::vector<Events> out(static_cast<std::size_t>(ticks));
    for (Events& events : out)
        player.tick(events);
    return out;
}

Events runAll(SequencePlayer& player, int ticks)
{
    Events all;
    for (int i = 0; i < ticks; ++i)
        player.tick(all);
    return all;
}

TEST(SequencePlayer, StartResetsEveryField)
{
    kit::SequenceWriter writer(kOneUnitPerTick, 2, 0x01020304);
    writer.noteOn(1, 0, 60);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.clock = 99;
    player.leftTarget = 5;
    player.queuedSection = 3;
    player.trackVolume[4] = 1;
    player.trackPan[5] = 2;
    player.trackProgram[6] = 3;
    player.start(&sequence, 100, 50, 3, 2);
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(player.sequence, &sequence);
    EXPECT_EQ(player.readPosition, 24);
    EXPECT_EQ(player.clock, 0);
    EXPECT_EQ(player.step, 1000);
    EXPECT_EQ(player.tempo, 0x01020304);
    EXPECT_EQ(player.leftLevel, 100 * 128);
    EXPECT_EQ(player.rightLevel, 50 * 128);
    EXPECT_EQ(player.leftTarget, -1);
    EXPECT_EQ(player.rightTarget, -1);
    EXPECT_EQ(player.leftFadeStep, 0);
    EXPECT_EQ(player.section, 3);
    EXPECT_EQ(player.markerSection, 3);
    EXPECT_EQ(player.times, 2);
    EXPECT_EQ(player.queuedSection, -1);
    EXPECT_EQ(player.queuedTimes, 0);
    EXPECT_EQ(player.trackVolume, trackValues(127));
    EXPECT_EQ(player.trackPan, trackValues(64));
    EXPECT_EQ(player.trackProgram, trackValues(0));
}

TEST(SequencePlayer, LevelsAbove127KeepTheirLowEightBits)
{
    const SongSequence sequence = sequenceOf(kit::SequenceWriter(kOneUnitPerTick));
    SequencePlayer player;
    player.start(&sequence, 300, 256, 0, 0);
    EXPECT_EQ(player.leftLevel, 44 * 128);
    EXPECT_EQ(player.rightLevel, 0);
    player.start(&sequence, -1, 127, 0, 0);
    EXPECT_EQ(player.leftLevel, 255 * 128);
    EXPECT_EQ(player.rightLevel, 16256);
}

TEST(SequencePlayer, AnIdlePlayerOrOneWithoutASequenceDoesNothing)
{
    SequencePlayer player;
    Events events;
    player.tick(events);
    EXPECT_TRUE(events.empty());
    player.playing = true;
    player.tick(events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(player.clock, 0);
}

struct DeltaCase {
    std::string what;
    std::uint32_t delta;
    int dueTick; // 1-based
};

TEST(SequencePlayer, AnEventBecomesDueWhenTheClockReachesItsDelta)
{
    const DeltaCase cases[] = {
        {"delta 0", 0, 1}, {"delta 1", 1, 1},          {"delta 2", 2, 2},
        {"delta 127", 127, 127}, {"0x81 0x00 is 128", 128, 128}, {"three bytes", 16384, 16384},
    };
    for (const DeltaCase& c : cases) {
        kit::SequenceWriter writer(kOneUnitPerTick);
        writer.noteOn(c.delta, 2, 64).end(100000);
        const SongSequence sequence = sequenceOf(writer);
        SequencePlayer player;
        player.start(&sequence, 127, 127, 0, 0);
        for (int tick = 1; tick <= c.dueTick; ++tick) {
            Events events;
            player.tick(events);
            if (tick < c.dueTick)
                ASSERT_TRUE(events.empty()) << c.what << " tick " << tick;
            else
                EXPECT_EQ(events, Events{noteOn(2, 64)}) << c.what;
        }
    }
    EXPECT_EQ(kit::encodeDelta(128), (Bytes{0x81, 0x00}));
}

TEST(SequencePlayer, ADeltaThatSaturatesStillStepsOverAllItsBytes)
{
    // Seven groups of 0x7F: far above 2^31, which it saturates at; the note after it follows
    // right behind the delta's last byte.
    kit::SequenceWriter writer(0xFFFFFFFF);
    writer.raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}).raw({0x90, 60, 100}).end(1);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    // step = 21474836 per tick; 2^31 x 1000 takes 100000 ticks.
    player.clock = (std::int64_t{1} << 31) * 1000 - player.step;
    Events events;
    player.tick(events);
    EXPECT_EQ(events, Events{noteOn(0, 60)});
    EXPECT_EQ(player.readPosition, sequence.eventsStart + 10);
}

TEST(SequencePlayer, ADeltaByteWithItsHighBitAtTheEndOfTheChunkEndsTheDeltaThere)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(0, 0, 60).raw({0x82});
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    Events events;
    player.tick(events); // the note; the delta of 2 is not due yet
    EXPECT_EQ(events, Events{noteOn(0, 60)});
    EXPECT_TRUE(player.playing);
    events.clear();
    player.tick(events); // the delta is due, no status byte follows: stopped without a release
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(player.playing);
}

TEST(SequencePlayer, EventsOfDeltaZeroAfterADueEventComeInTheSameTick)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.noteOn(1, 0, 60).noteOn(0, 1, 62).noteOn(0, 2, 64).noteOn(1, 3, 65).end(50);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    const std::vector<Events> ticks = run(player, 2);
    EXPECT_EQ(ticks[0], (Events{noteOn(0, 60), noteOn(1, 62), noteOn(2, 64)}));
    EXPECT_EQ(ticks[1], Events{noteOn(3, 65)});
}

TEST(SequencePlayer, Rate200000MakesAnEventOfDeltaOneDueEveryTick)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    for (int i = 0; i < 5; ++i)
        writer.scriptMarker(1, i, 10 * i);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    EXPECT_EQ(player.step, 1000);
    const std::vector<Events> ticks = run(player, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ticks[static_cast<std::size_t>(i)], Events{marker(i, 10 * i)}) << i;
    EXPECT_EQ(ticks[4], (Events{marker(4, 40), kReleaseAll})); // the end of the data follows at once
    EXPECT_FALSE(player.playing);
}

TEST(SequencePlayer, SlowRatesCarryTheClockBetweenTicks)
{
    // Rate 100000: 500 per tick, so a delta of 1 is due every second tick.
    kit::SequenceWriter writer(100000);
    writer.noteOn(1, 0, 60).noteOn(1, 0, 61).noteOn(1, 0, 62).end(1000);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    const std::vector<Events> ticks = run(player, 6);
    const std::vector<Events> expected = {{}, {noteOn(0, 60)}, {}, {noteOn(0, 61)}, {}, {noteOn(0, 62)}};
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(player.clock, 0);
}

struct TempoCase {
    std::string what;
    std::uint32_t initialTempo;
    std::vector<std::uint32_t> changes;
    std::int64_t step;
    std::int64_t tempo;
};

TEST(SequencePlayer, TempoChangesScaleTheStep)
{
    const TempoCase cases[] = {
        {"500000 to 250000 doubles the step", 500000, {250000}, 2000, 250000},
        {"to 1000000 halves it", 500000, {1000000}, 500, 1000000},
        {"a change to 0 is ignored", 500000, {0}, 1000, 500000},
        {"changes follow each other", 500000, {250000, 0, 1000000}, 500, 1000000},
        {"truncated", 3, {2}, 1500, 2},
        {"a chunk tempo of 0 stops the clock at the first change", 0, {500000}, 0, 500000},
        {"the largest chunk tempo, then 1", 0xFFFFFFFF, {1}, 4294967295000, 1},
    };
    for (const TempoCase& c : cases) {
        kit::SequenceWriter writer(kOneUnitPerTick, 0, c.initialTempo);
        for (const std::uint32_t tempo : c.changes)
            writer.tempo(0, tempo);
        writer.end(1000);
        const SongSequence sequence = sequenceOf(writer);
        SequencePlayer player;
        player.start(&sequence, 127, 127, 0, 0);
        Events events;
        player.tick(events);
        EXPECT_TRUE(events.empty()) << c.what;
        EXPECT_EQ(player.step, c.step) << c.what;
        EXPECT_EQ(player.tempo, c.tempo) << c.what;
        EXPECT_TRUE(player.playing) << c.what;
    }
}

TEST(SequencePlayer, TheLargestRateAndTempoScaleWithoutOverflow)
{
    kit::SequenceWriter writer(0xFFFFFFFF, 0, 0xFFFFFFFF);
    writer.tempo(0, 1).tempo(0, 0xFFFFFF).tempo(0, 1).end(0x7FFFFFFF);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    EXPECT_EQ(player.step, 21474836);
    Events events;
    player.tick(events);
    // 21474836 x (2^32 - 1) / 1 = 92233718285488620, then x 1 / (2^24 - 1) = 5497558342, then
    // x (2^24 - 1) / 1.
    EXPECT_EQ(player.step, 92233718278777530);
    EXPECT_EQ(player.tempo, 1);
    EXPECT_TRUE(player.playing);
}

TEST(SequencePlayer, TheClockSaturatesInsteadOfOverflowing)
{
    // A step of about 9.2e16 per tick (the largest rate and tempo, then tempo 1) against a loop
    // that spends only about 1.1e16 per tick: the clock grows to the top of its range and stays.
    kit::SequenceWriter writer(0xFFFFFFFF, 2, 0xFFFFFFFF);
    writer.tempo(0, 1).sectionMarker(0, 0);
    writer.section(1, writer.here()).noteOn(0x7FFFFFFF, 0, 60).sectionMarker(0, 1);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    Events events;
    for (int i = 0; i < 200; ++i) {
        events.clear();
        player.tick(events);
    }
    EXPECT_TRUE(player.playing);
    EXPECT_EQ(events.size(), 5000u); // every note of the tick's 10000 events
    EXPECT_GT(player.clock, std::numeric_limits<std::int64_t>::max() / 2);
}

// ---- the status table ------------------------------------------------------------------------

struct StatusCase {
    std::string what;
    Bytes events;    // raw event bytes after the header (deltas included)
    Events expected; // what one tick hands out
    bool playing;    // after the tick
};

TEST(SequencePlayer, EveryStatusOfTheTableReadsItsDataBytes)
{
    // Each event is followed by a note on track 15, so a wrong length shows in what follows.
    const Bytes tail = {0x00, 0x9F, 70, 1};
    const Events tailEvent = {noteOn(15, 70)};
    auto with = [&](Bytes head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    auto plus = [&](Events head) {
        head.insert(head.end(), tailEvent.begin(), tailEvent.end());
        head.push_back(kReleaseAll);
        return head;
    };
    const StatusCase cases[] = {
        {"note off", with({0x00, 0x83, 60}), plus({noteOff(3)}), false},
        {"note on, note - 12", with({0x00, 0x94, 72, 99}), plus({noteOn(4, 72)}), false},
        {"a low note gives a negative value", with({0x00, 0x90, 5, 99}), plus({noteOn(0, 5)}), false},
        {"track volume", with({0x00, 0xB5, 7, 90}), plus({{SequenceEvent::TrackVolume, 5, 60, 0}}), false},
        {"track pan", with({0x00, 0xB6, 10, 20}), plus({{SequenceEvent::TrackPan, 6, 60, 0}}), false},
        {"script marker: three data bytes", with({0x00, 0xB7, 103, 9, 200}), plus({marker(9, 200, 7)}), false},
        {"controller 105: three data bytes, ignored", with({0x00, 0xB1, 105, 1, 2}), plus({}), false},
        {"another controller: two data bytes", with({0x00, 0xB1, 64, 127}), plus({}), false},
        {"program: one data byte", with({0x00, 0xC1, 33}), plus({}), false},
        {"pitch bend: two data bytes", with({0x00, 0xE1, 0x00, 0x40}), plus({}), false},
        {"tempo: four data bytes", with({0x00, 0xFF, 0x33, 0x07, 0xA1, 0x20}), plus({}), false},
        {"another meta type: one data byte", with({0x00, 0xFF, 0x01}), plus({}), false},
        {"end of sequence", with({0x00, 0xFF, 0x2F}), {kReleaseAll}, false},
        {"a data byte 0x00..0x7F as status: no data bytes", with({0x00, 0x45}), plus({}), false},
        {"0xAn: no data bytes", with({0x00, 0xA2}), plus({}), false},
        {"0xDn: no data bytes", with({0x00, 0xD2}), plus({}), false},
        {"0xF0: no data bytes", with({0x00, 0xF0}), plus({}), false},
        {"0xFE: no data bytes", with({0x00, 0xFE}), plus({}), false},
        // Cut short: data bytes past the chunk's end read as 0, and the read position passes the
        // end, which ends the sequence.
        {"a note on without its data", {0x00, 0x92}, {noteOn(2, 0), kReleaseAll}, false},
        {"a marker without its value", {0x00, 0xB0, 103, 4}, {marker(4, 0), kReleaseAll}, false},
        {"a volume change without its value", {0x00, 0xB3, 7}, {{SequenceEvent::TrackVolume, 3, 60, 0}, kReleaseAll},
         false},
        {"a tempo change with 2 bytes is a 1-byte meta event", {0x00, 0xFF, 0x33, 0x07, 0xA1},
         // Read as FF 33, then 07 (a delta) and A1 (a status without data).
         {}, true},
        {"a status without data at the end", {0x00, 0xFF}, {kReleaseAll}, false},
        {"a delta without a status stops without a release", {0x00, 0x90, 60, 1, 0x00}, {noteOn(0, 60)}, false},
    };
    for (const StatusCase& c : cases) {
        kit::SequenceWriter writer(kOneUnitPerTick);
        writer.raw(c.events);
        const SongSequence sequence = sequenceOf(writer);
        SequencePlayer player;
        player.start(&sequence, 127, 127, 0, 0);
        Events events;
        player.tick(events);
        EXPECT_EQ(events, c.expected) << c.what;
        EXPECT_EQ(player.playing, c.playing) << c.what;
    }
}

TEST(SequencePlayer, ACutTempoChangeCountsAsAOneByteMetaEvent)
{
    // FF 33 07 A1 at the end: the two tempo bytes are read as a delta of 7 and a status 0xA1.
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.raw({0x00, 0xFF, 0x33, 0x07, 0xA1});
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    const std::int64_t tempo = player.tempo;
    const std::vector<Events> ticks = run(player, 8);
    EXPECT_EQ(player.tempo, tempo);
    EXPECT_EQ(player.step, 1000);
    // The delta of 7 is due at tick 7; the status 0xA1 is then the chunk's last byte.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(ticks[static_cast<std::size_t>(i)].empty()) << i;
    EXPECT_EQ(ticks[6], Events{kReleaseAll});
    EXPECT_TRUE(ticks[7].empty());
}

TEST(SequencePlayer, ControllersAndProgramsAreKeptPerTrack)
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.volume(0, 3, 90).pan(0, 3, 20).program(0, 3, 41).noteOn(0, 3, 60).noteOn(0, 4, 60).program(0, 3, 300);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    Events events;
    player.tick(events);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[2], noteOn(3, 60, 41));
    EXPECT_EQ(events[3], noteOn(4, 60, 0));
    EXPECT_EQ(player.trackVolume[3], 90);
    EXPECT_EQ(player.trackPan[3], 20);
    EXPECT_EQ(player.trackProgram[3], 300 & 0xFF);
    EXPECT_EQ(player.trackVolume[4], 127);
}

// ---- sections ----------------------------------------------------------------------------------

// Intro note 50, then section 0 (marker 0, note 60, marker 1), section 1 (marker 1, note 61,
// marker 2), and an end note 70. Entries: 0 = section 0's marker, 1 = note 60, 2 = section 1's
// marker, 3 = note 61.
SongSequence twoSections()
{
    kit::SequenceWriter writer(kOneUnitPerTick, 4);
    writer.noteOn(1, 0, 50);
    writer.section(0, writer.here()).sectionMarker(1, 0);
    writer.section(1, writer.here()).noteOn(1, 0, 60);
    writer.section(2, writer.here()).sectionMarker(1, 1);
    writer.section(3, writer.here()).noteOn(1, 0, 61);
    writer.sectionMarker(1, 2).noteOn(1, 0, 70);
    return sequenceOf(writer);
}

// The notes (their file note numbers) and releases of all ticks.
std::vector<int> notesOf(const Events& events)
{
    std::vector<int> notes;
    for (const SequenceEvent& event : events) {
        if (event.kind == SequenceEvent::NoteOn)
            notes.push_back(event.value1 + 12);
        else if (event.kind == SequenceEvent::ReleaseAll)
            notes.push_back(-1);
    }
    return notes;
}

struct SectionCase {
    std::string what;
    std::int32_t section;
    std::int32_t times;
    int ticks;
    std::vector<int> notes; // -1 for a release
    bool playing;
};

TEST(SequencePlayer, SectionsPlayTheirTimesOrLoopForEver)
{
    const SectionCase cases[] = {
        {"times 0 loops for ever", 0, 0, 12, {50, 60, 60, 60, 60, 60}, true},
        {"times 1 plays once and ends with a release", 0, 1, 12, {50, 60, -1}, false},
        {"times 3", 0, 3, 20, {50, 60, 60, 60, -1}, false},
        {"section 1 skips to its start at the first marker", 1, 0, 12, {50, 61, 61, 61, 61, 61}, true},
        {"section 1 once", 1, 1, 12, {50, 61, -1}, false},
        // A marker of a section without entries leaves the read position on it: the marker is met
        // again after its delta, every tick.
        {"a section without a table entry", 5, 0, 12, {50}, true},
        {"a negative section", -3, 0, 12, {50}, true},
    };
    for (const SectionCase& c : cases) {
        const SongSequence sequence = twoSections();
        SequencePlayer player;
        player.start(&sequence, 127, 127, c.section, c.times);
        EXPECT_EQ(notesOf(runAll(player, c.ticks)), c.notes) << c.what;
        EXPECT_EQ(player.playing, c.playing) << c.what;
    }
}

TEST(SequencePlayer, MarkersAbove64PassTheirOwnSectionAndSendOthersToItsStart)
{
    kit::SequenceWriter writer(kOneUnitPerTick, 4);
    writer.noteOn(1, 0, 50).sectionMarker(1, 64 + 0);
    writer.section(0, writer.here()).noteOn(1, 0, 60).sectionMarker(1, 64 + 1);
    writer.section(2, writer.here()).noteOn(1, 0, 61).sectionMarker(1, 64 + 2);
    writer.noteOn(1, 0, 70);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    // 64: passed; 65: another section, back to section 0's start.
    EXPECT_EQ(notesOf(runAll(player, 7)), (std::vector<int>{50, 60, 60, 60}));
    player.start(&sequence, 127, 127, 1, 0);
    // 64: back to section 1's start (entry 2); 66 is not section 1 either: back again.
    EXPECT_EQ(notesOf(runAll(player, 7)), (std::vector<int>{50, 61, 61, 61}));
    EXPECT_EQ(player.markerSection, 1);
}

TEST(SequencePlayer, ASelectedSectionIsTakenAtTheNextMarker)
{
    const SongSequence sequence = twoSections();
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    Events events = runAll(player, 4); // intro, marker 0, note 60, marker 1 -> loop point
    EXPECT_EQ(notesOf(events), (std::vector<int>{50, 60}));
    player.selectSection(1, 2);
    EXPECT_EQ(player.section, 1);
    EXPECT_EQ(player.times, 2);
    EXPECT_EQ(player.queuedSection, -1);
    // Note 60 again, then marker 1 is section 1's own: passed; note 61, marker 2 ends it once,
    // then again, and it ends.
    events = runAll(player, 12);
    EXPECT_EQ(notesOf(events), (std::vector<int>{60, 61, 61, -1}));
    EXPECT_EQ(player.markerSection, 1);
}

TEST(SequencePlayer, ASelectionWhileASwitchIsPendingIsQueuedAndReplacesAnEarlierOne)
{
    SequencePlayer player;
    player.section = 0;
    player.markerSection = 0;
    player.selectSection(1, 0); // taken at the next marker
    EXPECT_EQ(player.section, 1);
    EXPECT_EQ(player.markerSection, 0);
    player.selectSection(0, 3); // a switch is pending: queued
    EXPECT_EQ(player.section, 1);
    EXPECT_EQ(player.queuedSection, 0);
    EXPECT_EQ(player.queuedTimes, 3);
    player.selectSection(2, 5); // replaces the queued one
    EXPECT_EQ(player.queuedSection, 2);
    EXPECT_EQ(player.queuedTimes, 5);
    player.selectSection(1, 7); // the section chosen already: taken, the queue cleared
    EXPECT_EQ(player.section, 1);
    EXPECT_EQ(player.times, 7);
    EXPECT_EQ(player.queuedSection, -1);
    EXPECT_EQ(player.queuedTimes, 0);
}

TEST(SequencePlayer, AQueuedSectionIsTakenAtTheEndOfTheCurrentOne)
{
    const SongSequence sequence = twoSections();
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    runAll(player, 3); // intro, marker 0, note 60
    player.section = 1; // chosen, not yet reached: a switch is pending
    player.selectSection(0, 1);
    ASSERT_EQ(player.queuedSection, 0);
    // Marker 1 is section 1's own: passed. Note 61, then marker 2 ends section 1 and takes the
    // queued section 0 once: its start, note 60, marker 1 ends it.
    const Events events = runAll(player, 10);
    EXPECT_EQ(notesOf(events), (std::vector<int>{61, 60, -1}));
    EXPECT_EQ(player.queuedSection, -1);
    EXPECT_EQ(player.section, 0);
}

TEST(SequencePlayer, AMarkerWithoutATargetIsMetAgainUntilTheTickLimit)
{
    // Section 0 is chosen and its end marker (1) has a delta of 0, but no loop point in the table:
    // each meeting counts `times` down by one until the tick's 10000 events are spent.
    kit::SequenceWriter writer(kOneUnitPerTick, 0);
    const std::uint32_t markerAt = writer.here();
    writer.sectionMarker(0, 1);
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 25000);
    Events events;
    player.tick(events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(player.times, 15000);
    EXPECT_EQ(player.readPosition, markerAt);
    player.tick(events);
    EXPECT_EQ(player.times, 5000);
    player.tick(events); // the count runs out: the sequence ends
    EXPECT_EQ(events, Events{kReleaseAll});
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.times, 0);
}

TEST(SequencePlayer, ATargetOffsetPastTheChunkLeavesTheReadPositionOnTheMarker)
{
    kit::SequenceWriter writer(kOneUnitPerTick, 2);
    writer.noteOn(1, 0, 50);
    const std::uint32_t markerAt = writer.here();
    writer.sectionMarker(1, 7).noteOn(1, 0, 60);
    writer.section(0, 100000); // section 0 starts past the chunk's end
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 0);
    EXPECT_EQ(notesOf(runAll(player, 10)), std::vector<int>{50});
    EXPECT_EQ(player.readPosition, markerAt);
    EXPECT_TRUE(player.playing);
}

TEST(SequencePlayer, TheDeltaBytesOfATickAreCapped)
{
    // A marker that cannot jump behind a delta of 60000 bytes that reads 0: each meeting scans
    // the whole delta, so the tick ends after the cap rather than after 10000 meetings.
    kit::SequenceWriter writer(kOneUnitPerTick, 0);
    writer.raw(Bytes(60000, 0x80)).raw({0x00, 0xB0, 98, 1});
    const SongSequence sequence = sequenceOf(writer);
    SequencePlayer player;
    player.start(&sequence, 127, 127, 0, 1000);
    Events events;
    player.tick(events);
    EXPECT_EQ(player.times, 998); // two meetings: the second passes the cap of 65536 bytes
    EXPECT_TRUE(player.playing);
}

TEST(SequencePlayer, ASequenceWhoseEventsStartPastItsEndEndsAtTheFirstTick)
{
    // Four section entries declared, but the chunk ends inside the second.
    const Bytes chunk = {'D', 'S', 'E', 'Q', 0, 0, 0, 0, 0, 1, 0, 0x03, 0x0D, 0x40, 0, 4, 0, 0, 0, 0x11, 0x12, 0x34};
    Song song;
    ASSERT_TRUE(parseSongFile(kit::songFile(1, "cut", chunk), "cut.", song));
    ASSERT_EQ(song.sequences.size(), 1u);
    SequencePlayer player;
    player.start(&song.sequences[0], 127, 127, 0, 0);
    EXPECT_EQ(player.readPosition, 32);
    Events events;
    player.tick(events);
    EXPECT_EQ(events, Events{kReleaseAll});
}

// ---- levels and fades --------------------------------------------------------------------------

// A sequence that plays on without events for a long time.
SongSequence quietSequence()
{
    kit::SequenceWriter writer(kOneUnitPerTick);
    writer.end(100000);
    return sequenceOf(writer);
}

TEST(SequencePlayer, AOneSecondFadeFrom0To127TakesStepsOf81AndStopsAtFull)
{
    const SongSequence sequence = quietSequence();
    SequencePlayer player;
    player.start(&sequence, 0, 0, 0, 0);
    player.startFade(127, 127, 1);
    EXPECT_EQ(player.leftTarget, 16256);
    EXPECT_EQ(player.leftFadeStep, 81);
    run(player, 1);
    EXPECT_EQ(player.leftLevel, 81);
    run(player, 199);
    EXPECT_EQ(player.leftLevel, 16200);
    run(player, 1);
    EXPECT_EQ(player.leftLevel, 16256); // capped at full
    EXPECT_EQ(player.leftTarget, 16256);
    run(player, 1);
    EXPECT_EQ(player.leftTarget, -1); // reached: the fade ends
    EXPECT_EQ(player.leftFadeStep, 0);
    EXPECT_EQ(player.rightLevel, 16256);
}

TEST(SequencePlayer, AFadeDownStopsBeforeTheLevelWouldReachZero)
{
    const SongSequence sequence = quietSequence();
    SequencePlayer player;
    player.start(&sequence, 127, 64, 0, 0);
    player.startFade(0, 64, 1);
    EXPECT_EQ(player.leftFadeStep, -81);
    EXPECT_EQ(player.rightFadeStep, 0);
    run(player, 200);
    EXPECT_EQ(player.leftLevel, 56);
    run(player, 1);
    EXPECT_EQ(player.leftLevel, 56);
    EXPECT_EQ(player.leftTarget, -1);
    EXPECT_EQ(player.averageLevel(), 32);
}

TEST(SequencePlayer, AFadeSmallerThanItsTickCountNeverEnds)
{
    const SongSequence sequence = quietSequence();
    SequencePlayer player;
    player.start(&sequence, 100, 100, 0, 0);
    player.startFade(101, 99, 10); // 128 levels over 2000 ticks
    EXPECT_EQ(player.leftFadeStep, 0);
    EXPECT_EQ(player.rightFadeStep, 0);
    run(player, 3000);
    EXPECT_EQ(player.leftLevel, 100 * 128);
    EXPECT_EQ(player.leftTarget, 101 * 128);
    EXPECT_EQ(player.rightTarget, 99 * 128);
}

TEST(SequencePlayer, StartFadeClampsTheLevelsAndTakesAtLeastOneSecond)
{
    SequencePlayer player;
    player.leftLevel = 0;
    player.rightLevel = 16256;
    player.startFade(500, -20, -7);
    EXPECT_EQ(player.leftTarget, 16256);
    EXPECT_EQ(player.rightTarget, 0);
    EXPECT_EQ(player.leftFadeStep, 81);
    EXPECT_EQ(player.rightFadeStep, -81);
    player.startFade(127, 0, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(player.leftFadeStep, 0);
}

struct BalanceCase {
    std::int32_t left;
    std::int32_t right;
    std::int32_t average;
    std::int32_t balance;
};

TEST(SequencePlayer, AverageLevelAndBalance)
{
    const BalanceCase cases[] = {
        {127, 127, 127, 63}, {0, 0, 0, 64},    {0, 127, 63, 127}, {127, 0, 63, 0},
        {100, 50, 75, 42},   {1, 2, 1, 85},    {80, 80, 80, 63},  {255, 255, 255, 63},
    };
    for (const BalanceCase& c : cases) {
        SequencePlayer player;
        player.leftLevel = c.left << 7;
        player.rightLevel = c.right << 7;
        EXPECT_EQ(player.averageLevel(), c.average) << c.left << "," << c.right;
        EXPECT_EQ(player.balance(), c.balance) << c.left << "," << c.right;
    }
}

} // namespace
} // namespace duskward
