#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Adds a language the launcher speaks: names it in dist/po/LINGUAS, makes the catalogue of the
# desktop entry's and the metainfo's texts (dist/po/LANGUAGE.po, by msginit) and, through the
# build's update_translations target, that of the program's texts
# (translations/quillmere-launcher_LANGUAGE.ts, by lupdate), every entry still to be translated.
#
#   bash translations/add-language.sh LANGUAGE     (a language code: es, pt_BR ...)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fail.sh
[[ $# -eq 1 && $1 =~ ^[a-z]{2,3}(_[A-Z]{2})?$ ]] ||
    fail "usage: bash translations/add-language.sh LANGUAGE (such as es or pt_BR)"
language=$1
require msginit:gettext cmake:cmake
if bash dist/po/languages.sh | grep -qx -- "$language"; then
    fail "$language is in dist/po/LINGUAS already"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash dist/po/template.sh "$work/template.pot"
msginit --no-translator --no-wrap --locale="$language.UTF-8" -i "$work/template.pot" \
    -o "$work/$language.po" >/dev/null # its errors, should it fail, on standard error
{
    echo "# SPDX-License-Identifier: MIT"
    echo "# The desktop entry's and the metainfo's texts in $language (dist/po/template.sh makes their template)."
    sed '/^#/d; s/charset=ASCII/charset=UTF-8/' "$work/$language.po"
} >"dist/po/$language.po"
echo "$language" >>dist/po/LINGUAS

cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target update_translations >/dev/null
echo "Added $language: translate translations/quillmere-launcher_$language.ts (linguist-qt6 opens it)"
echo "and dist/po/$language.po, then build; ctest --test-dir build -L lint -R translations checks them."
