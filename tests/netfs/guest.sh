#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs inside the network file system tests' virtual machine (see netfs.sh), as its first
# program, with bash from the host: `bash guest.sh OUT`. OUT is the host's result folder; its
# file "params" (written by netfs.sh) names the programs and KEYS, how many keys each of two
# writers writes.
#
# The machine is the server and two clients. The server (this namespace) exports one folder on
# an ext4 disk of its own by NFS (kernel server, versions 3 and 4.2) and SMB (Samba). Each
# client is a network, mount and host-name namespace of its own, joined to the server by a
# bridge, with its own rpcbind and statd (for NFSv3's locks), and mounts the export by NFSv4.2,
# NFSv3 and SMB 3.1.1. The machine has no network card: nothing leaves it.
#
# Each row is a scenario run with the settings writer through the clients' mounts and checked
# on the server's own disk. Writes "OUT/table" (the rows as a Markdown table), "OUT/notes" (what
# failed, row by row) and "OUT/status" ("passed", or "failed" with what failed), then powers the
# machine off.
set -uo pipefail
GUEST_NAME=netfs
guest_last_words() {
    for log in /run/netfs/samba/log.*; do
        [[ -f $log ]] && { echo "--- $log"; tail -n 20 "$log"; }
    done
}
# shellcheck source=guest_common.sh
source "$(dirname "$0")/guest_common.sh" # and params: WRITER HOLDER KEYS

# --- The machine ---------------------------------------------------------------------------
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
echo /sbin/modprobe >/proc/sys/kernel/modprobe
hostname server
ip link set lo up || die "no loopback"

for module in bridge veth loop ext4 nfsd nfs nfsv3 nfsv4 cifs; do
    modprobe "$module" || die "cannot load module $module"
done
log "kernel $(uname -r), modules loaded"

SHARE=/srv/share
NET=10.77.0
SERVER=$NET.1
mkdir -p /run/netfs "$SHARE"
truncate -s 256M /run/netfs/disk.img
mkfs.ext4 -q -F -O ^has_journal /run/netfs/disk.img || die "mkfs.ext4"
mount -o loop,acl,user_xattr /run/netfs/disk.img "$SHARE" || die "cannot mount the server's disk"

ip link add br0 type bridge || die "no bridge"
ip addr add "$SERVER/24" dev br0
ip link set br0 up

# --- The server ----------------------------------------------------------------------------
mkdir -p /var/lib/nfs
mount -t tmpfs tmpfs /var/lib/nfs
mkdir -p /var/lib/nfs/sm /var/lib/nfs/sm.bak /var/lib/nfs/v4recovery /run/rpcbind
rpcbind || die "rpcbind"
rpc.statd --no-notify || die "rpc.statd"
mkdir -p /proc/fs/nfsd
mount -t nfsd nfsd /proc/fs/nfsd || die "no nfsd file system"
# The shortest grace period, so that opens and locks are served seconds after the start.
echo 10 >/proc/fs/nfsd/nfsv4leasetime
echo 10 >/proc/fs/nfsd/nfsv4gracetime
sysctl -q -w fs.nfs.nlm_grace_period=10 2>/dev/null
printf '%s %s/24(rw,sync,no_subtree_check,no_root_squash,fsid=0)\n' "$SHARE" "$NET.0" \
    >/etc/exports
exportfs -r || die "exportfs"
rpc.mountd || die "rpc.mountd"
rpc.nfsd 4 || die "rpc.nfsd"
nfsd_started=$SECONDS

SMB_CONF=/run/netfs/smb.conf
SMB_DIR=/run/netfs/samba
SMB_PASSWORD=netfs-test
mkdir -p "$SMB_DIR"/{private,state,cache,lock,pid,ncalrpc}
cat >"$SMB_CONF" <<CONF
[global]
    server role = standalone server
    interfaces = br0
    bind interfaces only = yes
    disable netbios = yes
    smb ports = 445
    passdb backend = tdbsam:$SMB_DIR/private/passdb.tdb
    private dir = $SMB_DIR/private
    state directory = $SMB_DIR/state
    cache directory = $SMB_DIR/cache
    lock directory = $SMB_DIR/lock
    pid directory = $SMB_DIR/pid
    ncalrpc dir = $SMB_DIR/ncalrpc
    log file = $SMB_DIR/log.%m
    max log size = 0
    load printers = no
    printing = bsd
    printcap name = /dev/null
    disable spoolss = yes
[share]
    path = $SHARE
    read only = no
CONF
printf '%s\n%s\n' "$SMB_PASSWORD" "$SMB_PASSWORD" |
    smbpasswd -c "$SMB_CONF" -s -a root >/dev/null || die "smbpasswd"
smbd -D -s "$SMB_CONF" || die "smbd"
log "server up (NFS and SMB)"

# --- The clients ---------------------------------------------------------------------------
declare -A CLIENT_PID
client_run() { # client_run NUMBER COMMAND...: runs COMMAND on that client
    local number=$1
    shift
    nsenter -t "${CLIENT_PID[$number]}" -n -m -u -- "$@"
}

for number in 1 2; do
    unshare --net --mount --uts --propagation private sleep 100000 &
    CLIENT_PID[$number]=$!
    sleep 0.5
    ip link add "veth$number" type veth peer name "peer$number" || die "no veth"
    ip link set "peer$number" netns "${CLIENT_PID[$number]}"
    ip link set "veth$number" master br0 up
    client_run "$number" bash -euc '
        hostname "client$1"
        ip link set lo up
        ip link set "peer$1" name eth0
        ip addr add "$2/24" dev eth0
        ip link set eth0 up
        mount -t tmpfs -o mode=0755 tmpfs /run
        mount -t tmpfs tmpfs /var/lib/nfs
        mkdir -p /var/lib/nfs/sm /var/lib/nfs/sm.bak /run/rpcbind
        rpcbind
        rpc.statd --no-notify
    ' client "$number" "$NET.1$number" || die "cannot start client $number"
done
log "clients up"
for number in 1 2; do
    client_run "$number" busybox ping -c 1 -W 5 "$SERVER" >/dev/null || die "client $number has no route"
done

# Each client mounts the export four ways (by NFSv4 as the server's NFSv4 root, fsid=0); the SMB mounts differ only in the option named.
mount_all() {
    local number=$1
    client_run "$number" mkdir -p /mnt/nfs4 /mnt/nfs3 /mnt/smb /mnt/smb-nobrl &&
        client_run "$number" mount -t nfs -o vers=4.2 "$SERVER:/" /mnt/nfs4 &&
        client_run "$number" mount -t nfs -o vers=3 "$SERVER:$SHARE" /mnt/nfs3 &&
        client_run "$number" mount -t cifs "//$SERVER/share" /mnt/smb \
            -o "vers=3.1.1,username=root,password=$SMB_PASSWORD" &&
        client_run "$number" mount -t cifs "//$SERVER/share" /mnt/smb-nobrl \
            -o "vers=3.1.1,nobrl,username=root,password=$SMB_PASSWORD"
}
for number in 1 2; do
    mount_all "$number" || die "client $number cannot mount the export"
done
# The server must see two clients, not one client twice: two NFSv4 client ids, and SMB
# sessions from two addresses.
nfs_clients=$(find /proc/fs/nfsd/clients -mindepth 1 -maxdepth 1 -type d | wc -l)
smb_clients=$(smbstatus -s "$SMB_CONF" -b 2>/dev/null | grep -oE "$NET\.[0-9]+" | sort -u | wc -l)
[[ $nfs_clients == 2 && $smb_clients == 2 ]] ||
    die "the server sees $nfs_clients NFSv4 clients and SMB sessions from $smb_clients addresses, not 2 and 2"
log "mounted; the server sees 2 NFSv4 client ids and SMB sessions from 2 addresses"

# --- The rows ------------------------------------------------------------------------------
# A row's engine folder is SHARE/ROW on the server; its settings file is the writer's
# data\stdconfig\engine.ini there. It starts with SEEDS: 15 entries in three sections.
SEEDS=()
for section in Engine Viewport Sound; do
    for i in 0 1 2 3 4; do
        SEEDS+=("$section|Seed$i|$section-value-$i")
    done
done

seed_row() { # seed_row ROW : makes the row's folder and settings file on the server's disk
    local row=$1 entry section=
    mkdir -p "$SHARE/$row/data/stdconfig"
    for entry in "${SEEDS[@]}"; do
        IFS='|' read -r s k v <<<"$entry"
        if [[ $s != "$section" ]]; then
            printf '[%s]\r\n' "$s"
            section=$s
        fi
        printf '%s=%s\r\n' "$k" "$v"
    done >"$SHARE/$row/data/stdconfig/engine.ini"
}

settings_of() { echo "$SHARE/$1/data/stdconfig/engine.ini"; }

# entries FILE : the file's entries as "Section|Key|Value" lines
entries() {
    tr -d '\r' <"$1" | awk '
        /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
        /=/ { i = index($0, "="); print section "|" substr($0, 1, i - 1) "|" substr($0, i + 1) }'
}

# write_keys CLIENT MOUNT ROW PREFIX COUNT RESULTS : writes COUNT keys PREFIX0 ... (values v0 ...)
# into section Keys of the row's file through the client's mount, one call each, and records
# each as "Keys|KEY|VALUE RESULT" (RESULT "ok" or the errno's name) in RESULTS.
# write_keys_each does so in one process (quick, for many keys); write_keys_checked starts one
# process per key, and after each looks for the file on the server's disk, recording each call
# after which it was gone ("gone KEY").
write_keys_each() {
    local number=$1 mount=$2 row=$3 prefix=$4 count=$5 results=$6
    client_run "$number" "$WRITER" --each "$mount/$row" "$prefix" "$count" 2>&1 |
        awk -v prefix="$prefix" '
            NF == 2 && index($1, prefix) == 1 {
                print "Keys|" $1 "|v" substr($1, length(prefix) + 1) " " $2; next }
            { print "Keys|?|? " $0 }' >"$results"
    local written
    written=$(wc -l <"$results")
    for ((; written < count; ++written)); do
        echo "Keys|?|? no result: the writer ended early" >>"$results"
    done
}
write_keys_checked() {
    local number=$1 mount=$2 row=$3 prefix=$4 count=$5 results=$6 i result
    : >"$results"
    for ((i = 0; i < count; ++i)); do
        result=$(client_run "$number" "$WRITER" --once "$mount/$row" Keys "$prefix$i" "v$i" 2>&1)
        printf 'Keys|%s|%s %s\n' "$prefix$i" "v$i" "${result//$'\n'/ }" >>"$results"
        if [[ ! -e $(settings_of "$row") ]]; then
            printf 'gone %s\n' "$prefix$i" >>"$results"
        fi
    done
}

TABLE=$OUT/table
NOTES=$OUT/notes
FAILED=()
printf '| row | writes | returned false | reported saved, but missing | original 15 entries intact | file never deleted | result |\n' >"$TABLE"
printf '|---|--:|--:|--:|:-:|:-:|:-:|\n' >>"$TABLE"
: >"$NOTES"

note() { printf '%s: %s\n' "$1" "$2" >>"$NOTES"; }

# judge ROW RESULTS... : checks the row's file on the server against the writers' results and
# adds the row's line to the table. ROW_FAULTS counts the faults that the row found besides
# (each with a note); judge sets it back to 0.
ROW_FAULTS=0
judge() {
    local row=$1
    shift
    local file writes=0 failures=0 missing=0 seeds_ok=yes never_deleted=yes entry line
    file=$(settings_of "$row")
    local present=/run/netfs/$row.present
    if [[ -f $file ]]; then
        entries "$file" >"$present"
    else
        : >"$present"
        never_deleted=no
        note "$row" "the settings file is gone"
    fi
    local lost=0
    for entry in "${SEEDS[@]}"; do
        grep -qxF "$entry" "$present" || lost=$((lost + 1))
    done
    if ((lost)); then
        seeds_ok=no
        note "$row" "$lost of the 15 original entries lost; the file holds $(wc -c <"$file" 2>/dev/null || echo 0) bytes"
    fi
    local errors=()
    local results
    for results in "$@"; do
        while read -r line; do
            case $line in
            gone\ *)
                never_deleted=no
                continue
                ;;
            esac
            writes=$((writes + 1))
            if [[ ${line##* } == ok ]]; then
                grep -qxF "${line% *}" "$present" || missing=$((missing + 1))
            else
                failures=$((failures + 1))
                errors+=("${line#* }")
            fi
        done <"$results"
        if grep -q '^gone ' "$results"; then
            note "$row" "the file was gone from the server after $(grep -c '^gone ' "$results") of the calls"
        fi
    done
    if ((failures)); then
        note "$row" "returned false: $(printf '%s\n' "${errors[@]}" | sort | uniq -c | awk '{printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1}')"
    fi
    ((missing)) && note "$row" "$missing keys reported saved are not in the file"
    # Every write that returned false fails the row, with two writers too: each takes its turn
    # well within its 5-second deadline, so a write that ran out of it (EAGAIN, ESTALE) was kept
    # from its turn.
    local verdict=pass
    if ((failures || missing || ROW_FAULTS)) || [[ $seeds_ok != yes || $never_deleted != yes ]]; then
        verdict=FAIL
        FAILED+=("$row")
    fi
    printf '| %s | %d | %d | %d | %s | %s | %s |\n' "$row" "$writes" "$failures" "$missing" \
        "$seeds_ok" "$never_deleted" "$verdict" >>"$TABLE"
    log "row $row: $verdict ($writes writes, $failures returned false, $missing missing)"
    ROW_FAULTS=0
}

# Two writers, one on each client, at once.
two_writers() { # two_writers ROW MOUNT
    local row=$1 mount=$2
    seed_row "$row"
    write_keys_each 1 "$mount" "$row" a "$KEYS" "/run/netfs/$row.1" &
    local first=$!
    write_keys_each 2 "$mount" "$row" b "$KEYS" "/run/netfs/$row.2" &
    wait "$first" $!
    judge "$row" "/run/netfs/$row.1" "/run/netfs/$row.2"
}

# One writer, ONE_WRITER_KEYS calls; the file is looked for on the server after every call.
# What goes wrong here goes wrong at the first or second call: a few are enough.
ONE_WRITER_KEYS=10
one_writer() { # one_writer ROW MOUNT
    local row=$1 mount=$2
    seed_row "$row"
    write_keys_checked 1 "$mount" "$row" a "$ONE_WRITER_KEYS" "/run/netfs/$row.1"
    judge "$row" "/run/netfs/$row.1"
}

# Owner, group, mode and a named user's ACL entry, set on the server, kept by a save through
# NFSv4.2. The client sees the ACL as an NFSv4 ACL.
identity() { # identity ROW
    local row=$1 file before after acl
    seed_row "$row"
    file=$(settings_of "$row")
    chown 1234:2345 "$file"
    chmod 0660 "$file"
    setfacl -m u:4321:rw- "$file"
    before=$(stat -c '%u:%g %a' "$file")
    acl=$(client_run 1 nfs4_getfacl "/mnt/nfs4/$row/data/stdconfig/engine.ini" 2>&1)
    if ! grep -q '^A::4321:' <<<"$acl"; then
        note "$row" "client 1 does not see the named user's ACL entry: $acl"
        ROW_FAULTS=$((ROW_FAULTS + 1))
    fi
    write_keys_each 1 /mnt/nfs4 "$row" a 3 "/run/netfs/$row.1"
    after=$(stat -c '%u:%g %a' "$file" 2>/dev/null)
    if [[ $after != "$before" ]]; then
        note "$row" "owner, group and mode were $before, are ${after:-gone}"
        ROW_FAULTS=$((ROW_FAULTS + 1))
    fi
    if ! getfacl -npc "$file" 2>/dev/null | grep -qx 'user:4321:rw-'; then
        note "$row" "the named user's ACL entry (user:4321:rw-) is gone: $(getfacl -npc "$file" 2>&1 | tr '\n' ' ')"
        ROW_FAULTS=$((ROW_FAULTS + 1))
    fi
    judge "$row" "/run/netfs/$row.1"
}

# Another client holds a write lock on the settings file: a save must fail with EWOULDBLOCK
# (EAGAIN) within a few seconds and leave the file as it was. With "read", it holds a read lock,
# which anyone who may read the file can take: the save must not wait for it, and succeeds at once.
held_lock() { # held_lock ROW MOUNT [read]
    local row=$1 mount=$2 kind=${3:-} file sum holder_out start result elapsed
    seed_row "$row"
    file=$(settings_of "$row")
    sum=$(sha256sum <"$file")
    holder_out=/run/netfs/$row.holder
    client_run 2 "$HOLDER" "$mount/$row/data/stdconfig/engine.ini" 60 $kind >"$holder_out" 2>&1 &
    local holder=$!
    for ((i = 0; i < 100; ++i)); do
        [[ -s $holder_out ]] && break
        sleep 0.1
    done
    local verdict=pass
    if [[ $(head -n 1 "$holder_out") != locked ]]; then
        note "$row" "client 2 could not lock the file: $(cat "$holder_out")"
        verdict=FAIL
    fi
    start=$(date +%s.%N)
    result=$(client_run 1 "$WRITER" --once "$mount/$row" Keys a0 v0 2>&1)
    elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    local unchanged=yes
    [[ -f $file && $(sha256sum <"$file") == "$sum" ]] || unchanged=no
    if [[ $kind == read ]]; then
        if [[ $result != ok ]]; then
            note "$row" "the save returned ${result//$'\n'/ }, not ok"
            verdict=FAIL
        fi
        # Well below the 5 s a held lock costs.
        if awk -v t="$elapsed" 'BEGIN { exit !(t > 3) }'; then
            note "$row" "the save took $elapsed s: it waited for a reader's lock"
            verdict=FAIL
        fi
        if [[ $unchanged == yes ]]; then
            note "$row" "the file was not saved"
            verdict=FAIL
        fi
    else
        if [[ $result != EAGAIN && $result != EWOULDBLOCK ]]; then
            note "$row" "the save returned ${result//$'\n'/ }, not EWOULDBLOCK"
            verdict=FAIL
        fi
        if awk -v t="$elapsed" 'BEGIN { exit !(t < 4 || t > 10) }'; then
            note "$row" "the save took $elapsed s, not about 5 s"
            verdict=FAIL
        fi
        if [[ $unchanged == no ]]; then
            note "$row" "the file changed"
            verdict=FAIL
        fi
    fi
    [[ $verdict == pass ]] || FAILED+=("$row")
    note "$row" "returned ${result//$'\n'/ } after $elapsed s"
    printf '| %s | 1 | %d | 0 | %s | %s | %s |\n' "$row" \
        "$([[ $result == ok ]] && echo 0 || echo 1)" \
        "$([[ $kind == read ]] && echo "saved over" || echo "$unchanged")" \
        "$([[ -f $file ]] && echo yes || echo no)" "$verdict" >>"$TABLE"
    log "row $row: $verdict ($result after $elapsed s)"
}

# A write permission that only an NFSv4 ACL shows: a named user's POSIX ACL entry set on the
# server, which knfsd gives its NFSv4 clients as an NFSv4 ACL entry (they see no POSIX ACL, and a
# mode whose group bits belong to root's own group). The client counts it as someone else's; the
# same file without the entry, in a folder of its own, is nobody else's.
nfs4_acl_exposure() { # nfs4_acl_exposure ROW
    local row=$1 file plain shared verdict=pass
    seed_row "$row"
    seed_row "$row-plain"
    file=$(settings_of "$row")
    chown 0:0 "$file" "$(settings_of "$row-plain")"
    chmod 0644 "$file" "$(settings_of "$row-plain")"
    setfacl -m u:4321:rw- "$file"
    plain=$(client_run 1 "$WRITER" --exposure "/mnt/nfs4/$row-plain" 2>&1)
    shared=$(client_run 1 "$WRITER" --exposure "/mnt/nfs4/$row" 2>&1)
    if [[ $plain != none ]]; then
        note "$row" "the file without the entry counts as exposed: $plain"
        verdict=FAIL
    fi
    if [[ $shared != "acl user:4321 /mnt/nfs4/$row/data/stdconfig/engine.ini" ]]; then
        note "$row" "the named user's NFSv4 ACL entry is not seen: $shared ($(client_run 1 nfs4_getfacl "/mnt/nfs4/$row/data/stdconfig/engine.ini" 2>&1 | tr '\n' ' '))"
        verdict=FAIL
    fi
    [[ $verdict == pass ]] || FAILED+=("$row")
    printf '| %s | 0 | 0 | 0 | yes | yes | %s |\n' "$row" "$verdict" >>"$TABLE"
    log "row $row: $verdict ($shared)"
}

# The NFS server serves opens and locks once its grace period has passed.
while ((SECONDS - nfsd_started < 12)); do sleep 1; done

two_writers nfs4.2-two-writers /mnt/nfs4
two_writers nfs3-two-writers /mnt/nfs3
two_writers smb-two-writers /mnt/smb
one_writer smb-one-writer /mnt/smb
one_writer smb-nobrl-one-writer /mnt/smb-nobrl
identity nfs4.2-identity
nfs4_acl_exposure nfs4.2-acl-exposure
held_lock nfs4.2-lock-held-elsewhere /mnt/nfs4
held_lock nfs3-lock-held-elsewhere /mnt/nfs3
held_lock nfs4.2-read-lock-elsewhere /mnt/nfs4 read
held_lock nfs3-read-lock-elsewhere /mnt/nfs3 read

log "done"
if ((${#FAILED[@]})); then
    printf 'failed: %s\n' "${FAILED[*]}" >"$OUT/status"
else
    echo passed >"$OUT/status"
fi
power_off
