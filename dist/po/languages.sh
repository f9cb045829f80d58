#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the languages of the LINGUAS file beside this script, one a line, read as msgfmt and the
# build (translations/CMakeLists.txt) read it: lines starting with # are comments, the languages
# are separated by blanks or line breaks.
#
#   bash dist/po/languages.sh
set -euo pipefail
awk '!/^#/ { for (i = 1; i <= NF; i++) print $i }' "$(dirname "$0")/LINGUAS"
