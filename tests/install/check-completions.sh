#!/usr/bin/env bash
# The completions of kvhelp and kvhc in a real shell, on a table of command lines: the
# candidates each completion offers where the line ends, and the line as the shell leaves it
# after a Tab. bash's candidates come from its completion function as bash calls it (COMP_WORDS
# split as bash splits them; names marked as file names get their slash as readline adds it);
# zsh's, and both shells' lines after a Tab, from the interactive shell on a pseudo-terminal
# (complete_in_pty.zsh, through zsh's zpty module). Without zsh, what needs it skips (77).
#
# Usage: check-completions.sh bash|zsh SOURCE_DIR
set -euo pipefail
shell=$1 source_dir=$(cd "$2" && pwd)
completions=$source_dir/completions
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

have_zsh=0
command -v zsh >/dev/null 2>&1 && have_zsh=1
if [ "$shell" = zsh ] && [ "$have_zsh" -eq 0 ]; then
  echo "skipped: zsh is not installed (Debian package zsh)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/files/dirA" "$scratch/files/dirB" "$scratch/files/my help"
touch "$scratch/files/file.txt" "$scratch/files/fi-source.txt"
cd "$scratch/files"

commands='block,build,check,diff,dump,export,find,help,new,po,status'
groups='1,10,11,12,13,14,15,16,17,18'
help_groups='1,10,13,14,15,16,17,18'  # kvhc check refuses 11 and 12, which show no help
directories='dirA/,dirB/,my help/'
everything='dirA/,dirB/,fi-source.txt,file.txt,my help/'
# A command line (Tab at its end), and the candidates offered there, sorted, comma-separated.
candidate_cases=(
  'kvhelp --col'                '--colors'
  'kvhelp --colors '            'legible,pc'
  'kvhelp --colors='            'legible,pc'
  'kvhelp --screens '           'ansi,html,text'
  'kvhelp --group 1'            "$groups"
  'kvhelp --preview '           "$everything"
  'kvhelp --drive-b d'          'dirA/,dirB/'
  'kvhelp --handover f'         'fi-source.txt,file.txt'
  'kvhelp --li'                 '--linear'
  'kvhelp --la'                 '--lang,--last'
  'kvhelp --demo --lang '       'de,en'
  'kvhc b'                      'block,build'
  'kvhc --'                     '--help,--version'
  'kvhc export '                'html,text'
  'kvhc export html '           "$everything"
  'kvhc export html dirA -o '   "$directories"
  'kvhc export text dirA -o f'  'fi-source.txt,file.txt'
  'kvhc build f'                'fi-source.txt,file.txt'
  'kvhc build file.txt -o '     "$directories"
  'kvhc help '                  "$commands"
  'kvhc check dirA --group 1'   "$help_groups"
  'kvhc check --group=1'        "$help_groups"
  'kvhc check --diagnostics-format='        'json,sarif,text'
  'kvhc block --group 1'        "$groups"
  'kvhc block --drive '         '1,2'
  'kvhc dump dirA --'           '--force,--help,--output'
  'kvhc new --'                 '--force,--help,--output'
  'kvhc find dirA -'            '--color,--help,--po,-E,-i'
  'kvhc dump '                  "$directories"
)
# A command line, and the line after a Tab: a directory keeps its slash and takes no blank, a
# name with a blank stays one word, any other unique candidate is followed by a blank.
insert_cases=(
  'kvhelp --preview dirA'       'kvhelp --preview dirA/'
  'kvhelp --preview my'         'kvhelp --preview my\ help/'
  'kvhelp --screens=h'          'kvhelp --screens=html '
  'kvhc build fil'              'kvhc build file.txt '
  'kvhc export h'               'kvhc export html '
  'kvhc help ex'                'kvhc help export '
)

# bash: the completion function called as bash calls it, for the candidates of one line.
bash_candidates() {
  bash -c '
    source "$1/kvhelp.bash"
    filenames=0
    compopt() { local IFS=" "; [[ " $* " != *" -o filenames "* ]] || filenames=1; }
    line=$2
    # bash splits the line at blanks and makes a word of each "=".
    split=${line//=/ = }
    read -r -a COMP_WORDS <<<"$split"
    [[ "$line" != *" " ]] || COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    "_${COMP_WORDS[0]}"
    for candidate in "${COMPREPLY[@]}"; do
      [ "$filenames" -eq 1 ] && [ -d "$candidate" ] && candidate+=/
      printf "%s\n" "$candidate"
    done' _ "$completions" "$1"
}

# zsh: the candidates of every line, typed into zsh on a pseudo-terminal, into zsh.out.
zsh_candidates() {
  local lines=() i
  for ((i = 0; i < ${#candidate_cases[@]}; i += 2)); do lines+=("${candidate_cases[i]}"); done
  timeout 60 zsh -f "$here/complete_in_pty.zsh" zsh "$completions" "$scratch/zsh.out" \
    "${lines[@]}" || fail "zsh: the session on a pseudo-terminal failed or hung"
}

joined() { LC_ALL=C sort -u | paste -sd, -; }

if [ "$shell" = zsh ]; then
  zsh_candidates
fi
for ((i = 0; i < ${#candidate_cases[@]}; i += 2)); do
  line=${candidate_cases[i]} expected=${candidate_cases[i + 1]}
  if [ "$shell" = bash ]; then
    got=$(bash_candidates "$line" | joined)
  else
    got=$(awk -v line="LINE:$line" '$0 == line {on = 1; next} /^LINE:/ {on = 0}
                                     on && sub(/^HIT:/, "") {print}' "$scratch/zsh.out" | joined)
  fi
  [ "$got" = "$expected" ] || fail "$shell: '$line<Tab>' offers '$got', not '$expected'"
done

if [ "$have_zsh" -eq 0 ]; then
  echo "the lines after a Tab are not checked: zsh is not installed (Debian package zsh)"
else
  lines=()
  for ((i = 0; i < ${#insert_cases[@]}; i += 2)); do lines+=("${insert_cases[i]}"); done
  timeout 60 zsh -f "$here/complete_in_pty.zsh" "$shell" "$completions" "$scratch/insert.out" \
    "${lines[@]}" || fail "$shell: the session on a pseudo-terminal failed or hung"
  mapfile -t buffers < <(sed -n 's/^BUFFER://p' "$scratch/insert.out")
  for ((i = 0; i < ${#insert_cases[@]}; i += 2)); do
    line=${insert_cases[i]} expected=${insert_cases[i + 1]} got=${buffers[i / 2]:-}
    [ "$got" = "$expected" ] || fail "$shell: '$line<Tab>' leaves '$got', not '$expected'"
  done
fi

[ "$failures" -eq 0 ] || { echo "$failures completion(s) wrong" >&2; exit 1; }
echo "$shell: every completion as expected"
