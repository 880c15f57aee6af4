#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs them.
#
#   scripts/fuzz.sh                     every target for a few seconds, all at once (a CTest run;
#                                       extra seconds: DUSKWARD_FUZZ_SECONDS=<n> scripts/fuzz.sh)
#   scripts/fuzz.sh <target> [seconds]  one target (e.g. model) for longer, 600 s by default,
#                                       showing libFuzzer's progress
#
# The corpus that runs find is kept in build/fuzz/tests/fuzz/corpus/<target>; an input that fails
# is written to build/fuzz/tests/fuzz/artifacts/<target>-*, and `build/fuzz/tests/fuzz/<target>_fuzz
# <that file>` runs it again. Without clang and its libFuzzer runtime (Debian packages clang and
# libclang-rt-14-dev) nothing is built and the script says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
seconds=${DUSKWARD_FUZZ_SECONDS:-5}
jobs=$(nproc)

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null ||
    ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
    echo "fuzz: skipped: clang++ with libFuzzer is not installed (Debian packages clang and libclang-rt-14-dev)"
    exit 0
fi

prefix=$("$root/scripts/setup-deps.sh" | tail -n 1)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUSKWARD_DEPS="$prefix" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDUSKWARD_FUZZ=ON -DDUSKWARD_BENCHMARKS=OFF \
    -DDUSKWARD_FUZZ_SECONDS="$seconds" >/dev/null

if [ $# -eq 0 ]; then
    cmake --build "$build" -j "$jobs" --target fuzz_targets
    (cd "$build" && ctest -L fuzz --output-on-failure -j "$jobs")
    exit
fi

target=$1
run_seconds=${2:-600}
folder="$build/tests/fuzz"
cmake --build "$build" -j "$jobs" --target "${target}_fuzz" fuzz_seed_files
mkdir -p "$folder/corpus/$target" "$folder/artifacts"
cd "$folder"
ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "./${target}_fuzz" -max_total_time="$run_seconds" -timeout=1 -rss_limit_mb=256 -malloc_limit_mb=256 \
    -print_final_stats=1 -artifact_prefix="artifacts/$target-" "corpus/$target" "seeds/$target"
