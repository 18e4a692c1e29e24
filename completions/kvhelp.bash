# bash completion for kvhelp and kvhc.
# Installed as share/bash-completion/completions/kvhelp (and linked as kvhc).

_kvhelp() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case "$prev" in
    --handover) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --host) COMPREPLY=($(compgen -c -- "$cur")); return ;;
    --drive-b) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --pause-ms) COMPREPLY=($(compgen -W "0 500 1500" -- "$cur")); return ;;
    --group) COMPREPLY=($(compgen -W "$(seq 1 18)" -- "$cur")); return ;;
    --colors) COMPREPLY=($(compgen -W "legible pc" -- "$cur")); return ;;
  esac
  COMPREPLY=($(compgen -W "--handover --host --drive-b --pause-ms --colors --demo --group
                          --help --version" -- "$cur"))
}

_kvhc() {
  local cur prev command
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "build dump check --help --version" -- "$cur"))
    return
  fi
  command=${COMP_WORDS[1]}
  case "$prev" in
    -o | --output)
      if [ "$command" = build ]; then
        COMPREPLY=($(compgen -d -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      return
      ;;
  esac
  case "$cur" in
    -*)
      case "$command" in
        build | dump) COMPREPLY=($(compgen -W "-o --output" -- "$cur")) ;;
      esac
      ;;
    *)
      case "$command" in
        build) COMPREPLY=($(compgen -f -- "$cur")) ;;
        dump | check) COMPREPLY=($(compgen -d -- "$cur")) ;;
      esac
      ;;
  esac
}

complete -F _kvhelp kvhelp
complete -F _kvhc kvhc
