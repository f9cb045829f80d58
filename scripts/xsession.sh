# SPDX-License-Identifier: MIT
# A private virtual desktop for driving the launcher from outside, as a person would: its own
# Xvfb on a free display with openbox as the window manager (so windows get a real frame and
# close box), a scratch folder, bounded waits for windows and processes, and the removal of
# everything started here when the script exits, however it exits.
#
# Sourced by scripts/run-demo.sh, scripts/screenshots.sh, tests/e2e/lib.sh and
# tests/desktop/startup_wm_class.sh, from bash scripts running with `set -euo pipefail`. Functions
# that find something store it in a VD_* variable rather than printing it, so that a failure
# inside them ends the whole script.

VD_TMP=""            # the scratch folder, removed on exit
VD_PIDS=()           # processes started here, ended on exit
VD_XVFB_PID=""
VD_WM_PID=""
VD_LAUNCHER_PID=""
VD_LAUNCHER_LOG=""
VD_LAUNCHER_STATUS=""
VD_WINDOW=""         # set by vd_wait_window
VD_FRAME=""          # set by vd_frame_of
VD_CAPTURE=""        # set by vd_screenshot

# shellcheck source=fail.sh
source "$(dirname "${BASH_SOURCE[0]}")/fail.sh"
FAIL_HOOK=vd_show_logs # a failure shows the logs that help to see why

vd_show_logs() {
    local log
    if [[ -n $VD_XVFB_PID ]] && kill -0 "$VD_XVFB_PID" 2>/dev/null; then
        printf -- '--- windows on the virtual desktop:\n' >&2
        wmctrl -l >&2 2>/dev/null || true
    fi
    for log in "$VD_LAUNCHER_LOG" "$VD_TMP/openbox.log" "$VD_TMP/xvfb.log"; do
        if [[ -n $log && -s $log ]]; then
            printf -- '--- %s:\n' "${log##*/}" >&2
            tail -n 40 "$log" >&2 || true
        fi
    done
}

# Creates the scratch folder and arranges the clean-up. Call once, first.
vd_init() {
    require Xvfb:xvfb openbox:openbox wmctrl:wmctrl xdotool:xdotool xprop:x11-utils \
        xwininfo:x11-utils timeout:coreutils
    VD_TMP=$(mktemp -d -t quillmere-e2e.XXXXXX)
    trap vd_cleanup EXIT
    # A command failing where nothing expected it still ends the script with a message.
    set -o errtrace
    trap 'fail "unexpected failure (status $?) of: $BASH_COMMAND"' ERR
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
}

vd_cleanup() {
    local status=$? pid i
    trap - ERR
    set +e
    # Newest first: the launcher before the window manager before the X server.
    for ((i = ${#VD_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${VD_PIDS[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null
        timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [[ -n $VD_TMP && -d $VD_TMP ]]; then
        chmod -R u+w "$VD_TMP" 2>/dev/null
        rm -rf "$VD_TMP"
    fi
    exit "$status"
}

# The time in microseconds, and whether a deadline in it has not passed yet.
vd_now() {
    local now=${EPOCHREALTIME/[.,]/}
    printf '%s\n' "$now"
}

vd_deadline() {
    VD_DEADLINE=$(($(vd_now) + $1 * 1000000))
}

vd_before_deadline() {
    (($(vd_now) < VD_DEADLINE))
}

# vd_wait_for SECONDS WHAT COMMAND... : runs COMMAND until it succeeds; fails after SECONDS.
vd_wait_for() {
    local seconds=$1 what=$2
    shift 2
    vd_deadline "$seconds"
    until "$@"; do
        vd_before_deadline || fail "waited $seconds s for $what"
        sleep 0.05
    done
}

# Starts Xvfb on a free display and openbox on it, with an environment of its own: nothing of
# the caller's desktop (display, session, Qt scaling, theme, input method or language) leaks in.
# With VD_TITLE_LAYOUT set (openbox's titleLayout, e.g. NLC: icon, caption, close button),
# title bars show only those buttons: openbox otherwise shows minimise and maximise buttons
# even on windows that ask for a close box only.
vd_start_desktop() {
    local size=${1:-1280x1024x24}
    unset DISPLAY XAUTHORITY WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS \
        XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION \
        GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME \
        QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
        QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY QT_FONT_DPI QT_IM_MODULE \
        XMODIFIERS GTK_IM_MODULE LANGUAGE LC_ALL LC_MESSAGES
    # The designed English texts; a script that wants another language names it (LANGUAGE=de).
    export LANG=C.UTF-8
    # No session bus: one that does not exist, rather than none, so that the program neither
    # joins the caller's bus nor has D-Bus start one for the X display that would outlive it.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$VD_TMP/no-session-bus
    export XDG_RUNTIME_DIR=$VD_TMP/runtime XDG_CONFIG_HOME=$VD_TMP/config \
        XDG_CACHE_HOME=$VD_TMP/cache XDG_DATA_HOME=$VD_TMP/share
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    mkdir "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    if [[ -n ${VD_TITLE_LAYOUT:-} ]]; then
        local defaults=/etc/xdg/openbox/rc.xml
        [[ -f $defaults ]] || fail "openbox's default settings ($defaults) are missing"
        mkdir "$XDG_CONFIG_HOME/openbox"
        sed "s|<titleLayout>[^<]*</titleLayout>|<titleLayout>$VD_TITLE_LAYOUT</titleLayout>|" \
            "$defaults" >"$XDG_CONFIG_HOME/openbox/rc.xml"
    fi

    # Xvfb picks a free display itself and writes its number, then a newline, once it accepts
    # connections.
    : >"$VD_TMP/xvfb.display"
    Xvfb -displayfd 3 -screen 0 "$size" -dpi 96 -nolisten tcp -noreset \
        3>"$VD_TMP/xvfb.display" >"$VD_TMP/xvfb.log" 2>&1 &
    VD_XVFB_PID=$!
    VD_PIDS+=("$VD_XVFB_PID")
    vd_wait_for 20 "the virtual X server (Xvfb) to start" vd_xvfb_ready
    local number
    IFS= read -r number <"$VD_TMP/xvfb.display"
    export DISPLAY=":$number"

    openbox --sm-disable >"$VD_TMP/openbox.log" 2>&1 &
    VD_WM_PID=$!
    VD_PIDS+=("$VD_WM_PID")
    vd_wait_for 20 "the window manager (openbox) to start" vd_wm_ready
}

vd_xvfb_ready() {
    kill -0 "$VD_XVFB_PID" 2>/dev/null || fail "the virtual X server (Xvfb) did not start"
    local number
    IFS= read -r number <"$VD_TMP/xvfb.display" && [[ $number =~ ^[0-9]+$ ]]
}

vd_wm_ready() {
    kill -0 "$VD_WM_PID" 2>/dev/null || fail "the window manager (openbox) did not start"
    wmctrl -m 2>/dev/null | grep -x 'Name: Openbox' >/dev/null
}

# vd_start_launcher PROGRAM FOLDER [ARGUMENT...] : starts the launcher in FOLDER on the virtual
# desktop, with the ARGUMENTs given.
vd_start_launcher() {
    local program folder=$2
    program=$(realpath "$1")
    shift 2
    VD_LAUNCHER_LOG=$VD_TMP/launcher.log
    (cd "$folder" && export QT_QPA_PLATFORM=xcb && exec "$program" "$@") >"$VD_LAUNCHER_LOG" 2>&1 &
    VD_LAUNCHER_PID=$!
    VD_PIDS+=("$VD_LAUNCHER_PID")
}

vd_launcher_running() {
    [[ -n $VD_LAUNCHER_PID ]] && kill -0 "$VD_LAUNCHER_PID" 2>/dev/null
}

# vd_wait_exit SECONDS : waits for the launcher to end and sets VD_LAUNCHER_STATUS.
vd_wait_exit() {
    local seconds=$1
    vd_deadline "$seconds"
    while vd_launcher_running; do
        vd_before_deadline || fail "the launcher is still running after $seconds s"
        sleep 0.05
    done
    VD_LAUNCHER_STATUS=0
    wait "$VD_LAUNCHER_PID" || VD_LAUNCHER_STATUS=$?
}

# The ids of the viewable windows whose name is exactly NAME, one a line. (xdotool matches names
# as regular expressions ignoring case, so its matches are checked again.)
vd_windows_named() {
    local name=$1 pattern id
    pattern="^$(printf '%s' "$name" | sed 's/[][\\.*^$?+(){}|]/\\&/g')\$"
    for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null || true); do
        if [[ $(xdotool getwindowname "$id" 2>/dev/null || true) == "$name" ]]; then
            printf '%s\n' "$id"
        fi
    done
}

# vd_wait_window SECONDS NAME [OTHER_THAN_ID...] : waits for a viewable window named exactly
# NAME, other than the ones given, and sets VD_WINDOW to its id. Fails early when the launcher
# it would belong to has ended.
vd_wait_window() {
    local seconds=$1 name=$2 id other skip
    shift 2
    vd_deadline "$seconds"
    while :; do
        for id in $(vd_windows_named "$name"); do
            skip=
            for other in "$@"; do
                [[ $id == "$other" ]] && skip=1
            done
            if [[ -z $skip ]]; then
                VD_WINDOW=$id
                return 0
            fi
        done
        if [[ -n $VD_LAUNCHER_PID ]] && ! vd_launcher_running; then
            local status=0
            wait "$VD_LAUNCHER_PID" || status=$?
            fail "no window named \"$name\" appeared before the launcher ended (exit code $status)"
        fi
        vd_before_deadline || fail "no window named \"$name\" appeared within $seconds s"
        sleep 0.05
    done
}

# Makes WINDOW the active one, as clicking it would.
vd_activate() {
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
        fail "could not activate window $1"
}

# vd_press WINDOW KEY... : makes WINDOW the active one and types KEYs (xdotool key names) into
# it through the X server, as from a keyboard.
vd_press() {
    local window=$1
    shift
    vd_activate "$window"
    xdotool key --clearmodifiers "$@" || fail "could not type $*"
}

# vd_frame_of WINDOW : sets VD_FRAME to the window manager's frame around WINDOW (the ancestor
# that is a child of the root window).
vd_frame_of() {
    local window root parent
    window=$(printf '0x%x' "$1")
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    while :; do
        parent=$(xwininfo -tree -id "$window" | awk '/Parent window id:/ { print $4 }')
        [[ -n $parent ]] || fail "window $window has no parent"
        ((parent == root)) && break
        window=$parent
    done
    VD_FRAME=$window
}

# vd_screenshot WINDOW FILE [DIFFERENT_FROM] : saves WINDOW with its frame as a PNG, once two
# captures in a row agree (the window has finished drawing) and, when DIFFERENT_FROM (an earlier
# capture) is given, differ from it. The PNG carries no time stamps, so an unchanged window
# gives the same bytes. VD_CAPTURE names the raw capture, kept for such comparisons.
vd_screenshot() {
    local window=$1 file=$2 different_from=${3:-}
    require import:imagemagick convert:imagemagick
    vd_frame_of "$window"
    local capture=$VD_TMP/capture.rgb previous=$VD_TMP/previous.rgb
    rm -f "$previous"
    vd_deadline 10
    while :; do
        import -window "$VD_FRAME" "$VD_TMP/capture.miff" ||
            fail "could not capture window $window"
        convert "$VD_TMP/capture.miff" -depth 8 "rgb:$capture"
        if [[ -f $previous ]] && cmp -s "$capture" "$previous" &&
            { [[ -z $different_from ]] || ! cmp -s "$capture" "$different_from"; }; then
            break
        fi
        vd_before_deadline ||
            fail "window $window did not change or did not settle down within 10 s for a screenshot"
        mv "$capture" "$previous"
        sleep 0.1
    done
    convert "$VD_TMP/capture.miff" -strip -define png:exclude-chunks=date,time "$file"
    VD_CAPTURE=$VD_TMP/${file##*/}.rgb
    cp "$capture" "$VD_CAPTURE"
}
