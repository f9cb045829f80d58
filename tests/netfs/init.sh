#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The network file system tests' virtual machine starts here, from its initial RAM disk: it
# mounts the host's root (shared read-only by 9p) under a RAM overlay, so that the machine runs
# the host's programs and the build's, mounts the host's result folder writable at its own path,
# puts the kernel's modules at /lib/modules, and runs the guest script there with bash. The
# kernel's command line names them: netfs.guest=SCRIPT netfs.out=FOLDER. The project's folder,
# netfs.project=FOLDER, is shared on its own and mounted at its own path too, since it may lie
# below /tmp, which the machine has of its own.
/bin/busybox --install -s /bin
export PATH=/bin

halt() {
    echo "netfs-init: $*"
    echo o >/proc/sysrq-trigger
    sleep 60
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo 1 >/proc/sys/kernel/sysrq
for module in $(cat /modules/order); do
    insmod "/modules/$module" || halt "cannot load $module"
done

guest=
out=
project=
for word in $(cat /proc/cmdline); do
    case $word in
    netfs.guest=*) guest=${word#netfs.guest=} ;;
    netfs.out=*) out=${word#netfs.out=} ;;
    netfs.project=*) project=${word#netfs.project=} ;;
    esac
done
[ -n "$guest" ] && [ -n "$out" ] && [ -n "$project" ] ||
    halt "netfs.guest=, netfs.out= and netfs.project= are needed"

mkdir -p /host /rw /newroot
mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=512000,cache=loose hostroot /host ||
    halt "cannot mount the host's root"
mount -t tmpfs -o mode=0755 tmpfs /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/host,upperdir=/rw/upper,workdir=/rw/work overlay /newroot ||
    halt "cannot make the overlay"
# Fresh /run and /tmp, before the result folder is mounted (it may lie below /tmp).
mount -t tmpfs -o mode=0755 tmpfs /newroot/run
mount -t tmpfs -o mode=1777 tmpfs /newroot/tmp
mkdir -p "/newroot$project"
mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=512000,cache=loose project \
    "/newroot$project" || halt "cannot mount the project's folder"
mkdir -p "/newroot$out"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 out "/newroot$out" ||
    halt "cannot mount the result folder"
version=$(uname -r)
modules=$(cat /modules/tree)
mkdir -p /newroot/lib/modules
mount --bind "/newroot$modules" /newroot/lib/modules || halt "cannot find the modules"
[ -d "/newroot/lib/modules/$version" ] || halt "no modules for $version"
for fs in proc sys dev; do
    mount --move "/$fs" "/newroot/$fs"
done
ln -s /proc/self/fd /newroot/dev/fd
exec switch_root /newroot /bin/bash "$guest" "$out"
