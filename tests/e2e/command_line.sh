#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The terminal's conventions: --help and --version answer without a display and end with 0;
# without a display the launcher says so in one line and ends with 1 (Qt alone would abort);
# Qt's own options keep working, and any other argument is ignored with a note.
#
# Usage: bash command_line.sh LAUNCHER-PROGRAM PROJECT-VERSION
set -euo pipefail
source "$(dirname "$0")/lib.sh"
version=${2:?usage: $0 LAUNCHER-PROGRAM PROJECT-VERSION}
e2e_setup "$1"

out=$VD_TMP/stdout
err=$VD_TMP/stderr
no_display=$VD_TMP/no-display-runtime # a runtime folder without a Wayland socket
mkdir -m 0700 "$no_display"
NO_DISPLAY_LINE="quillmere-launcher: no display to open the window on: set DISPLAY or \
WAYLAND_DISPLAY, or start the launcher from a desktop session."

# run_without_display [VARIABLE=VALUE...] -- ARGUMENT... : runs the launcher in the engine folder
# with no display of any kind in its environment, for at most RUN_SECONDS (20); sets status, and
# out and err hold its output.
run_without_display() {
    local settings=()
    while [[ $1 != -- ]]; do
        settings+=("$1")
        shift
    done
    shift
    status=0
    (cd "$ENGINE_DIR" &&
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM \
            -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$no_display" "${settings[@]}" \
            timeout "${RUN_SECONDS:-20}" "$LAUNCHER" "$@") >"$out" 2>"$err" || status=$?
}

expect_status() {
    [[ $status == "$1" ]] || fail "$2: exit status $status, not $1 (stderr: $(cat "$err"))"
}

for option in --help -h; do
    run_without_display -- "$option"
    expect_status 0 "$option"
    grep -q '^Usage: .*quillmere-launcher \[options\]$' "$out" || fail "$option: no usage line"
    grep -q -- '^ *-v, --version ' "$out" || fail "$option: --version is not listed"
    grep -q 'data/stdconfig/engine.ini' "$out" || fail "$option: the settings file is not named"
    [[ ! -s $err ]] || fail "$option wrote to standard error: $(cat "$err")"
done
echo "PASS: --help and -h print the usage without a display, exit status 0"

run_without_display -- --help-all
expect_status 0 --help-all
grep -q -- '^ *--platform <' "$out" || fail "--help-all does not list Qt's -platform"
[[ ! -s $err ]] || fail "--help-all wrote to standard error: $(cat "$err")"
echo "PASS: --help-all lists Qt's options without a display"

for option in --version -v; do
    run_without_display -- "$option"
    expect_status 0 "$option"
    [[ $(cat "$out") == "Quillmere Engine Launcher $version" ]] ||
        fail "$option printed \"$(cat "$out")\", not the project's version $version"
    [[ ! -s $err ]] || fail "$option wrote to standard error: $(cat "$err")"
done
echo "PASS: --version and -v print \"Quillmere Engine Launcher $version\", exit status 0"

# No display wherever Qt would look for one: nothing said, X11 named on the command line or in
# QT_QPA_PLATFORM, Wayland asked for, a Wayland session without its compositor. -reverse is
# Qt's, and not a -v in disguise.
check_no_display() {
    local what=$1
    shift
    run_without_display "$@"
    expect_status 1 "$what"
    [[ $(cat "$err") == "$NO_DISPLAY_LINE" ]] ||
        fail "$what: standard error is not the one line expected:"$'\n'"$(cat "$err")"
    [[ ! -s $out ]] || fail "$what wrote to standard output: $(cat "$out")"
}
check_no_display "no display" --
check_no_display "-reverse without a display" -- -reverse
check_no_display "-platform xcb" -- -platform xcb
check_no_display "QT_QPA_PLATFORM=xcb" QT_QPA_PLATFORM=xcb --
check_no_display "QT_QPA_PLATFORM=wayland" QT_QPA_PLATFORM=wayland --
check_no_display "a Wayland session" XDG_SESSION_TYPE=wayland --
echo "PASS: without a display one line says what to do, exit status 1"

# A platform that needs no display is still Qt's to use: the window opens off screen and is
# still open when timeout ends it (status 124).
RUN_SECONDS=3 run_without_display -- -platform offscreen
[[ $status == 124 ]] ||
    fail "-platform offscreen without a display: exit status $status (stderr: $(cat "$err"))"
! grep -q 'no display' "$err" || fail "-platform offscreen was refused: $(cat "$err")"
echo "PASS: -platform offscreen opens the window without a display"

# Qt's options work on a real display and draw no note; the other arguments are named in one.
e2e_prepare "$DEFAULT_MODULE"
vd_start_launcher "$LAUNCHER" "$ENGINE_DIR" -platform xcb -style fusion -qwindowtitle \
    "Quillmere Engine launcher" stray --flag "two words"
vd_wait_window 20 "$MAIN_TITLE"
MAIN=$VD_WINDOW
expected_note='quillmere-launcher: ignoring "stray" "--flag" "two words": the launcher takes no arguments of its own (see --help).'
vd_wait_for 10 "the note on ignored arguments" grep -qxF -- "$expected_note" "$VD_LAUNCHER_LOG"
! grep -q -e fusion -e platform -e qwindowtitle "$VD_LAUNCHER_LOG" ||
    fail "Qt's options were not taken by Qt: $(cat "$VD_LAUNCHER_LOG")"
wmctrl -i -c "$MAIN"
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$ORIGINAL" "the settings file after the close box"
echo "PASS: Qt's options are taken by Qt, other arguments are ignored with a note"
