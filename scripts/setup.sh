#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a command needs and are missing, then configures and builds into
# build/. Safe to run again: with nothing missing it only builds.
#
#   bash scripts/setup.sh [demo] [test] [fuzz]
#
#   demo  the build, and the demo and screenshots on a virtual X server (always installed); asked
#         for alone, only the program is built, which is all the demo and screenshots show
#   test  what the tests need besides: Wayland, AT-SPI, the desktop and package checks (the
#         packages built twice and compared), ACLs, extended attributes and mounted folders, and
#         the virtual machine of the NFS and SMB tests and of the power-loss test, with Debian's
#         kernel unpacked into build/netfs-kernel (not installed)
#   fuzz  clang and libFuzzer, for the fuzz build
#
# With no group, all of them. scripts/run-demo.sh asks for demo, scripts/test.sh for test and fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-clang.sh

demo_packages=(
    cmake ninja-build g++ pkg-config # the build
    qt6-base-dev libjpeg62-turbo-dev # the window and its pictures
    qt6-tools-dev qt6-l10n-tools gettext # its catalogues (lupdate, lrelease), the desktop entry's (msgfmt)
    qt6-translations-l10n            # Qt's own texts in the launcher's languages
    libacl1-dev libattr1-dev         # saves that keep the settings file's ACL and extended attributes
    fonts-liberation2                # a stand-in of the window's design font widths
    xvfb xauth x11-utils xdotool openbox wmctrl imagemagick # a virtual desktop, for tests and screenshots
)
test_packages=(
    qt6-wayland weston                  # the launcher on Wayland, tested under a headless compositor
    at-spi2-core python3-pyatspi dbus   # its accessibility tree as screen readers read it (AT-SPI)
    desktop-file-utils appstream man-db file # checks of the installed entry, metainfo, page, icons
    dpkg-dev binutils                   # the .deb's dependencies (dpkg-shlibdeps), checked with readelf
    lintian devscripts mandoc           # checks of the package and its manual page
    python3                             # the pseudo-language's script
    faketime disorderfs diffoscope-minimal # the packages built twice (other clock, file order), compared
    acl attr                            # settings files with ACLs and extended attributes, in tests
    bindfs fuse3 util-linux             # mounted folders, and setpriv to run as another user
    libnss-wrapper                      # accounts and groups of the tests' own
    "clang-format-$FUZZ_CLANG_VERSION" git # the sources' format, with the release's clang; the files git tracks
    qemu-system-x86 busybox-static kmod # the NFS and SMB tests' virtual machine and its RAM disk
    nfs-kernel-server nfs-common rpcbind samba cifs-utils # their server and clients, run in it
    nfs4-acl-tools iproute2 e2fsprogs   # the server's disk, its network, NFSv4 ACLs as clients see them
    dmsetup xfsprogs btrfs-progs        # the power-loss test in the same machine: its log, its disks
)
fuzz_packages=(
    "clang-$FUZZ_CLANG_VERSION" "libclang-rt-$FUZZ_CLANG_VERSION-dev" # the fuzz targets (libFuzzer)
    llvm                                # llvm-symbolizer, for their reports
)

groups=("$@")
((${#groups[@]})) || groups=(demo test fuzz)
packages=("${demo_packages[@]}")
targets=(--target Launcher) # every target (the tests too) once another group is asked for
# The demo builds the program alone, and configures a new build folder without the tests, so that
# it needs none of their packages; the tests turn them on again, whatever the cache says.
configure=()
[[ -f build/build.ninja ]] || configure=(-DBUILD_TESTING=OFF) # new, or never configured whole
for group in "${groups[@]}"; do
    case $group in
    demo) ;;
    test)
        packages+=("${test_packages[@]}")
        targets=()
        configure=(-DBUILD_TESTING=ON)
        ;;
    fuzz)
        packages+=("${fuzz_packages[@]}")
        targets=()
        ;;
    *)
        echo "usage: bash scripts/setup.sh [demo] [test] [fuzz]" >&2
        exit 2
        ;;
    esac
done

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
    # The NFS and SMB servers are for the tests' virtual machine only: where nothing forbids it
    # yet, a policy-rc.d keeps their packages from starting services here while they install.
    policy=/usr/sbin/policy-rc.d
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod 0755 "$policy"
        trap '"${sudo[@]}" rm -f "$policy"' EXIT
    fi
    # Set through env: sudo resets the environment of the command it runs.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
for group in "${groups[@]}"; do
    if [[ $group == test ]]; then
        bash tests/netfs/kernel.sh build/netfs-kernel
    fi
done

cmake -S . -B build -G Ninja "${configure[@]}"
cmake --build build "${targets[@]}"
