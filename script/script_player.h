#pragma once
// The level-script player, the `Viewer` member `scripts`: the host of the current level's
// scripts.
//
// It owns the game's `ProgressState`, the 1048 bytes of shared memory common to all level scripts
// (saved with the game as its script variables), 16 script contexts with 2560-byte stacks and the
// table of 203 native operations. The world starts scripts by entry id (level entries, music
// markers, the radio handler, timers, the shot entry, an actor going down) or by code position
// (trigger planes, zones, entry points); `update` counts the 16 timers down and runs every active
// context once per world frame.
//
// Natives change game state directly or through the `ScriptWorld`. What only the world or a
// screen can carry out they leave here as requests: single requests (camera, level, hero
// placement, scene) and queues (world, sound and music commands, given items), which the world
// takes once per frame with the take operations; and the question, message, picture, puzzle and
// movie requests, which their screens read and answer while a native waits for them (returning
// Retry each frame).
//
// A context keeps a raw pointer into the attached level's script bytes, and the level data
// belongs to the `Viewer`: attach the new level (or none) before the old level's data is
// refilled or dropped, so that no context is left on bytes that changed.
#include "script/script_machine.h"
#include "data/actor_tables.h"
#include "data/inventory.h"
#include "data/progress_state.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace duskward {

class ScriptWorld;
struct LevelData;

inline constexpr std::size_t kScriptContextCount = 16;
inline constexpr std::size_t kLevelNativeSlotCount = 203;
inline constexpr std::size_t kLevelSharedMemorySize = 1048;
// Timers below this index belong to the level and stop whenever a level is attached; the others
// run across levels.
inline constexpr std::size_t kLevelTimerCount = 8;
inline constexpr std::int32_t kDefaultRadioMessage = 103;
// The radio message that plays when the queue is empty, by the current hero (index 0 or 1).
inline constexpr std::int32_t kFirstHeroRadioMessage = kDefaultRadioMessage;
inline constexpr std::int32_t kSecondHeroRadioMessage = 104;
// The level's own radio handler.
inline constexpr std::int32_t kRadioHandlerEntry = 30000;
// Music marker n starts this entry + n.
inline constexpr std::int32_t kMusicMarkerEntryBase = 32000;
inline constexpr std::size_t kRadioQueueLimit = 16;
// Radio messages 0-127 have a heard bit; higher numbers are never marked heard.
inline constexpr std::int32_t kHeardRadioMessageCount = 128;
inline constexpr std::size_t kMusicChannelCount = 8;
// Level numbers with a progress byte.
inline constexpr std::int32_t kProgressLevelLimit = 256;

// A question of a level script, with its answers. It waits while it is active without an answer.
struct ScriptQuestion {
    std::string text;
    std::vector<std::string> choices;
    bool active = false;
    std::int32_t answer = -1; // -1 until answered
    // The answer of the question closed last, kept until the next question is asked: a script
    // that waited for a question another script asked and closed reads it here.
    std::int32_t lastAnswer = -1;

    bool waiting() const { return active && answer < 0; }
};

// A script message on screen; Confirm dismisses it. Mode 0, 1 or 2 selects how it is shown.
struct ScriptMessage {
    std::string text;
    bool pending = false;
    std::int32_t mode = 0;
};

// A full-screen picture that a script shows. A waiting request becomes done when the picture
// screen closes; a no-wait request simply ends.
struct PictureRequest {
    std::string name;
    std::int32_t value = 0;
    std::int32_t flags = 0;
    bool noWait = false;
    bool active = false;
    bool done = false;
};

// A puzzle screen that a script opens and waits for.
struct PuzzleRequest {
    std::string name;
    std::int32_t value = 0;       // handed to the puzzle
    std::int32_t secondValue = 0; // handed to the puzzle
    bool active = false;
    bool done = false;
    std::int32_t result = 0;
    std::int32_t secondResult = 0;
};

// A movie that a script asks for; the movie side sets it done when the movie has ended.
struct MovieRequest {
    std::int32_t movie = -1;
    bool active = false;
    bool done = false;
};

// A scene command file to play; when it ends, the continuation entry starts (-1 none).
struct SceneRequest {
    std::string path;
    std::int32_t continuation = -1;

    bool operator==(const SceneRequest&) const = default;
};

// A change that the world applies to the level, in queue order. The animated parts are the
// level's effect emitters, whose states the world keeps; the height points are the level's spots.
struct WorldCommand {
    enum Kind : std::int32_t {
        AnimatedPartState = 0, // value = part index, secondValue = state
        FallingParticles = 1,  // value 0 off, 1 on
        LightLevel = 2,        // value 0-255
        ReferenceHeight = 3,   // value = height-point row
    };

    std::int32_t kind = 0;
    std::int32_t value = 0;
    std::int32_t secondValue = 0;

    bool operator==(const WorldCommand&) const = default;
};

// A sound of the level's bank for the world to play or stop. Levels are 0-127; note 60 plays the
// sample at its own pitch.
struct SoundCommand {
    enum Kind : std::int32_t {
        Play = 0,
        Stop = 1,
        StopAll = 2,
    };

    std::int32_t kind = Play;
    std::int32_t key = 0;   // one of 16 keys naming a sound the scripts started
    std::int32_t index = 0; // into the level's sound list
    std::int32_t note = 60;
    std::int32_t left = 127;
    std::int32_t right = 127;

    bool operator==(const SoundCommand&) const = default;
};

// A music change for the world to carry out through the music player.
struct MusicCommand {
    enum Kind : std::int32_t {
        LoadSong = 0,
        PlaySequence = 1,
        SelectSection = 2,
        StopChannel = 3,
        SetLevels = 4,
        Fade = 5,
    };

    std::int32_t kind = LoadSong;
    std::int32_t channel = -1;
    std::string name; // song file or sequence name
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;

    bool operator==(const MusicCommand&) const = default;
};

struct ScriptPlayer {
    // A fresh player: no level, idle contexts, zeroed shared memory, a fresh progress, the level
    // natives in their slots.
    ScriptPlayer();
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // The player whose natives run: the user record of the native table.
    static ScriptPlayer& fromNativeUser(void* user) { return *static_cast<ScriptPlayer*>(user); }

    // Stores the level (none allowed) and its number and replaces every context by a fresh, idle
    // one. Sets the camera, level and hero-placement requests and the question's answer to -1,
    // switches timers 0-7 off, and ends the picture, movie, message and question requests (no
    // native is left waiting for them). Shared memory, timers 8-15, the queues, the scene and
    // the puzzle request stay.
    void attachLevel(LevelData* level, std::int32_t number);
    LevelData* level() const { return level_; }

    // One world frame: the timers lose the elapsed whole milliseconds (the fraction is carried
    // to the next update); each timer that runs out starts its entry; then every active context
    // runs in index order. A context started during the update runs in it when its index comes
    // later.
    void update(float elapsedMs);

    // Starts the entry's block in the first idle context. False when no level is attached or the
    // level has no entry of that id; true otherwise, also when nothing started because the
    // entry's position is 0 or all contexts are busy.
    bool startEntry(std::int32_t id, std::span<const std::int32_t> arguments = {});
    // Starts the block at the code position in the first idle context. False when no level is
    // attached, the position is not above 0 or all contexts are busy.
    bool startAt(std::int64_t position, std::span<const std::int32_t> arguments = {});
    std::size_t runningContextCount() const;
    const ScriptContext& context(std::size_t index) const { return *contexts_[index]; }

    // The radio. With `tryHandler` and a level with entry 30000, starts that entry. Otherwise the
    // scene "radio\<n>" becomes the scene request, n being the last message of the queue (taken
    // off it and marked heard) or the default radio message when the queue is empty.
    void useRadio(bool tryHandler);
    // Queues a message (its low byte) with a priority (stored as a byte) after every queued
    // message of equal or lower priority. False, queueing nothing, when the message was heard,
    // is queued already or the queue is full.
    bool queueRadioMessage(std::int32_t message, std::int32_t priority);
    // The heard bit of a message 0-127; false for any other number.
    bool radioMessageHeard(std::int32_t message) const;
    // Sets the heard bit of a message 0-127; other numbers have none.
    void markRadioMessageHeard(std::int32_t message);

    // The progress byte of a level 0-255; null for any other number.
    std::uint8_t* levelByte(std::int32_t number);
    const std::uint8_t* levelByte(std::int32_t number) const;
    // The progress byte of the attached level's number; null when it has none.
    std::uint8_t* currentLevelByte() { return levelByte(levelNumber); }

    // Delivers the chosen answer to an active question, which the waiting script then reads;
    // ignored when no question is active.
    void answerQuestion(std::int32_t choice);
    // While a question is active: -1 until it is answered, then closes it and returns the answer
    // (kept as its last answer). Otherwise asks a new one (the level texts of the two indices, the
    // choices split at every '@'; no last answer) and returns -1.
    std::int32_t askQuestion(std::int32_t questionText, std::int32_t choicesText);

    // True once a waiting picture request is done (the request is then cleared); false while it
    // waits. Otherwise the request (replacing a no-wait one) becomes this picture, waiting, and
    // the result is false. An empty name with flags 0 only clears the request.
    bool showPictureAndWait(const std::string& name, std::int32_t value, std::int32_t flags);
    // The picture screen has closed: a no-wait request ends, a waiting one becomes done.
    void pictureDismissed();
    // The puzzle screen has ended with its two results.
    void finishPuzzle(std::int32_t result, std::int32_t secondResult);

    // The sequence name a channel 0-7 plays (when a saved game is restored); other channels are
    // ignored.
    void setMusicChannelSong(std::int32_t channel, const std::string& name);
    // Every channel free.
    void clearMusicChannelSongs();
    // The key of a newly started script or scene sound: the counter modulo 16, then the counter
    // grows by 1.
    std::int32_t nextSoundKey();

    // The current hero's weapon rows, through which the natives take items; empty until the world
    // hands them over (when it reads a level, and for a new or loaded game), and empty without a
    // hero. The rows are the `Viewer`'s heroes' own: the heroes are built once at start-up and
    // neither added to nor moved afterwards, so the view stays valid for the whole run.
    std::span<const WeaponTableRow> heroWeapons() const { return heroWeapons_; }
    void setHeroWeapons(std::span<const WeaponTableRow> rows) { heroWeapons_ = rows; }

    // The attached level's text of that index; an empty text without a level or out of range.
    const std::string& levelText(std::int32_t index) const;

    // Each returns its request and leaves none behind (-1, an empty scene, an empty list).
    std::int32_t takeCameraRequest();
    std::int32_t takeLevelRequest();
    std::int32_t takeHeroPlacement();
    SceneRequest takeSceneRequest();
    std::vector<WorldCommand> takeWorldCommands();
    std::vector<MusicCommand> takeMusicCommands();
    std::vector<ItemCount> takeGivenItems();
    std::vector<SoundCommand> takeSoundCommands();

    // The fallback of the native table: notes a native number called without a native, once.
    static void recordMissingNative(int number, void* user);

    // The world the natives act on (not owned); set once by the main routine before the first
    // frame. Natives that need it do nothing while it is empty.
    ScriptWorld* world = nullptr;
    // The entry that every shot of the hero starts, with the weapon's number, 0 and 0; -1 none.
    std::int32_t shotEntry = -1;
    std::int32_t levelNumber = -1;  // of the attached level; -1 before the first
    std::int32_t cameraNumber = -1; // written by the world on every view entry
    std::array<std::uint8_t, kLevelSharedMemorySize> sharedMemory{};
    ProgressState progress;
    std::array<NativeFunction, kLevelNativeSlotCount> natives{};
    std::vector<std::int32_t> missingNatives; // each number once, in the order first called

    // Single requests, -1 none.
    std::int32_t cameraRequest = -1;
    std::int32_t levelRequest = -1;
    std::int32_t heroPlacement = -1; // a waypoint index
    // The item that started the current zone action; written by the world before it starts the
    // zone's script.
    std::int32_t usedItem = -1;

    std::vector<SoundCommand> soundCommands;
    std::int32_t soundKeyCounter = 0; // shared with the scenes' sounds
    std::vector<ItemCount> givenItems; // given by scripts since the world last took them
    std::vector<WorldCommand> worldCommands;
    ScriptMessage message;
    std::string caption;
    SceneRequest scene;
    std::int32_t defaultRadioMessage = kDefaultRadioMessage;
    std::vector<MusicCommand> musicCommands;
    // The sequence name each music channel was last given; empty = free.
    std::array<std::string, kMusicChannelCount> channelSequences;
    ScriptQuestion question;
    PictureRequest picture;
    PuzzleRequest puzzle;
    std::int32_t lastPuzzleSecondResult = 0; // of the last finished puzzle
    MovieRequest movie;

private:
    bool startBlock(std::int64_t position, std::span<const std::int32_t> arguments);
    void replaceContexts();

    LevelData* level_ = nullptr;
    std::span<const WeaponTableRow> heroWeapons_;
    std::array<std::unique_ptr<ScriptContext>, kScriptContextCount> contexts_;
    double timerCarryMs_ = 0.0; // the fraction of a millisecond not yet counted by the timers
};

} // namespace duskward
