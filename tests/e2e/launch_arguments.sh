#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A module name with arguments is a whole Windows command line: the engine gets the arguments
# split as Windows programs split them, the quoted one as a single argument. An unquoted name
# whose folder holds a blank is found across the blank and gives the engine no piece of itself.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

module='Data\System\Quillmere.exe -window --level "Big Map"'
e2e_prepare "$module"
e2e_open_launcher

vd_press "$MAIN" Return
e2e_expect_exit_0
e2e_expect_same "$SETTINGS" "$SAVED" "the settings file after Launch"
e2e_expect_engine --settings "$SAVED" -window --level 'Big Map'
echo "PASS: the engine got -window, --level and \"Big Map\""

rm -f "$RECORD" "$RECORD.ini"
module='Data\My Engine\Quillmere.exe -window'
e2e_prepare --no-engine "$module"
e2e_install_engine 'Data/My Engine'
e2e_open_launcher

vd_press "$MAIN" Return
e2e_expect_exit_0
e2e_expect_engine --settings "$SAVED" -window
echo "PASS: the engine in \"Data/My Engine\" got only -window"
