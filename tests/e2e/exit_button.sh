#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as it opens (caption, fixed client size, close box only), then Tab to Exit and
# Space: the launcher ends with 0 without touching the settings file or starting the engine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

e2e_prepare "$DEFAULT_MODULE"
e2e_open_launcher

for property in WM_NAME _NET_WM_NAME; do
    caption=$(xprop -id "$MAIN" -notype "$property")
    [[ $caption == "$property = \"$MAIN_TITLE\"" ]] ||
        fail "caption: expected $property = \"$MAIN_TITLE\", got: $caption"
done

geometry=$(xwininfo -id "$MAIN")
grep -qx '  Width: 567' <<<"$geometry" && grep -qx '  Height: 440' <<<"$geometry" ||
    fail "client area is not 567x440: $(grep -E 'Width|Height' <<<"$geometry" | tr -s ' \n' ' ')"

# Fixed size: the window manager is told the smallest and largest size are both 567x440.
hints=$(xprop -id "$MAIN" WM_NORMAL_HINTS)
grep -q 'minimum size: 567 by 440' <<<"$hints" && grep -q 'maximum size: 567 by 440' <<<"$hints" ||
    fail "the window's size is not fixed at 567x440: $hints"

# A close box only: the Motif hints the window manager reads allow closing and no minimising
# or maximising, and ask for no minimise or maximise buttons.
motif=$(xprop -id "$MAIN" _MOTIF_WM_HINTS)
[[ $motif == *" = "* ]] || fail "the window sets no _MOTIF_WM_HINTS, so it gets every button: $motif"
IFS=', ' read -r -a hint <<<"${motif#* = }"
flags=${hint[0]} functions=${hint[1]} decorations=${hint[2]}
((flags & 1 && !(functions & 1) && functions & 32 && !(functions & (8 | 16)))) ||
    fail "the window allows minimising or maximising, or not closing (MWM functions $functions): $motif"
((!(flags & 2) || (!(decorations & 1) && !(decorations & (32 | 64))))) ||
    fail "the window asks for minimise or maximise buttons (MWM decorations $decorations): $motif"

vd_press "$MAIN" Tab space
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$ORIGINAL" "the settings file after Exit"
e2e_expect_engine_not_started
echo "PASS: caption, fixed 567x440 client area, close box only; Exit by keyboard leaves everything as it was"
