#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite (windows under Xvfb): in the
# sanitizer build (asan, the default) or in the optimised one (release).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-asan}
scripts/setup.sh
begin=$(date +%s)
scripts/build.sh "$flavour"
echo "== $flavour build took $(($(date +%s) - begin)) s"
begin=$(date +%s)
case "$flavour" in release) dir=build ;; *) dir=build-$flavour ;; esac
jobs=$(nproc)
# Outside libraries keep some allocations for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests and their children write only into folders of their own: anything new under the real
# home afterwards fails the run.
marker=$(mktemp "${TMPDIR:-/tmp}/home-marker.XXXXXX")
trap 'rm -f "$marker"' EXIT
status=0
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 || status=$?
echo "== $flavour tests took $(($(date +%s) - begin)) s"
scripts/check-home.sh "$marker" || status=1
exit "$status"
