#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The launcher as a native Wayland client, under a headless Weston of its own with the output
# scale given (1, or 2 for a high-density screen). What the compositor itself received and shows
# is checked: its scene graph holds the launcher's window, mapped, with the exact caption and the
# app id of the desktop entry; its protocol log shows the fixed size (567 x 440, whatever the
# scale) and buffers drawn at the output's scale, so the window is sharp there.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
if [[ $# -ne 2 || ! -x $1 || ! $2 =~ ^[1-4]$ ]]; then
    printf 'usage: %s LAUNCHER-PROGRAM OUTPUT-SCALE (1 to 4)\n' "$0" >&2
    exit 2
fi
LAUNCHER=$1
scale=$2
APP_ID=org.quillmere.Launcher
vd_init
require weston:weston weston-debug:weston

# A compositor of our own: nothing of the caller's desktop (X or Wayland) leaks in.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY WAYLAND_SOCKET DBUS_SESSION_BUS_ADDRESS \
    XDG_SESSION_TYPE XDG_CURRENT_DESKTOP QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
    QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
    QT_WAYLAND_SHELL_INTEGRATION QT_WAYLAND_DISABLE_WINDOWDECORATION QT_FONT_DPI
# No session bus: one that does not exist, rather than none (see scripts/xsession.sh).
export DBUS_SESSION_BUS_ADDRESS=unix:path=$VD_TMP/no-session-bus
export XDG_RUNTIME_DIR=$VD_TMP/runtime XDG_CONFIG_HOME=$VD_TMP/config \
    XDG_CACHE_HOME=$VD_TMP/cache XDG_DATA_HOME=$VD_TMP/share
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
socket=quillmere-test
weston_log=$VD_TMP/weston.log
# --debug lets weston-debug read the scene graph; the proto scope logs every request received.
weston --backend=headless-backend.so --socket="$socket" --width=1280 --height=1024 \
    --scale="$scale" --no-config --idle-time=0 --debug \
    --log="$weston_log" --logger-scopes=log,proto >"$VD_TMP/weston.out" 2>&1 &
weston_pid=$!
VD_PIDS+=("$weston_pid")

scene_graph() {
    kill -0 "$weston_pid" 2>/dev/null || fail "weston ended: $(tail -n 20 "$VD_TMP/weston.out")"
    WAYLAND_DISPLAY=$socket timeout 5 weston-debug scene-graph >"$VD_TMP/scene.txt" 2>&1
}
vd_wait_for 20 "weston to start" scene_graph

# The launcher, on Wayland only, in an engine folder with a settings file.
ENGINE_DIR=$VD_TMP/engine
mkdir -p "$ENGINE_DIR/data/stdconfig"
e2e_settings_fixture "$ENGINE_DIR/data/stdconfig/engine.ini" "$DEFAULT_MODULE"
VD_LAUNCHER_LOG=$VD_TMP/launcher.log
program=$(realpath "$LAUNCHER")
# Without the frame Qt draws on the window itself (Weston draws none): under Qt 6.8 the sizes a
# toplevel asks for include that frame (573 x 473 for 567 x 440), under Qt 6.4 they do not;
# without it, both give the window's own size.
(cd "$ENGINE_DIR" && export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$socket \
    QT_WAYLAND_DISABLE_WINDOWDECORATION=1 && exec "$program") \
    >"$VD_LAUNCHER_LOG" 2>&1 &
VD_LAUNCHER_PID=$!
VD_PIDS+=("$VD_LAUNCHER_PID")

# Weston describes a mapped window as:
#   View N (role xdg_toplevel, PID P, surface ID S, top-level window 'TITLE' of APP-ID, 0x...):
launcher_view() {
    vd_launcher_running || fail "the launcher ended: $(tail -n 20 "$VD_LAUNCHER_LOG")"
    scene_graph || return 1
    grep -q "(role xdg_toplevel, PID $VD_LAUNCHER_PID," "$VD_TMP/scene.txt"
}
vd_wait_for 20 "the launcher's window to be mapped" launcher_view
view=$(grep "(role xdg_toplevel, PID $VD_LAUNCHER_PID," "$VD_TMP/scene.txt")
[[ $(grep -c 'role xdg_toplevel' "$VD_TMP/scene.txt") == 1 ]] ||
    fail "more than one window is mapped: $(grep 'role xdg_toplevel' "$VD_TMP/scene.txt")"
[[ $view == *"top-level window '$MAIN_TITLE' of $APP_ID,"* ]] ||
    fail "the compositor shows the window as: $view"

# What the launcher asked of its one toplevel, as the compositor received it (the last request
# of each kind counts). Lines read: ... rq xdg_toplevel@N.set_title("...")
requests=$VD_TMP/requests.txt
grep -o ' rq [a-z_]*@[0-9]*\.[a-z_]*(.*)$' "$weston_log" | sed 's/^ rq //' >"$requests"
toplevels=$(grep -c '\.get_toplevel(' "$requests" || true)
[[ $toplevels == 1 ]] || fail "$toplevels toplevels were made, not 1"
last_request() { grep "^xdg_toplevel@[0-9]*\.$1(" "$requests" | tail -n 1 | sed 's/^[^(]*//'; }
expect_request() {
    local actual
    actual=$(last_request "$1")
    [[ $actual == "$2" ]] || fail "the window's last $1 was ${actual:-missing}, not $2"
}
expect_request set_title "(\"$MAIN_TITLE\")"
expect_request set_app_id "(\"$APP_ID\")"
expect_request set_min_size "(567, 440)"
expect_request set_max_size "(567, 440)"
# The toplevel's surface: xdg_wm_base@N.get_xdg_surface(new id xdg_surface@M, wl_surface@S)
surface=$(sed -n 's/.*\.get_xdg_surface(new id xdg_surface@[0-9]*, \(wl_surface@[0-9]*\))$/\1/p' "$requests")
buffer_scale=$(grep "^$surface\.set_buffer_scale(" "$requests" | tail -n 1 | sed 's/^[^(]*//')
[[ $buffer_scale == "($scale)" ]] ||
    fail "the window draws at buffer scale ${buffer_scale:-(not set)}, not the output's $scale"

kill -TERM "$VD_LAUNCHER_PID"
vd_wait_exit 10
echo "PASS: on Wayland at scale $scale the window maps as \"$MAIN_TITLE\" of $APP_ID, 567 x 440"
