#!/usr/bin/env bash
# Sets up, builds both programs in Release (build/bin/renovo and build/bin/bmi,
# what the README's install line installs) and shows Renovo's main job on a demo: a web server
# on 127.0.0.1 publishes version 1.1.0.0 of a small demo application, and
# "renovo AutoUpdate" replaces the installed 1.0.0.0 with it. Then, when there
# is a display, Renovo's window opens on the same table. Everything lives in
# build/demo/; nothing is fetched from outside and your own settings are not
# touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh
# RENOVO_BUILD_DIR names a configured build folder of your own instead of build/.
build=${RENOVO_BUILD_DIR:-$root/build}
if [ -z "${RENOVO_BUILD_DIR:-}" ]; then
    scripts/build.sh release --target renovo bmi
else
    cmake --build "$build" --target renovo bmi
fi

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/web/software/DemoApp" "$demo/apps" "$demo/config" "$demo/tmp" "$demo/renovo/Defaults" "$demo/renovo/Unpackers"

# The web folder: the published version and the package.
cp demo/package/version.txt "$demo/web/software/DemoApp/version.txt"
(cd demo/package && 7z a -tzip -bd -y "$demo/web/software/DemoApp/DemoApp.zip" DemoApp version.txt Changes.txt >/dev/null)

# The installed, older demo application.
cp -p -r demo/installed "$demo/apps/DemoApp"

# A Renovo of its own for the demo: its program folder with the demo table, its
# pictures, the archiver link and a portable options file naming the loopback
# server.
cp "$build/bin/renovo" "$demo/renovo/renovo"
cp -r "$build/bin/Graphics" "$demo/renovo/Graphics"
cp demo/Applications.csv "$demo/renovo/Defaults/Applications.csv"
cp renovo/Defaults/User.csv "$demo/renovo/Defaults/User.csv"
ln -s "$(command -v 7z)" "$demo/renovo/Unpackers/7z"

python3 demo/serve.py "$demo/web" "$demo/port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -s "$demo/port" ] && break; sleep 0.1; done
[ -s "$demo/port" ] || { echo "The demo web server did not start." >&2; exit 1; }
web="http://127.0.0.1:$(cat "$demo/port")"
printf '\xef\xbb\xbf\r\n[Options]\r\nWebAddress=%s\r\n' "$web" >"$demo/renovo/Renovo.ini"

# The demo's Renovo has a home of its own: nothing (settings, Start-menu entries, caches) goes
# into yours. The display's key is kept where it was.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then export XAUTHORITY=$HOME/.Xauthority; fi
mkdir -p "$demo/home"
export HOME=$demo/home XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/home/.local/share \
    XDG_STATE_HOME=$demo/home/.local/state XDG_CACHE_HOME=$demo/home/.cache TMPDIR=$demo/tmp
echo "== Published at $web/software/DemoApp/: version $(cat "$demo/web/software/DemoApp/version.txt")"
echo "== Installed in $demo/apps/DemoApp/:"
"$demo/apps/DemoApp/DemoApp"

# The update mode lives in the status file; a first run creates the user's
# folder (and updates nothing, the row's mode is still Unknown), then the demo
# row is switched to Auto.
echo "== A first run makes the user's folder; the demo row is still in mode Unknown:"
"$demo/renovo/renovo" AutoUpdate
status=$(find "$demo/config" -name Applications.csv -printf '%h\n' | head -n 1)/LastStatus.csv
printf '\xef\xbb\xbf#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"1","Auto","1.0.0.0","N/A","0",""\r\n' >"$status"

echo "== renovo AutoUpdate"
"$demo/renovo/renovo" AutoUpdate
echo "== exit code $?"

echo "== The application's folder now (the old program is kept as ~DemoApp_1.0.0.0):"
ls -l "$demo/apps/DemoApp"
"$demo/apps/DemoApp/DemoApp"
echo "== The status file $status:"
cat "$status"
echo
echo "== The package was unpacked in a work folder under $demo/tmp/, which is gone again:"
find "$demo/tmp" | sed 's/^/  /'

if [ -n "${DISPLAY:-}" ]; then
    echo "== Renovo's window on the demo table (the demo ends when you close it)"
    "$demo/renovo/renovo"
else
    echo "== There is no display (DISPLAY is not set), so Renovo's window is not opened."
fi
