# bash completion for kvhelp and kvhc.
# Installed as share/bash-completion/completions/kvhelp (and linked as kvhc).

_kvhelp() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case "$prev" in
    --handover) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --preview) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --screens) COMPREPLY=($(compgen -W "text ansi html" -- "$cur")); return ;;
    --keys) COMPREPLY=(); return ;;
    --host) COMPREPLY=($(compgen -c -- "$cur")); return ;;
    --drive-b) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --pause-ms) COMPREPLY=($(compgen -W "0 500 1500" -- "$cur")); return ;;
    --group) COMPREPLY=($(compgen -W "$(seq 1 18)" -- "$cur")); return ;;
    --colors) COMPREPLY=($(compgen -W "legible pc" -- "$cur")); return ;;
  esac
  COMPREPLY=($(compgen -W "--handover --host --drive-b --pause-ms --colors --preview --demo
                          --group --screens --keys --last --help --version" -- "$cur"))
}

_kvhc() {
  local cur prev command
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "build dump check find export new block help --help --version" \
                            -- "$cur"))
    return
  fi
  command=${COMP_WORDS[1]}
  if [ "$command" = export ] && [ "$COMP_CWORD" -eq 2 ]; then
    COMPREPLY=($(compgen -W "html text" -- "$cur"))
    return
  fi
  if [ "$command" = help ]; then
    COMPREPLY=($(compgen -W "build dump check find export new block help" -- "$cur"))
    return
  fi
  case "$prev" in
    --group) COMPREPLY=($(compgen -W "$(seq 1 18)" -- "$cur")); return ;;
    --drive) COMPREPLY=($(compgen -W "1 2" -- "$cur")); return ;;
    -o | --output)
      if [ "$command" = build ] || { [ "$command" = export ] && [ "${COMP_WORDS[2]}" = html ]; }; then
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
        build | dump | export | new) COMPREPLY=($(compgen -W "-o --output --help" -- "$cur")) ;;
        check) COMPREPLY=($(compgen -W "--group --help" -- "$cur")) ;;
        find) COMPREPLY=($(compgen -W "-i -E --help" -- "$cur")) ;;
        block) COMPREPLY=($(compgen -W "-o --group --drive --help" -- "$cur")) ;;
      esac
      ;;
    *)
      case "$command" in
        build) COMPREPLY=($(compgen -f -- "$cur")) ;;
        dump | check | find | export) COMPREPLY=($(compgen -d -- "$cur")) ;;
        block) COMPREPLY=($(compgen -f -- "$cur")) ;;
      esac
      ;;
  esac
}

complete -F _kvhelp kvhelp
complete -F _kvhc kvhc
