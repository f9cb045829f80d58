# SPDX-License-Identifier: MIT
# Failing a test script with a message, for the bash scripts of the tests (and the scripts that
# share their virtual X session), which run with `set -euo pipefail`.

# fail MESSAGE... : ends the script with MESSAGE on standard error. A library that keeps logs
# which help to see why sets FAIL_HOOK to a function that prints them.
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    if [[ -n ${FAIL_HOOK:-} ]]; then
        "$FAIL_HOOK"
    fi
    exit 1
}

# require COMMAND:PACKAGE... : fails naming the Debian package of every missing command.
require() {
    local pair missing=()
    for pair in "$@"; do
        command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair%%:*} (package ${pair#*:})")
    done
    if ((${#missing[@]})); then
        fail "missing: ${missing[*]}; scripts/setup.sh installs them"
    fi
}
