#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside input with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs each on a copy of
# its seed corpus for a bounded time. A crash, a sanitizer report or a leak
# fails the script.
#   fuzz/run.sh [seconds per target, default 4] [target names without "Fuzz"...]
# FUZZ_JOBS limits the build's parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-4}
shift $(($# > 0 ? 1 : 0))
if (($# > 0)); then
    targets=("$@")
else
    targets=()
    for f in "$root"/fuzz/Fuzz*.cpp; do
        f=${f##*/Fuzz}
        targets+=("${f%.cpp}")
    done
fi
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRENOVO_TESTS=OFF -DRENOVO_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-O1 $sanitize -fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="-O1 $sanitize -fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" ${FUZZ_JOBS:+-j "$FUZZ_JOBS"} --target "${targets[@]/#/Fuzz}" >"$build/fuzz-build.log" 2>&1 || {
    tail -n 40 "$build/fuzz-build.log" >&2
    exit 1
}

# The readers that take a file name get their inputs in memory-backed files.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
# New inputs go to a working corpus; the committed seeds stay as they are.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
    seeds="$root/fuzz/corpus/${t,,}"
    work="$root/fuzz/corpus-run/${t,,}"
    mkdir -p "$work"
    echo "== Fuzz$t for $seconds s"
    if ! (cd "$build/fuzz" && "./Fuzz$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$seeds" 2>"$build/fuzz/Fuzz$t.log"); then
        echo "Fuzz$t failed; see $build/fuzz/Fuzz$t.log" >&2
        tail -n 40 "$build/fuzz/Fuzz$t.log" >&2
        status=1
    else
        grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/fuzz/Fuzz$t.log" | tr '\n' ' '
        echo
    fi
done
exit $status
