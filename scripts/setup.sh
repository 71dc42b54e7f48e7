#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
set -euo pipefail
packages=(
    cmake ninja-build g++ ccache pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev
    libalglib-dev libicu-dev
    libfltk1.3-dev libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
    libcurl4-openssl-dev libsdl2-dev libxrandr-dev libx11-dev libxcomposite-dev libgl-dev libglu1-mesa-dev
    xdg-utils p7zip-full xvfb xauth x11-apps x11-utils locales-all python3
    clang libclang-rt-14-dev
    libmuparser-dev libpixman-1-dev imagemagick libjpeg-turbo-progs netpbm
    curl tango-icon-theme openbox desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
