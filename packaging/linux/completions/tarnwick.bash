# bash completion for tarnwick: its commands and settings, and after "tarnwick run … --" the
# command to run, completed as bash completes it on its own.
# The options among the arguments that the line does not hold yet: a time (--minutes=, --hours=,
# --until=) is given once at most, and so is --json.
_tarnwick_unused() {
  local option word i used
  for option; do
    used=
    for ((i = 1; i < COMP_CWORD; i++)); do
      word=${COMP_WORDS[i]}
      case $option in
        --minutes= | --hours= | --until=) [[ $word == --minutes=* || $word == --hours=* ||
          $word == --until=* ]] && used=1 ;;
        *) [[ $word == "$option" ]] && used=1 ;;
      esac
    done
    [[ -z $used ]] && printf '%s\n' "$option"
  done
}

_tarnwick() {
  local cur=${COMP_WORDS[COMP_CWORD]} i
  if [[ ${COMP_WORDS[1]} == run ]]; then
    for ((i = 2; i < COMP_CWORD; i++)); do
      if [[ ${COMP_WORDS[i]} == -- ]]; then
        if declare -F _command_offset >/dev/null; then
          _command_offset $((i + 1))
        else
          mapfile -t COMPREPLY < <(compgen -c -- "$cur")
        fi
        return
      fi
    done
    mapfile -t COMPREPLY < <(compgen -W "$(_tarnwick_unused --minutes= --hours= --)" -- "$cur")
  elif ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W '--activate --on --deactivate --off --toggle --status
      --settings --set --help --version --serve run tarnwick://' -- "$cur")
  else
    case ${COMP_WORDS[1]} in
      --activate | --on)
        mapfile -t COMPREPLY < <(compgen -W "$(_tarnwick_unused --minutes= --hours= --until= \
          --json)" -- "$cur") ;;
      --deactivate | --off | --toggle | --status)
        mapfile -t COMPREPLY < <(compgen -W "$(_tarnwick_unused --json)" -- "$cur") ;;
    esac
  fi
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=:/] ]] && compopt -o nospace 2>/dev/null
  return 0
}
complete -F _tarnwick tarnwick
