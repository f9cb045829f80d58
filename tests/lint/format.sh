#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C and C++ file git tracks is in the format .clang-format describes, as the Debian
# release's clang (scripts/fuzz-clang.sh) writes it, and in a form that clang-format 14 (Debian 12)
# and 19 (Debian 13) agree on, so that a file formatted on one release passes on the other. Fails
# naming the files that are not; to mend them: clang-format-N -i FILE... (N that release).
set -euo pipefail
source "$(dirname "$0")/../../scripts/fail.sh"
[[ $# -eq 1 && -f $1/.clang-format ]] || fail "usage: $0 SOURCE-FOLDER"
source_dir=$1
source "$source_dir/scripts/fuzz-clang.sh"
formatter=clang-format-$FUZZ_CLANG_VERSION
require "$formatter:clang-format-$FUZZ_CLANG_VERSION" git:git
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    fail "$source_dir is not a git checkout"

cd "$source_dir"
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
((${#files[@]} > 0)) || fail "no C or C++ file found below $source_dir"
# One run over all of them; each departure is reported as "FILE:LINE:COLUMN: error: ...".
log=$(mktemp -t quillmere-lint.XXXXXX)
trap 'rm -f "$log"' EXIT
unformatted=()
if ! "$formatter" --style=file --dry-run --Werror "${files[@]}" 2>"$log" >/dev/null; then
    head -n 20 "$log" >&2
    mapfile -t unformatted < <(grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$log" | cut -d: -f1 |
        sort -u)
    ((${#unformatted[@]})) || unformatted=("(see $formatter's output above)")
fi
if ((${#unformatted[@]})); then
    printf '  %s\n' "${unformatted[@]}" >&2
    fail "${#unformatted[@]} files above are not in .clang-format's format ($formatter -i FILE)"
fi
# Where the two releases part: an object of a struct type initialised with braces, such as
# `struct stat st{};`, which clang-format 14 writes `st {}` and 19 `st{}` (and one of several
# declared together, `struct stat a{}, b{};`, each apart). Written `struct stat st = {};`, one a
# line, both agree.
mapfile -t parting < <(grep -lE 'struct [A-Za-z_][A-Za-z0-9_]* [A-Za-z_][A-Za-z0-9_]* ?\{' -- "${files[@]}")
if ((${#parting[@]})); then
    printf '  %s\n' "${parting[@]}" >&2
    fail "${#parting[@]} files above initialise with 'struct T name {...}', which clang-format 14 and 19 format apart: write 'struct T name = {...};'"
fi
echo "PASS: all ${#files[@]} C and C++ files are in .clang-format's format"
