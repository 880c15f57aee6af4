#pragma once
// LeakSanitizer suppressions for allocations that system libraries keep until the process ends:
// not ours. Used by the test programs and by the runs of the game program in tests.
namespace kit {

inline constexpr const char* kSystemLeakSuppressions = "leak:libdbus-1.so\n"
                                                       "leak:libvulkan_lvp.so\n"
                                                       "leak:libvulkan.so\n"
                                                       "leak:libLLVM\n"
                                                       "leak:libX11.so\n"
                                                       "leak:libxcb\n"
                                                       "leak:libEGL_mesa.so\n"
                                                       "leak:libGLX_mesa.so\n"
                                                       "leak:libgallium\n"
                                                       "leak:libdrm\n"
                                                       "leak:libfontconfig.so\n"
                                                       "leak:libpulse\n"
                                                       "leak:libasound.so\n"
                                                       "leak:libpipewire\n";

} // namespace kit
