#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saves of the settings file on real network file systems: NFSv4.2, NFSv3 and SMB 3.1.1 through
# the kernel's own clients, two of them, in a virtual machine (this machine's kernel may have no
# NFS or SMB client, and mounting needs a kernel of one's own anyway).
#
#   bash netfs.sh KERNEL-FOLDER WRITER LOCK-HOLDER WORK-FOLDER
#
# KERNEL-FOLDER holds Debian's kernel and its modules, as tests/netfs/kernel.sh puts them there;
# WRITER is the settings writer (profile_writer), LOCK-HOLDER netfs_lock_holder.
# The machine (QEMU, software emulation: no KVM needed) boots that kernel with a small busybox
# RAM disk made here, runs this machine's programs from its root shared read-only by 9p under a
# RAM overlay, and runs guest.sh, which plays the server and both clients and writes its results
# into WORK-FOLDER/out. The table of rows is printed at the end; the test fails when a row
# failed. NETFS_KEYS (default 60) is how many keys each of two writers writes in a row.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/fail.sh
source "$here/../../scripts/fail.sh"

if [[ $# -ne 4 ]]; then
    echo "usage: bash netfs.sh KERNEL-FOLDER WRITER LOCK-HOLDER WORK-FOLDER" >&2
    exit 2
fi
kernel_folder=$(realpath -m "$1")
writer=$(realpath "$2")
holder=$(realpath "$3")
work=$(realpath -m "$4")
keys=${NETFS_KEYS:-60}
[[ $keys =~ ^[1-9][0-9]*$ ]] || fail "NETFS_KEYS must be a positive number, not $keys"

# The virtual machine, and what the guest runs from this machine's root (servers among them,
# which live in sbin folders).
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
require qemu-system-x86_64:qemu-system-x86 busybox:busybox-static modprobe:kmod \
    rpc.nfsd:nfs-kernel-server exportfs:nfs-kernel-server rpc.mountd:nfs-kernel-server \
    rpc.statd:nfs-common mount.nfs:nfs-common rpcbind:rpcbind smbd:samba smbpasswd:samba \
    mount.cifs:cifs-utils nfs4_getfacl:nfs4-acl-tools setfacl:acl getfacl:acl ip:iproute2 \
    nsenter:util-linux unshare:util-linux mkfs.ext4:e2fsprogs sha256sum:coreutils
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
[[ -x $writer && -x $holder ]] || fail "the writer or the lock holder is not built"
# The machine has /tmp, /run, /dev, /proc and /sys of its own. The project's folder (a clone in
# /tmp, say) is shared with it at its own path, so the build's programs are seen from there;
# anything else must lie where the host's root shows it.
project=$(cd "$here/../.." && pwd)
for path in "$writer" "$holder" "$kernel_folder"; do
    if [[ $path =~ ^/(tmp|run|dev|proc|sys)/ && $path != "$project"/* ]]; then
        fail "$path lies where the machine cannot see it"
    fi
done

rm -rf "$work"
mkdir -p "$work/initrd"/{bin,modules,proc,sys,dev} "$work/out"

# The RAM disk: busybox, and the modules that mount the host's root (9p over virtio, overlay).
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

printf 'WRITER=%q\nHOLDER=%q\nKEYS=%q\n' "$writer" "$holder" "$keys" >"$work/out/params"

echo "Starting the virtual machine (kernel $version, $keys keys per writer)"
start=$SECONDS
# Software emulation, two processors; no network card (-nic none): nothing leaves the machine.
status=0
timeout --kill-after=10 1200 qemu-system-x86_64 \
    -nodefaults -no-user-config -machine q35 -accel tcg,thread=multi -cpu max -smp 2 -m 2048 \
    -display none -serial stdio -nic none -no-reboot \
    -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 panic=-1 quiet loglevel=3 netfs.guest=$here/guest.sh netfs.out=$work/out netfs.project=$project" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$project,mount_tag=project,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$work/out,mount_tag=out,security_model=none,multidevs=remap" \
    </dev/null || status=$?
echo "The virtual machine ran for $((SECONDS - start)) s (exit status $status)"

[[ -f $work/out/status ]] || fail "the virtual machine ended before the rows ran (see above)"
if [[ -f $work/out/table ]]; then
    echo
    echo "Saves on network file systems, $keys keys per writer:"
    cat "$work/out/table"
fi
if [[ -s $work/out/notes ]]; then
    echo
    cat "$work/out/notes"
fi
result=$(<"$work/out/status")
[[ $result == passed ]] || fail "$result"
echo "All rows held."
