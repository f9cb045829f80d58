#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed program on a virtual X desktop: the window class it reports (WM_CLASS) is the one
# its desktop entry names as StartupWMClass, so a task bar or dock ties the window to the entry,
# its name and its icon. Its caption is the window's own, with nothing added.
set -euo pipefail
source "$(dirname "$0")/../../scripts/xsession.sh"
if [[ $# -ne 1 || ! -f $1/CMakeCache.txt ]]; then
    printf 'usage: %s BUILD-FOLDER (a configured and built tree)\n' "$0" >&2
    exit 2
fi
build=$1
vd_init
vd_start_desktop

prefix=$VD_TMP/prefix
cmake --install "$build" --prefix "$prefix" >"$VD_TMP/install.log" ||
    fail "cmake --install failed: $(cat "$VD_TMP/install.log")"
entry=$prefix/share/applications/org.quillmere.Launcher.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n $wm_class ]] || fail "the desktop entry names no StartupWMClass"

# Started as the menu starts it: by its installed name, in an engine's folder.
mkdir -p "$VD_TMP/engine/data/stdconfig"
: >"$VD_TMP/engine/data/stdconfig/engine.ini" # no message about a missing file comes first
vd_start_launcher "$prefix/bin/quillmere-launcher" "$VD_TMP/engine"
vd_wait_window 20 "Quillmere Engine launcher"

# xprop prints: WM_CLASS(STRING) = "instance", "class"
reported=$(xprop -id "$VD_WINDOW" WM_CLASS)
[[ $reported =~ ^WM_CLASS\(STRING\)\ =\ \"([^\"]*)\",\ \"([^\"]*)\"$ ]] ||
    fail "unexpected WM_CLASS: $reported"
class=${BASH_REMATCH[2]}
[[ $class == "$wm_class" ]] ||
    fail "the window's class is \"$class\" ($reported), the desktop entry's StartupWMClass \"$wm_class\""
echo "PASS: the installed program's window class is the desktop entry's StartupWMClass ($wm_class)"
