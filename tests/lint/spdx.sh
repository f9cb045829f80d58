#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source, script and build file names its licence in an SPDX-License-Identifier line near
# its top, in its own comment syntax, so that files added later are caught too. The files are
# those git tracks, or every file of the folder when it is not a git checkout (build folders
# left out). Exempt: byte-exact data (test fixtures, fuzz corpora, the demo's settings file),
# pictures, Markdown, and the formats with no comments (the licence, the copyright file, the
# changelog) or whose tool drops them (the .ts catalogues lupdate writes), all covered by
# dist/copyright.
set -euo pipefail
source "$(dirname "$0")/../../scripts/fail.sh"
[[ $# -eq 1 && -f $1/CMakeLists.txt ]] || fail "usage: $0 SOURCE-FOLDER"
source_dir=$1
LINT_TMP=$(mktemp -d -t quillmere-lint.XXXXXX)
trap 'rm -rf "$LINT_TMP"' EXIT

if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z >"$LINT_TMP/files"
else
    echo "NOTE: $source_dir is not a git checkout; checking every file below it"
    (cd "$source_dir" && find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
        -printf '%P\0') >"$LINT_TMP/files"
fi

checked=0
missing=()
while IFS= read -r -d '' file; do
    case $file in
    tests/*/data/* | fuzz/corpus/*/*) continue ;; # byte-exact data
    *.cpp | *.h | *.c | *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.ui | *.in) ;;
    *.po | */LINGUAS) ;; # the translations' catalogues keep their comments; lupdate's .ts do not
    .gitignore | .gitattributes | .clang-format | .ci/*) ;;
    *) [[ $(head -c 2 "$source_dir/$file" | tr -d '\0') == '#!' ]] || continue ;; # a script
    esac
    [[ $file == dist/changelog.in ]] && continue # a Debian changelog has no comments
    checked=$((checked + 1))
    head -n 5 "$source_dir/$file" | grep -q 'SPDX-License-Identifier: [A-Za-z0-9.+-]' ||
        missing+=("$file")
done <"$LINT_TMP/files"

((checked > 0)) || fail "no source file found below $source_dir"
if ((${#missing[@]})); then
    printf '  %s\n' "${missing[@]}" >&2
    fail "${#missing[@]} files above have no SPDX-License-Identifier line"
fi
echo "PASS: all $checked source, script and build files name their licence"
