#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The catalogues follow the sources: running lupdate over the window's sources, as the build's
# update_translations does, would change no .ts file (a text nobody translated yet, or one gone
# from the sources, fails), and no entry is left unfinished; every .po file translates each text
# of the desktop entry's and the metainfo's template, none fuzzy, none obsolete. Each language of
# dist/po/LINGUAS has both, and no other language has either.
#
#   translations.sh SOURCE-FOLDER LUPDATE ARGUMENTS-FILE
#
# ARGUMENTS-FILE (written by tests/lint/CMakeLists.txt) holds lupdate's options and the sources,
# one a line.
set -euo pipefail
source "$(dirname "$0")/../../scripts/fail.sh"
[[ $# -eq 3 && -f $1/dist/po/LINGUAS && -f $3 ]] || fail "usage: $0 SOURCE-FOLDER LUPDATE ARGUMENTS-FILE"
source_dir=$1
lupdate=$2
require "$lupdate:qt6-l10n-tools" msgmerge:gettext msgattrib:gettext msgfmt:gettext xgettext:gettext
mapfile -t arguments <"$3"
LINT_TMP=$(mktemp -d -t quillmere-lint.XXXXXX)
trap 'rm -rf "$LINT_TMP"' EXIT

mapfile -t languages < <(bash "$source_dir/dist/po/languages.sh")
((${#languages[@]} > 0)) || fail "dist/po/LINGUAS names no language"
problems=()

# The files there are, against the languages named.
expected=$(for language in "${languages[@]}"; do
    echo "translations/quillmere-launcher_$language.ts"
    echo "dist/po/$language.po"
done | LC_ALL=C sort)
present=$(cd "$source_dir" && ls translations/*.ts dist/po/*.po 2>/dev/null | LC_ALL=C sort)
if [[ $expected != "$present" ]]; then
    diff <(echo "$expected") <(echo "$present") >&2 || true
    problems+=("the catalogues are not those of the languages of dist/po/LINGUAS (< expected, > present)")
fi

# lupdate over copies of the .ts files: they must come back unchanged.
copies=()
for language in "${languages[@]}"; do
    original=$source_dir/translations/quillmere-launcher_$language.ts
    [[ -f $original ]] || continue
    cp "$original" "$LINT_TMP/quillmere-launcher_$language.ts"
    copies+=("$LINT_TMP/quillmere-launcher_$language.ts")
    if grep -q 'type="unfinished"' "$original"; then
        problems+=("$(grep -c 'type="unfinished"' "$original") entries of translations/quillmere-launcher_$language.ts are unfinished")
    fi
done
if ((${#copies[@]})); then
    "$lupdate" "${arguments[@]}" -ts "${copies[@]}" >"$LINT_TMP/lupdate.log" 2>&1 ||
        { cat "$LINT_TMP/lupdate.log" >&2; fail "lupdate failed"; }
    for copy in "${copies[@]}"; do
        name=$(basename "$copy")
        if ! cmp -s "$copy" "$source_dir/translations/$name"; then
            diff -u "$source_dir/translations/$name" "$copy" | head -n 30 >&2 || true
            problems+=("lupdate would change translations/$name (cmake --build build --target update_translations)")
        fi
    done
fi

# The .po files against the template of the texts they translate.
template=$LINT_TMP/template.pot
bash "$source_dir/dist/po/template.sh" "$template"
# Counts the messages of a catalogue, obsolete ones (#~) too, but its header.
messages() { grep -cE '^(#~ )?msgid ' "$1" | awk '{ print ($1 > 0) ? $1 - 1 : 0 }'; }
for language in "${languages[@]}"; do
    po=$source_dir/dist/po/$language.po
    [[ -f $po ]] || continue
    msgfmt --check -o /dev/null "$po" 2>"$LINT_TMP/msgfmt.log" ||
        { cat "$LINT_TMP/msgfmt.log" >&2; problems+=("dist/po/$language.po is not a valid catalogue"); continue; }
    # Merged with the template, a text gone from it is obsolete, as is one marked so already.
    merged=$LINT_TMP/$language.po
    msgmerge --quiet --no-fuzzy-matching -o "$merged" "$po" "$template"
    for kind in untranslated only-fuzzy only-obsolete; do
        found=$LINT_TMP/$language-$kind.po # msgattrib writes no file when it finds nothing
        msgattrib "--$kind" -o "$found" "$merged"
        if [[ -s $found ]] && (($(messages "$found") > 0)); then
            grep -E '^(#~ )?msgid ' "$found" | sed 1d >&2 || true
            hint="to be translated"
            [[ $kind != only-obsolete ]] || hint="cmake --build build --target update_translations drops them"
            problems+=("dist/po/$language.po has $(messages "$found") ${kind#only-} entries ($hint)")
        fi
    done
done

if ((${#problems[@]})); then
    printf '  %s\n' "${problems[@]}" >&2
    fail "${#problems[@]} problems with the catalogues above"
fi
echo "PASS: the catalogues of ${languages[*]} translate every text of the sources, and nothing else"
