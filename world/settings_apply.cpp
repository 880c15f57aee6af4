// The settings handed to the mixer and the renderer. Their setters only store the values (the
// mixer under its lock, the renderer for its next frame), so these may run before either starts.
#include "world/settings_apply.h"

#include "audio/mixer.h"
#include "render/renderer.h"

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

void applyRendererSettings(const Settings& settings)
{
    setFrameRateSetting(settings.frameRateLimit);
    setVsync(settings.vsync);
    setRenderHeight(settings.resolution);
    setMultisampling(settings.antialiasing);
    setSoftShadows(settings.softShadows);
}

}  // namespace duskward
