#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the launcher on the demo engine folder: installs what the demo needs and is missing, and
# builds the program alone (setup.sh demo; the stand-in engine is a shell script), copies demo/ afresh into build/demo (so trying it never changes the
# repository) and runs the launcher there. Launch starts the stand-in engine, which reports what
# it got to the terminal and to build/demo/engine-started.txt.
#
# Without a display, the launcher is shown on a virtual X server instead: a screenshot of it is
# saved to build/demo-screenshot.png, then it is closed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh demo

rm -rf build/demo
cp -R -p demo build/demo

if [[ -n ${DISPLAY:-} ]]; then
    echo "Starting the launcher in build/demo. Launch starts the stand-in engine, which reports"
    echo "what it got here and in build/demo/engine-started.txt."
    (cd build/demo && exec ../bin/quillmere-launcher)
    exit 0
fi

echo "There is no display (DISPLAY is not set), so the launcher is shown on a virtual X server"
echo "(Xvfb, with openbox as the window manager) and a screenshot of it is saved instead."

source scripts/xsession.sh
vd_init
VD_TITLE_LAYOUT=NLC vd_start_desktop # the close box only, as the window asks
xdotool mousemove 0 0 # the pointer off the window, so nothing shows as hovered
vd_start_launcher build/bin/quillmere-launcher build/demo
vd_wait_window 20 "Quillmere Engine launcher"
window=$VD_WINDOW
vd_activate "$window"
vd_screenshot "$window" build/demo-screenshot.png
echo "Screenshot: build/demo-screenshot.png"

# The close box: closes without saving.
wmctrl -i -c "$window"
vd_wait_exit 20
echo "The launcher was closed (exit code $VD_LAUNCHER_STATUS)."
