# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
#
# The POSIX thread model is the one with std::thread and std::mutex; the win32 one lacks them in
# GCC 12. Programs built this way run under Wine too (CMAKE_CROSSCOMPILING_EMULATOR), which the
# test discovery and the tests use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_mingw}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${_mingw}-gcc-ar-posix ${_mingw}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${_mingw}-gcc-ranlib-posix ${_mingw}-ranlib REQUIRED)

# Libraries and headers of the target come from mingw-w64's folder and the prefixes given in
# CMAKE_FIND_ROOT_PATH or CMAKE_PREFIX_PATH; programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(DUSKWARD_WINE NAMES wine)
if(DUSKWARD_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${DUSKWARD_WINE}")
endif()
