#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's two commands on freshly installed, minimal Debian machines: for each release asked
# for, a new root made by mmdebstrap (Debian's required packages and apt, nothing else), a fresh
# clone of this checkout's HEAD in root's home there (/root, which only root may enter), and the
# command run in it as root, or with --user as a player with sudo whose home is 0700.
#
#   sudo bash scripts/fresh-machine.sh [--user] [--keep] [RELEASE:COMMAND ...]
#
#   RELEASE  bookworm (Debian 12) or trixie (Debian 13)
#   COMMAND  demo (bash scripts/run-demo.sh) or test (bash scripts/test.sh)
#   --user   run the command as the user "player", who has sudo, in /home/player (0700)
#   --keep   keep the roots in build-fresh/ afterwards (they are removed otherwise)
#
# With no RELEASE:COMMAND, the stage CI runs: the demo on both releases, and the test command in
# full on the release this machine is not (on Debian 12, trixie; on anything else, bookworm).
# Each root gets /proc, /sys, /dev and a fresh /run, and is bind-mounted onto itself, so that the
# tests' own mount namespaces work inside. Everything runs in a PID and mount namespace of its
# own: when the command ends, the kernel ends whatever it left running and takes the mounts away.
# Packages come from the Debian mirror this machine's apt uses.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fail.sh

as_user=0 keep=0 plan=()
for arg in "$@"; do
    case $arg in
    --user) as_user=1 ;;
    --keep) keep=1 ;;
    bookworm:demo | bookworm:test | trixie:demo | trixie:test) plan+=("$arg") ;;
    *)
        echo "usage: sudo bash scripts/fresh-machine.sh [--user] [--keep] [bookworm|trixie:demo|test ...]" >&2
        exit 2
        ;;
    esac
done
if ((${#plan[@]} == 0)); then
    other=bookworm
    if [[ $(. /etc/os-release && echo "${VERSION_CODENAME:-}") == bookworm ]]; then other=trixie; fi
    plan=(bookworm:demo trixie:demo "$other:test")
fi
[[ $(id -u) -eq 0 ]] || fail "making and entering a root needs root: sudo bash $0 $*"

# mmdebstrap, from Debian's packages, on this machine (git is here: this is a checkout).
if ! command -v mmdebstrap >/dev/null; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap
fi
require git:git unshare:util-linux

# The mirrors apt is configured with here: the one that serves Debian itself, and its security
# archive; deb.debian.org where apt names none.
mirror=http://deb.debian.org/debian security=http://deb.debian.org/debian-security
while read -r uri suite; do
    case $suite in
    *-security) security=${uri%/} ;;
    *-updates | *-backports) ;;
    *) mirror=${uri%/} ;;
    esac
done < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' \
    'Component: main' 2>/dev/null | sort -u)

top=$PWD
work=$top/build-fresh
mkdir -p "$work"
roots=()
cleanup() {
    local root
    ((keep)) && return 0
    for root in "${roots[@]}"; do
        # The namespace is gone with its last process, and its mounts with it; a mount still
        # seen here means something outlived it, and the root stays for a look.
        if grep -q " $root/" /proc/self/mounts; then
            echo "Still mounted under $root: left in place" >&2
        else
            rm -rf --one-file-system "$root"
        fi
    done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

run_in_root() { # ROOT SCRIPT: SCRIPT run by bash as root in ROOT, in namespaces of its own
    local root=$1 script=$2
    # --kill-child: should this script be killed, the namespace's first process goes with it, and
    # with that process everything in the namespace.
    unshare --mount --pid --fork --kill-child --propagation private -- bash -euc '
        root=$1
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
        mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
        mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$root/run"
        exec chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${CI:+CI=$CI} \
            bash -euc "$2"' fresh-root "$root" "$script"
}

status=0
for step in "${plan[@]}"; do
    release=${step%%:*} command=${step#*:}
    root=$work/$release-$command
    roots+=("$root")
    start=$SECONDS
    echo "=== A fresh Debian $release: $command$( ((as_user)) && echo ' as a user with sudo')"
    rm -rf --one-file-system "$root"
    mmdebstrap --quiet --mode=root --variant=minbase "$release" "$root" \
        "deb $mirror $release main" "deb $mirror $release-updates main" \
        "deb $security $release-security main"

    if ((as_user)); then
        home=/home/player
        run_in_root "$root" "
            apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q sudo >/dev/null
            useradd --create-home --shell /bin/bash player && chmod 0700 $home
            echo 'player ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/player"
    else
        home=/root
    fi
    git clone --quiet --no-hardlinks "$top" "$root$home/quillmere"
    case $command in
    demo) cmd="bash scripts/run-demo.sh && test -s build/demo-screenshot.png" ;;
    test) cmd="bash scripts/test.sh" ;;
    esac
    if ((as_user)); then
        chroot "$root" chown -R player:player "$home/quillmere"
        cmd="cd $home/quillmere && sudo -u player -H env PATH=\$PATH bash -euc '$cmd'"
    else
        cmd="cd $home/quillmere && $cmd"
    fi
    if run_in_root "$root" "$cmd"; then
        echo "=== A fresh Debian $release: $command passed in $((SECONDS - start)) s"
        if [[ $command == demo ]]; then
            cp "$root$home/quillmere/build/demo-screenshot.png" "$work/demo-$release.png"
            echo "    the demo's screenshot: build-fresh/demo-$release.png"
        fi
    else
        echo "=== A fresh Debian $release: $command FAILED after $((SECONDS - start)) s"
        status=1
    fi
done
exit $status
