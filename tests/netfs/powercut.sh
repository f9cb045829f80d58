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
if ldd "$(command -v busybox)" >/dev/null 2>&1; then
    fail "busybox is linked dynamically and cannot run alone in the RAM disk: install busybox-static"
fi
if [[ ! -f $kernel_folder/version ]]; then
    fail "no kernel in $kernel_folder (package linux-image-amd64): scripts/setup.sh test puts it there, or bash tests/netfs/kernel.sh $kernel_folder"
fi
version=$(<"$kernel_folder/version")
vmlinuz=$kernel_folder/boot/vmlinuz-$version
modules=$kernel_folder/lib/modules
[[ -f $vmlinuz && -f $modules/$version/modules.dep ]] ||
    fail "the kernel in $kernel_folder is incomplete: run bash tests/netfs/kernel.sh $kernel_folder"
for module in dm-log-writes dm-mod btrfs xfs; do
    modprobe -d "$kernel_folder" -S "$version" --show-depends "$module" >/dev/null 2>&1 ||
        fail "the kernel in $kernel_folder has no module $module"
done
[[ -x $writer && -f $shim && -x $replay ]] || fail "the writer, the fault library or the replay is not built"
project=$(cd "$here/../.." && pwd)
for path in "$writer" "$shim" "$replay" "$kernel_folder"; do
    if [[ $path =~ ^/(tmp|run|dev|proc|sys)/ && $path != "$project"/* ]]; then
        fail "$path lies where the machine cannot see it"
    fi
done

rm -rf "$work"
mkdir -p "$work/initrd"/{bin,modules,proc,sys,dev} "$work/out"
cp "$(command -v busybox)" "$work/initrd/bin/busybox"
cp "$here/init.sh" "$work/initrd/init"
chmod 0755 "$work/initrd/init"
: >"$work/initrd/modules/order"
for module in virtio_pci 9pnet_virtio 9p overlay; do
    modprobe -d "$kernel_folder" -S "$version" --show-depends "$module" |
        awk '$1 == "insmod" { print $2 }' | while read -r file; do
        name=$(basename "$file")
        grep -qxF "$name" "$work/initrd/modules/order" && continue
        cp "$file" "$work/initrd/modules/$name"
        echo "$name" >>"$work/initrd/modules/order"
    done
done
printf '%s\n' "$modules" >"$work/initrd/modules/tree"
(cd "$work/initrd" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz"

printf 'WRITER=%q\nSHIM=%q\nREPLAY=%q\nSEED=%q\nBETWEEN=%q\nFILESYSTEMS=%q\n' "$writer" "$shim" \
    "$replay" "$seed" "$between" "$filesystems" >"$work/out/params"

# Software emulation, as for netfs.sh: no KVM needed.
echo "Starting the virtual machine (kernel $version; seed $seed, $between points between flushes)"
start=$SECONDS
status=0
timeout --kill-after=10 600 qemu-system-x86_64 \
    -nodefaults -no-user-config -machine q35 -accel tcg,thread=multi -cpu max -smp 2 -m 2048 \
    -display none -serial stdio -nic none -no-reboot \
    -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 panic=-1 quiet loglevel=3 netfs.guest=$here/powercut_guest.sh netfs.out=$work/out netfs.project=$project" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$project,mount_tag=project,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$work/out,mount_tag=out,security_model=none,multidevs=remap" \
    </dev/null || status=$?
echo "The virtual machine ran for $((SECONDS - start)) s (exit status $status)"

[[ -f $work/out/status ]] || fail "the virtual machine ended before the points were checked (see above)"
if [[ -f $work/out/table ]]; then
    echo
    echo "Power cuts during one Launch, counted per point of the log (seed $seed):"
    cat "$work/out/table"
fi
if [[ -s $work/out/notes ]]; then
    echo
    cat "$work/out/notes"
fi
result=$(<"$work/out/status")
[[ $result == passed ]] || fail "$result"
echo "Every point held."
