#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Saves the launcher's four pages, window and frame, as docs/screenshots/graphics.png,
# sound.png, about.png and developer.png, and the Graphics page once more at two device pixels to
# a pixel (QT_SCALE_FACTOR=2) as graphics@2x.png. Installs what is missing and builds first
# (setup.sh demo). The launcher runs on a virtual X server of its own, on a copy of demo/, so the
# pictures do not depend on the desktop it is run from.
#
#   bash scripts/screenshots.sh [LANGUAGE]
#
# With a language the launcher speaks (de, fr), the four pages in it go to
# docs/screenshots/LANGUAGE/ instead, without the one at scale 2.
set -euo pipefail
cd "$(dirname "$0")/.."
language=${1:-}
folder=docs/screenshots${language:+/$language}
if [[ -n $language ]] && ! bash dist/po/languages.sh | grep -qx -- "$language"; then
    echo "usage: bash scripts/screenshots.sh [LANGUAGE], a language of dist/po/LINGUAS" >&2
    exit 2
fi

bash scripts/setup.sh demo

source scripts/xsession.sh
vd_init
cp -R -p demo "$VD_TMP/demo"
VD_TITLE_LAYOUT=NLC vd_start_desktop # the close box only, as the window asks
xdotool mousemove 0 0 # the pointer off the window, so nothing shows as hovered
LANGUAGE=$language vd_start_launcher build/bin/quillmere-launcher "$VD_TMP/demo"
# The window's caption is in the language: the one window the launcher shows is found by its
# process instead.
launcher_window() { window=$(xdotool search --onlyvisible --pid "$VD_LAUNCHER_PID" | head -n 1); }
vd_wait_for 20 "the launcher's window" launcher_window
vd_activate "$window"

mkdir -p "$folder"
previous=""
for page in graphics sound about developer; do
    if [[ -n $previous ]]; then
        # Tab twice moves from Launch past Exit to the page tabs, Ctrl+Tab shows the next page,
        # and Shift+Tab twice takes the focus back to Launch, where it is when the window opens.
        vd_press "$window" Tab Tab ctrl+Tab shift+Tab shift+Tab
    fi
    # Each page waits until the window shows something other than the page before.
    vd_screenshot "$window" "$folder/$page.png" "$previous"
    previous=$VD_CAPTURE
    echo "Saved $folder/$page.png"
done

wmctrl -i -c "$window"
vd_wait_exit 20
[[ -z $language ]] || exit 0

# The same window at scale 2: twice as many pixels, the same design, the pictures drawn at twice
# the size.
QT_SCALE_FACTOR=2 vd_start_launcher build/bin/quillmere-launcher "$VD_TMP/demo"
vd_wait_window 20 "Quillmere Engine launcher"
window=$VD_WINDOW
vd_activate "$window"
vd_screenshot "$window" docs/screenshots/graphics@2x.png
echo "Saved docs/screenshots/graphics@2x.png"
wmctrl -i -c "$window"
vd_wait_exit 20
