#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside input with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs them. A crash, a
# sanitizer report, a leak or a broken rule fails the script.
#
#   fuzz/run.sh replay [targets...]
#       What CI runs: every committed input once (fuzz/corpus/<target>/ and
#       fuzz/regressions/<target>/), then a bounded run from a fixed seed
#       (FUZZ_RUNS executions, default 1000). The same tree gives the same
#       inputs on any machine.
#   fuzz/run.sh explore [seconds per target, default 60] [targets...]
#       For developers: a random seed for a bounded time, new inputs kept in
#       fuzz/corpus-run/<target>/. A fault found this way is fixed, and its
#       minimised input goes to fuzz/regressions/<target>/.
#
# Targets are named without "Fuzz" (Bmp, Language); none means all. The
# inputs that readers take by file name live in a folder of this run in memory
# (/dev/shm), whatever TMPDIR says. Each target's executions per second are
# printed. FUZZ_JOBS limits the build's parallel jobs; FUZZ_NO_BUILD=1 uses
# the targets as built (for several runs side by side); FUZZ_TIMEOUT (seconds,
# default 10) is the time one input may take, which a niced run on a busy
# machine may need raised.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-replay}
case "$mode" in
    replay) shift $(($# > 0 ? 1 : 0)) ;;
    explore)
        shift
        seconds=60
        if (($# > 0)) && [[ $1 =~ ^[0-9]+$ ]]; then
            seconds=$1
            shift
        fi
        ;;
    *)
        echo "usage: fuzz/run.sh replay [targets...] | fuzz/run.sh explore [seconds] [targets...]" >&2
        exit 2
        ;;
esac
# Replay runs the targets of the tests' sanitizer build (build-asan/), whose
# libraries carry no coverage counters: its bounded run mutates the committed
# inputs unguided. Explore builds its own optimised tree with coverage
# (build-fuzz/), as does replay when FUZZ_BUILD_DIR names a folder.
if [[ -n ${FUZZ_BUILD_DIR:-} ]]; then
    build=$FUZZ_BUILD_DIR
elif [[ $mode == explore ]]; then
    build=$root/build-fuzz
else
    build=$root/build-asan
fi
runs=${FUZZ_RUNS:-1000}
if (($# > 0)); then
    targets=("$@")
else
    targets=()
    for f in "$root"/fuzz/Fuzz*.cpp; do
        f=${f##*/Fuzz}
        targets+=("${f%.cpp}")
    done
fi

if [[ ${FUZZ_NO_BUILD:-} != 1 ]]; then
    mkdir -p "$build"
    if [[ -n ${FUZZ_BUILD_DIR:-} || $mode == explore ]]; then
        # Line tables are enough for the reports' stack traces.
        sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRENOVO_TESTS=OFF -DRENOVO_FUZZ=ON \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
            -DCMAKE_C_FLAGS="-O1 $sanitize -fsanitize=fuzzer-no-link" \
            -DCMAKE_CXX_FLAGS="-O1 $sanitize -fsanitize=fuzzer-no-link" >/dev/null
        built=(cmake --build "$build")
    else
        built=("$root/scripts/build.sh" asan)
    fi
    "${built[@]}" ${FUZZ_JOBS:+-j "$FUZZ_JOBS"} --target "${targets[@]/#/Fuzz}" >"$build/fuzz-build.log" 2>&1 || {
        tail -n 40 "$build/fuzz-build.log" >&2
        exit 1
    }
fi

# The readers that take a file name get their inputs in memory-backed files,
# in a folder of this run only, so no file of an earlier run is seen.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    scratch=$(mktemp -d /dev/shm/renovo-fuzz.XXXXXX)
else
    scratch=$(mktemp -d)
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/fuzz/artifacts"
# No input of a few kilobytes has any business asking for a block of 256 MB at
# once: such a request is reported as a fault, not left to the memory limit.
common=(-timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1
    -artifact_prefix="$build/fuzz/artifacts/")

# Runs one target with the given options; the log is kept beside the target.
run_target() {
    local t=$1 log=$2
    shift 2
    if ! (cd "$build/fuzz" && "./Fuzz$t" "${common[@]}" "$@" 2>"$log"); then
        echo "Fuzz$t failed; see $log" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
}

# "executions, per second" of a finished run's log.
stats() {
    awk '/stat::number_of_executed_units/ {n = $2} /stat::average_exec_per_sec/ {s = $2}
         END {if (s > 0) printf "%d executions, %d/s", n, s; else printf "%d executions in under a second", n}' "$1"
}

status=0
for t in "${targets[@]}"; do
    lower=${t,,}
    folders=()
    for d in "$root/fuzz/corpus/$lower" "$root/fuzz/regressions/$lower"; do
        [[ -d $d ]] && folders+=("$d")
    done
    if [[ $mode == replay ]]; then
        # New inputs of the bounded run go to a folder that is thrown away.
        work=$scratch/corpus-$lower
        mkdir -p "$work"
        log=$build/fuzz/Fuzz$t.log
        if run_target "$t" "$log.replay" -runs=0 "${folders[@]}" &&
            run_target "$t" "$log" -seed=1 -runs="$runs" "$work" "${folders[@]}"; then
            echo "Fuzz$t: $(find "${folders[@]}" -type f | wc -l) inputs replayed, seed 1: $(stats "$log")"
        else
            status=1
        fi
        rm -rf "$work"
    else
        work=$root/fuzz/corpus-run/$lower
        mkdir -p "$work"
        log=$build/fuzz/Fuzz$t.explore.log
        echo "== Fuzz$t for $seconds s"
        if run_target "$t" "$log" -max_total_time="$seconds" "$work" "${folders[@]}"; then
            echo "Fuzz$t: $(stats "$log"), $(awk '/stat::new_units_added/ {print $2}' "$log") new inputs"
        else
            status=1
        fi
    fi
done
exit $status
