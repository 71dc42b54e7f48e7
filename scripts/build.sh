#!/usr/bin/env bash
# Configures and builds one flavour: release (build/), asan (build-asan/) or tsan (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
case "$flavour" in
    release) dir=build; flags=(-DCMAKE_BUILD_TYPE=Release) ;;
    # The sanitizer builds keep line tables only: enough for their reports, and
    # far less to compile and link.
    asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DRENOVO_SANITIZE=ON -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1) ;;
    tsan) dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DRENOVO_TSAN=ON
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
    *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" "$@"
