#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test, in three stages:
#   1. the normal build (build/): every test through CTest;
#   2. the sanitizer build (build-asan/, gcc with AddressSanitizer and UndefinedBehaviorSanitizer):
#      the same tests again, the end-to-end ones included, but not the checks of the installed
#      files and the packages (labels desktop and package), in which a sanitizer finds nothing,
#      nor the saves on NFS and SMB and the power cuts of a Launch in a virtual machine (label
#      netfs, which the power-loss test's label powercut comes with): minutes of emulation for
#      the same save code that the settings tests already run under the sanitizers;
#   3. the fuzz build (build-fuzz/, clang and libFuzzer): a bounded run of each fuzz target on a
#      scratch copy of its seed corpus.
# Widget tests draw off screen; the end-to-end tests start their own virtual X server, so no
# display is needed. Every stage runs; the command fails when any of them failed. A test whose
# tool is missing fails, naming its package.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-clang.sh
bash scripts/setup.sh test fuzz
echo "=== Setup and normal build: done in $SECONDS s"

failed=()
stage() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $name"
    if "$@"; then
        echo "=== $name: passed in $((SECONDS - start)) s"
    else
        echo "=== $name: FAILED after $((SECONDS - start)) s"
        failed+=("$name")
    fi
}

normal_tests() {
    ctest --test-dir build --output-on-failure --no-tests=error --timeout 300
}

# Any report ends the program that has it (-fno-sanitize-recover=all), so its test fails. A test
# that needs more options adds them after these, e.g. with the CTest property
# ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::verify_asan_link_order=0". Leaks that are
# not the launcher's, each named where it comes from, are in tests/sanitizers/lsan.supp.
sanitizer_tests() {
    cmake -S . -B build-asan -G Ninja -DQUILLMERE_SANITIZE=ON &&
        cmake --build build-asan --parallel 2 &&
        ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
            UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
            LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
            ctest --test-dir build-asan --label-exclude 'desktop|package|netfs' --output-on-failure \
                --no-tests=error --timeout 600
}

fuzz_runs() {
    cmake -S . -B build-fuzz -G Ninja -DQUILLMERE_FUZZ=ON \
        -DCMAKE_CXX_COMPILER="clang++-$FUZZ_CLANG_VERSION" &&
        cmake --build build-fuzz --parallel 2 &&
        ctest --test-dir build-fuzz --output-on-failure --no-tests=error --parallel 2
}

stage "Tests" normal_tests
stage "Tests under AddressSanitizer and UndefinedBehaviorSanitizer" sanitizer_tests
stage "Bounded fuzz runs" fuzz_runs

if ((${#failed[@]})); then
    printf 'Failed: %s\n' "${failed[@]}"
    exit 1
fi
