#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The launcher as a screen reader sees it: the real program on the virtual desktop with a session
# bus of its own, its accessibility tree read through AT-SPI (accessibility.py).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
require dbus-daemon:dbus
python=/usr/bin/python3 # Debian's, which has the AT-SPI bindings
"$python" -c 'import pyatspi' 2>/dev/null || fail "$python cannot import pyatspi (package python3-pyatspi)"
[[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ]] ||
    fail "the accessibility bus is missing (package at-spi2-core)"

# A session bus of our own; it starts the accessibility bus and registry when they are asked for,
# and they end with it.
: >"$VD_TMP/bus.address"
dbus-daemon --session --nofork --nopidfile --address="unix:path=$VD_TMP/bus" \
    --print-address=3 3>"$VD_TMP/bus.address" >"$VD_TMP/dbus.log" 2>&1 &
VD_PIDS+=("$!")
bus_ready() { [[ -s $VD_TMP/bus.address ]]; }
vd_wait_for 10 "the session bus to start" bus_ready
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$VD_TMP/bus.address")
export DBUS_SESSION_BUS_ADDRESS

e2e_prepare "$DEFAULT_MODULE"
# Qt exposes its accessibility tree when a screen reader has asked for it, or when told to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_open_launcher
# The About picture is made when its page is first shown: show it, as a user reading every page
# would (Tab twice reaches the page tabs, Ctrl+Tab moves to the next page).
vd_press "$MAIN" Tab Tab ctrl+Tab ctrl+Tab
"$python" "$(dirname "$0")/accessibility.py" "$VD_LAUNCHER_PID" ||
    fail "the launcher's accessibility tree is not as a screen reader needs it"
echo "PASS: every control a user can reach is announced with a name"
