/*
 * Decides from its arguments alone, once per frame, whether a script's picture goes away; the
 * caller must pass the returned armed flag back in on the next frame.
 */
#include "screens/script_picture.h"

#include "app/key_bindings.h"

namespace duskward {

PictureDecision decideWaitingPicture(bool armed, std::uint32_t held, std::uint32_t flags, std::int32_t timeoutMs,
                                     std::uint64_t shownMs, std::uint64_t now)
{
    // The order test comes first because the unsigned difference would wrap to a huge time.
    const bool timeUp =
        timeoutMs >= 0 && now >= shownMs && now - shownMs >= static_cast<std::uint64_t>(timeoutMs);
    const bool keysDown = (held & flags) != 0;
    if (armed)
        return {keysDown || timeUp, true};
    return {timeUp, !keysDown};
}

PictureDecision decideNoWaitPicture(bool armed, bool textSeen, std::uint32_t held)
{
    const bool use = (held & HeldInput::Use) != 0;
    return {textSeen || (armed && use), armed || !use};
}

std::int32_t moveChoice(std::int32_t index, bool right, std::size_t count)
{
    if (count == 0)
        return index;
    const auto n = static_cast<std::int64_t>(count);
    // C++ remainders keep the sign: -1 of 3 gives -1, then 2 after adding n.
    const std::int64_t current = (std::int64_t{index} % n + n) % n;
    return static_cast<std::int32_t>((current + (right ? 1 : n - 1)) % n);
}

} // namespace duskward
