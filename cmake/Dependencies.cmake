# Locates the libraries Duskward builds against.
#
# DUSKWARD_DEPS is the prefix that scripts/setup-deps.sh prints: it holds SDL3 (sdl3/), bgfx with
# bx, bimg and shaderc (bgfx/) and the Dear ImGui sources (imgui/). Everything else comes from the
# system: zlib, stb, FFmpeg's headers, GoogleTest and Google Benchmark.
#
# The Windows build (cmake/mingw-w64-x86_64.cmake) takes the prefix of `setup-deps.sh --windows`,
# which holds the same folders built for Windows, bgfx's shaderc for both systems and GoogleTest
# (googletest/); zlib comes from mingw-w64's folder, stb and FFmpeg's headers from the build
# machine (headers alone, the same for every system).

set(DUSKWARD_DEPS "" CACHE PATH "Prefix of the dependencies built by scripts/setup-deps.sh")
if(NOT DUSKWARD_DEPS OR NOT EXISTS "${DUSKWARD_DEPS}/bgfx/include/bgfx/bgfx.h")
    message(FATAL_ERROR "DUSKWARD_DEPS must name the prefix printed by scripts/setup-deps.sh")
endif()
if(CMAKE_CROSSCOMPILING)
    if(NOT EXISTS "${DUSKWARD_DEPS}/sdl3/bin/SDL3.dll")
        message(FATAL_ERROR "DUSKWARD_DEPS must name the prefix printed by scripts/setup-deps.sh --windows")
    endif()
    # The prefix holds libraries of the target system: searched like mingw-w64's own folder.
    list(APPEND CMAKE_FIND_ROOT_PATH "${DUSKWARD_DEPS}")
    # zlib is linked statically, so that the programs need no zlib1.dll.
    set(ZLIB_USE_STATIC_LIBS ON)
endif()

find_package(SDL3 CONFIG REQUIRED PATHS "${DUSKWARD_DEPS}/sdl3" NO_DEFAULT_PATH)
if(WIN32)
    configure_file("${DUSKWARD_DEPS}/sdl3/bin/SDL3.dll" "${CMAKE_BINARY_DIR}/bin/SDL3.dll" COPYONLY)
endif()
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# bgfx, built in its release configuration by its own GENie recipe. The shader compiler runs on the
# build machine; its SPIR-V output is the same for every system.
set(DUSKWARD_SHADERC "${DUSKWARD_DEPS}/bgfx/bin/shaderc" CACHE FILEPATH "bgfx shader compiler (a program of the build machine)")
set(DUSKWARD_SHADER_INCLUDE "${DUSKWARD_DEPS}/bgfx/shaderinc" CACHE PATH "Folder of bgfx_shader.sh")
add_library(deps_bgfx INTERFACE)
target_include_directories(deps_bgfx SYSTEM INTERFACE "${DUSKWARD_DEPS}/bgfx/include")
target_compile_definitions(deps_bgfx INTERFACE BX_CONFIG_DEBUG=0)
set(_bgfx_lib "${DUSKWARD_DEPS}/bgfx/lib")
target_link_libraries(deps_bgfx INTERFACE
    "${_bgfx_lib}/${CMAKE_STATIC_LIBRARY_PREFIX}bgfxRelease${CMAKE_STATIC_LIBRARY_SUFFIX}"
    "${_bgfx_lib}/${CMAKE_STATIC_LIBRARY_PREFIX}bimg_decodeRelease${CMAKE_STATIC_LIBRARY_SUFFIX}"
    "${_bgfx_lib}/${CMAKE_STATIC_LIBRARY_PREFIX}bimgRelease${CMAKE_STATIC_LIBRARY_SUFFIX}"
    "${_bgfx_lib}/${CMAKE_STATIC_LIBRARY_PREFIX}bxRelease${CMAKE_STATIC_LIBRARY_SUFFIX}")
if(WIN32)
    # bgfx's Direct3D and Vulkan back ends load their DLLs themselves; these are what it links.
    target_link_libraries(deps_bgfx INTERFACE gdi32 psapi Threads::Threads)
else()
    find_package(X11 REQUIRED)
    find_package(OpenGL REQUIRED)
    target_link_libraries(deps_bgfx INTERFACE X11::X11 OpenGL::GL ${CMAKE_DL_LIBS} Threads::Threads)
endif()
add_library(deps::bgfx ALIAS deps_bgfx)

# Dear ImGui with its SDL3 platform and SDL3 renderer back ends, compiled from its sources.
set(_imgui "${DUSKWARD_DEPS}/imgui")
add_library(deps_imgui STATIC
    "${_imgui}/imgui.cpp" "${_imgui}/imgui_draw.cpp" "${_imgui}/imgui_tables.cpp" "${_imgui}/imgui_widgets.cpp"
    "${_imgui}/backends/imgui_impl_sdl3.cpp" "${_imgui}/backends/imgui_impl_sdlrenderer3.cpp")
target_include_directories(deps_imgui SYSTEM PUBLIC "${_imgui}" "${_imgui}/backends")
target_compile_definitions(deps_imgui PUBLIC IMGUI_DISABLE_OBSOLETE_FUNCTIONS
    "IMGUI_USER_CONFIG=\"${PROJECT_SOURCE_DIR}/cmake/imgui_config.h\"")
if(DUSKWARD_SANITIZE OR DUSKWARD_SANITIZE_THREAD)
    target_compile_definitions(deps_imgui PUBLIC DUSKWARD_GUI_ASSERTS)
endif()
target_link_libraries(deps_imgui PUBLIC SDL3::SDL3)
add_library(deps::imgui ALIAS deps_imgui)

# stb: headers from the system; the implementations are compiled once in common/. A Windows build
# takes the build machine's headers (Debian's libstb-dev): they are plain C, the same for every system.
# The picture decoder comes from the set-up's newer stb (stb-image/ in the prefix), ahead of the
# system's copy, whose JPEG reader is unsafe on damaged files.
if(CMAKE_CROSSCOMPILING)
    find_path(STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include PATH_SUFFIXES stb REQUIRED NO_CMAKE_FIND_ROOT_PATH)
else()
    find_path(STB_INCLUDE_DIR stb_image_write.h PATH_SUFFIXES stb REQUIRED)
endif()
find_path(STB_IMAGE_INCLUDE_DIR stb_image.h PATHS "${DUSKWARD_DEPS}/stb-image" NO_DEFAULT_PATH REQUIRED)
add_library(deps_stb INTERFACE)
target_include_directories(deps_stb SYSTEM BEFORE INTERFACE "${STB_IMAGE_INCLUDE_DIR}" "${STB_INCLUDE_DIR}")
add_library(deps::stb ALIAS deps_stb)

# FFmpeg for the movies: its headers only. The movie player loads FFmpeg's shared libraries while
# the program runs (audio/ffmpeg_library.cpp), so the programs start without them and no build links
# against them. The headers' version numbers name the library files that are loaded, so they must be
# those of the FFmpeg release the players are to use (Debian 12: FFmpeg 5.1).
set(_ffmpeg_parts libavformat libavcodec libavutil libswresample libswscale)
if(CMAKE_CROSSCOMPILING)
    # The build machine's headers describe the same release on every system. They are copied apart
    # from the build machine's other headers, which must not be seen by the cross compiler.
    find_path(DUSKWARD_FFMPEG_HOST_INCLUDE libavformat/avformat.h
              PATHS "/usr/include/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu" /usr/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(_ffmpeg_include "${CMAKE_BINARY_DIR}/ffmpeg-headers")
    foreach(part IN LISTS _ffmpeg_parts)
        file(COPY "${DUSKWARD_FFMPEG_HOST_INCLUDE}/${part}" DESTINATION "${_ffmpeg_include}")
    endforeach()
else()
    find_path(DUSKWARD_FFMPEG_INCLUDE libavformat/avformat.h REQUIRED)
    set(_ffmpeg_include "${DUSKWARD_FFMPEG_INCLUDE}")
endif()
foreach(part IN LISTS _ffmpeg_parts)
    if(NOT EXISTS "${_ffmpeg_include}/${part}")
        message(FATAL_ERROR "The FFmpeg headers of ${part} are missing from ${_ffmpeg_include}")
    endif()
endforeach()
add_library(deps_ffmpeg INTERFACE)
target_include_directories(deps_ffmpeg SYSTEM INTERFACE "${_ffmpeg_include}")
add_library(deps::ffmpeg ALIAS deps_ffmpeg)

if(DUSKWARD_TESTS)
    if(CMAKE_CROSSCOMPILING)
        find_package(GTest CONFIG REQUIRED PATHS "${DUSKWARD_DEPS}/googletest" NO_DEFAULT_PATH)
    else()
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
endif()
if(DUSKWARD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

# The Inter typeface that both programs store inside themselves (Debian package fonts-inter;
# OpenType files with CFF outlines). Taken from the system at build time, never kept in the tree.
set(DUSKWARD_INTER_FONT_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Folder of Inter-Regular.otf and Inter-SemiBold.otf")
set(DUSKWARD_INTER_REGULAR "${DUSKWARD_INTER_FONT_DIR}/Inter-Regular.otf")
set(DUSKWARD_INTER_SEMIBOLD "${DUSKWARD_INTER_FONT_DIR}/Inter-SemiBold.otf")
if(NOT EXISTS "${DUSKWARD_INTER_REGULAR}" OR NOT EXISTS "${DUSKWARD_INTER_SEMIBOLD}")
    message(FATAL_ERROR "The Inter fonts are missing from ${DUSKWARD_INTER_FONT_DIR} (Debian package fonts-inter)")
endif()
