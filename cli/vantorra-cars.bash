# Bash completion of vantorra-cars: its commands, each command's options, and
# file names for its file arguments.
_vantorra_cars() {
  local current=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'show diff apply --help --version' -- "$current")
    return
  fi
  local options=
  case ${COMP_WORDS[1]} in
  show) options='--json --csv' ;;
  diff) options='--json --tuning' ;;
  apply) options='--dry-run --reverse --force' ;;
  *) return ;;
  esac
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
  fi
}
complete -F _vantorra_cars vantorra-cars
