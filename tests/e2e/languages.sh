#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program in the languages it ships, as the desktop asks for them (LANGUAGE): the window, the
# box at start for a missing settings file and --help show no English text of the design, and
# Launch writes the same bytes as in English, from a settings file and from the designed values.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# The window's caption and the boxes' caption, in each language tested.
declare -A caption=([de]="Quillmere-Engine-Starter" [fr]="Lanceur du moteur Quillmere")
designed_values=$VD_TMP/designed.ini

# launch_from_nothing LANGUAGE : no settings file: the box at start, then the window, and
# Launch, which writes the designed values. The box's text is written to standard error too.
launch_from_nothing() {
    local language=$1 title=$MAIN_TITLE box="Quillmere Engine Launcher"
    if [[ -n $language ]]; then
        title=${caption[$language]}
        box=${caption[$language]}
    fi
    rm -f "$SETTINGS"
    LANGUAGE=$language vd_start_launcher "$LAUNCHER" "$ENGINE_DIR"
    vd_wait_window 20 "$box"
    local shown=$VD_WINDOW
    vd_wait_for 10 "the missing file on standard error" grep -qF "$SETTINGS" "$VD_LAUNCHER_LOG"
    if [[ -n $language ]] && grep -e 'does not exist' -e 'designed values' "$VD_LAUNCHER_LOG" >&2; then
        fail "$language: the box at start is in English"
    fi
    vd_press "$shown" Return
    vd_wait_window 20 "$title"
    MAIN=$VD_WINDOW
    vd_press "$MAIN" Return
    e2e_expect_exit_0
}

# The designed values as English writes them.
e2e_prepare "$DEFAULT_MODULE"
launch_from_nothing ""
cp "$SETTINGS" "$designed_values"
echo "PASS: English: the box at start and Launch with the designed values"

for language in de fr; do
    # The window and Launch from a settings file.
    e2e_prepare "$DEFAULT_MODULE"
    LANGUAGE=$language vd_start_launcher "$LAUNCHER" "$ENGINE_DIR"
    vd_wait_window 20 "${caption[$language]}"
    MAIN=$VD_WINDOW
    vd_press "$MAIN" Return
    e2e_expect_exit_0
    e2e_expect_same "$SETTINGS" "$SAVED" "$language: the settings file after Launch"

    launch_from_nothing "$language"
    e2e_expect_same "$SETTINGS" "$designed_values" "$language: the designed values after Launch"

    # --help, Qt's own lines included.
    help=$(cd "$ENGINE_DIR" && LANGUAGE=$language "$LAUNCHER" --help) || fail "$language: --help failed"
    for english in 'Usage:' 'Options:' 'Displays' "start-up settings" 'Run it in'; do
        ! grep -qF -- "$english" <<<"$help" || fail "$language: --help is in English: $help"
    done
    grep -qF 'data/stdconfig/engine.ini' <<<"$help" || fail "$language: --help does not name the file"
    echo "PASS: $language: the window, the box at start and --help translated; Launch wrote English's bytes"
done
