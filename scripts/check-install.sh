#!/usr/bin/env bash
# Runs the README's install line as written, with a home of its own (so "~/.local" is a
# temporary prefix), after scripts/run.sh has built build/: both programs, their folders,
# commands, menu entries and icons must be in place, and the installed Renovo must start.
# CI runs it right after scripts/run.sh, in the order the README gives them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
line=$(grep -m 1 -E '^    cmake --install ' README.md | sed 's/^ *//')
[ -n "$line" ] || { echo "The README has no install line." >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/readme-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
echo "== $line (HOME=$work/home)"
(cd "$root" && env HOME="$work/home" bash -c "$line" >"$work/install.log") ||
    { tail -n 20 "$work/install.log" >&2; echo "The README's install line failed." >&2; exit 1; }
prefix=$work/home/.local
failed=0
fail() { echo "  missing or wrong: $1" >&2; failed=1; }
for f in lib/renovo/renovo lib/bmi/bmi; do [ -x "$prefix/$f" ] && [ -f "$prefix/$f" ] || fail "$f"; done
for f in lib/renovo/Defaults/Applications.csv lib/renovo/Defaults/User.csv lib/renovo/Graphics/Renovo.png \
    lib/bmi/Graphics/BMI.png; do
    [ -f "$prefix/$f" ] || fail "$f"
done
[ -x "$prefix/lib/renovo/Unpackers/7z" ] || fail "lib/renovo/Unpackers/7z (a link to the system's 7z)"
for c in renovo bmi; do
    [ "$(readlink "$prefix/bin/$c")" = "../lib/$c/$c" ] || fail "bin/$c"
    ls "$prefix"/share/icons/hicolor/*/apps/"$c".* >/dev/null 2>&1 || fail "the icon $c"
done
for e in Renovo/Renovo.desktop BMI/BMI.desktop; do
    entry=$prefix/share/applications/$e
    if [ ! -f "$entry" ]; then
        fail "share/applications/$e"
    elif ! desktop-file-validate "$entry"; then
        fail "share/applications/$e (desktop-file-validate)"
    fi
done
# The installed Renovo finds its folders through the command's link (a first run without a
# window, in the same temporary home).
if ! env -u DISPLAY HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work" \
    "$prefix/bin/renovo" AutoUpdate </dev/null >"$work/run.log" 2>&1; then
    cat "$work/run.log" >&2
    fail "a run of the installed renovo"
fi
[ "$failed" -eq 0 ] || { echo "The README's install did not put everything in place." >&2; exit 1; }
echo "== Installed as the README says: $(wc -l <"$root/build/install_manifest.txt") files and links"
