#!/usr/bin/env bash
# Fails, naming them, when files were written under $HOME after the marker file given as $1.
# Not counted: build caches (ccache), the source and build tree, the temporary folder and any
# further folders given, where the build, ctest and xvfb-run (its display key) write.
set -euo pipefail
marker=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
prune=("$root" "${CCACHE_DIR:-$HOME/.cache/ccache}" "$HOME/.cache/ccache" "$HOME/.ccache" "$HOME/.cache/sccache"
    "${TMPDIR:-/tmp}" "$@")
args=()
for p in "${prune[@]}"; do args+=(-path "${p%/}" -o); done
# Folders count only when empty: one that merely holds a pruned folder changes when that one appears.
written=$(find "$HOME" -mindepth 1 \( "${args[@]}" -false \) -prune -o \( ! -type d -o -empty \) -newer "$marker" -print 2>/dev/null || true)
if [ -n "$written" ]; then
    echo "The test suite wrote into the real home ($HOME):" >&2
    sed 's/^/  /' <<<"$written" >&2
    exit 1
fi
