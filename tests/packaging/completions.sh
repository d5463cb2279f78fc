#!/usr/bin/env bash
# The shell completions of `tarnwick`: what bash and fish offer for a few command lines, run as the
# shells would run them, and what bash and zsh show when the lines are typed into them in a
# terminal (tmux). A shell that is not installed is skipped.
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
  [ -z "$(bash_offers tarnwick --status --json --)" ] || fail "bash: --json offered twice"
  [ -z "$(bash_offers tarnwick --on --minutes=5 --json --)" ] ||
    fail "bash: a second time or --json offered: $(bash_offers tarnwick --on --minutes=5 --json --)"
  expect bash "tarnwick --on --json --" "$(bash_offers tarnwick --on --json --)" --until=
  [ -z "$(bash_offers tarnwick run --hours=1 --h)" ] || fail "bash: run offers a second time"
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

# The shells in a terminal: each line typed into a fresh shell, then Tab twice (completing, then
# listing); the screen once it stops changing.
if command -v tmux >/dev/null; then
  home=$(mktemp -d)
  trap 'tmux -S "$home/tmux" kill-server 2>/dev/null || true; rm -rf "$home"' EXIT
  printf '%s\n' "fpath=($completions \$fpath)" \
    "autoload -Uz compinit && compinit -u -d $home/zcompdump" "PS1='ready%% '" >"$home/.zshrc"
  printf '%s\n' "source /usr/share/bash-completion/bash_completion" \
    "source $completions/tarnwick.bash" "PS1='ready% '" >"$home/.bashrc"
  # typed SHELL LINE: the screen after LINE and two Tabs.
  typed() {
    local shell=$1 line=$2 screen previous='' i
    local -a start=(zsh -i)
    [ "$shell" = bash ] && start=(bash --rcfile "$home/.bashrc" -i)
    tmux -S "$home/tmux" kill-session -t t 2>/dev/null || true
    tmux -S "$home/tmux" new-session -d -s t -x 200 -y 50 \
      env -i HOME="$home" ZDOTDIR="$home" TERM=xterm PATH=/usr/bin:/bin "${start[@]}"
    for ((i = 0; i < 100; i++)); do
      tmux -S "$home/tmux" capture-pane -p -t t | grep -q '^ready%' && break
      sleep 0.05
    done
    tmux -S "$home/tmux" send-keys -t t -l "$line"
    tmux -S "$home/tmux" send-keys -t t Tab
    sleep 0.3
    tmux -S "$home/tmux" send-keys -t t Tab
    for ((i = 0; i < 100; i++)); do
      sleep 0.1
      screen=$(tmux -S "$home/tmux" capture-pane -p -t t)
      [ -n "$screen" ] && [ "$screen" = "$previous" ] && break
      previous=$screen
    done
    printf '%s\n' "$screen"
  }
  # shows SHELL LINE PATTERN...: the screen after LINE matches each extended regular expression;
  # a PATTERN starting with ! must match nothing.
  shows() {
    local shell=$1 line=$2 screen
    shift 2
    screen=$(typed "$shell" "$line")
    for pattern in "$@"; do
      if [[ $pattern == !* ]]; then
        ! grep -qE -- "${pattern#!}" <<<"$screen" || fail "$shell: '$line' shows /${pattern#!}/:
$screen"
      else
        grep -qE -- "$pattern" <<<"$screen" || fail "$shell: '$line' shows no /$pattern/:
$screen"
      fi
    done
  }
  if command -v zsh >/dev/null; then
    shows zsh "tarnwick run -" '^--minutes= +-- keep awake for at most N minutes' '^--hours= ' \
      '^-- *$'
    shows zsh "tarnwick run --minutes=5 " '^ready% tarnwick run --minutes=5 -- *$'
    shows zsh "tarnwick run --minutes=5 -- ech" '^echo\b'
    shows zsh "tarnwick --activate -" '^--json +-- print the state'
  fi
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    shows bash "tarnwick --status --json " '^ready% tarnwick --status --json *$' '!^--json'
    shows bash "tarnwick --on --json --" '--until=' '--minutes=' '!^ready% .*--json.*--json' \
      '!^[^r].*--json'
    shows bash "tarnwick run -- ech" '^ready% tarnwick run -- echo\b'
  fi
fi
exit $failed
