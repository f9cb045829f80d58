#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages CPack makes from the install rules, made in a scratch folder and unpacked there
# (never installed): the .deb and the .tar.gz hold exactly the installation's files, the .deb
# as Debian wants it (lintian finds no error or warning, the program is hardened and in
# /usr/games, the licence in a machine-readable copyright file), depending on the packages of
# the libraries the program links.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[[ $# -eq 1 && -f $1/CPackConfig.cmake ]] || fail "usage: $0 BUILD-FOLDER (a configured and built tree)"
build=$1
require cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev readelf:binutils tar:tar file:file \
    lintian:lintian hardening-check:devscripts
dt_init

packages=$DT_TMP/packages
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$DT_TMP/cpack.log" 2>&1 ||
    { cat "$DT_TMP/cpack.log" >&2; fail "cpack failed"; }
cache() { dt_cache_value "$build" "$1"; }
version=$(cache CMAKE_PROJECT_VERSION)
deb=$packages/quillmere-launcher_${version}_$(dpkg --print-architecture).deb
archive=$packages/quillmere-launcher-$version-Linux.tar.gz
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$packages")"
[[ -f $archive ]] || fail "no $(basename "$archive"); cpack made: $(ls "$packages")"

# Debian's own checks of a package.
lintian --fail-on error,warning "$deb" >"$DT_TMP/lintian.log" 2>&1 ||
    { cat "$DT_TMP/lintian.log" >&2; fail "lintian finds errors or warnings in the .deb"; }

# The .deb installs under /usr and nowhere else, its program in /usr/games.
root=$DT_TMP/deb
dpkg-deb -x "$deb" "$root"
top=$(cd "$root" && ls -A)
[[ $top == usr ]] || fail "the .deb installs outside /usr: $top"
dt_expect_files "$root/usr" "the .deb" games
program=$root/usr/games/quillmere-launcher
[[ -x $program ]] || fail "the packaged program is not executable"
[[ $(file -b "$program") == *", stripped"* ]] || fail "the packaged program is not stripped"
entry=$root/usr/share/applications/org.quillmere.Launcher.desktop
exec_line=$(dt_desktop_value "$entry" Exec)
[[ $exec_line == /usr/games/quillmere-launcher ]] || fail "the .deb's desktop entry runs \"$exec_line\""
# From /usr/games, the program finds its catalogues in /usr/share.
help=$(LANGUAGE=fr LC_ALL=C.UTF-8 "$program" --help) || fail "the packaged program's --help failed"
grep -q 'paramètres de démarrage' <<<"$help" || fail "the packaged program does not speak French: $help"

# Hardened: hardening-check's control-flow check needs the C library's start-up files to be
# marked for it too; where they are not (Debian 12), no program can pass it, so it is left out.
hardening=()
startup=$("$(cache CMAKE_CXX_COMPILER)" -print-file-name=Scrt1.o)
if ! readelf -n "$startup" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    echo "NOTE: $startup has no control-flow protection marking; hardening-check leaves it out"
    hardening+=(--nocfprotection)
fi
# Branch protection (-mbranch-protection) is arm64's; devscripts 2.25's hardening-check (Debian 13) asks
# for it on every machine, 2.23's (Debian 12) not at all: elsewhere than on arm64 it is left out.
if [[ $(uname -m) != aarch64 && $(hardening-check --help 2>&1) == *--nobranchprotection* ]]; then
    echo "NOTE: branch protection is arm64's; hardening-check leaves it out"
    hardening+=(--nobranchprotection)
fi
# Fortified libc calls are built only into optimised builds without sanitizers.
optimised='^(Release|RelWithDebInfo|MinSizeRel)$'
if [[ $(cache QUILLMERE_SANITIZE) == ON || ! $(cache CMAKE_BUILD_TYPE) =~ $optimised ]]; then
    echo "NOTE: this build has no fortified libc calls (sanitizers, or not optimised);" \
        "hardening-check leaves them out"
    hardening+=(--nofortify)
fi
hardening-check "${hardening[@]}" "$program" >"$DT_TMP/hardening.log" 2>&1 ||
    { cat "$DT_TMP/hardening.log" >&2; fail "hardening-check fails on the packaged program"; }

# The licence: a machine-readable copyright file (DEP-5) whose every paragraph of files is under
# the MIT licence, one of them naming the pictures, with the licence's text; the metainfo names
# it too. Only the metainfo itself is under the licence it gives its metadata, CC0.
copyright=$root/usr/share/doc/quillmere-launcher/copyright
# Each paragraph as one line: its fields joined by "|", continuation lines left out.
paragraphs=$(awk 'BEGIN { RS = ""; FS = "\n" }
    { line = ""; for (i = 1; i <= NF; i++) if ($i !~ /^[ \t]/) line = line "|" $i; print line "|" }' \
    "$copyright")
grep -q '^|Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/|' <<<"$paragraphs" ||
    fail "the copyright file is not in the machine-readable format"
files=$(grep '^|Files: ' <<<"$paragraphs") || fail "the copyright file has no Files paragraph"
grep -q '^|Files: \*|' <<<"$files" || fail "no Files paragraph covers every file (Files: *)"
grep -q '^|Files: .*resources/\*' <<<"$files" || fail "no Files paragraph names the pictures"
metainfo_files='^|Files: dist/org\.quillmere\.Launcher\.metainfo\.xml\.in|'
grep -q "$metainfo_files"'Copyright: [^|]*|License: CC0-1.0|' <<<"$files" ||
    fail "no Files paragraph puts the metainfo under CC0-1.0"
grep -q '^|License: CC0-1.0|$' <<<"$paragraphs" || fail "the copyright file does not explain CC0-1.0"
if grep -v '|Copyright: [^|]' <<<"$files" ||
    grep -v "$metainfo_files" <<<"$files" | grep -v '|License: MIT|'; then
    fail "the Files paragraphs above lack a Copyright field or are not under License: MIT"
fi
grep -q '^|License: MIT|$' <<<"$paragraphs" || fail "the copyright file has no paragraph with the MIT licence's text"
grep -q '^ Permission is hereby granted, free of charge' "$copyright" ||
    fail "the copyright file does not hold the MIT licence's text"
grep -q '<project_license>MIT</project_license>' \
    "$root/usr/share/metainfo/org.quillmere.Launcher.metainfo.xml" ||
    fail "the metainfo's project_license is not MIT"

# The changelog's newest entry is this version's release, dated as the project dates it.
release=$(LC_ALL=C date -u -R -d "$(cache QUILLMERE_RELEASE_DATE)")
zcat "$root/usr/share/doc/quillmere-launcher/changelog.gz" >"$DT_TMP/changelog"
[[ $(head -n 1 "$DT_TMP/changelog") == "quillmere-launcher ($version) "* ]] ||
    fail "the changelog's first entry is: $(head -n 1 "$DT_TMP/changelog")"
signed=$(grep -m 1 '^ -- ' "$DT_TMP/changelog")
[[ $signed == *">  $release" ]] || fail "the changelog's first entry is not dated $release: $signed"

# Its control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillmere-launcher ]] || fail "Package is \"$(field Package)\""
[[ $(field Version) == "$version" ]] || fail "Version is \"$(field Version)\", not $version"
[[ $(field Recommends) == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland: $(field Recommends)"
# Qt's own texts (standard buttons, the command line's help) in the launcher's languages.
[[ $(field Recommends) == *qt6-translations-l10n* ]] ||
    fail "Recommends lacks qt6-translations-l10n: $(field Recommends)"

# Depends comes from the libraries the program links: the package of each of them is named.
depends=$(field Depends)
printf 'Depends: %s\n' "$depends"
mapfile -t depended < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mapfile -t needed < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# The libraries it must link; their packages are named by the release (libqt6core6 on Debian 12,
# libqt6core6t64 on Debian 13), so they are found as those of every other library, below.
for library in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6 libjpeg.so.62; do
    [[ " ${needed[*]} " == *" $library "* ]] || fail "the program does not link $library: ${needed[*]}"
done
for library in "${needed[@]}"; do
    # "package:arch: path", for the library of this architecture.
    owner=$(dpkg -S "*/$multiarch/$library" 2>/dev/null | sed -n '1s/[:,].*//p') ||
        fail "no installed package holds $library"
    [[ " ${depended[*]} " == *" $owner "* ]] ||
        fail "Depends does not name $owner, the package of $library"
done

# The .tar.gz holds the same files in one folder named after the package.
unpacked=$DT_TMP/tgz
mkdir "$unpacked"
tar -xzf "$archive" -C "$unpacked"
top=$(cd "$unpacked" && ls -A)
[[ $top == "quillmere-launcher-$version-Linux" ]] || fail "the .tar.gz unpacks into: $top"
dt_expect_files "$unpacked/$top" "the .tar.gz"
# It unpacks anywhere, so its desktop entry finds the program on PATH.
exec_line=$(dt_desktop_value "$unpacked/$top/share/applications/org.quillmere.Launcher.desktop" Exec)
[[ $exec_line == quillmere-launcher ]] || fail "the .tar.gz's desktop entry runs \"$exec_line\""
echo "PASS: the .deb and the .tar.gz hold the installation; the .deb passes lintian and hardening-check, and depends on what it links"
