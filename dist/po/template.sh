#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the gettext template of the desktop entry's and the metainfo's texts (name, generic name,
# summary, description, keywords, screenshot caption) to OUT.pot, from their sources in dist/. The
# .po files of dist/po translate it; msgfmt merges them into the files the build installs.
#
#   bash dist/po/template.sh OUT.pot
set -euo pipefail
dist=$(cd "$(dirname "$0")/.." && pwd)
source "$dist/../scripts/fail.sh"
[[ $# -eq 1 ]] || fail "usage: $0 OUT.pot"
out=$(realpath -m -- "$1") # before the cd below
require xgettext:gettext msgcat:gettext
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Relative names in the references, the same wherever the checkout lies; no header, so no date.
cd "$dist"
xgettext --language=Desktop --omit-header --no-wrap -o "$work/desktop.pot" \
    org.quillmere.Launcher.desktop.in
# The metainfo by gettext's own rules for AppStream files (metainfo.its).
xgettext --omit-header --no-wrap -o "$work/metainfo.pot" org.quillmere.Launcher.metainfo.xml.in
msgcat --use-first --no-wrap -o "$out" "$work/desktop.pot" "$work/metainfo.pot"
