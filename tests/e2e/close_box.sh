#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The close box (the window manager's close request): the launcher ends with 0 without touching
# the settings file or starting the engine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_prepare "$DEFAULT_MODULE"
e2e_open_launcher

wmctrl -i -c "$MAIN" || fail "the window manager did not take the close request"
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$ORIGINAL" "the settings file after the close box"
e2e_expect_engine_not_started
echo "PASS: the close box leaves everything as it was"
