#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts Debian's kernel (the one linux-image-amd64 depends on), with its modules, into FOLDER for
# the network file system tests' virtual machine, without installing it on this machine:
#
#   bash tests/netfs/kernel.sh FOLDER
#
# FOLDER then holds boot/vmlinuz-VERSION, lib/modules/VERSION (with modules.dep) and a file
# "version" naming VERSION. Safe to run again: a kernel already there of the version the package
# now depends on is kept.
set -euo pipefail
if [[ $# -ne 1 ]]; then
    echo "usage: bash tests/netfs/kernel.sh FOLDER" >&2
    exit 2
fi
folder=$1
for pair in apt-cache:apt apt-get:apt dpkg-deb:dpkg depmod:kmod; do
    command -v "${pair%%:*}" >/dev/null 2>&1 ||
        { echo "missing: ${pair%%:*} (package ${pair#*:})" >&2; exit 1; }
done

kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}
package=$(kernel_package)
if [[ -z $package ]]; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update -q >/dev/null
    package=$(kernel_package)
fi
if [[ -z $package ]]; then
    echo "apt knows no package linux-image-amd64" >&2
    exit 1
fi
version=${package#linux-image-}
if [[ -f $folder/version && $(<"$folder/version") == "$version" &&
    -f $folder/boot/vmlinuz-$version && -f $folder/lib/modules/$version/modules.dep ]]; then
    exit 0
fi

if [[ -d $folder && ! -f $folder/version && -n $(ls -A "$folder") ]]; then
    echo "$folder holds something else than a kernel put there by this script" >&2
    exit 1
fi
rm -rf "$folder"
mkdir -p "$folder"
# apt's download user may not write a root-owned folder: fetch in a folder it may write.
download=$(mktemp -d)
chown _apt: "$download" 2>/dev/null || chmod 0755 "$download"
trap 'rm -rf "$download"' EXIT
(cd "$download" && apt-get download -q "$package" >/dev/null)
echo "Unpacking $package into $folder"
dpkg-deb -x "$download"/"$package"_*.deb "$folder"
# Debian 13's package keeps the modules under usr/lib/modules (its /lib is /usr/lib), Debian 12's
# under lib/modules, where depmod -b and modprobe -d look for them: they go there either way.
if [[ -d $folder/usr/lib/modules && ! -e $folder/lib/modules ]]; then
    mkdir -p "$folder/lib"
    mv "$folder/usr/lib/modules" "$folder/lib/modules"
fi
depmod -b "$folder" "$version"
printf '%s\n' "$version" >"$folder/version"
