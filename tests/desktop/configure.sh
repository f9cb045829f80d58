#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a packager chooses when configuring: the engine's folder that the desktop entry starts the
# launcher in, BUILD_TESTING=OFF, which leaves out the tests and Qt Test with them, and the
# build's date (SOURCE_DATE_EPOCH).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[[ $# -eq 1 && -f $1/CMakeLists.txt ]] || fail "usage: $0 SOURCE-FOLDER"
source_dir=$1
require cmake:cmake ctest:cmake ninja:ninja-build
dt_init

# dt_configure FOLDER OPTION... : configures the project (nothing is built) into FOLDER.
dt_configure() {
    local folder=$1
    shift
    cmake -S "$source_dir" -B "$folder" -G Ninja "$@" >"$folder.log" 2>&1
}

build=$DT_TMP/packager
dt_configure "$build" -DQUILLMERE_ENGINE_DIR=/srv/games/quillmere -DBUILD_TESTING=OFF ||
    { cat "$build.log" >&2; fail "configuring with a chosen engine folder and no tests failed"; }
path=$(dt_desktop_value "$build/dist/untranslated/org.quillmere.Launcher.desktop" Path)
[[ $path == /srv/games/quillmere ]] || fail "the desktop entry's Path is \"$path\""
grep -qF '/srv/games/quillmere' "$build/dist/quillmere-launcher.6" ||
    fail "the manual page does not name the chosen engine folder"
if grep -q '^Qt6Test_DIR:' "$build/CMakeCache.txt"; then
    fail "Qt Test is looked for although the tests are off"
fi
tests=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
[[ $tests == 0 ]] || fail "$tests tests are registered although the tests are off"

# The entry's Path must be absolute: a relative one means nothing to the desktop. (Given without
# a type, CMake itself makes a path absolute, against the folder cmake runs in.)
refused=$DT_TMP/relative
if dt_configure "$refused" -DQUILLMERE_ENGINE_DIR:STRING=games/quillmere; then
    fail "a relative engine folder was accepted"
fi
grep -q 'QUILLMERE_ENGINE_DIR must be an absolute path' "$refused.log" ||
    { cat "$refused.log" >&2; fail "a relative engine folder was refused without saying why"; }
# SOURCE_DATE_EPOCH dates the build's files only as a number of seconds since 1970 above 0 (Qt's
# rcc takes 0 for none and would write the files' own times): anything else is refused.
for epoch in 0 "2026-12-15"; do
    refused=$DT_TMP/epoch-$epoch
    if SOURCE_DATE_EPOCH=$epoch dt_configure "$refused"; then
        fail "SOURCE_DATE_EPOCH=$epoch was accepted"
    fi
    grep -q 'SOURCE_DATE_EPOCH is not a number of seconds' "$refused.log" ||
        { cat "$refused.log" >&2; fail "SOURCE_DATE_EPOCH=$epoch was refused without saying why"; }
done
echo "PASS: the engine folder and BUILD_TESTING=OFF reach the configured files;" \
    "a SOURCE_DATE_EPOCH that is no date is refused"
