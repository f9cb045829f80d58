#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Qt program uses the core only through its public headers, those in core/settings/: no file
# under launcher/ includes another header of the core (core/text, core/files, core/profile,
# core/process ...), whether by "..." or <...>, so that the core's insides can change without the
# window noticing.
set -euo pipefail
source "$(dirname "$0")/../../scripts/fail.sh"
[[ $# -eq 1 && -d $1/launcher ]] || fail "usage: $0 SOURCE-FOLDER"
source_dir=$1

checked=0
found=()
while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    while IFS= read -r line; do
        found+=("${file#"$source_dir"/}: $line")
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]core/' "$file" |
        grep -Ev '["<]core/settings/[^/]+[">]' || true)
done < <(find "$source_dir/launcher" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.ui' \) \
    -print0)

((checked > 0)) || fail "no source found below $source_dir/launcher"
if ((${#found[@]} > 0)); then
    printf '%s\n' "${found[@]}" >&2
    fail "${#found[@]} include(s) of the core outside core/settings/ in launcher/"
fi
echo "launcher/: $checked files include only the core's public headers"
