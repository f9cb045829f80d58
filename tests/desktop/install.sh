#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a scratch prefix: exactly the program, the desktop entry, the icons, the
# metainfo and the manual page, each valid as the desktop's tools read it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[[ $# -eq 1 && -f $1/CMakeCache.txt ]] || fail "usage: $0 BUILD-FOLDER (a configured and built tree)"
build=$1
require cmake:cmake desktop-file-validate:desktop-file-utils appstreamcli:appstream \
    file:file man:man-db mandoc:mandoc
dt_init

# A blank in the prefix: the desktop entry must quote the program's path.
prefix="$DT_TMP/install prefix"
cmake --install "$build" --prefix "$prefix" >"$DT_TMP/install.log" ||
    { cat "$DT_TMP/install.log" >&2; fail "cmake --install failed"; }
dt_expect_files "$prefix" "the installation"
[[ -x $prefix/bin/quillmere-launcher ]] || fail "the installed program is not executable"

# The desktop entry: valid, and naming the program where it was installed, its icon and the
# engine's folder.
entry=$prefix/share/applications/org.quillmere.Launcher.desktop
desktop-file-validate "$entry" >"$DT_TMP/validate.log" 2>&1 ||
    { cat "$DT_TMP/validate.log" >&2; fail "desktop-file-validate found errors"; }
if grep -i 'warning' "$DT_TMP/validate.log" >&2; then
    fail "desktop-file-validate warns"
fi
engine_dir=$(dt_cache_value "$build" QUILLMERE_ENGINE_DIR)
while IFS='|' read -r key expected; do
    actual=$(dt_desktop_value "$entry" "$key")
    [[ $actual == "$expected" ]] ||
        fail "the desktop entry's $key is \"$actual\", not \"$expected\""
done <<VALUES
Type|Application
Name|Quillmere Engine Launcher
Icon|org.quillmere.Launcher
Exec|"$prefix/bin/quillmere-launcher"
Path|$engine_dir
Categories|Game;
Terminal|false
VALUES

# In every language shipped, the entry names and describes the launcher, and gives keywords, in
# that language.
english_keywords=$(dt_desktop_value "$entry" Keywords)
for language in $(dt_languages); do
    for key in Name GenericName Comment Keywords; do
        english=$(dt_desktop_value "$entry" "$key")
        translated=$(dt_desktop_value "$entry" "$key[$language]")
        [[ -n $translated && $translated != "$english" ]] ||
            fail "the desktop entry's $key[$language] is \"$translated\""
    done
    [[ $(dt_desktop_value "$entry" "Keywords[$language]") == *";" ]] ||
        fail "the desktop entry's Keywords[$language] does not end with ;"
done
[[ $english_keywords == "3D;engine;settings;resolution;" ]] ||
    fail "the desktop entry's English keywords are \"$english_keywords\""

# The metainfo, checked with its desktop entry as a software centre would find them, and alone at
# the pedantic level.
appstreamcli validate-tree --no-net "$prefix" >"$DT_TMP/appstream.log" 2>&1 ||
    { cat "$DT_TMP/appstream.log" >&2; fail "appstreamcli validate-tree found errors or warnings"; }
metainfo=$prefix/share/metainfo/org.quillmere.Launcher.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >"$DT_TMP/pedantic.log" 2>&1 ||
    { cat "$DT_TMP/pedantic.log" >&2; fail "appstreamcli validate --pedantic found errors or warnings"; }
# Only the pedantic note on the capital letters of the id, which the id has kept since its first
# release, is left.
if grep -E '^[EWIP]: ' "$DT_TMP/pedantic.log" | grep -v 'cid-contains-uppercase-letter' >&2; then
    fail "appstreamcli validate --pedantic has more to say"
fi
for language in $(dt_languages); do
    for element in name summary p keyword caption; do
        grep -q "<$element xml:lang=\"$language\">" "$metainfo" ||
            fail "the metainfo has no $element in $language"
    done
done

# The program finds its catalogues where the installation put them.
help=$(LANGUAGE=de LC_ALL=C.UTF-8 "$prefix/bin/quillmere-launcher" --help) ||
    fail "the installed program's --help failed"
grep -q 'Starteinstellungen' <<<"$help" || fail "the installed program does not speak German: $help"
version=$(dt_cache_value "$build" CMAKE_PROJECT_VERSION)
release_date=$(dt_cache_value "$build" QUILLMERE_RELEASE_DATE)
grep -q "<release version=\"$version\" date=\"$release_date\"" "$metainfo" ||
    fail "the metainfo has no release entry for version $version of $release_date"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no screenshot"

# Each icon is a picture of the size its folder names, with an alpha channel (the corners
# outside its rounded square are transparent).
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/org.quillmere.Launcher.png
    kind=$(file -b "$icon")
    [[ $kind == "PNG image data, $size x $size, 8-bit/color RGBA,"* ]] ||
        fail "the ${size}x$size icon is: $kind"
done
kind=$(file -b "$prefix/share/icons/hicolor/scalable/apps/org.quillmere.Launcher.svg")
[[ $kind == SVG* ]] || fail "the scalable icon is: $kind"

# The manual page renders without complaints and has the sections a user looks for.
page=$prefix/share/man/man6/quillmere-launcher.6.gz
mandoc -T lint -W warning "$page" >"$DT_TMP/lint.log" 2>&1 ||
    { cat "$DT_TMP/lint.log" >&2; fail "mandoc finds faults in the manual page"; }
MANWIDTH=80 man --warnings=w -l "$page" >"$DT_TMP/page.txt" 2>"$DT_TMP/page.log" ||
    { cat "$DT_TMP/page.log" >&2; fail "the manual page does not render"; }
if [[ -s $DT_TMP/page.log ]]; then
    cat "$DT_TMP/page.log" >&2
    fail "the manual page renders with warnings"
fi
for section in NAME SYNOPSIS DESCRIPTION FILES 'SETTINGS FILE FORMAT' 'EXIT STATUS' \
    'REPORTING BUGS' 'SEE ALSO'; do
    grep -qx "$section" "$DT_TMP/page.txt" || fail "the manual page has no section $section"
done
grep -q "QUILLMERE-LAUNCHER(6)" "$DT_TMP/page.txt" || fail "the manual page is not in section 6"
grep -qF "$engine_dir" "$DT_TMP/page.txt" || fail "the manual page does not name the engine's folder"
grep -qF "$release_date" "$DT_TMP/page.txt" || fail "the manual page is not dated $release_date"
echo "PASS: the installation holds the program, its desktop entry, icons, metainfo and manual page"
