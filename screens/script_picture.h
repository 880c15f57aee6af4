#pragma once
// The full-screen picture a level script shows, without the `Viewer`: whether this frame's held
// keys and the clock dismiss it, and the choice moves of a question asked over it.
//
// A picture that waits is dismissed by its time-out or by one of its keys. A key counts only once
// the picture is armed: the keys must be seen up first, so that the key still held from the
// press that brought the picture up does not dismiss it at once. A picture that does not wait is
// dismissed by Use once armed, or right after a text shown over it has closed.
#include <cstddef>
#include <cstdint>

namespace duskward {

struct PictureDecision {
    bool dismissed = false;
    bool armed = false;
};

// A waiting picture shown at `shownMs`: its time-out `timeoutMs` (below 0 none), its dismissing
// keys `flags` (a HeldInput mask) and the keys held now.
PictureDecision decideWaitingPicture(bool armed, std::uint32_t held, std::uint32_t flags, std::int32_t timeoutMs,
                                     std::uint64_t shownMs, std::uint64_t now);

// A picture without waiting whose text (if any) is no longer up: `textSeen` when a question or
// message was shown over it.
PictureDecision decideNoWaitPicture(bool armed, bool textSeen, std::uint32_t held);

// The choice after one step left or right among `count` choices, wrapping around; an index
// outside the list counts from its remainder. Without choices the index stays.
std::int32_t moveChoice(std::int32_t index, bool right, std::size_t count);

} // namespace duskward
