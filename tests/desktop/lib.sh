# SPDX-License-Identifier: MIT
# The desktop tests' common part: a scratch folder removed on exit, failures with a message,
# and what an installation of the launcher holds. A test script is run as
# `bash TEST.sh ARGUMENT...`, sources this file and calls dt_init first.

DT_TMP="" # the scratch folder, removed on exit

# shellcheck source=../../scripts/fail.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/fail.sh"

dt_init() {
    DT_TMP=$(mktemp -d -t quillmere-desktop.XXXXXX)
    trap 'rm -rf "$DT_TMP"' EXIT
    set -o errtrace
    trap 'fail "unexpected failure (status $?) of: $BASH_COMMAND"' ERR
}

# dt_installed_files PROGRAM-FOLDER : every file an installation holds, relative to the
# installation prefix, one a line, sorted; the program is in PROGRAM-FOLDER (bin, or games in
# the Debian package).
dt_installed_files() {
    local size
    {
        echo "$1/quillmere-launcher"
        echo share/doc/quillmere-launcher/copyright
        echo share/doc/quillmere-launcher/changelog.gz
        echo share/applications/org.quillmere.Launcher.desktop
        echo share/metainfo/org.quillmere.Launcher.metainfo.xml
        echo share/man/man6/quillmere-launcher.6.gz
        for size in 16 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${size}x$size/apps/org.quillmere.Launcher.png"
        done
        echo share/icons/hicolor/scalable/apps/org.quillmere.Launcher.svg
        for language in $(dt_languages); do
            echo "share/quillmere-launcher/translations/quillmere-launcher_$language.qm"
        done
    } | LC_ALL=C sort
}

# dt_languages : the languages the launcher ships besides English (dist/po/LINGUAS), one a line.
dt_languages() {
    bash "$(dirname "${BASH_SOURCE[0]}")/../../dist/po/languages.sh"
}

# dt_cache_value BUILD-FOLDER NAME : prints the value of NAME in BUILD-FOLDER's CMake cache.
dt_cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# dt_files_under FOLDER : the files and links below FOLDER, relative to it, one a line, sorted.
dt_files_under() {
    (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n') | LC_ALL=C sort
}

# dt_expect_files FOLDER WHAT [PROGRAM-FOLDER] : FOLDER holds exactly the files of an
# installation, its program in PROGRAM-FOLDER (bin unless given).
dt_expect_files() {
    local folder=$1 what=$2 program_folder=${3:-bin}
    if ! diff -u <(dt_installed_files "$program_folder") <(dt_files_under "$folder") \
        >"$DT_TMP/files.diff"; then
        printf -- '--- expected, +++ %s:\n' "$what" >&2
        cat "$DT_TMP/files.diff" >&2
        fail "$what does not hold exactly the installation's files"
    fi
}

# dt_desktop_value FILE KEY : prints the value of KEY in the [Desktop Entry] group of FILE.
dt_desktop_value() {
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}
