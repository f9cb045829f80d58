#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A read-only settings file (no write bit; root is refused too): Launch tells once, in a message
# of its own, that the settings could not be saved; after Return the engine starts all the same,
# the file is as it was, and the launcher ends with 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_prepare "$DEFAULT_MODULE"
chmod 0444 "$SETTINGS"
e2e_open_launcher

vd_press "$MAIN" Return
vd_wait_window 20 "Quillmere Engine Launcher" "$MAIN"
message=$VD_WINDOW
[[ ! -e $RECORD ]] || fail "the engine was started before the message was closed"

# A second message (one per failed write) would keep the launcher open: e2e_expect_exit_0 fails.
vd_press "$message" Return
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$ORIGINAL" "the read-only settings file"
e2e_expect_engine --settings "$ORIGINAL"
echo "PASS: one message about the read-only file, then the engine started; exit code 0"
