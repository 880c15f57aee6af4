#!/usr/bin/env bash
# Sets up the dependencies, builds Duskward and runs it.
#   scripts/run.sh [game folder] [more arguments for Duskward]
# Without a game folder Duskward looks for the game itself and asks when it finds none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$("$root/scripts/setup-deps.sh" | tail -n 1)
build="$root/build/release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUSKWARD_DEPS="$prefix" \
    -DDUSKWARD_TESTS=OFF -DDUSKWARD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)" --target Duskward launcher

if [ $# -gt 0 ]; then
    game=$1; shift
    exec "$build/Duskward" --data "$game" "$@"
fi
exec "$build/Duskward"
