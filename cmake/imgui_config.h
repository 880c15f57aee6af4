#pragma once
// Our settings of Dear ImGui, included by its headers (IMGUI_USER_CONFIG, cmake/Dependencies.cmake).
//
// The sanitizer builds, in which the tests run, keep the library's asserts although their build
// type defines NDEBUG: a misuse of the library stops the program with the library's message, so
// the test that made it fails. Elsewhere the asserts follow NDEBUG as usual.
#ifdef DUSKWARD_GUI_ASSERTS
#include <cstdio>
#include <cstdlib>
#define IM_ASSERT(_EXPR)                                                                                          \
    ((_EXPR) ? (void)0                                                                                            \
             : (std::fprintf(stderr, "Dear ImGui assert failed: %s (%s:%d)\n", #_EXPR, __FILE__, __LINE__),        \
                std::abort()))
#endif
