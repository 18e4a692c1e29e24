#!/usr/bin/env bash
# The manual pages and the shell completions must keep up with the programs: every option that
# `kvhelp --help` shows and every command that `kvhc --help` shows is in kvhelp(1) or kvhc(1)
# and in the bash and zsh completions; every page renders without a warning.
# Usage: docs_match_programs.sh KVHELP KVHC SOURCE_DIR
set -euo pipefail
kvhelp=$1 kvhc=$2 source_dir=$3
# The pages are read as man shows them: without man and col (man-db, bsdextrautils) the test
# skips (77, ctest's SKIP_RETURN_CODE).
for tool in man col; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

# A page as a reader sees it, in ASCII on one long line a paragraph.
rendered() { MANWIDTH=250 LC_ALL=C man -l "$1" 2>/dev/null | col -b; }

kvhelp_page=$(rendered "$source_dir/man/kvhelp.1")
for option in $("$kvhelp" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$option" <<<"$kvhelp_page" || fail "kvhelp(1) does not name $option"
  grep -qF -- "$option" "$source_dir/completions/kvhelp.bash" ||
    fail "the bash completion does not offer $option"
  grep -qF -e "$option[" -e "$option=[" "$source_dir/completions/_kvhelp" ||
    fail "the zsh completion does not offer $option"
done

for command in $("$kvhc" --help | sed -n 's/^\([Uu]sage:\)\{0,1\} *kvhc \([a-z][a-z]*\).*/\2/p' | sort -u); do
  grep -q "^\.It Cm $command\b" "$source_dir/man/kvhc.1" || fail "kvhc(1) does not describe $command"
  grep -qw -- "$command" "$source_dir/completions/kvhelp.bash" ||
    fail "the bash completion does not offer kvhc $command"
  grep -q "'$command:" "$source_dir/completions/_kvhc" ||
    fail "the zsh completion does not offer kvhc $command"
done

for page in "$source_dir"/man/*.[15]; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
if command -v mandoc >/dev/null 2>&1; then
  for page in "$source_dir"/man/*.[15]; do
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "$lint"
  done
fi
[ "$failures" -eq 0 ]
