#!/usr/bin/env bash
# The packages CPack makes from the install rules, made in a scratch folder and unpacked there
# (never installed): the .deb and the .tar.gz hold exactly the installation's files, and the
# .deb depends on the packages of the libraries the program links.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[[ $# -eq 1 && -f $1/CPackConfig.cmake ]] || fail "usage: $0 BUILD-FOLDER (a configured and built tree)"
build=$1
require cpack:cmake dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev readelf:binutils tar:tar file:file
dt_init

packages=$DT_TMP/packages
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$DT_TMP/cpack.log" 2>&1 ||
    { cat "$DT_TMP/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
deb=$packages/quillmere-launcher_${version}_$(dpkg --print-architecture).deb
archive=$packages/quillmere-launcher-$version-Linux.tar.gz
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$packages")"
[[ -f $archive ]] || fail "no $(basename "$archive"); cpack made: $(ls "$packages")"

# The .deb installs under /usr and nowhere else.
root=$DT_TMP/deb
dpkg-deb -x "$deb" "$root"
top=$(cd "$root" && ls -A)
[[ $top == usr ]] || fail "the .deb installs outside /usr: $top"
dt_expect_files "$root/usr" "the .deb"
program=$root/usr/bin/quillmere-launcher
[[ -x $program ]] || fail "the packaged program is not executable"
[[ $(file -b "$program") == *", stripped"* ]] || fail "the packaged program is not stripped"

# Its control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillmere-launcher ]] || fail "Package is \"$(field Package)\""
[[ $(field Version) == "$version" ]] || fail "Version is \"$(field Version)\", not $version"
[[ $(field Section) == games ]] || fail "Section is \"$(field Section)\""
[[ $(field Recommends) == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland: $(field Recommends)"

# Depends comes from the libraries the program links: the package of each of them is named.
depends=$(field Depends)
printf 'Depends: %s\n' "$depends"
mapfile -t depended < <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for package in libqt6widgets6 libqt6gui6 libqt6core6 libjpeg62-turbo; do
    [[ " ${depended[*]} " == *" $package "* ]] || fail "Depends does not name $package"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mapfile -t needed < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
((${#needed[@]} >= 4)) || fail "the program links only: ${needed[*]}"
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
echo "PASS: the .deb and the .tar.gz hold the installation, and the .deb depends on what it links"
