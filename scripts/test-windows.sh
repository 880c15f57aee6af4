#!/usr/bin/env bash
# Builds the Windows programs and test programs with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and
# runs every test under Wine, on Xvfb, in a Wine prefix of the build folder's own
# (build/windows/wine). The prefix's system folder gets the tests' bsdtar.exe as tar.exe, the tar
# that Windows has there. Called by scripts/test.sh after the Linux suite; extra arguments go to
# ctest, for example: scripts/test-windows.sh -L launcher
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$("$root/scripts/setup-deps.sh" --windows | tail -n 1)
jobs=${JOBS:-$(nproc)}
build="$root/build/windows"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DDUSKWARD_DEPS="$prefix" -DDUSKWARD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs"

export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all
# No Wine Mono or Gecko: nothing here needs them, and the prefix is made without asking for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -k 2>/dev/null || true
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init
# A program that crashes ends there: Wine's debugger would start and keep the test's output open.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d false /f >/dev/null
wineserver -w
system32="$WINEPREFIX/drive_c/windows/system32"
rm -f "$system32/tar.exe"
cp "$prefix/tools/bsdtar.exe" "$system32/tar.exe"

# One Wine server for the whole run (each test program would otherwise start and stop one), ended
# with the run. Wine's own background processes are started first with no output: started by a
# test, they would keep the test's output pipe open, and ctest would wait for it. Now and then Wine
# fails to start a test program at all (no output, an exit within milliseconds), and on a busy
# machine the game under Wine now and then dies on a page fault inside Wine's graphics stack: a test
# that fails runs up to twice more, and fails the run when it fails all three times. (The Linux
# suite runs every test once.)
cd "$build"
xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -maxclients 1024" bash -c '
    wineserver -p
    wine wineboot </dev/null >/dev/null 2>&1
    status=0
    ctest --output-on-failure --timeout 600 --repeat until-pass:3 -j "$0" "${@}" || status=$?
    wineserver -k
    exit $status' "$jobs" "$@"
