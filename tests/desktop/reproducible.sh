#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages build bit for bit the same wherever and whenever they are built. Two copies of the
# sources, at other paths and with other file dates, are each configured and packaged with
# `cmake --build BUILD --target package`: the first as the README does (the tests on, two jobs),
# the second as a packager builds (BUILD_TESTING=OFF, one job), on another day (faketime), in
# another time zone, locale and umask, with LINGUAS set, and, where FUSE may be mounted, on a file
# system that lists every folder in a shuffled order (disorderfs). Their .deb and .tar.gz must be
# the same bytes; where they are not, diffoscope shows what differs. Every date in the packages
# must be the build's one: the release's date, or SOURCE_DATE_EPOCH when it is set, with no time
# in gzip's headers; every file owned by root.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[[ $# -eq 1 && -f $1/CMakeLists.txt ]] || fail "usage: $0 SOURCE-FOLDER"
source_dir=$1
require cmake:cmake ninja:ninja-build faketime:faketime diffoscope:diffoscope-minimal \
    dpkg-deb:dpkg ar:binutils tar:tar gzip:gzip od:coreutils
dt_init

mounted="" # the disorderfs mount, unmounted before the scratch folder goes
cleanup() {
    if [[ -n $mounted ]]; then
        fusermount -u "$mounted" 2>/dev/null || umount "$mounted" 2>/dev/null || true
    fi
    rm -rf "$DT_TMP"
}
trap cleanup EXIT

# copy_sources FOLDER : the sources as a clone holds them (in a git work tree, the files git
# tracks and the new ones it does not ignore, as they are now), dated DATE.
copy_sources() {
    local to=$1 date=$2
    mkdir -p "$to"
    if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            while IFS= read -r -d '' file; do
                if [[ -e $file || -L $file ]]; then printf '%s\0' "$file"; fi
            done | tar --null --files-from=- --create --file=-) | tar --extract --file=- -C "$to"
    else
        tar --create --file=- --exclude-vcs --exclude='./build*' -C "$source_dir" . |
            tar --extract --file=- -C "$to"
    fi
    find "$to" -exec touch -h -d "$date" {} +
}

# package LOG FOLDER UMASK TZ LOCALE CLOCK JOBS CMAKE-OPTION... : configures FOLDER/build and
# makes its packages, with that umask, time zone and locale, the clock set to CLOCK, and no
# SOURCE_DATE_EPOCH unless the caller exports one; the output goes to LOG.log.
package() {
    local log=$DT_TMP/$1.log folder=$2 mask=$3 zone=$4 locale=$5 clock=$6 jobs=$7 start=$SECONDS
    shift 7
    if ! (
        umask "$mask"
        export TZ=$zone LC_ALL=$locale LANG=$locale
        # Only the clock: file times stay as the file system has them, so that the tools compare
        # the dates of their inputs and outputs as usual.
        export NO_FAKE_STAT=1 DONT_FAKE_MONOTONIC=1
        faketime "$clock" cmake -S "$folder" -B "$folder/build" -G Ninja "$@" &&
            faketime "$clock" cmake --build "$folder/build" --target package -j "$jobs"
    ) >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        fail "building the packages in $folder failed"
    fi
    echo "Packages built in $folder in $((SECONDS - start)) s (umask $mask, TZ $zone," \
        "LC_ALL $locale, clock $clock, $jobs job(s), options: $*)"
}

# The release's date at midnight UTC, worked out here on its own.
release_date=$(sed -n 's/^set(QUILLMERE_RELEASE_DATE \([0-9-]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $release_date ]] || fail "no QUILLMERE_RELEASE_DATE in CMakeLists.txt"
release_epoch=$(date -u -d "$release_date 00:00:00" +%s)
unset SOURCE_DATE_EPOCH

# A locale other than C if this machine has one (C.UTF-8 at least, on Debian).
other_locale=$(locale -a 2>/dev/null | grep -vxE 'C|POSIX' | head -n 1) || true
other_locale=${other_locale:-C.UTF-8}

# The README's build, with every test.
one=$DT_TMP/one/quillmere
copy_sources "$one" "2001-02-03 04:05:06"
package one "$one" 0022 '<-0330>3:30' C "2024-01-02 03:04:05" 2

# The packager's: a longer path with blanks in it, folders listed in a shuffled order.
two="$DT_TMP/the second clone/of the sources"
copy_sources "$DT_TMP/second" "2019-08-07 06:05:04"
mkdir -p "$two"
if [[ $(id -u) -eq 0 && -c /dev/fuse ]]; then
    require disorderfs:disorderfs fusermount:fuse3
    disorderfs --shuffle-dirents=yes "$DT_TMP/second" "$two" >"$DT_TMP/disorderfs.log" 2>&1 ||
        { cat "$DT_TMP/disorderfs.log" >&2; fail "disorderfs could not mount the second copy"; }
    mounted=$two
    echo "The second copy is read through disorderfs: every folder listed in a shuffled order"
else
    echo "NOTE: FUSE cannot be mounted here (not root, or no /dev/fuse): folders keep their order"
    rmdir "$two"
    mv "$DT_TMP/second" "$two"
fi
# LINGUAS in the environment, as some systems set it, must not choose the languages shipped.
LINGUAS=fr package two "$two" 0077 '<+1345>-13:45' "$other_locale" "2031-07-08 09:10:11" 1 \
    -DBUILD_TESTING=OFF

version=$(dt_cache_value "$one/build" CMAKE_PROJECT_VERSION)
names=("quillmere-launcher_${version}_$(dpkg --print-architecture).deb"
    "quillmere-launcher-$version-Linux.tar.gz")

# The same bytes; diffoscope says where they differ.
differ=()
for name in "${names[@]}"; do
    for folder in "$one" "$two"; do
        [[ -f $folder/build/$name ]] || fail "no $name in $folder/build: $(ls "$folder/build")"
    done
    if ! cmp -s "$one/build/$name" "$two/build/$name"; then
        differ+=("$name")
        echo "=== $name differs between the two builds; diffoscope:" >&2
        diffoscope --no-progress --text - --max-text-report-size 200000 \
            "$one/build/$name" "$two/build/$name" >&2 || true
    fi
done
((${#differ[@]} == 0)) || fail "the two builds made different packages: ${differ[*]}"
echo "Both builds made the same bytes: $(cd "$one/build" && sha256sum "${names[@]}")"

# check_dates FOLDER EPOCH : every date in FOLDER's packages is EPOCH (the members of the .deb's
# ar archive and of its tar archives, those of the .tar.gz), every member belongs to root, and no
# gzip header in them or in the files they hold has a time.
check_dates() {
    local folder=$1 epoch=$2 name deb tgz expected listing header
    local scratch=$DT_TMP/dates
    rm -rf "$scratch"
    mkdir -p "$scratch/deb" "$scratch/tgz"
    deb=$folder/build/${names[0]}
    tgz=$folder/build/${names[1]}
    # gzip's header: ID1 ID2 CM FLG, then the time in 4 bytes, 0 for none.
    gzip_time() { od -A n -t u4 -j 4 -N 4 "$1" | tr -d ' '; }

    expected=$(TZ=UTC LC_ALL=C date -d "@$epoch" '+%b %e %H:%M %Y')
    TZ=UTC LC_ALL=C ar tv "$deb" >"$scratch/ar.txt"
    if grep -v "^rw-r--r-- 0/0 .* $expected [a-z.-]*\$" "$scratch/ar.txt" >&2; then
        fail "the .deb's ar members above are not rw-r--r--, 0/0 and dated $expected"
    fi
    expected=$(TZ=UTC date -d "@$epoch" '+%F %T')
    for listing in control data; do
        if [[ $listing == control ]]; then
            dpkg-deb --ctrl-tarfile "$deb" >"$scratch/$listing.tar"
        else
            dpkg-deb --fsys-tarfile "$deb" >"$scratch/$listing.tar"
        fi
        TZ=UTC tar --list --verbose --full-time --file "$scratch/$listing.tar" >"$scratch/$listing.txt"
        if awk -v date="$expected" '$2 != "root/root" || $4 " " $5 != date' "$scratch/$listing.txt" |
            grep . >&2; then
            fail "members of the .deb's $listing archive above are not root's or not dated $expected"
        fi
        name=$listing.tar.gz
        ar p "$deb" "$name" >"$scratch/$name"
        [[ $(gzip_time "$scratch/$name") == 0 ]] || fail "the .deb's $name has a time in its gzip header"
    done
    TZ=UTC tar --list --verbose --full-time --gzip --file "$tgz" >"$scratch/tgz.txt"
    if awk -v date="$expected" '$2 != "root/root" || $4 " " $5 != date' "$scratch/tgz.txt" |
        grep . >&2; then
        fail "members of the .tar.gz above are not root's or not dated $expected"
    fi
    [[ $(gzip_time "$tgz") == 0 ]] || fail "the .tar.gz has a time in its gzip header"
    tar --extract --file "$scratch/data.tar" -C "$scratch/deb"
    tar --extract --gzip --file "$tgz" -C "$scratch/tgz"
    while IFS= read -r -d '' name; do
        header=$(gzip_time "$name")
        [[ $header == 0 ]] || fail "${name#"$scratch"/} has a time in its gzip header: $header"
    done < <(find "$scratch" -name '*.gz' -type f -print0)
}
check_dates "$one" "$release_epoch"
echo "Dated $release_date ($release_epoch), owned by root, no time in any gzip header"

# SOURCE_DATE_EPOCH, set when configuring, dates the packages instead: the packager's build again.
epoch=1234567890
export SOURCE_DATE_EPOCH=$epoch
package two-dated "$two" 0077 UTC C "2024-01-02 03:04:05" 1 -DBUILD_TESTING=OFF
unset SOURCE_DATE_EPOCH
check_dates "$two" "$epoch"
echo "PASS: both builds made the same .deb and .tar.gz, dated the release's date or SOURCE_DATE_EPOCH"
