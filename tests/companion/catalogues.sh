#!/bin/bash
# The command's and the service's catalogues against the code: tarnwick.pot holds exactly the
# texts the code looks up, and every language's catalogue translates each of them, none fuzzy, with
# its placeholders and plural forms as msgfmt --check requires.
#
#   catalogues.sh PO_FOLDER LANGUAGE... -- XGETTEXT_OPTIONS...
set -u
po=$1
shift
languages=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  languages+=("$1")
  shift
done
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "catalogues: $*" >&2
  failed=1
}

xgettext "$@" -o "$work/code.pot" || exit 1
msgcmp --use-untranslated "$po/tarnwick.pot" "$work/code.pot" 2>"$work/missing" ||
  fail "tarnwick.pot lacks texts of the code (run the tarnwick-pot target):
$(cat "$work/missing")"
msgcmp --use-untranslated "$work/code.pot" "$po/tarnwick.pot" 2>"$work/stale" ||
  fail "tarnwick.pot holds texts the code no longer has (run the tarnwick-pot target):
$(cat "$work/stale")"

for language in "${languages[@]}"; do
  catalogue=$po/$language.po
  if ! statistics=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$catalogue" 2>&1); then
    fail "$language: msgfmt --check refuses it:
$statistics"
    continue
  fi
  case $statistics in
    *fuzzy* | *untranslated*) fail "$language: not complete: $statistics" ;;
  esac
  msgcmp "$catalogue" "$work/code.pot" 2>"$work/untranslated" ||
    fail "$language: texts of the code without translation:
$(cat "$work/untranslated")"
done
exit $failed
