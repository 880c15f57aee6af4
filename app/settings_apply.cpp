// The settings handed to the mixer. Its setters only store the values under the mixer's lock, so
// this may run before audio is open.
#include "app/settings.h"

#include "audio/mixer.h"

namespace duskward {
namespace {

constexpr float kFullVolume = 127.0f;

}  // namespace

void applyVolumeSettings(const Settings& settings)
{
    setVolumeGroupLevel(VolumeGroup::Effects, static_cast<float>(settings.effectsVolume) / kFullVolume);
    setVolumeGroupLevel(VolumeGroup::Music, static_cast<float>(settings.musicVolume) / kFullVolume);
    setVolumeGroupLevel(VolumeGroup::Dialogue,
                        static_cast<float>(settings.dialogueVolume) / kFullVolume);
    setStereoMode(settings.stereoMode);
}

}  // namespace duskward
