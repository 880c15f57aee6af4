#!/usr/bin/env bash
# Sets up the dependencies, builds every program and test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (window tests in a real SDL window under Xvfb,
# drawing with bgfx on Vulkan through Mesa's software renderer). Extra arguments go to ctest,
# for example: scripts/test.sh -L data
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$("$root/scripts/setup-deps.sh" | tail -n 1)
build="$root/build/asan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUSKWARD_DEPS="$prefix" -DDUSKWARD_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"

cd "$build"
xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
    ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
