// Who speaks each line of the game's scenes: rows {scene, line, speaker} that the scene files
// themselves do not hold. A scene file only says which line plays; lip sync needs to know whose
// mouth to move, so the game's scenes were listed by hand, line by line.
//
// Only the rows below are known here. A line of a scene that has no row is looked up as unknown
// (kVoiceSpeakerUnknown), and lip sync then guesses its speaker from the scene's latest commands
// and the voice's pitch. Rows are added by appending them: a scene name in lower case with '\'
// separators and no extension, the voice line, and 0 for the hero, -1 for nobody seen, n for the
// scene's character n - 1 (1..999) or the level's object n - 1000 (1000 on).
#include "audio/voice_lines.h"

#include <array>

namespace duskward {
namespace {

constexpr std::array kVoiceSpeakers = {
    VoiceSpeakerRow{"cs\\a100_101", 556, 0},
    VoiceSpeakerRow{"cs\\a100_101", 555, 1},
    VoiceSpeakerRow{"cs\\200_00", 675, -1},
    VoiceSpeakerRow{"cs\\a125_097", 502, 1000},
    VoiceSpeakerRow{"radio\\radio_c", 611, -1},
};

} // namespace

std::span<const VoiceSpeakerRow> builtInVoiceSpeakers()
{
    return kVoiceSpeakers;
}

} // namespace duskward
