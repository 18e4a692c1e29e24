#!/usr/bin/env zsh
# Types each LINE, then Tab, into an interactive SHELL (zsh or bash) on a pseudo-terminal (zsh's
# zpty module) that has loaded our completions, and appends to OUT what the completion did:
# "LINE:" and the line, "BUFFER:" and the line as it stands after the Tab, and for zsh "HIT:"
# and each candidate it offered (unquoted, a directory with its slash). The shell runs in the
# current directory.
#
# Usage: complete_in_pty.zsh SHELL COMPLETIONS_DIR OUT LINE...
emulate -L zsh
zmodload zsh/zpty || { print -u2 "zsh has no zpty module"; exit 77 }
local shell=$1 completions=$2 out=$3
shift 3

if [[ $shell == zsh ]]; then
  zpty kv zsh -f -i
  zpty -w kv "PS1='' RPROMPT=''; unsetopt beep auto_list; fpath=(${(q)completions} \$fpath)"
  zpty -w kv "autoload -U compinit; compinit -u -D; kv_out=${(q)out}"
  # Every candidate that reaches compadd is written down, and then offered as usual.
  zpty -w kv 'compadd() {
    if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
    local -a hits prefix directory
    builtin compadd -A hits "$@"
    zparseopts -E -a ignored p:=prefix W:=directory
    local hit
    for hit in $hits; do
      hit=${(Q)hit}
      [[ -d ${(Q)${directory[2]:+$directory[2]/}}${(Q)prefix[2]}$hit ]] && hit+=/
      print -r -- "HIT:$hit" >>$kv_out
    done
    builtin compadd "$@"
  }'
  zpty -w kv 'kv_buffer() { print -r -- "BUFFER:$BUFFER" >>$kv_out; BUFFER= }'
  zpty -w kv 'zle -N kv_buffer; bindkey "^T" kv_buffer'
else
  zpty kv bash --norc --noprofile -i
  zpty -w kv "PS1=''; bind 'set bell-style none'; source ${(q)completions}/kvhelp.bash"
  zpty -w kv "kv_out=${(q)out}"
  zpty -w kv 'kv_buffer() { printf "BUFFER:%s\n" "$READLINE_LINE" >>"$kv_out"; READLINE_LINE=; }'
  zpty -w kv 'bind -x "\"\C-t\": kv_buffer"'
fi
# A marker that the typed line's echo does not hold, read back before the next line is typed.
zpty -w kv 'print -r -- "RE""ADY" 2>/dev/null || echo "RE""ADY"'
zpty -r kv reply '*READY*' || exit 1
local line
for line in "$@"; do
  print -r -- "LINE:$line" >>$out
  zpty -w -n kv "$line"$'\t\C-t'
  zpty -w kv 'echo "DO""NE"'
  zpty -r kv reply '*DONE*'
done
zpty -d kv
