#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A settings file far over the bound on settings files (a sparse file of 64 GiB and one byte):
# the launcher neither aborts nor freezes. Before its window opens, a message (and standard error)
# says that the file is too large to read, and the window then shows its designed values; Launch
# cannot save and says so in a message of its own; after Return the engine (the default module,
# since the file's module name is not read) starts all the same, the launcher ends with 0, and
# the file is untouched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_install_engine
e2e_crlf_lines '[Engine]' 'ModuleName=Missing.exe' '[Viewport]' 'Width=1280' 'Height=720' \
    >"$SETTINGS"
truncate -s $((64 * 1024 * 1024 * 1024 + 1)) "$SETTINGS"
# Compared by size, inode and time stamp: reading 64 GiB of zeros to compare bytes would take
# minutes.
untouched=$(stat -c '%s %i %y' "$SETTINGS")

vd_start_launcher "$LAUNCHER" "$ENGINE_DIR"
vd_wait_window 20 "Quillmere Engine Launcher"
start_message=$VD_WINDOW
said="quillmere-launcher: The settings file \"$(cd "$ENGINE_DIR" && pwd -P)/data/stdconfig/\
engine.ini\" is larger than 64 MiB. The window shows the designed values, and Launch will try to \
save them to the file."
grep -qxF -- "$said" "$VD_LAUNCHER_LOG" || fail "standard error does not say: $said"
[[ -z $(vd_windows_named "$MAIN_TITLE") ]] || fail "the window opened before the message was closed"
vd_press "$start_message" Return
vd_wait_window 20 "$MAIN_TITLE"
MAIN=$VD_WINDOW

vd_press "$MAIN" Return
vd_wait_window 20 "Quillmere Engine Launcher" "$MAIN" "$start_message"
save_message=$VD_WINDOW
[[ ! -e $RECORD ]] || fail "the engine was started before the message was closed"

vd_press "$save_message" Return
e2e_expect_exit_0
[[ $(stat -c '%s %i %y' "$SETTINGS") == "$untouched" ]] || fail "the settings file was changed"
e2e_expect_engine
echo "PASS: a 64 GiB settings file was reported at start and was not saved, with a message; the engine started; exit code 0"
