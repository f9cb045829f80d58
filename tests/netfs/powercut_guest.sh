#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs inside the power-loss test's virtual machine (see powercut.sh), as its first program, with
# bash from the host: `bash powercut_guest.sh OUT`. OUT is the host's result folder; its file
# "params" (written by powercut.sh) names the programs, the seed and how many points between
# flushes each run replays.
#
# For each file system (ext4, xfs, btrfs) and each way of saving (a replace, and a rewrite in
# place behind a copy of the old content), one Launch (a save of its fourteen entries by the
# settings writer) is recorded block by block with dm-log-writes, between the marks "before" and
# "returned". The log is then replayed onto a copy of the disk as it was before, and the disk is
# checked as a power cut would have left it: after every flush (FLUSH or FUA) from the mark
# "before" on, and at a few points between flushes chosen by the seed. Each point's disk is
# mounted (the file system replays its journal) and checked:
#   - the settings file holds the old or the new version, whole; a mix counts only when a whole
#     copy of the old version lies beside it, which the next start puts back;
#   - the next start (the writer's --read, as the window's load) reads the old or the new version;
#   - the next save works and gives the file expected;
#   - once the mark "returned" is on the disk, the file holds the new version.
# Writes "OUT/table" (the counts as a Markdown table) and "OUT/status" ("passed", or "failed" and
# why), then powers the machine off.
set -uo pipefail
GUEST_NAME=powercut
# shellcheck source=guest_common.sh
source "$(dirname "$0")/guest_common.sh" # and params: WRITER SHIM REPLAY SEED BETWEEN FILESYSTEMS

echo /sbin/modprobe >/proc/sys/kernel/modprobe
for module in loop dm-mod dm-log-writes ext4 xfs btrfs; do
    modprobe "$module" || die "cannot load module $module"
done
log "kernel $(uname -r), modules loaded"

WORK=/run/powercut
mkdir -p "$WORK" /mnt/recorded /mnt/check || die "no room for the disks"
SIZE=320M # xfs takes no less than 300 MiB

# --- The three versions of the file ------------------------------------------------------------
# The old version: the Launch's entries with other values, among many lines the launcher leaves
# alone, so that the file spans several blocks.
old_content() {
    printf '[Engine]\r\nModuleName=Data\\System\\Quillmere.exe\r\nRunInternalTests= false\r\n'
    printf '[Viewport]\r\nzBufferBits= 16\r\nMultisample= 0\r\nWidth= 800\r\nHeight= 600\r\n'
    printf 'Fullscreen= true\r\nFrequency= 60\r\nBitsPerPixel= 32\r\n'
    printf '[Renderer]\r\nEnablePostProcessing= false\r\nDisableCaps= true\r\n'
    printf 'OutlinedFonts= false\r\nEmulateMRT= true\r\nTexturesQuality= Normal\r\n'
    printf '[Audio]\r\nAudioSubSystem= clAudioSubSystem\r\n'
    local i
    printf '[Unmanaged]\r\n'
    for ((i = 0; i < 400; i++)); do
        printf 'Line%03d= a value the launcher never writes, kept as it is\r\n' "$i"
    done
}
# A Launch's fourteen entries, as the writer takes them: section, key, value.
launch_entries() { # WIDTH TEXTURES
    local frequency
    frequency=" $(printf '7%.0s' {1..253})"
    printf '%s\n' Viewport zBufferBits " 24" Viewport Multisample " 4" Viewport Width " $1" \
        Viewport Height " 720" Viewport Fullscreen " false" Renderer EnablePostProcessing " true" \
        Renderer DisableCaps " false" Renderer OutlinedFonts " true" Renderer EmulateMRT " false" \
        Engine RunInternalTests " true" Viewport Frequency "$frequency" Viewport BitsPerPixel " " \
        Renderer TexturesQuality " $2" Audio AudioSubSystem " clNullAudioSubSystem"
}
mapfile -t NEW < <(launch_entries 1280 High)
mapfile -t NEXT < <(launch_entries 1920 Low)

REF=$WORK/reference
for version in old new next-on-old next-on-new; do
    mkdir -p "$REF/$version/data/stdconfig"
    old_content >"$REF/$version/data/stdconfig/engine.ini"
done
[[ $("$WRITER" --session "$REF/new" "${NEW[@]}") == ok ]] || die "the writer cannot save"
cp "$REF/new/data/stdconfig/engine.ini" "$REF/next-on-new/data/stdconfig/engine.ini"
for version in next-on-old next-on-new; do
    [[ $("$WRITER" --session "$REF/$version" "${NEXT[@]}") == ok ]] || die "the writer cannot save"
done
OLD_FILE=$REF/old/data/stdconfig/engine.ini
NEW_FILE=$REF/new/data/stdconfig/engine.ini
NEXT_FILE=$REF/next-on-old/data/stdconfig/engine.ini
cmp -s "$NEXT_FILE" "$REF/next-on-new/data/stdconfig/engine.ini" ||
    die "the next save gives different files on the old and the new version"
cmp -s "$OLD_FILE" "$NEW_FILE" && die "the save changed nothing"
"$WRITER" --read "$REF/old" >"$REF/old.read" 2>/dev/null || die "the writer cannot read"
"$WRITER" --read "$REF/new" >"$REF/new.read" 2>/dev/null || die "the writer cannot read"
log "versions: old $(stat -c %s "$OLD_FILE") bytes, new $(stat -c %s "$NEW_FILE") bytes"

mkfs_for() { # FS DEVICE
    case $1 in
    ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$2" ;;
    xfs) mkfs.xfs -q -f "$2" ;;
    btrfs) mkfs.btrfs -q -f "$2" ;;
    esac
}

forget_btrfs() {
    [[ $1 == btrfs ]] && btrfs device scan --forget >/dev/null 2>&1
    return 0
}

# --- One recorded Launch -----------------------------------------------------------------------
# Leaves $WORK/base.img (the disk before), $WORK/log.img and $WORK/entries (the log, listed).
record() { # FS STRATEGY
    local fs=$1 strategy=$2 data logdev sectors
    rm -f "$WORK"/*.img
    truncate -s "$SIZE" "$WORK/data.img" "$WORK/log.img"
    data=$(losetup --show -f "$WORK/data.img") || return 1
    mkfs_for "$fs" "$data" >/dev/null || return 1
    mount -t "$fs" "$data" /mnt/recorded || return 1
    mkdir -p /mnt/recorded/game/data/stdconfig
    cp "$OLD_FILE" /mnt/recorded/game/data/stdconfig/engine.ini
    sync
    umount /mnt/recorded || return 1
    forget_btrfs "$fs"
    cp --sparse=always "$WORK/data.img" "$WORK/base.img"

    logdev=$(losetup --show -f "$WORK/log.img") || return 1
    sectors=$(blockdev --getsz "$data")
    # No udev in the machine: dmsetup makes the device's node itself.
    dmsetup --noudevsync create powercut --table "0 $sectors log-writes $data $logdev" || return 1
    dmsetup mknodes powercut || return 1
    mount -t "$fs" /dev/mapper/powercut /mnt/recorded || return 1
    dmsetup message powercut 0 mark before || return 1
    local environment=()
    if [[ $strategy == in-place ]]; then
        # The new file cannot be given the old one's owner, as when another member of the file's
        # group saves: the file is rewritten in place behind a copy of its old content.
        environment=(LD_PRELOAD="$SHIM" SETTINGS_FAULT_FCHOWN=EPERM SETTINGS_FAULT_FILE=temporary)
    fi
    local result inode
    inode=$(stat -c %i /mnt/recorded/game/data/stdconfig/engine.ini)
    result=$(env "${environment[@]}" "$WRITER" --session /mnt/recorded/game "${NEW[@]}")
    dmsetup message powercut 0 mark returned || return 1
    if [[ $result != ok ]]; then
        echo "the recorded save failed: $result"
        return 1
    fi
    # A replace gives the file a new inode; a rewrite in place keeps it.
    local kept=replace
    [[ $(stat -c %i /mnt/recorded/game/data/stdconfig/engine.ini) == "$inode" ]] && kept=in-place
    if [[ $kept != "$strategy" ]]; then
        echo "the save was not made as a $strategy"
        return 1
    fi
    umount /mnt/recorded || return 1
    dmsetup --noudevsync remove powercut || return 1
    losetup -d "$logdev" "$data"
    forget_btrfs "$fs"
    "$REPLAY" list "$WORK/log.img" >"$WORK/entries" || return 1
}

# What the disk at one point holds and what the next start and save make of it: the counter it
# adds to, then what the file held on the disk. Looks at $WORK/check.img.
check_point() { # FS AFTER-RETURNED
    local fs=$1 returned=$2 device folder file state copy
    device=$(losetup --show -f "$WORK/check.img") || { echo unmountable -; return; }
    if ! mount -t "$fs" "$device" /mnt/check 2>/dev/null; then
        losetup -d "$device"
        forget_btrfs "$fs"
        echo unmountable -
        return
    fi
    folder=/mnt/check/game
    file=$folder/data/stdconfig/engine.ini
    if [[ ! -e $file ]]; then
        state=missing
    elif [[ ! -s $file ]]; then
        state=empty
    elif cmp -s "$file" "$OLD_FILE"; then
        state=old
    elif cmp -s "$file" "$NEW_FILE"; then
        state=new
    else
        state=mixed
        for copy in "$file".launcher-backup-*; do
            [[ -f $copy ]] || continue
            if tail -c "$(stat -c %s "$OLD_FILE")" "$copy" | cmp -s - "$OLD_FILE"; then
                state=copy
            fi
        done
    fi
    local verdict=$state
    if [[ $returned == yes && $state != new ]]; then
        verdict=lost
    elif [[ $state == old || $state == new || $state == copy ]]; then
        "$WRITER" --read "$folder" >"$WORK/read" 2>/dev/null
        if ! cmp -s "$WORK/read" "$REF/old.read" && ! cmp -s "$WORK/read" "$REF/new.read"; then
            verdict=readmix
        elif [[ $("$WRITER" --session "$folder" "${NEXT[@]}" 2>&1) != ok ]] ||
            ! cmp -s "$file" "$NEXT_FILE"; then
            verdict=nextsave
        fi
    fi
    umount /mnt/check
    losetup -d "$device"
    forget_btrfs "$fs"
    echo "$verdict $state"
}

COUNTERS=(old new copy empty mixed missing unmountable readmix nextsave lost)
printf '| file system | save | entries | flushes | points | old | new | mixed, copy beside |' \
    >"$OUT/table"
printf ' empty | mixed | missing | unmountable | read a mix | next save failed | lost |\n' \
    >>"$OUT/table"
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n' >>"$OUT/table"
failures=()
RANDOM=$SEED
for fs in $FILESYSTEMS; do
    for strategy in replace in-place; do
        log "$fs, $strategy: recording one Launch"
        if ! record "$fs" "$strategy" >"$WORK/record.log" 2>&1; then
            cat "$WORK/record.log"
            failures+=("$fs $strategy: the Launch could not be recorded")
            dmsetup --noudevsync remove powercut 2>/dev/null
            umount /mnt/recorded 2>/dev/null
            losetup -D
            continue
        fi
        before=$(awk '$2 ~ /MARK/ && $5 == "before" { print $1 }' "$WORK/entries")
        returned=$(awk '$2 ~ /MARK/ && $5 == "returned" { print $1 }' "$WORK/entries")
        total=$(wc -l <"$WORK/entries")
        # A point k is the disk holding entries 0 to k - 1. Every flush from the mark "before" on,
        # the mark itself, the end of the log, and BETWEEN points chosen by the seed among the
        # rest.
        mapfile -t flushes < <(awk -v from="$before" \
            '$1 >= from && $2 ~ /FLUSH|FUA/ { print $1 + 1 }' "$WORK/entries")
        declare -A chosen=()
        for k in $((before + 1)) "${flushes[@]}" "$total"; do chosen[$k]=flush; done
        span=$((total - before))
        added=0
        for ((n = 0; n < BETWEEN * 4 && added < BETWEEN; n++)); do
            k=$((before + 1 + RANDOM % span))
            if [[ -z ${chosen[$k]:-} ]]; then
                chosen[$k]=between
                added=$((added + 1))
            fi
        done
        mapfile -t points < <(printf '%s\n' "${!chosen[@]}" | sort -n)
        unset chosen
        declare -A count=()
        for counter in "${COUNTERS[@]}"; do count[$counter]=0; done
        cp --sparse=always "$WORK/base.img" "$WORK/replayed.img"
        at=0
        for k in "${points[@]}"; do
            "$REPLAY" replay "$WORK/log.img" "$WORK/replayed.img" "$at" "$k" ||
                { failures+=("$fs $strategy: the log could not be replayed"); break; }
            at=$k
            cp --sparse=always "$WORK/replayed.img" "$WORK/check.img"
            after=no
            ((k > returned)) && after=yes
            read -r verdict state < <(check_point "$fs" "$after")
            count[$verdict]=$((${count[$verdict]} + 1))
            case $verdict in
            old | new | copy) ;;
            *) failures+=("$fs $strategy: after entry $((k - 1)) of $total: $verdict (the file: $state)") ;;
            esac
        done
        rm -f "$WORK/check.img" "$WORK/replayed.img"
        row="| $fs | $strategy | $total | ${#flushes[@]} | ${#points[@]} |"
        for counter in "${COUNTERS[@]}"; do row+=" ${count[$counter]} |"; done
        echo "$row" >>"$OUT/table"
        log "$fs, $strategy: $total entries, ${#points[@]} points checked"
        unset count
    done
done

cat "$OUT/table"
if ((${#failures[@]})); then
    printf '%s\n' "${failures[@]}" >"$OUT/notes"
    printf 'failed: %d points or runs\n' "${#failures[@]}" >"$OUT/status"
else
    echo passed >"$OUT/status"
fi
power_off
