#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run-bounded.sh TARGET SEEDS SECONDS ARTIFACTS
# Runs the libFuzzer program TARGET for SECONDS on a scratch copy of the seed corpus SEEDS, so
# the committed corpus never changes. Fails when the run finds a crash, a sanitizer report or
# a broken property; the input that did it is kept in ARTIFACTS (and shown in the log), to be
# added to the ordinary tests as a fixture.
set -euo pipefail
target=$1 seeds=$2 seconds=$3 artifacts=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus" "$scratch/found"
cp -- "$seeds"/* "$scratch/corpus/"

status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/found/" "$scratch/corpus" || status=$?

if [ -n "$(ls -A "$scratch/found")" ]; then
    mkdir -p "$artifacts"
    for file in "$scratch/found"/*; do
        cp -- "$file" "$artifacts/"
        echo "Kept $artifacts/$(basename "$file"), bytes:"
        od -An -tx1 -v "$file" | head -n 64
    done
    [ "$status" -ne 0 ] || status=1
fi
if [ "$status" -ne 0 ]; then
    echo "FAIL: $(basename "$target") exited with $status"
fi
exit "$status"
