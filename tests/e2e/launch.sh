#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Return at once (Launch has the focus): the settings are saved, then the engine starts with no
# arguments in the engine folder, and the launcher ends with 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_prepare "$DEFAULT_MODULE"
e2e_open_launcher

vd_press "$MAIN" Return
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$SAVED" "the settings file after Launch"
e2e_expect_engine --settings "$SAVED"
echo "PASS: Launch saved the settings, then started the engine in its folder with no arguments"
