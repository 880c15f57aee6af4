#pragma once
// A small game folder that the game program starts in: the levels folder with level 1 only and no
// front end, no sounds and no texts (unless a test gives level 1 its own), so that the program goes straight into the level. Level 1's
// file is named after the first hero's model and holds an entry point, an enter script and one
// shown object, followed by a G3DB chunk with the hero's body (level 1's files are where the
// heroes' bodies are read from). Its one view, view_00, has its lights-off and flashlight
// pictures and its camera file; the level is not lit, so the lights-off picture is the base.
//
// Both pictures of the view hold the same pattern of 80 x 80 blocks, each of its own colour, so
// that a screenshot shows where the picture landed whatever mix of the two layers the light
// level asks for.
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

inline constexpr std::int32_t kStartLevel = 1;
inline constexpr std::int32_t kStartView = 0;
inline constexpr int kStartBlock = 80; // picture pixels per block side
// The camera: 100 units above the floor looking along +y, focal length 640 picture pixels.
inline constexpr float kStartCameraHeight = 100.0f;
inline constexpr float kStartFocalLength = 640.0f;
// The hero's entry on the floor, and where the camera sees it on the 640 x 480 picture. It lies
// more than 500 units from the origin, so that the state tracer's first line does not count the
// step from there as walking.
inline constexpr std::array<float, 3> kStartEntry{100.0f, 800.0f, 0.0f};
inline constexpr std::array<int, 2> kStartEntryOnPicture{400, 320};
// The level's one object (shown, drawn from model 0).
inline constexpr std::array<float, 3> kStartObject{-50.0f, 600.0f, 0.0f};
// The enter script stores this value in the first shared int of the level scripts.
inline constexpr std::int32_t kStartEnterMark = 2409;
// The hero's body: the object of the level file's G3DB chunk with the most points.
inline constexpr std::uint32_t kStartHeroPoints = 12;

// (red, green, blue) of the view at pixel (x, y) of its 640 x 480 picture.
std::array<std::uint8_t, 3> startViewColour(int x, int y);

// What a test gives level 1 in place of the usual: the code of its enter script (the bytes of one
// block without its header, as kit::scriptCode writes them; empty: the script that stores
// kStartEnterMark) and the level's texts (empty: none).
struct StartLevelScripts {
    std::vector<std::uint8_t> enterScript;
    std::vector<std::string> texts;
};

// What the start folder's level may add to its scene; by default none of it, and the folder is as
// described above.
struct StartScene {
    // The object is a block (kit::blockObject, kStartBlockSide wide and high, of colour
    // kStartBlockColour) drawn as a model (flags 6): a textured part and a shadow mesh.
    bool drawnObject = false;
    std::array<std::uint8_t, 3> darkAmbient{}; // the level's ambient colour while it is not lit
    // The view's shadow light for the level with its lights off: x, y, z, an unused value and the
    // floor offset.
    std::array<float, 5> shadowLight{};
    // Level 1 also has view kWalkView, the same view as view 0 in the colours of `walkViewColour`.
    bool secondView = false;
    // A lamp of the level (its lights-off colour, as the level is not lit); none while its radius
    // is 0.
    std::array<float, 3> lampPlace{};
    std::array<std::uint8_t, 3> lampColour{};
    std::int16_t lampInnerRadius = 0;
    std::int16_t lampRadius = 0;
    // The hero holds a flashlight: his body has a left hand bone (kStartHand, no points), the hand
    // variant "lefthand/harrowell/hand1" is a hand file with a light (white spot, beam mode 0) and
    // a small model, and the view's depth mesh is the floor as a grid of kStartFloorSquare squares,
    // so that the light map shows the beam on the picture.
    bool flashlight = false;
    // A scene character in state 0 at kStartCharacter, facing +y, drawn from a block of its own
    // (kStartBlockSide wide and high, of colour kStartCharacterColour), the level model after the
    // hero's body.
    bool sceneCharacter = false;
    // An active creature of kind 0 at kStartActor, facing +y (toward the hero's entry, straight
    // ahead of it, so that it does not turn), drawn from a block of colour kStartActorColour, the
    // last level model. Its model has no animations: it cannot move.
    bool activeActor = false;
    // An effect emitter without end at kStartParticle whose effect (the level's only one) keeps one
    // particle still there: no velocity, a life of kStartParticleLifeMs, size kStartParticleSize,
    // added (blend 1) from a plain sprite of colour kStartParticleColour, 8 texels a side.
    bool stillParticle = false;
    // The hero's body is a head carrying mouth template 0 (kit/head_writer.h) whose head bone
    // holds it far in front of his feet, at kStartHeadPivot from them, so that the camera sees
    // its mouth from close by (from behind the face, which looks along +y as the hero does).
    bool talkingHead = false;
};
inline constexpr std::array<float, 3> kStartParticle{-75.0f, 400.0f, 125.0f};
inline constexpr std::int32_t kStartParticleSize = 153600; // 30 picture pixels to each side at depth 400
inline constexpr std::int32_t kStartParticleLifeMs = 10000000;
inline constexpr std::uint16_t kStartParticleColour = rgb565(8, 16, 4);
// The hero's left hand at rest: its place above the hero's feet and the pivot it turns about.
inline constexpr std::array<float, 3> kStartHand{-15.0f, 0.0f, 80.0f};
inline constexpr float kStartFloorSquare = 50.0f;
inline constexpr float kStartBlockSide = 50.0f;
inline constexpr std::uint16_t kStartBlockColour = rgb565(12, 21, 6);
inline constexpr std::array<float, 3> kStartCharacter{-150.0f, 700.0f, 0.0f};
inline constexpr std::uint16_t kStartCharacterColour = rgb565(20, 10, 24);
inline constexpr std::array<float, 3> kStartActor{100.0f, 500.0f, 0.0f};
inline constexpr std::uint16_t kStartActorColour = rgb565(8, 40, 16);

// Writes the levels folder into the game folder `gameFolder` of `folder` (relative to it; empty:
// `folder` itself is the game folder), with the test's own enter script and texts, or with more
// in its scene.
void writeStartFolder(const TempFolder& folder, const std::string& gameFolder = "",
                      const StartLevelScripts& scripts = {});
void writeStartFolder(const TempFolder& folder, const std::string& gameFolder, const StartScene& scene);

// The start folder made for walking (`writeWalkFolder`). The hero's body has an idle animation
// (number 0) and a walk (number 1) whose root channel carries it forward, along +y from the entry,
// kWalkUnitsPerMs units per millisecond; the empty right hand, "weapon/harrowell/righthd", holds
// the animation rows that play them. Level 1 also has a flat collision floor; trigger plane 0 lies
// across the walk at y = kWalkTriggerY, its front toward the entry, and its entering script asks
// for camera kWalkView (native 3 with that argument); zone 0 holds y >= kWalkZoneY. View
// kWalkView shows the view of view 0 in a pattern of its own.
inline constexpr float kWalkUnitsPerMs = 0.3f;
inline constexpr float kWalkTriggerY = 870.0f;
inline constexpr float kWalkZoneY = 920.0f;
inline constexpr std::int32_t kWalkView = 1;
inline constexpr std::uint16_t kCameraRequestNative = 3;

// (red, green, blue) of view kWalkView at pixel (x, y) of its 640 x 480 picture.
std::array<std::uint8_t, 3> walkViewColour(int x, int y);

void writeWalkFolder(const TempFolder& folder, const std::string& gameFolder = "");

// The walk folder whose level also lives (`writeLivelyWalkFolder`): an effect emitter, an
// animated light and the level's ambient effect, with their effects and one property animation in
// level 1's G3DB chunk, and the object's part 0 playing that animation. Its enter script, in
// place of the usual, sets the emitter emitting without end, switches the light and the ambient
// effect on and asks the object's part 0 to start, which blends the object in mode
// kLivelyBlendMode.
inline constexpr std::int32_t kLivelyBlendMode = 2;

void writeLivelyWalkFolder(const TempFolder& folder, const std::string& gameFolder = "");

// The walk folder with a creature of kind 0 (`writeCreatureFolder`): it stands kCreatureAhead
// units ahead of the hero's entry, facing him, drawn from level model kCreatureModel (the third
// object of level 1's G3DB chunk, after the object's and the hero's). That model has an idle
// (number 1, looping), a rearing (number 16, played once) and a walk (number 2, looping) whose
// root channel carries it forward kCreatureUnitsPerMs units per millisecond. "NpcCarac.csv" gives
// kind 0 a row named kCreatureKindName whose value j is 10 + j (life 11, a hit of 12).
inline constexpr float kCreatureAhead = 1000.0f;
inline constexpr std::int16_t kCreatureModel = 2;
inline constexpr float kCreatureUnitsPerMs = 0.8f;
inline constexpr std::uint16_t kCreatureIdleFrames = 400;
inline constexpr std::uint16_t kCreatureRearFrames = 200;
inline constexpr const char* kCreatureKindName = "Stalker";

// Or, in the creature folder behind a wall: a creature of kind 2 (behaviour 2, with a row named
// kCreatureKindName in "NpcCarac.csv" as well) at the same place, behind an L-shaped wall of level
// 1's collision grid: across y = kCreatureWallY from the grid's west edge to x = kCreatureWallEnd,
// then along x = kCreatureWallEnd from there to y = kCreatureWallFoot, solid from both sides. The
// level's path nodes lead round it, linked both ways one to the next: from the node by the
// creature east, then south past the wall's foot and west to the node by the hero. The
// creature's idle blends into its walk over kCreatureBlendMs (a transition of its model).
//
// Or the creature of kind 0 ahead that strikes: its model also has a strike (number 6,
// kCreatureStrikeFrames played once) whose hit event at frame kCreatureStrikeEventFrame reaches
// kCreatureStrikeReach units, and its row in "NpcCarac.csv" has the values 40 + j (a hit of
// kCreatureStrikeDamage), so that three blows take the hero's life of 100. It walks at
// kCreatureStrikingUnitsPerMs, slowly enough to turn toward the hero while it comes near, and its
// lunge (number 4, kCreatureLungeFrames played once) carries it forward at that speed.
enum class CreatureSetting { kindZeroAhead, behindWall, striking };
inline constexpr float kCreatureWallY = 1300.0f;
inline constexpr float kCreatureWallEnd = 1000.0f;
inline constexpr float kCreatureWallFoot = 1000.0f;
inline constexpr std::array<std::array<float, 3>, 4> kCreatureRoute{
    {{100.0f, 1700.0f, 0.0f}, {1300.0f, 1700.0f, 0.0f}, {1300.0f, 900.0f, 0.0f}, {100.0f, 900.0f, 0.0f}}};
inline constexpr std::uint16_t kCreatureBlendMs = 300;
inline constexpr std::uint16_t kCreatureStrikeFrames = 300;
inline constexpr std::uint16_t kCreatureStrikeEventFrame = 150;
inline constexpr std::uint16_t kCreatureStrikeReach = 150;
inline constexpr std::int32_t kCreatureStrikeDamage = 42;
inline constexpr float kCreatureStrikingUnitsPerMs = 0.25f;
inline constexpr std::uint16_t kCreatureLungeFrames = 500;

void writeCreatureFolder(const TempFolder& folder, const std::string& gameFolder = "",
                         CreatureSetting setting = CreatureSetting::kindZeroAhead);

// The start folder with sounds (`writeSoundFolder`). "gloam4.exe" holds the sound tables: level 1's
// bank "levels\1\harrowell01." lists the samples kSoundBankSamples, and the first instrument
// table's instrument 0 is "bass01c" at its own rate. "Sound2" holds a WAV file for every one of
// them but kMissingSample. The song file kSoundSong holds the sequence kSoundSequence: section 0
// plays a note and loops; a marker of section 0 sends a sequence that was asked for section 1
// there, whose note then loops. The enter script loads the song (native 93), plays the sequence
// at full level (94; the first channel, 0), selects section 1 on channel 0 (51) and plays sounds
// 0 and 1 of the level's list (45).
inline constexpr const char* kSoundSong = "\\midi\\kit\\theme";
inline constexpr const char* kSoundSequence = "theme";
inline constexpr std::array<const char*, 4> kSoundBankSamples = {"door1", "wind", "step2", "wind"};
inline constexpr const char* kMissingSample = "wind";

void writeSoundFolder(const TempFolder& folder, const std::string& gameFolder = "");

// The start folder with voice lines (`writeVoiceFolder`): "Xa.txt" lists entries 0 and 1 of
// archive 0 as lines 0 and 1, "xa\Xa00.xa" holds both as ADX streams, "gloam4.exe" names entry 0
// "HA_ING_12" (after the catalogue's anchors) and "Dialog\HA_ING_12.wav" overrides it. The enter
// script says lines 0 and 1 (native 84).
inline constexpr std::uint16_t kPlayVoiceNative = 84;

void writeVoiceFolder(const TempFolder& folder, const std::string& gameFolder = "");

// The start folder whose hero is a talking head (`writeLipSyncFolder`, StartScene::talkingHead):
// its enter script says line 0 (native 84), entry 1 of archive 0, named kLipSyncVoiceName in the
// executable and overridden by "Dialog\HA_LIPS.wav" (the first hero's dialogue): a loud square
// wave of kLipSyncVoiceSeconds. The head's pivot is at kStartHeadPivot from the hero's feet
// (model space, the hero facing +y); its face points are the first kStartHeadFacePoints points of
// the head bone, which begins at kStartHeadFirstPoint.
inline constexpr std::array<float, 3> kStartHeadPivot{-90.0f, -720.0f, 96.0f};
inline constexpr std::uint32_t kStartHeadFirstPoint = 4;
inline constexpr std::uint32_t kStartHeadFacePoints = 66;
inline constexpr const char* kLipSyncVoiceName = "HA_LIPS";
inline constexpr double kLipSyncVoiceSeconds = 2.0;

void writeLipSyncFolder(const TempFolder& folder, const std::string& gameFolder = "");

} // namespace kit
