#pragma once
// The level-script player, the `Viewer` member `scripts`: the host of the current level's
// scripts. It owns the game's `ProgressState`; natives change game state directly or through the
// `ScriptWorld`, and leave what only the world can carry out (a question, a picture, a movie, a
// camera or level change, ...) as requests here, which the world and the screens take each frame
// and answer through the fields and operations below.
#include "world/progress_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

class ScriptWorld;

// A question of a level script, with its answers. It waits while it is active without an answer.
struct ScriptQuestion {
    std::string text;
    std::vector<std::string> choices;
    bool active = false;
    std::int32_t answer = -1; // -1 until answered

    bool waiting() const { return active && answer < 0; }
};

// A script message on screen; Confirm dismisses it.
struct ScriptMessage {
    std::string text;
    bool pending = false;
};

// A full-screen picture that a script shows.
struct PictureRequest {
    std::string name;
    std::int32_t value = 0;
    std::int32_t flags = 0;
    bool noWait = false;
    bool active = false;
    bool done = false;
};

// A movie that a script asks for.
struct MovieRequest {
    std::int32_t movie = -1;
    bool active = false;
    bool done = false;
};

inline constexpr std::int32_t kDefaultRadioMessage = 103;

struct ScriptPlayer {
    // The world the natives act on (not owned); set once by the main routine before the first
    // frame.
    ScriptWorld* world = nullptr;
    std::int32_t levelNumber = -1;
    std::int32_t cameraNumber = -1; // written by the world on every view entry
    ProgressState progress;
    std::int32_t defaultRadioMessage = kDefaultRadioMessage;
    ScriptQuestion question;
    ScriptMessage message;
    PictureRequest picture;
    MovieRequest movie;

    // Delivers the chosen answer to an active question, which the waiting script then reads;
    // ignored when no question is active.
    void answerQuestion(std::int32_t choice);
};

} // namespace duskward
