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
# shellcheck source=machine.sh
source "$here/machine.sh"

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
machine_kernel "$kernel_folder"
[[ -x $writer && -x $holder ]] || fail "the writer or the lock holder is not built"
machine_prepare "$work" "$writer" "$holder"

printf 'WRITER=%q\nHOLDER=%q\nKEYS=%q\n' "$writer" "$holder" "$keys" >"$work/out/params"

echo "Starting the virtual machine (kernel $machine_version, $keys keys per writer)"
machine_run guest.sh 1200
machine_results "Saves on network file systems, $keys keys per writer:" rows
echo "All rows held."
