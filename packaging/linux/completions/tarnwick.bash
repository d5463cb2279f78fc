# bash completion for tarnwick: its commands and settings, and after "tarnwick run … --" the
# command to run, completed as bash completes it on its own.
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
    mapfile -t COMPREPLY < <(compgen -W '--minutes= --hours= --' -- "$cur")
  elif ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W '--activate --on --deactivate --off --toggle --status
      --settings --help --version --serve run tarnwick://' -- "$cur")
  else
    case ${COMP_WORDS[1]} in
      --activate | --on)
        mapfile -t COMPREPLY < <(compgen -W '--minutes= --hours= --until= --json' -- "$cur") ;;
      --deactivate | --off | --toggle | --status)
        mapfile -t COMPREPLY < <(compgen -W '--json' -- "$cur") ;;
    esac
  fi
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=:/] ]] && compopt -o nospace 2>/dev/null
  return 0
}
complete -F _tarnwick tarnwick
