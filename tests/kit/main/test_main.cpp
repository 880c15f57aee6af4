// main of every test program: the environment all tests share, then GoogleTest.
#include "../environment.h"
#include "../leak_suppressions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__linux__)
#include <dlfcn.h>
#endif

// LeakSanitizer: allocations that system libraries keep until the process ends are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return kit::kSystemLeakSuppressions;
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

int main(int argc, char** argv)
{
    // Windows open on the X server of the test command (Xvfb), or under Wine in its X11 driver;
    // sound goes nowhere unless a test picks a driver itself.
#ifndef _WIN32
    kit::setVariableIfUnset("SDL_VIDEO_DRIVER", "x11");
#endif
    kit::setVariableIfUnset("SDL_AUDIO_DRIVER", "dummy");
#if defined(__linux__)
    // The Vulkan loader unloads Mesa's driver at shut-down, which would leave what the driver
    // keeps without a module name for the leak report; keep it loaded instead.
    dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NODELETE);
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
