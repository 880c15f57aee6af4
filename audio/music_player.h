#pragma once
// The player of the game's songs, a member of the `Viewer`. It holds the songs loaded so far and
// eight music channels; each channel plays one sequence of a song in 5 ms ticks and turns its
// notes into mixer voices of the Music group, with each program's sample taken from the
// instrument tables of the sound catalogue. Markers inside the sequences are gathered for the
// level scripts, which start entry 32000 + marker number for each.
//
// `MusicChannelState` is the `Viewer`'s record of what a channel plays, kept for save games.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duskward {

struct SoundCatalogue;

// A marker that a song passed.
struct MusicMarker {
    std::int32_t number = 0;
    std::int32_t value = 0;

    bool operator==(const MusicMarker&) const = default;
};

// What one music channel plays, as a save game records it.
struct MusicChannelState {
    std::int32_t channel = 0;
    std::string sequence;
    std::int32_t left = 127;
    std::int32_t right = 127;
    std::int32_t section = 0;
    std::int32_t times = 0;
    // The last levels given to the channel of which at least one was above 0; -1 when none.
    std::int32_t lastLeft = -1;
    std::int32_t lastRight = -1;

    bool operator==(const MusicChannelState&) const = default;
};

struct MusicPlayer {
    // The sound catalogue's instrument tables (not owned); null until the loader is set.
    const SoundCatalogue* catalogue = nullptr;
    // Sample name -> sound id, -1 on failure.
    std::function<std::int32_t(const std::string&)> sampleLoader;
    // Gathered since the markers were last taken.
    std::vector<MusicMarker> markers;
    float tickAccumulator = 0.0f; // milliseconds not yet played as 5 ms ticks
};

} // namespace duskward
