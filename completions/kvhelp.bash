# bash completion for kvhelp and kvhc.
# Installed as share/bash-completion/completions/kvhelp (and as kvhc).
#
# Each option is one row of a table: the option and the kind of value it takes ("-" for none).
# The kinds: file, dir, program, group (1 to 18), helpgroup (a group the viewer shows help
# for: not 11 or 12, which go straight back to the host), scheme, glyphs, screens (a screens FORMAT),
# exportformat, exportoutput (a directory for html, a file for text), drive, when (--color),
# format (check --diagnostics-format), command (a kvhc command), and anything else, which is
# completed with nothing (a number, KEYS, a PATTERN).

# option         value
_kvhelp_options=(
  "--handover    file"
  "--host        program"
  "--drive-b     dir"
  "--pause-ms    number"
  "--colors      scheme"
  "--preview     file"
  "--po          file"
  "--watch       -"
  "--watch-log   file"
  "--demo        -"
  "--lang        language"
  "--group       group"
  "--screens     screens"
  "--keys        keys"
  "--last        -"
  "--linear      -"
  "--glyphs      glyphs"
  "--help        -"
  "--version     -"
)

# command  option        value
_kvhc_options=(
  "build     -o            dir"
  "build     --output      dir"
  "build     --watch       -"
  "build     --po          file"
  "build     --color       when"
  "dump      -o            file"
  "dump      --output      file"
  "dump      --force       -"
  "check     --group       helpgroup"
  "check     --po          file"
  "check     --diagnostics-format format"
  "check     --color       when"
  "check     --fix         -"
  "check     --dry-run     -"
  "find      -i            -"
  "find      -E            -"
  "find      --po          file"
  "find      --color       when"
  "status    --todo        -"
  "status    --po          file"
  "status    --color       when"
  "diff      --po          file"
  "diff      --color       when"
  "export    -o            exportoutput"
  "export    --output      exportoutput"
  "export    --title       text"
  "export    --colors      scheme"
  "export    --po          file"
  "export    --color       when"
  "new       -o            file"
  "new       --output      file"
  "new       --force       -"
  "po        -o            file"
  "po        --output      file"
  "po        --pseudo      -"
  "block     -o            file"
  "block     --output      file"
  "block     --group       group"
  "block     --drive       drive"
)

# command  the kinds of its operands, in order
_kvhc_operands=(
  "build     file"
  "dump      dir"
  "check     file"
  "find      file pattern"
  "status    file"
  "diff      file file"
  "export    exportformat file"
  "new"
  "po        file"
  "block     file"
  "help      command"
)

_kv_commands="build dump check find status diff export new po block help"

# Fills COMPREPLY with the words that start with $2, one a line in $1.
_kv_words() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -W "$1" -- "$2"))
}

# Fills COMPREPLY with the paths that start with $2: directories only when $1 is "dir". Names
# are completed as file names: a name with blanks stays one word, a directory gets its slash.
_kv_paths() {
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  if [ "$1" = dir ]; then
    COMPREPLY=($(compgen -d -- "$2"))
  else
    COMPREPLY=($(compgen -f -- "$2"))
  fi
}

# Completes a value of kind $1 that starts with $2; $3 is kvhc export's format, if any.
_kv_value() {
  local kind=$1 cur=$2
  case "$kind" in
    file | dir) _kv_paths "$kind" "$cur" ;;
    exportoutput) if [ "$3" = html ]; then _kv_paths dir "$cur"; else _kv_paths file "$cur"; fi ;;
    program)
      if [[ "$cur" == */* ]]; then _kv_paths file "$cur"; else _kv_words "$(compgen -c)" "$cur"; fi
      ;;
    group) _kv_words "$(seq 1 18)" "$cur" ;;
    helpgroup) _kv_words "$(seq 1 10; seq 13 18)" "$cur" ;;
    scheme) _kv_words $'legible\npc' "$cur" ;;
    glyphs) _kv_words $'ascii\nutf8' "$cur" ;;
    screens) _kv_words $'text\nansi\nhtml' "$cur" ;;
    exportformat) _kv_words $'html\ntext' "$cur" ;;
    drive) _kv_words $'1\n2' "$cur" ;;
    when) _kv_words $'auto\nalways\nnever' "$cur" ;;
    format) _kv_words $'text\njson\nsarif' "$cur" ;;
    language) _kv_words $'en\nde' "$cur" ;;
    command) _kv_words "${_kv_commands// /$'\n'}" "$cur" ;;
    *) COMPREPLY=() ;;
  esac
}

# The kind of value option $2 takes in table $1 (rows "OPTION KIND", or with $3 set, rows
# "COMMAND OPTION KIND" of command $3); nothing when it is not in the table.
_kv_option_kind() {
  local -n table=$1
  local row command option kind
  for row in "${table[@]}"; do
    if [ -n "${3:-}" ]; then
      read -r command option kind <<<"$row"
      [ "$command" = "$3" ] || continue
    else
      read -r option kind <<<"$row"
    fi
    [ "$option" = "$2" ] && { printf "%s\n" "$kind"; return; }
  done
}

# The options of table $1 (of command $2 in kvhc's table).
_kv_option_names() {
  local -n table=$1
  local row command option kind
  for row in "${table[@]}"; do
    if [ -n "${2:-}" ]; then
      read -r command option kind <<<"$row"
      [ "$command" = "$2" ] && printf "%s\n" "$option"
    else
      read -r option kind <<<"$row"
      printf "%s\n" "$option"
    fi
  done
}

# Sets `cur` (the word being completed) and, when it is an option's value, `option`: bash
# splits --option=value into three words, which are taken together again here.
_kv_current() {
  cur=${COMP_WORDS[COMP_CWORD]}
  option=
  local before=${COMP_WORDS[COMP_CWORD - 1]:-} before2=${COMP_WORDS[COMP_CWORD - 2]:-}
  if [ "$cur" = "=" ] && [[ "$before" == --* ]]; then
    option=$before
    cur=
  elif [ "$before" = "=" ] && [[ "$before2" == --* ]]; then
    option=$before2
  elif [[ "$before" == -* ]]; then
    option=$before
  fi
}

_kvhelp() {
  local cur option kind
  _kv_current
  if [ -n "$option" ]; then
    kind=$(_kv_option_kind _kvhelp_options "$option")
    if [ -n "$kind" ] && [ "$kind" != - ]; then
      _kv_value "$kind" "$cur"
      return
    fi
  fi
  _kv_words "$(_kv_option_names _kvhelp_options)" "$cur"
}

_kvhc() {
  local cur option kind
  _kv_current
  if [ "$COMP_CWORD" -eq 1 ]; then
    _kv_words "${_kv_commands// /$'\n'}"$'\n--help\n--version' "$cur"
    return
  fi
  local command=${COMP_WORDS[1]}
  # The operands before this word: the words that are neither options nor their values.
  local operands=() word i=2 options_ended=0
  while [ "$i" -lt "$COMP_CWORD" ]; do
    word=${COMP_WORDS[i]}
    if [ "$options_ended" -eq 0 ] && [ "$word" = -- ]; then
      options_ended=1
    elif [ "$options_ended" -eq 0 ] && [[ "$word" == -?* ]]; then
      kind=$(_kv_option_kind _kvhc_options "$word" "$command")
      if [ -n "$kind" ] && [ "$kind" != - ]; then
        i=$((i + 1))                                     # its value follows
        [ "${COMP_WORDS[i]:-}" != "=" ] || i=$((i + 1))  # --option=value
      fi
    else
      operands+=("$word")
    fi
    i=$((i + 1))
  done
  if [ -n "$option" ] && [ "$options_ended" -eq 0 ]; then
    kind=$(_kv_option_kind _kvhc_options "$option" "$command")
    if [ -n "$kind" ] && [ "$kind" != - ]; then
      _kv_value "$kind" "$cur" "${operands[0]:-}"
      return
    fi
  fi
  local row name kinds=()
  for row in "${_kvhc_operands[@]}"; do
    read -r name _ <<<"$row"
    [ "$name" = "$command" ] && read -r -a kinds <<<"$row"
  done
  kind=${kinds[${#operands[@]} + 1]:-}
  # Options where one is begun, or where no operand is left to give.
  if [ "$options_ended" -eq 0 ] && { [[ "$cur" == -* ]] || [ -z "$kind" ]; }; then
    [ "$command" = help ] || _kv_words "$(_kv_option_names _kvhc_options "$command")"$'\n--help' "$cur"
    return
  fi
  _kv_value "$kind" "$cur" "${operands[0]:-}"
}

complete -F _kvhelp kvhelp
complete -F _kvhc kvhc
