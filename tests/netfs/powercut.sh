#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The power-loss test: one Launch recorded block by block with dm-log-writes on ext4, xfs and
# btrfs, for a replace and a rewrite in place, and the disk rebuilt from the log at every flush
# and at points between flushes, as if the power had gone there (powercut_guest.sh says what is
# checked). It runs in the network file system tests' virtual machine (netfs.sh, init.sh), with
# Debian's kernel and its device-mapper modules.
#
#   bash powercut.sh KERNEL-FOLDER WRITER FAULT-SHIM REPLAY WORK-FOLDER
#
# KERNEL-FOLDER holds Debian's kernel and its modules, as tests/netfs/kernel.sh puts them there;
# WRITER is the settings writer (profile_writer), FAULT-SHIM the fault library (faultshim),
# REPLAY powercut_replay. POWERCUT_SEED (default 1) chooses the points between flushes,
# POWERCUT_BETWEEN (default 12) how many of them each run checks, POWERCUT_FILESYSTEMS (default
# "ext4 xfs btrfs") the file systems. The table of counts is printed at the end; the test fails
# when a point failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/fail.sh
source "$here/../../scripts/fail.sh"
# shellcheck source=machine.sh
source "$here/machine.sh"

if [[ $# -ne 5 ]]; then
    echo "usage: bash powercut.sh KERNEL-FOLDER WRITER FAULT-SHIM REPLAY WORK-FOLDER" >&2
    exit 2
fi
kernel_folder=$(realpath -m "$1")
writer=$(realpath "$2")
shim=$(realpath "$3")
replay=$(realpath "$4")
work=$(realpath -m "$5")
seed=${POWERCUT_SEED:-1}
between=${POWERCUT_BETWEEN:-12}
filesystems=${POWERCUT_FILESYSTEMS:-ext4 xfs btrfs}
[[ $seed =~ ^[0-9]+$ ]] || fail "POWERCUT_SEED must be a number, not $seed"
[[ $between =~ ^[0-9]+$ ]] || fail "POWERCUT_BETWEEN must be a number, not $between"
for fs in $filesystems; do
    [[ $fs == ext4 || $fs == xfs || $fs == btrfs ]] || fail "POWERCUT_FILESYSTEMS: no file system $fs"
done

export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
require qemu-system-x86_64:qemu-system-x86 busybox:busybox-static modprobe:kmod \
    dmsetup:dmsetup losetup:mount blockdev:util-linux mkfs.ext4:e2fsprogs mkfs.xfs:xfsprogs \
    mkfs.btrfs:btrfs-progs btrfs:btrfs-progs cmp:diffutils
machine_kernel "$kernel_folder" dm-log-writes dm-mod btrfs xfs
[[ -x $writer && -f $shim && -x $replay ]] || fail "the writer, the fault library or the replay is not built"
machine_prepare "$work" "$writer" "$shim" "$replay"

printf 'WRITER=%q\nSHIM=%q\nREPLAY=%q\nSEED=%q\nBETWEEN=%q\nFILESYSTEMS=%q\n' "$writer" "$shim" \
    "$replay" "$seed" "$between" "$filesystems" >"$work/out/params"

echo "Starting the virtual machine (kernel $machine_version; seed $seed, $between points between flushes)"
machine_run powercut_guest.sh 600
machine_results "Power cuts during one Launch, counted per point of the log (seed $seed):" points
echo "Every point held."
