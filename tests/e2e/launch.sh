#!/usr/bin/env bash
# Return at once (Launch has the focus): the settings are saved, then the engine starts with no
# arguments in the engine folder, and the launcher ends with 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_install_engine
e2e_settings_fixture "$SETTINGS" "$DEFAULT_MODULE"
e2e_settings_saved "$VD_TMP/saved.ini" "$DEFAULT_MODULE"
e2e_open_launcher

vd_press "$MAIN" Return
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$VD_TMP/saved.ini" "the settings file after Launch"
e2e_expect_engine --settings "$VD_TMP/saved.ini"
echo "PASS: Launch saved the settings, then started the engine in its folder with no arguments"
