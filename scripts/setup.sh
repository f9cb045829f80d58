#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever Debian packages the launcher, its tests and its demo need and are missing,
# then configures and builds into build/. Safe to run again: with nothing missing it only builds.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake ninja-build g++ pkg-config # the build
    clang-14 libclang-rt-14-dev llvm # the fuzz targets (libFuzzer); llvm-symbolizer for their reports
    qt6-base-dev libjpeg62-turbo-dev # the window and its pictures
    fonts-liberation2                # a stand-in of the window's design font widths
    xvfb xauth x11-utils xdotool openbox wmctrl imagemagick # a virtual desktop, for tests and screenshots
    qt6-wayland weston                  # the launcher on Wayland, tested under a headless compositor
    at-spi2-core python3-pyatspi dbus   # its accessibility tree as screen readers read it (AT-SPI)
    desktop-file-utils appstream man-db file # checks of the installed entry, metainfo, page, icons
    dpkg-dev binutils                   # the .deb's dependencies (dpkg-shlibdeps), checked with readelf
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja
cmake --build build
