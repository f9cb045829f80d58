#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# No engine where the module name points: after saving, Launch shows "FATAL:"; once that is
# closed with Return the launcher ends with 0, the settings saved all the same.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_prepare --no-engine "$DEFAULT_MODULE"
e2e_open_launcher

vd_press "$MAIN" Return
vd_wait_window 20 "FATAL:" "$MAIN"
fatal=$VD_WINDOW
e2e_expect_same "$SETTINGS" "$SAVED" "the settings file while \"FATAL:\" is shown"
vd_launcher_running || fail "the launcher ended while its message was shown"

vd_press "$fatal" Return
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$SAVED" "the settings file after the launcher ended"
echo "PASS: a missing engine is reported as FATAL:, the settings saved, exit code 0"
