#!/usr/bin/env bash
# The shell completions of `tarnwick`: what bash and fish offer for a few command lines, run as the
# shells would run them, and zsh's reading of its file. A shell that is not installed is skipped.
set -euo pipefail
completions=$1
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# bash: the words so far, the last being completed; prints the offers, one a line.
bash_offers() {
  bash -c '
    source /usr/share/bash-completion/bash_completion 2>/dev/null || true
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _tarnwick tarnwick "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completions/tarnwick.bash" "$@" 2>/dev/null | sort
}

# Checks that `offers` (one a line) hold every one of the expected words.
expect() {
  local shell=$1 line=$2 offers=$3
  shift 3
  for word in "$@"; do
    grep -qxF -- "$word" <<<"$offers" || fail "$shell: '$line' does not offer $word: $offers"
  done
}

if command -v bash >/dev/null; then
  expect bash "tarnwick --" "$(bash_offers tarnwick --)" --activate --status --toggle --settings
  expect bash "tarnwick r" "$(bash_offers tarnwick r)" run
  expect bash "tarnwick --activate --" "$(bash_offers tarnwick --activate --)" --minutes= \
    --until= --json
  expect bash "tarnwick run --" "$(bash_offers tarnwick run --)" --minutes= --hours= --
  expect bash "tarnwick run -- ech" "$(bash_offers tarnwick run -- ech)" echo
  [ -z "$(bash_offers tarnwick --toggle --mi)" ] || fail "bash: --toggle offers --minutes="
fi

if command -v fish >/dev/null; then
  fish_offers() {
    fish --no-config -c "source $completions/tarnwick.fish; complete -C '$1'" | cut -f1 | sort
  }
  expect fish "tarnwick --" "$(fish_offers 'tarnwick --')" --activate --status --toggle
  expect fish "tarnwick " "$(fish_offers 'tarnwick ')" run
  expect fish "tarnwick --on --" "$(fish_offers 'tarnwick --on --')" --minutes= --until= --json
  expect fish "tarnwick run --" "$(fish_offers 'tarnwick run --')" --minutes= --
  expect fish "tarnwick run -- ech" "$(fish_offers 'tarnwick run -- ech')" echo
fi

if command -v zsh >/dev/null; then
  zsh -n "$completions/_tarnwick" || fail "zsh cannot read _tarnwick"
  head -1 "$completions/_tarnwick" | grep -qx '#compdef tarnwick' || fail "zsh: no #compdef line"
fi
exit $failed
