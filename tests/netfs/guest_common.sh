# SPDX-License-Identifier: MIT
# What both guests (guest.sh and powercut_guest.sh) begin with inside the virtual machine, sourced
# with the guest's argument OUT, the host's result folder: the guest's parameters from
# "OUT/params", a plain PATH and locale, its output copied into "OUT/guest.log", and
#   log MESSAGE   a line with the seconds since the guest began
#   power_off     ends the machine
#   die MESSAGE   records why setting up failed in "OUT/status", shows the guest's own last words
#                 (guest_last_words, where the guest defines it) and the kernel's, and powers off
# GUEST_NAME names the guest in die's first line.
OUT=$1
# shellcheck source=/dev/null
source "$OUT/params"
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LC_ALL=C

exec > >(tee -a "$OUT/guest.log") 2>&1

power_off() {
    sync
    sleep 1
    echo o >/proc/sysrq-trigger
    sleep 60
}

die() {
    echo "$GUEST_NAME guest: $*"
    printf 'failed: setting up: %s\n' "$*" >"$OUT/status"
    if declare -F guest_last_words >/dev/null; then
        guest_last_words
    fi
    dmesg | tail -n 40
    power_off
}

started=$SECONDS
log() { printf '[%4d s] %s\n' $((SECONDS - started)) "$*"; }
