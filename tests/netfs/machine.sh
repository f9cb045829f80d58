# SPDX-License-Identifier: MIT
# The virtual machine of the network file system and power-loss tests (netfs.sh, powercut.sh),
# sourced by both: QEMU in software emulation (no KVM needed), two processors, no network card,
# booting Debian's kernel with a small busybox RAM disk made here (init.sh), which runs this
# machine's programs from its root, shared read-only by 9p under a RAM overlay, and a guest
# script that writes its results into WORK/out: a file "status" ("passed" or why not), and
# "table" and "notes" to print.

# machine_kernel KERNEL-FOLDER MODULE...: the kernel tests/netfs/kernel.sh put in KERNEL-FOLDER,
# with the modules named; sets machine_kernel_folder, machine_version and machine_vmlinuz.
machine_kernel() {
    machine_kernel_folder=$1
    shift
    if ldd "$(command -v busybox)" >/dev/null 2>&1; then
        fail "busybox is linked dynamically and cannot run alone in the RAM disk: install busybox-static"
    fi
    if [[ ! -f $machine_kernel_folder/version ]]; then
        fail "no kernel in $machine_kernel_folder (package linux-image-amd64): scripts/setup.sh test puts it there, or bash tests/netfs/kernel.sh $machine_kernel_folder"
    fi
    machine_version=$(<"$machine_kernel_folder/version")
    machine_vmlinuz=$machine_kernel_folder/boot/vmlinuz-$machine_version
    [[ -f $machine_vmlinuz && -f $machine_kernel_folder/lib/modules/$machine_version/modules.dep ]] ||
        fail "the kernel in $machine_kernel_folder is incomplete: run bash tests/netfs/kernel.sh $machine_kernel_folder"
    local module
    for module in "$@"; do
        modprobe -d "$machine_kernel_folder" -S "$machine_version" --show-depends "$module" \
            >/dev/null 2>&1 || fail "the kernel in $machine_kernel_folder has no module $module"
    done
}

# machine_prepare WORK PATH...: a new WORK with the RAM disk in it. The machine has /tmp, /run,
# /dev, /proc and /sys of its own; the project's folder (a clone in /tmp, say) is shared with it
# at its own path, so the build's programs are seen from there, and each PATH must lie where
# the host's root or the project shows it. Sets machine_work and machine_project.
machine_prepare() {
    machine_work=$1
    shift
    machine_project=$(cd "$here/../.." && pwd)
    local path module file name
    for path in "$@" "$machine_kernel_folder"; do
        if [[ $path =~ ^/(tmp|run|dev|proc|sys)/ && $path != "$machine_project"/* ]]; then
            fail "$path lies where the machine cannot see it"
        fi
    done
    rm -rf "$machine_work"
    mkdir -p "$machine_work/initrd"/{bin,modules,proc,sys,dev} "$machine_work/out"
    # The RAM disk: busybox, and the modules that mount the host's root (9p over virtio, overlay).
    cp "$(command -v busybox)" "$machine_work/initrd/bin/busybox"
    cp "$here/init.sh" "$machine_work/initrd/init"
    chmod 0755 "$machine_work/initrd/init"
    : >"$machine_work/initrd/modules/order"
    for module in virtio_pci 9pnet_virtio 9p overlay; do
        modprobe -d "$machine_kernel_folder" -S "$machine_version" --show-depends "$module" |
            awk '$1 == "insmod" { print $2 }' | while read -r file; do
            name=$(basename "$file")
            grep -qxF "$name" "$machine_work/initrd/modules/order" && continue
            cp "$file" "$machine_work/initrd/modules/$name"
            echo "$name" >>"$machine_work/initrd/modules/order"
        done
    done
    printf '%s\n' "$machine_kernel_folder/lib/modules" >"$machine_work/initrd/modules/tree"
    (cd "$machine_work/initrd" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) \
        >"$machine_work/initrd.gz"
}

# machine_run GUEST SECONDS: boots the machine on GUEST (a script of this folder), stopped after
# SECONDS at the latest.
machine_run() {
    local guest=$1 limit=$2 start=$SECONDS status=0
    timeout --kill-after=10 "$limit" qemu-system-x86_64 \
        -nodefaults -no-user-config -machine q35 -accel tcg,thread=multi -cpu max -smp 2 -m 2048 \
        -display none -serial stdio -nic none -no-reboot \
        -kernel "$machine_vmlinuz" -initrd "$machine_work/initrd.gz" \
        -append "console=ttyS0 panic=-1 quiet loglevel=3 netfs.guest=$here/$guest netfs.out=$machine_work/out netfs.project=$machine_project" \
        -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
        -virtfs "local,path=$machine_project,mount_tag=project,security_model=none,readonly=on,multidevs=remap" \
        -virtfs "local,path=$machine_work/out,mount_tag=out,security_model=none,multidevs=remap" \
        </dev/null || status=$?
    echo "The virtual machine ran for $((SECONDS - start)) s (exit status $status)"
}

# machine_results HEADING WHAT: the guest's table under HEADING and its notes; fails unless the
# guest passed. WHAT names what it ran, for when it ended early.
machine_results() {
    local out=$machine_work/out
    [[ -f $out/status ]] || fail "the virtual machine ended before the $2 ran (see above)"
    if [[ -f $out/table ]]; then
        echo
        echo "$1"
        cat "$out/table"
    fi
    if [[ -s $out/notes ]]; then
        echo
        cat "$out/notes"
    fi
    local result
    result=$(<"$out/status")
    [[ $result == passed ]] || fail "$result"
}
