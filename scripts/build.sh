#!/usr/bin/env bash
# Configures and builds one flavour: release (build/), asan (build-asan/) or tsan (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
# The sanitizer builds use clang, which compiles this code in half the time GCC
# takes, and keep line tables only: enough for their reports, and far less to
# compile and link.
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
case "$flavour" in
    release) dir=build; flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    # Its programs are not position-independent, so that a start does not
    # relocate the instrumentation's millions of pointers (every test case is a
    # process of its own). It holds the fuzz targets too: fuzz/run.sh replay
    # runs them there.
    asan) dir=build-asan; flags=("${clang[@]}" -DCMAKE_BUILD_TYPE=Debug -DRENOVO_SANITIZE=ON -DRENOVO_FUZZ=ON
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_EXE_LINKER_FLAGS=-no-pie) ;;
    tsan) dir=build-tsan; flags=("${clang[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRENOVO_TSAN=ON
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
    *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
# A folder configured earlier with another compiler is configured afresh.
if [ "$flavour" != release ] && [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" "$@"
