// Writes the seeds of every fuzz target: well-formed inputs built with the test kit's writers, so
// that the fuzzers start from files that reach deep into each reader. Run at build time:
//
//     fuzz_seeds <folder>
//
// writes <folder>/<target>/<seed name> for each target, replacing what the folder held. Inputs of
// the targets that read a selector byte first (see each *_fuzz.cpp) start with it here.
#include "kit/actor_table_writer.h"
#include "kit/camera_writer.h"
#include "kit/chunk_writer.h"
#include "kit/effect_writer.h"
#include "kit/game_tables.h"
#include "kit/gzip.h"
#include "kit/keys_file.h"
#include "kit/level_writer.h"
#include "kit/map_writer.h"
#include "kit/model_writer.h"
#include "kit/pe_writer.h"
#include "kit/picture_writer.h"
#include "kit/png_writer.h"
#include "kit/scene_writer.h"
#include "kit/screen_writer.h"
#include "kit/script_assembler.h"
#include "kit/text_scramble.h"
#include "kit/view_image_writer.h"
#include "kit/voice_writer.h"
#include "kit/weapon_writer.h"
#include "model_fixture.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Op = duskward::ScriptOpcode;

// Holds the root folder and the folder of the target being filled. It is used as a cursor:
// target() chooses a folder, and the write() calls after it land there until the next target(). A
// write() before the first target() would have an empty folder path and put its file in the
// working directory.
class SeedFolder {
public:
    explicit SeedFolder(fs::path root) : root_(std::move(root)) {}

    // Starts the seeds of a target: its folder, emptied.
    void target(std::string_view name)
    {
        // Stale seeds must go, or a seed renamed or dropped here would still be fed to the fuzzer.
        // Only the folders of targets named by a call are emptied; other folders under the root
        // stay as they are.
        folder_ = root_ / name;
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    void write(std::string_view name, std::span<const std::uint8_t> bytes) const
    {
        // Binary mode keeps line ends and zero bytes exactly as built; text mode on Windows would
        // turn each \n into \r\n and shift the offsets inside a seed.
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One test covers opening and writing: a stream that failed to open stays failed through
        // write(). The exception ends the whole run, so a build does not go on with a seed that
        // could not be written.
        if (!out)
            throw std::runtime_error("cannot write the seed " + (folder_ / name).string());
    }
    void write(std::string_view name, std::string_view text) const
    {
        // The length comes from the view, so zero bytes inside the text are kept, provided the
        // view was made from a std::string. A plain literal converts up to its first zero byte,
        // which is why texts with embedded zeros carry the s suffix below.
        write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // The selector byte, then the bytes.
    void write(std::string_view name, std::uint8_t selector, std::span<const std::uint8_t> bytes) const
    {
        // Braces make this a vector of one element, the selector. With parentheses, Bytes
        // all(selector) would be that many zero bytes instead, and none at all for selector 0.
        Bytes all{selector};
        all.insert(all.end(), bytes.begin(), bytes.end());
        write(name, all);
    }

private:
    fs::path root_;
    fs::path folder_;
};

// Copies the characters as bytes with no terminator added. A text that needs a closing zero must
// contain it.
Bytes textBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Shorthand for a file plane: its kind, the three components of its normal, and the d value.
// Nothing is normalised or checked, so the numbers reach the file as given, the -1 and 9 kinds
// used below included.
kit::FilePlane plane(std::int32_t kind, float nx, float ny, float nz, float d)
{
    return {kind, {nx, ny, nz}, d};
}

// A grid of floors in the first cells and a wall, with face ids.
kit::FileCollisionGrid collisionGrid()
{
    // Sixteen cells a side, as the collision target walks them, span x from -800 to 800 and y from
    // 400 to 1200. The centre of the first cell is therefore (-750, 425) and that of the last
    // (750, 1175).
    kit::FileCollisionGrid grid;
    grid.originX = -800.0f;
    grid.originY = 400.0f;
    grid.cellWidth = 100.0f;
    grid.cellHeight = 50.0f;
    grid.simpleFaces.push_back({-1, 0, 0, plane(0, 1, 0, 0, 5), 0, {}});
    // In these faces the number before the inner list matches the planes in it: two here, then
    // one, then none. Change both together when adding or removing a plane.
    grid.faces.push_back({2, 2, 5, plane(2, 0, 0, 1, 100), 2, {plane(9, 1, 0, 0, -900), plane(9, -1, 0, 0, 600)}});
    grid.faces.push_back({0, 2, 0, plane(-1, -0.375f, 0.5f, 0.78f, -142.5f), 1, {plane(0, 0, 0, -1, -40)}});
    grid.faces.push_back({1, 0, 0, plane(0, 0, 1, 0, -700), 0, {}});
    grid.faceIds = {{1, 10}, {0, 11}, {3, -1}};
    // Lists 0, 1, 17 and 255 get entries: with 16 cells a side these are the first cell, its
    // neighbour, the cell at row 1 and column 1, and the last one. Some entries have the top bit
    // of a 16-bit word set (0x8000), others are small numbers, so the reader meets both forms.
    grid.cellLists[0] = {0, 1, 0x8000};
    grid.cellLists[1] = {1, 2};
    grid.cellLists[17] = {0, 2};
    grid.cellLists[255] = {0x8000};
    return grid;
}

// Pairs a filled case with a bare one: a plane with two bounding planes beside one with none, and
// a zone of three planes beside an empty zone. Both the loops over planes and their zero-length
// case are reached from one seed.
kit::FileTriggerGeometry triggerGeometry()
{
    kit::FileTriggerGeometry geometry;
    geometry.planes.push_back({plane(0, 1, 0, 0, 10), 2, {plane(0, 0, 1, 0, -100), plane(0, 0, -1, 0, -100)}});
    geometry.planes.push_back({plane(0, 0, 1, 0, -50), 0, {}});
    geometry.zones.push_back({plane(0, 1, 0, 0, -200), plane(0, -1, 0, 0, -200), plane(0, 0, 0, 1, 0)});
    geometry.zones.push_back({});
    return geometry;
}

// A level that fills every section, with scripts that the rows point at.
kit::LevelWriter fullLevel()
{
    // Scripts are added before the rows that refer to them, because addScript returns the value
    // those rows have to carry. Keep that order when adding a section whose rows start a script.
    kit::LevelWriter w;
    w.setLevelFlags(0x0E);
    w.setAmbient({10, 20, 30}, {1, 2, 3});
    w.setEventSound(0, 5);
    w.setActorSound(2, 3, 7);
    w.setHeroAnimationModel(1);
    w.setLevelEffect(0, 0);
    // Nine bytes in three instructions: 4 with the four-byte little-endian operand 1, then 18 with
    // the two-byte operand 0, then 20 with no operand.
    const Bytes code{4, 1, 0, 0, 0, 18, 0, 0, 20}; // push 1, call native 0, end
    const std::uint32_t script = w.addScript(code, 8);
    const std::uint32_t second = w.addScript(code);
    w.setScripts(static_cast<std::int32_t>(script), static_cast<std::int32_t>(second), 0);
    // The script values are unsigned, and a braced list refuses to narrow them into signed fields;
    // hence the casts in the rows from here on.
    w.addTriggerRows({{-1, static_cast<std::int32_t>(script), 0}, {3, 0, static_cast<std::int32_t>(second)}});
    kit::FileZoneRow zone;
    zone.flags = 6;
    zone.enterScript = static_cast<std::int32_t>(script);
    zone.actionScript = static_cast<std::int32_t>(second);
    zone.items = {3, -1, 7, -1};
    // A default row follows the filled one, so the reader has to step over a complete row to reach
    // the next and also meets one that holds just the defaults. The objects below do the same.
    w.addZoneRows({zone, {}});
    w.addEntryPoints({{{0, 0, 0}, 1.5f, 1, 0, 100, static_cast<std::int32_t>(script)}, {{50, 60, 0}, 0, -2, 1, 0, 0}});
    kit::FileActor actor;
    actor.number = 1;
    actor.kind = 3;
    actor.progressSlot = 12;
    actor.position = {100, 200, 0};
    actor.pairs[0] = {1, 2};
    w.addActors({actor});
    kit::FileObject object;
    object.model = 2;
    object.flags = 0x84;
    object.partEffect = {0, -1, 1, -1};
    w.addObjects({object, {}});
    w.addSceneCharacters({{{1, 2, 3}, {0.5f, 0}, 1, 1, 0}});
    w.addEffectEmitters({{0, 1, {1, 2, 3}, {}, 4}});
    w.addAnimatedLights({{0, 1, {5, 6, 7}}});
    w.addLights({{{0, 0, 100}, {255, 200, 100}, {10, 10, 10}, 50, 300}});
    // Three nodes with lists of two, one and no numbers. The numbers stay within 0 to 2, the
    // indices of the three nodes.
    w.addPathNodes({{{0, 0, 0}, {1, 2}}, {{100, 0, 0}, {0}}, {{0, 100, 0}, {}}});
    w.addSpots({{1, 2, 3}, {4, 5, 6}});
    w.addWaypoints({{{10, 20, 0}, {}, 0.5f}});
    kit::FileFootstepTable footsteps;
    footsteps.column[0] = 4;
    footsteps.column[71] = 9;
    w.addFootstepTables({footsteps});
    w.addScriptEntries({{5, static_cast<std::int32_t>(script)}, {6, static_cast<std::int32_t>(second)}});
    w.addCollisionGrid(collisionGrid());
    w.addTriggerGeometry(triggerGeometry());
    // The empty text stands between two others, so reading the last one depends on stepping
    // correctly over a text of length zero.
    w.addTexts({"The door is locked.", "", "A note"});
    return w;
}

// Effects with a sprite and tracks of every kind.
std::vector<kit::FileEffect> effects()
{
    // The sprite's stored words must match its size: 4 x 4 needs the 16 words given below, and the
    // 8 x 4 sprite of the second effect needs 32.
    kit::FileEffect sparks;
    sparks.particleCount = 16;
    sparks.particleLife = 400;
    sparks.emissionPeriod = 20;
    sparks.randomStartAngle = 1;
    sparks.drawStyle = 2;
    sparks.spriteWidth = 4;
    sparks.spriteHeight = 4;
    sparks.spriteFlags = 1;
    sparks.spriteStored = std::vector<std::uint16_t>(16, 0xF81F);
    // One track for each kind from 0 to 11, so a single instance runs through twelve kinds. The
    // last number of each key rises, 0, 100, 300, and stays below the particle life of 400. The
    // effect target's updates add up to 300.
    for (std::int32_t kind = 0; kind <= 11; ++kind) {
        sparks.tracks.push_back(kit::fileTrack(kind, {{{1.0f, 2.0f, 3.0f}, 0},
                                                      {{0.5f, -1.0f, 0.25f}, 100},
                                                      {{2.0f, 0.0f, 1.0f}, 300}}));
    }
    kit::FileEffect smoke;
    smoke.particleCount = 4;
    smoke.followsSource = 1;
    smoke.spriteWidth = 8;
    smoke.spriteHeight = 4;
    smoke.spriteStored = std::vector<std::uint16_t>(32, 0x8421);
    smoke.tracks.push_back(kit::fileTrack(6, {{{255, 128, 0}, 0}, {{0, 0, 255}, 200}}));
    return {sparks, smoke};
}

// The first animation has a track for each kind from 0 to 8, with keys at 0, 400 and 900 inside
// its length of 1000. The second has one track with a single key, the case where there is no
// second key to blend towards.
std::vector<kit::FilePropertyAnimation> propertyAnimations()
{
    kit::FilePropertyAnimation light;
    light.length = 1000;
    light.startValue = 4096;
    for (std::int32_t kind = 0; kind <= 8; ++kind)
        light.tracks.push_back(kit::fileTrack(kind, {{{1, 200, 30}, 0}, {{0, 10, 255}, 400}, {{1, 0, 0}, 900}}));
    kit::FilePropertyAnimation part;
    part.length = 50;
    part.tracks.push_back(kit::fileTrack(2, {{{3, 0, 0}, 10}}));
    return {light, part};
}

// One body holds both the effects and the property animations. It is shared by the seeds of
// several targets (chunk, level_file, effect_file and property_animation), so a change here
// changes all of those.
Bytes effectBody()
{
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects());
    kit::addPropertyAnimations(body, propertyAnimations());
    return body.data();
}

// A G3DB body of named textures: a square one and a strip of two tiles.
Bytes namedTextureBody(std::string_view name)
{
    kit::G3dbBodyWriter body;
    // Sixteen different texels for a 4 x 4 picture. With i up to 15 the channels stay in range for
    // 5, 6 and 5 bits: red reaches 15, green 30, and blue runs from 31 down to 16.
    std::vector<std::uint16_t> square(16);
    for (std::uint16_t i = 0; i < 16; ++i)
        square[i] = kit::rgb565(i, 2 * i, 31 - i);
    kit::addNamedTexture(body.bytes(), name, 4, 4, 1, kit::twiddle(square, 4));
    // 8 x 4 is twice as wide as it is high, so the 32 texels are twiddled as two 4 x 4 tiles side
    // by side and not as one square.
    std::vector<std::uint16_t> strip(32, kit::argb1555(true, 31, 0, 0));
    kit::addNamedTexture(body.bytes(), "GLOW", 8, 4, 0, kit::twiddleStrip(strip, 8, 4));
    // Four equal texels read the same in any order, so this texture needs no twiddling before it
    // is stored.
    kit::addNamedTexture(body.bytes(), "LINE", 2, 2, 0, std::vector<std::uint16_t>(4, 0xFFFF));
    return body.data();
}

// A body whose offset 0 holds a model texture entry, plain or vector-quantised.
Bytes modelTextureBody(bool quantised)
{
    kit::ByteWriter body;
    const std::uint32_t side = 8;
    Bytes data;
    if (quantised) {
        // A code book of 256 entries with four texels each. One index stands for a 2 x 2 block, so
        // an 8 x 8 texture takes 4 x 4 = 16 indices. They step by 7 and end at 105, well inside
        // the book.
        std::array<std::array<std::uint16_t, 4>, 256> codeBook{};
        for (std::size_t i = 0; i < 256; ++i)
            codeBook[i] = {static_cast<std::uint16_t>(i), 0xFFFF, 0, static_cast<std::uint16_t>(i << 8)};
        std::vector<std::uint8_t> entries(16);
        for (std::uint8_t i = 0; i < 16; ++i)
            entries[i] = static_cast<std::uint8_t>(i * 7);
        data = kit::vectorQuantisedData(codeBook, entries, side);
    } else {
        // 64 texels whose values step by 1021. The largest, 63 x 1021 = 64323, still fits 16 bits,
        // so no two texels are equal.
        std::vector<std::uint16_t> texels(side * side);
        for (std::uint16_t i = 0; i < texels.size(); ++i)
            texels[i] = static_cast<std::uint16_t>(i * 1021);
        data = kit::wordBytes(kit::twiddle(texels, side));
    }
    // The header goes in before the data, since the entry has to begin at offset 0 of the body.
    // The format number and the data must be chosen by the same flag: 4 goes with the code book, 1
    // with plain twiddled texels.
    kit::writeTextureHeader(body, side, side, quantised ? 4 : 1, 48, true, 48);
    body.bytes(data);
    return body.data();
}

// Takes the file by value and returns the longer copy, so a file built once can be extended for
// one seed without changing what other seeds write.
Bytes withTail(Bytes file, std::span<const std::uint8_t> tail)
{
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

kit::FileCamera camera(bool glass)
{
    kit::FileCamera c;
    c.position = {100, -200, 150};
    c.angles = {0.1f, 0.0f, 0.3f};
    c.fieldOfView = 1.0f;
    c.shadowLightValues = {1, 2, 300, 0, 5, -1, 2, 250, 0, 7};
    // Two rows of three vertices: x is -100, 0, 100 in each row, y rises by 10 a vertex from 300
    // to 350, and z is -50 for the first row and 50 for the second. Vertex 4, for example, is (0,
    // 340, 50).
    for (int i = 0; i < 6; ++i) {
        const float x = static_cast<float>(i % 3) * 100 - 100;
        c.vertices.push_back({{x, 300.0f + 10 * static_cast<float>(i), i < 3 ? -50.0f : 50.0f}, x / 640, 0.5f});
    }
    // The first six indices zigzag between the two rows, and the last three run along the first
    // row. The polygons' start and count, (0, 6) and (6, 3), cover the nine indices without gap or
    // overlap. Each index must stay below the six vertices above.
    c.indices = {0, 3, 1, 4, 2, 5, 0, 1, 2};
    c.polygons = {{0, 0, 6}, {1, 6, 3}};
    if (glass) {
        kit::FileCameraGlass g;
        // Width 60 and height 45 are below the 80 x 60 the camera target keeps, so this seed's
        // rectangle goes to the mask as written, without being narrowed.
        g.rect = {100, 80, 60, 45};
        g.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        c.glass = g;
    }
    return c;
}

kit::ViewPicture viewPicture(std::uint16_t width, std::uint16_t height)
{
    kit::ViewPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t{width} * height);
    // Each pixel is its row number XOR its column number, cut to eight bits: row 3, column 5 gives
    // 6. A width of 0 never reaches the division, because the picture then has no pixels.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>((i / width) ^ (i % width));
    // All 256 entries are filled, so whatever byte a pixel holds names a colour. Entry 10, for
    // instance, is (10, 245, 7).
    for (std::size_t i = 0; i < 256; ++i)
        picture.palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
    return picture;
}

kit::PeWriter executable()
{
    kit::PeWriter pe;
    pe.section();
    std::vector<std::string> menu;
    // The number of texts matters: the executable-image target accepts either no menu at all or
    // exactly kMenuTextCount entries, so a table of another length would not count as a found
    // menu.
    for (int i = 0; i < 43; ++i)
        menu.push_back("Menu text " + std::to_string(i));
    kit::writeMenuTexts(pe, menu);
    kit::writeDocumentMap(pe, std::vector<kit::DocumentRow>{{"\\book\\docplate", {0, 1, 2}}, {"\\int\\map1", {3}}});
    kit::writeVoiceArchives(pe, std::vector<std::array<std::string, 16>>{{"HA_ING_12", "HA_ING_13", ""}, {"B_01"}});
    pe.section();
    std::string captions;
    // Appending the character '\0' keeps the zero that ends each caption; appending the literal
    // "\0" would add nothing. The s suffix on the two literals below serves the same end, since
    // without it each would stop at its first zero.
    for (int i = 0; i < 14; ++i)
        captions += "Caption " + std::to_string(i) + '\0';
    captions += "%s,%s\0\0\0%s\0\0???"s;
    captions += "junk\0Saved data\n\0quick\0Saved.\0\0Quick saved.\0"s;
    pe.bytes(textBytes(captions));
    return pe;
}

kit::SoundTables soundTables()
{
    kit::SoundTables tables;
    tables.sampleTables = {{{0, "a_action", 0x46AC4400}, {3, "loop01", 0x46AC4400}, {0, "", 0}},
                           {{0, "step01", 0x462C4400}}};
    // The second bank mixes small pairs with -1 and 5. Those two numbers lie outside both the two
    // sample tables above and the rows of either, so the catalogue reader also meets pairs that
    // match nothing there.
    tables.banks = {{"book\\docplate.", {{0, 0}, {0, 1}}}, {"levels\\3\\hero.", {{1, 0}, {0, -1}, {5, 5}}}};
    tables.firstInstruments = {{0, "bass01c", 0x45000000}, {3, "pad02", 0x45800000}};
    tables.secondInstruments = {{0, "drum01", 0x45000000}};
    std::vector<std::uint8_t> kinds(128, 1);
    kinds[5] = 2;
    tables.songs = {{"act_b12.", kinds}, {"act_c01.", std::vector<std::uint8_t>(128, 2)}};
    return tables;
}

// Assembles one of five small programs, each aimed at another group of opcodes. Labels may be used
// before they are placed, as "sub" and "out" are. Values from 4 up give the last program.
std::vector<std::uint8_t> scriptProgram(int which)
{
    kit::ScriptAssembler a;
    a.block(16);
    switch (which) {
    case 0:
        // Adds 1 to shared integer 0 and jumps back while it is below 100. Started from 0, the
        // body runs 100 times: the comparison first fails when the value is 100, and the program
        // falls through to End.
        a.label("loop").op(Op::LoadSharedInt, 0).pushInt(1).op(Op::Add).op(Op::StoreSharedInt, 0);
        a.op(Op::LoadSharedInt, 0).pushInt(100).op(Op::Less).opTo(Op::JumpIfTrue, "loop").op(Op::End);
        break;
    case 1:
        // Reserves four bytes, then pushes the arguments. Drop 132 removes them after the call: 4
        // bytes for the integer and 128 for the text. What remains on top is the reserved word,
        // which the next line stores in a variable.
        a.op(Op::Reserve, 4).pushInt(3).pushText("door").callNative(0).op(Op::Drop, 132);
        a.op(Op::StoreVarInt, 4).callNative(2).callNative(1).callNative(6).callNative(4).op(Op::End);
        break;
    case 2:
        // Joins two texts, stores the result, then compares it with itself by loading it twice.
        // The lines below pass a text through variable and frame storage; Drop 128 at the end
        // takes off the one text still on the stack.
        a.pushText("left").pushText("right").op(Op::Concat).op(Op::StoreSharedText, 10);
        a.op(Op::LoadSharedText, 10).op(Op::LoadSharedText, 10).op(Op::TextEqual).op(Op::StoreVarInt, 0);
        a.pushText("a").op(Op::StoreVarText, 8).op(Op::LoadVarText, 8).op(Op::SetFrame).op(Op::LoadFrameText, 0);
        a.op(Op::StoreFrameText, 0).op(Op::Drop, 128).op(Op::End);
        break;
    case 3:
        // The caller pushes 7 and drops those four bytes itself after the call. The subroutine
        // replaces the integer at frame offset 8 by its remainder after division by 3, which for 7
        // is 1. PushFrame and PopFrame must stay paired around that, before Return.
        a.pushInt(7).opTo(Op::Call, "sub").op(Op::Drop, 4).op(Op::End);
        a.label("sub").op(Op::PushFrame).op(Op::SetFrame).op(Op::LoadFrameInt, 8).pushInt(3).op(Op::Modulo);
        a.op(Op::StoreFrameInt, 8).op(Op::PopFrame).callNative(5).op(Op::Return);
        break;
    default:
        a.pushInt(1).op(Op::StoreSharedBit, 40, 3).op(Op::LoadSharedBit, 40, 35).op(Op::Not).op(Op::Negate);
        // Written as a subtraction because 2147483648 does not fit an int, so its negation could
        // not be given as an int literal. The result is the smallest 32-bit integer, an edge
        // operand for Divide.
        a.pushInt(-2147483647 - 1).op(Op::Divide).op(Op::ClearTop, 4).op(Op::LoadVarInt, 12);
        a.pushInt(5).pushInt(6).op(Op::BitXor).op(Op::LogicalXor).op(Op::Multiply);
        a.opTo(Op::JumpIfFalse, "out").callNative(3).label("out").op(Op::End);
        break;
    }
    return a.finish();
}

// Builds the files that several targets share once, then goes through the targets one by one. Each
// write() belongs to the nearest target() above it, so a block must be moved together with its
// target() line. An exception from any step leaves the folders already written in place.
void writeSeeds(const fs::path& root)
{
    SeedFolder seeds(root);
    const kit::LevelWriter level = fullLevel();
    const Bytes levelFile = level.file(2);
    const Bytes effectLevel = kit::levelFileWithBody(effectBody());
    const Bytes effectModel = kit::modelFileWithBody(effectBody());
    const Bytes fullModel = kit::modelFile({duskward::fullModelObject()});
    const Bytes riggedModels = kit::modelFile({duskward::riggedModelObject(6, 3, 5), duskward::fullModelObject()});

    kit::WeapFile weapon;
    weapon.modelIndex = 1;
    weapon.kind = 2;
    weapon.byteIndices = {0, 1, 255, 255, 2, 255, 255};
    weapon.pairs[0] = {1, 0};
    weapon.pairs[1] = {3, 1};
    weapon.pairs[5] = {1, 1};
    weapon.rows = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, 10, -1, -1, -1, -1, -1, -1, -1, -1}};
    weapon.secondBlock = kit::WeapSecondBlock{2, {0, 255, 1}, {{{1, 0}, {3, 0}}}};
    // The tail puts a G3DB chunk of named textures behind the weapon record, and the hand file
    // below gets the same. The searches for that chunk thus have something to find after the first
    // chunk.
    weapon.tail = kit::g3dbChunk(namedTextureBody("FLARE"));
    const Bytes weaponFile = kit::weapFile(weapon);
    kit::HandFile hand;
    hand.colour = {100, 90, 80};
    hand.beamWord = 0x00FFEEDD;
    hand.values = {1, 2, 3};
    hand.beamMode = 2;
    hand.tail = kit::g3dbChunk(namedTextureBody("FLARE"));
    const Bytes handFile = kit::handFile(hand);

    kit::ScreenWriter screen;
    const std::vector<kit::GlyphRow> glyphs{{0, 8, 10, 9}, {0, 16, 10, 0}, {12, 6, 22, 7}, {12, 14, 22, 0}};
    // The second element has a name like the font's but holds plain text, so the reader also meets
    // an element that is no glyph table.
    screen.font("font1", glyphs).element("panel", textBytes("not a font"));
    screen.text("Inventory").text("Examine").text("");
    screen.dataText("1\n2\n3\n").dataText("1,2,3,4\r\n5,6,7\n").dataText("10,Key,1\n11,Map\n");
    std::vector<std::uint16_t> pixels(16 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = kit::pixel1555(static_cast<unsigned>(i % 32), 3, 9, i % 2 == 0);
    // The first bitmap has 16 x 8 = 128 words. The second has 4 x 2 = 8 words while its second
    // size is 3 x 2, so the two sizes of a bitmap are seen both equal and different.
    screen.bitmap({"font1", 16, 8, 16, 8, pixels}).bitmap({"back", 4, 2, 3, 2, std::vector<std::uint16_t>(8, 0x8000)});
    kit::ScreenWriter mapScreen;
    const std::array<std::array<std::uint16_t, 3>, 3> doors{{{0x1004, 0, 0x0102}, {0x2005, 0x7FFF, 0x0203}, {1, 2, 0}}};
    const std::string doorText = kit::mapDoorText(doors);
    mapScreen.text("Map").dataText(doorText).dataText("1,2;3\n4").dataText("1,2,3\n4,5,6").dataText("7").dataText("8,9");

    seeds.target("chunk");
    seeds.write("level", levelFile);
    seeds.write("level-with-body", effectLevel);
    seeds.write("model", effectModel);
    seeds.write("camera", kit::cameraFile(camera(true)));
    seeds.write("weapon", weaponFile);
    seeds.write("hand", handFile);
    seeds.write("screen", screen.file(1));

    seeds.target("level_file");
    seeds.write("full", levelFile);
    seeds.write("empty", kit::LevelWriter().file());
    seeds.write("with-body", withTail(level.file(), kit::g3dbChunk(effectBody())));

    seeds.target("collision_grid");
    {
        kit::LevelWriter w;
        const std::uint32_t at = w.addCollisionGrid(collisionGrid());
        // The target reads the section's offset from the first word of its input. That offset is
        // known only after the grid has been added, so the word is patched afterwards; without it
        // the reader would not be sent to the grid.
        w.payload().patchU32(0, at);
        seeds.write("grid", w.payloadBytes());
        kit::LevelWriter before;
        const std::uint32_t first = before.addCollisionGrid(collisionGrid(), kit::LevelWriter::SectionHeader::beforeTables);
        before.payload().patchU32(0, first);
        seeds.write("header-first", before.payloadBytes());
    }

    seeds.target("trigger_zones");
    {
        kit::LevelWriter w;
        const std::uint32_t at = w.addTriggerGeometry(triggerGeometry());
        w.payload().patchU32(0, at);
        seeds.write("geometry", w.payloadBytes());
    }

    seeds.target("camera_view");
    seeds.write("glass", kit::cameraFile(camera(true)));
    seeds.write("plain", kit::cameraFile(camera(false)));

    seeds.target("view_image");
    seeds.write("base", kit::viewImageFile(viewPicture(1024, 512)));
    {
        const kit::ViewPicture odd = viewPicture(640, 480);
        seeds.write("not-powers-of-two", kit::viewImageFileStored("VRAM", 640, 480, odd.pixels, odd.palette));
    }

    seeds.target("picture");
    {
        // The stored grid of 8 x 6 = 48 words is larger than the 7 x 5 picture in it, so the
        // reader has to skip the spare column and row. The word values reach 47 x 1365 = 64155 and
        // fit 16 bits.
        kit::VrmPicture vrm;
        vrm.stride = 8;
        vrm.rows = 6;
        vrm.width = 7;
        vrm.height = 5;
        vrm.signatureAt = 4;
        for (std::uint16_t i = 0; i < 48; ++i)
            vrm.words.push_back(static_cast<std::uint16_t>(i * 1365));
        seeds.write("vrm", 0, kit::vrmFile(vrm));
        kit::PvrTexture font;
        font.width = 64;
        font.height = 64;
        std::vector<std::uint16_t> texels(64 * 64);
        for (std::size_t i = 0; i < texels.size(); ++i)
            texels[i] = (i % 3 == 0) ? 0xFFFF : 0;
        font.stored = kit::twiddle(texels, 64);
        seeds.write("font", 1, kit::pvrFile(font));
    }

    seeds.target("image_file");
    {
        // Selector: bit 0 grey, bits 1-4 the resized size.
        const std::vector<std::uint32_t> grid = kit::gridPicture(24, 18, 6);
        const Bytes rgb = kit::rgbBytes(grid);
        // Worked selector: 0x0A is binary 01010, so bit 0 is clear (not grey) and bits 1-4 hold 5.
        // In the same way 0x04 holds 2, 0x06 holds 3 and 0x12 holds 9, while 1 asks for grey with
        // a size of 0.
        seeds.write("rgba.png", 0x0A, kit::pngFile(24, 18, grid));
        seeds.write("mask.png", 1, kit::pictureFile(kit::PictureFormat::Png, 24, 18, 1, Bytes(24 * 18, 128)));
        const Bytes greyAlpha(16 * 8 * 2, 200);
        seeds.write("grey-alpha.png", 0x04, kit::pictureFile(kit::PictureFormat::Png, 16, 8, 2, greyAlpha));
        seeds.write("photo.jpg", 0x12, kit::pictureFile(kit::PictureFormat::Jpeg, 24, 18, 3, rgb));
        seeds.write("plain.bmp", 0, kit::pictureFile(kit::PictureFormat::Bmp, 24, 18, 3, rgb));
        seeds.write("plain.tga", 0x06, kit::pictureFile(kit::PictureFormat::Tga, 24, 18, 3, rgb));
        // The header claims 100000 x 100000, ten thousand million pixels, a product that does not
        // fit 32 bits. It exercises the size limits rather than the decoding.
        seeds.write("forged.png", 0, kit::forgedPngHeader(100000, 100000));
    }

    seeds.target("texture");
    seeds.write("blink", 0, kit::levelFileWithBody(namedTextureBody("BLINK")));
    // Bytes(40, 0) with parentheses is forty zero bytes, the payload of a leading WEAP chunk. The
    // textures come after it, so they are reached only by a search that goes past the first chunk.
    seeds.write("balles", 2, withTail(kit::chunk("WEAP", Bytes(40, 0)), kit::g3dbChunk(namedTextureBody("BALLES"))));
    seeds.write("flare", 4, handFile);
    seeds.write("model-plain", 1, modelTextureBody(false));
    seeds.write("model-quantised", 1, modelTextureBody(true));

    seeds.target("model");
    seeds.write("full", fullModel);
    seeds.write("rigged", riggedModels);
    seeds.write("weapon", withTail(kit::chunk("WEAP", Bytes(40, 0)), kit::modelFile({duskward::fullModelObject()})));

    seeds.target("animation");
    seeds.write("full", fullModel);
    seeds.write("rigged", riggedModels);

    seeds.target("weapon_files");
    seeds.write("weapon", weaponFile);
    seeds.write("hand", handFile);

    seeds.target("effect_file");
    // The target tests bit 0 of the selector: 0 sends the rest to the level reader and 1 to the
    // model reader. Both files carry the same body, so only the container around the effects
    // differs.
    seeds.write("level", 0, effectLevel);
    seeds.write("model", 1, effectModel);

    seeds.target("property_animation");
    seeds.write("level", 0, effectLevel);
    seeds.write("model", 1, effectModel);

    seeds.target("executable_image");
    seeds.write("tables", executable().build());

    seeds.target("sound_catalogue");
    {
        kit::PeWriter pe;
        pe.section();
        kit::writeSoundTables(pe, soundTables());
        seeds.write("catalogue", pe.build());
    }

    seeds.target("voice_stream");
    seeds.write("speech", 0, kit::adxSpeech(22050, 200));
    // The lines vary on purpose: a full pair, a missing first number, a single number, and a pair
    // ended by \r\n.
    seeds.write("index", 1, kit::scrambleText("0,0\n,7\n12\n3,4\r\n"));

    seeds.target("locale_strings");
    seeds.write("strings", kit::localeFile(std::vector<std::u16string>{u"Abrir", u"Cerrar\r\nla puerta", u""}));
    seeds.write("names", "INT/MAP1.dat");

    seeds.target("screen_file");
    seeds.write("inventory", screen.file(1));
    seeds.write("map", mapScreen.file());

    seeds.target("screen_texts");
    seeds.write("three", "\x03[START]\r\nFirst\r\n[END]\r\n[START]\nSecond\nline\n[END]\n[START]\r\n\r\n[END]");
    // The text starts with a zero byte, so the s suffix is needed; without it the seed would be
    // empty.
    seeds.write("none", "\0[START]\n[END]"s);

    seeds.target("map_data");
    {
        kit::MapFileRecord map;
        kit::MapMeshRecord room;
        room.kind = 2;
        room.rooms = 0x0102;
        room.vertices = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
        // The room has vertices 0 to 3, and its last face also lists 9 and 4, which name none of
        // them. The door's face does the same with 3 and 7 against three vertices.
        room.faces = {{0, 1, 2}, {0, 2, 3}, {0, 1, 9, 4}};
        kit::MapMeshRecord door;
        door.kind = 222;
        door.vertices = {{-5, -5}, {5, -5}, {0, 5}};
        door.faces = {{0, 1, 2, 3, 7}};
        map.meshes = {room, door};
        seeds.write("plan", kit::mapFile(map));
        seeds.write("numbers", "1,2;3\n 4 ,\r\n-7");
    }

    seeds.target("actor_tables");
    {
        const std::vector<kit::ActorKindBlock> blocks{kit::actorKindBlock("Crawler", 0, 10),
                                                      kit::actorKindBlock("Hound", 5, -3)};
        seeds.write("npc-carac", 0, textBytes(kit::npcCaracText(blocks)));
        const std::vector<std::string> pistol{"1", "Pistol", "1", "1", "6", "12", "2", "25", "0", "40", "41", "1"};
        const std::vector<std::string> knife{"0", "Knife", "0", "0", "0", "0", "0", "60", "1", "30", "-1", "0"};
        // The comment line stands between two rows of twelve fields, so the parser has to skip it
        // and still read the row behind it. The last row ends in a bare \n.
        seeds.write("weapons", 1,
                    textBytes(std::string(kit::kWeaponTableHeader) + kit::semicolonLine(pistol) + "; comment\r\n" +
                              kit::semicolonLine(knife, "\n")));
    }

    seeds.target("gunzip");
    seeds.write("level", kit::gzip(levelFile));
    seeds.write("text", kit::gzip(textBytes("language=1\ngame=/games/Gloamfen\n")));
    // A complete gzip file whose content is empty, which is a different case from an empty input.
    seeds.write("empty", kit::gzip(Bytes{}));

    seeds.target("script_machine");
    for (int which = 0; which < 5; ++which) {
        // Control byte: position 4 (the assembler's first block), the level stack, two argument
        // counts, steps and whole runs.
        const std::uint8_t control = static_cast<std::uint8_t>(4 | (which % 4) << 5 | (which == 0 ? 0x80 : 0));
        seeds.write("program-" + std::to_string(which), control, scriptProgram(which));
        // The same program again with bit 0x10 added to its control byte. Program 0 has 0x84 and
        // becomes 0x94; program 3 has 0x64 and becomes 0x74. Program 4 wraps to 0 in bits 5 and 6,
        // which leaves 0x04 and 0x14.
        seeds.write("puzzle-" + std::to_string(which), static_cast<std::uint8_t>(control | 0x10), scriptProgram(which));
    }

    seeds.target("scene_player");
    {
        // A radio message: a wait, a voice, a camera change and a pause; continuations forward.
        kit::SceneWriter radio;
        radio.sequence();
        // The second argument of latent() is the sequence to continue with, counted from 0. The
        // first sequence goes on to 1, both latent commands there to 2, and the one after that to
        // 3, so each sequence named has to be added further down.
        radio.latent(3, 1, {0, 40});
        radio.command(7, {0, 1, 0, 1});
        radio.sequence();
        radio.latent(13, 2, {0, 611});
        radio.latent(4, 2, {0, 1});
        radio.command(14, {0, 0x1234, 60, 0, 100, 100});
        radio.sequence();
        radio.command(42, {0, 64});
        radio.latent(33, 3, {1, 2});
        radio.sequence();
        radio.command(16, {0, 12});
        seeds.write("radio", radio.file());
        seeds.write("table-first", radio.file(true));
        // A scene of every type, half of them latent, each continuing to the next sequence.
        kit::SceneWriter every;
        every.sequence();
        // Types 0 to 55 get the same six arguments, even ones latent and odd ones not. The latent
        // ones name sequence 1, which is why a second sequence follows the loop.
        for (std::uint16_t type = 0; type <= 55; ++type) {
            if (type % 2 == 0)
                every.latent(type, 1, {1, 2, 1, 0, 4, 5});
            else
                every.command(type, {1, 2, 1, 0, 4, 5});
        }
        every.sequence();
        every.command(5);
        seeds.write("every-type", every.file());
    }

    seeds.target("settings");
    seeds.write("all", "effects=100\nmusic=64\ndialogue=127\nstereo=2\nfps=144\nvsync=0\nfullscreen=1\n"
                       "resolution=1080\nantialiasing=8\nsoftshadows=0\nhdbackgrounds=1\nlipsync=0\n"
                       "game=/games/Gloamfen\nkey.forward=200,17\nkey.back=208,-1\nkey.aim=257,29\n");
    // Edge values for the number parser: a leading space, a number past 64 bits, a negative one, a
    // key with three numbers where the seed above gives two, an empty value, and a line with
    // neither name nor value.
    seeds.write("odd", "effects= 99999999999999999999\r\nfps=5\nresolution=-3\nkey.use=1, 2,3\ngame=\n=\n");

    seeds.target("save_game");
    seeds.write("game", "DuskwardSave 1\nlabel Harrowell Level 30\nmusicfile \\midi\\harrowell\\intro_b1\n"
                        "musicchannel 0 100 90 2 0 intro_b1\nmusicheard 0 100 90\nhero 0\nlevel 30\ncamera 2\n"
                        "place 150.25 -20.5 3\nheading 1.57079637\nflashlight 1\nhands 1 0\nlife 75\n"
                        "levels 606020\nstory 0102\ndone -\nobjects 0307\nactors 3 1048577 8447 17 5 255 -1\n"
                        "pair 4 -9\nranked 2 110 3 111 1\nitems 3 79 1 126 4 94 1\nchosen 94\nnoted 2 5 9\n"
                        "clips 1 7 15\ntimers 1000 30001 -1 0\nvariables 00ff10\n");
    // Differs from the full save in form: \r\n line ends, an exponent in a coordinate, capital hex
    // digits, a hex run of odd length, and an item count of 300 with a single pair behind it.
    seeds.write("older", "DuskwardSave 1\r\nlife 42\r\nplace 123.457 -0.333333 1e+06\r\nitems 300 1 1\r\n"
                         "levels ABCDEF\r\nvariables abc\r\nweather rain\r\n");

    seeds.target("key_bindings");
    {
        const std::vector<std::int32_t> codes{200, 208, 203, 205, 57, 33, 42, 23, 50, 19, 46, 29};
        seeds.write("keys", kit::keysFile(codes));
        seeds.write("short", kit::keysFile(codes, 90));
        seeds.write("gzip", kit::gzip(kit::keysFile(codes, 96, 7)));
    }

    seeds.target("launcher_ini");
    seeds.write("ini", "language=1\ngame=/games/Gloamfen\n");
    // The game line comes twice and the second is empty, so the seed shows what a repeated key
    // does to a value already read.
    seeds.write("crlf", "language=9\r\ngame=C:\\Games\\Gloamfen\r\ngame=\r\n");

    seeds.target("crc_cache");
    // The folder line must equal kGameFolder in the cache target, which parses the seed for that
    // folder. The second entry's time is the smallest signed 64-bit number, and the last line has
    // no separators at all.
    seeds.write("cache", "folder=/games/Gloamfen\nlevels/1/hero|123456|133497123450000000|DEADBEEF\n"
                         "gloam4.exe|1036288|-9223372036854775808|0000ABCD\nbroken line\n");

    seeds.target("release_list");
    // The uploader object has a "name" of its own, set to null, inside an asset that also has one,
    // so the reader must keep nested objects apart. One digest is 64 hex digits in mixed case,
    // another is null.
    seeds.write("list",
                "[\n  {\n    \"tag_name\": \"v0.3.0\",\n    \"name\": \"Release 0.3.0\",\n    \"assets\": [\n"
                "      {\"id\": 100, \"name\": \"DuskwardRekindled-0.3.0-windows-x64.zip\", \"size\": 1234, "
                "\"uploader\": {\"login\": \"someone\", \"name\": null}, \"digest\": "
                "\"sha256:0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef\"},\n"
                "      {\"name\": \"notes.txt\", \"digest\": null}\n    ]\n  }\n]\n");

    seeds.target("install_journal");
    seeds.write("journal", "B 14 /tmp/Update/old\nE 1 12 Launcher.exe\nA 12 Launcher.exe\nE 0 9 extra.dll\n");
    // The last record announces 12 characters but ends after the ten of "Duskward.e", with no line
    // end, like a journal whose writing was interrupted.
    seeds.write("cut-short", "B 3 old\nE 1 12 Duskward.e");

    seeds.target("archive_listing");
    // The zero byte after the plain names is where the target splits its input, and the s suffix
    // keeps it and the verbose lines behind it. In a\\nb.txt the listing holds a backslash and the
    // letter n, not a line break.
    seeds.write("release", "Release/\nRelease/Launcher.exe\nRelease/a\\nb.txt\n\0"
                           "drwxr-xr-x  0 root root       0 Jan  1 00:00 Release/\n"
                           "-rw-r--r--  0 root root    1234 Jan  1 00:00 Release/Launcher.exe\n"
                           "lrwxr-xr-x  0 root root       0 Jan  1 00:00 Release/a\\nb.txt -> ../x\n"s);
}

} // namespace

// Exits with 2 for a bad command line and 1 when a seed or folder cannot be written, so a build
// step can tell failure from success. Filesystem errors derive from std::exception and end up in
// the same handler.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    try {
        writeSeeds(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
