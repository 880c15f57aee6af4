#!/usr/bin/env bash
# Sets up the dependencies, builds every program and test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (window tests in a real SDL window under Xvfb,
# drawing with bgfx on Vulkan through Mesa's software renderer). Then builds the test programs
# that hold thread tests (suites named Concurrent...) with ThreadSanitizer and runs those tests.
# In between, the fuzz targets run a few seconds each (scripts/fuzz.sh, skipped without clang).
# Last, the Windows build and its tests under Wine (scripts/test-windows.sh).
# Extra arguments go to ctest, for both systems, for example: scripts/test.sh -L data; the fuzz
# step is then left out (scripts/fuzz.sh runs it alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Both dependency prefixes first: on a fresh machine the Windows one builds beside the build
# machine's own, which is quicker than one after the other.
"$root/scripts/setup-deps.sh" --windows >/dev/null
prefix=$("$root/scripts/setup-deps.sh" | tail -n 1)
jobs=${JOBS:-$(nproc)}
xvfb=(xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -maxclients 1024")

asan="$root/build/asan"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUSKWARD_DEPS="$prefix" -DDUSKWARD_SANITIZE=ON
cmake --build "$asan" -j "$jobs"
(cd "$asan" && "${xvfb[@]}" ctest --output-on-failure --timeout 600 -j "$jobs" "$@")

if [ $# -eq 0 ]; then
    "$root/scripts/fuzz.sh"
fi

# The thread tests once more under ThreadSanitizer: only the test programs that hold them.
programs=()
for dir in "$root"/tests/*/; do
    if grep -qsE '^(TEST|TEST_F|TEST_P)\(Concurrent' "$dir"*_test.cpp; then
        programs+=("$(basename "$dir")_tests")
    fi
done
if [ ${#programs[@]} -gt 0 ]; then
    tsan="$root/build/tsan"
    cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDUSKWARD_DEPS="$prefix" -DDUSKWARD_SANITIZE_THREAD=ON -DDUSKWARD_BENCHMARKS=OFF
    cmake --build "$tsan" -j "$jobs" --target "${programs[@]}"
    (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        "${xvfb[@]}" ctest --output-on-failure --timeout 600 -j "$jobs" -R '^Concurrent' "$@")
fi

"$root/scripts/test-windows.sh" "$@"
