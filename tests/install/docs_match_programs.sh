#!/usr/bin/env bash
# The manual pages, the README and the shell completions must keep up with the programs' own
# option tables (`kvhelp --option-table`, `kvhc --option-table`: option, value, range, default,
# variable): every option is described in kvhelp(1) or under its command in kvhc(1), with the
# table's range and default (a page or README that says another default or range fails), and
# its variable; kvhelp's options are rows of the README's table with the same variable, range
# and default; every option and command is offered by the bash and zsh completions; every page
# renders without a warning, its footer naming the project and version (.Os); ./run-tests --help
# lists every option of its command line.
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
readme=$source_dir/README.md
kvhelp_man=$source_dir/man/kvhelp.1
kvhc_man=$source_dir/man/kvhc.1

# mdoc source as words: "Fl \-x" as "--x", "Fl o" as "-o", the other macros dropped.
plain() {
  sed -e 's/Fl \\-/--/g' -e 's/Fl \([A-Za-z]\)/-\1/g' -e 's/\\-/-/g' -e 's/\\&//g' \
    -e 's/^\.\(Pq\|Ev\|Cm\|Ar\|Op\|Li\|Ql\|Sx\|Xr\|Nm\|Pf\|Dq\|Ic\|Em\|Dv\|It\) //' \
    -e 's/ \(Ns\|Ar\|Cm\|Ev\|Op\|Pq\) / /g' | tr '\n' ' '
}
# The items of an mdoc list whose .It line holds the words $2 (literally, followed by a blank
# or the line's end), each with its text up to the next item or the list's end, as words.
items() {
  WORDS=$2 awk '
    /^\.(It|El)( |$)/ { inside = ($1 == ".It" && index($0 " ", ENVIRON["WORDS"] " ") > 0) }
    inside { print }' "$1" | plain
}
# Whether the words $1 hold the word $2 (a literal), as a word of its own.
has_word() { grep -qE "(^|[^A-Za-z0-9_-])$(sed 's/[][\.*^$|+?(){}]/\\&/g' <<<"$2")([^A-Za-z0-9_-]|$)" <<<"$1"; }
# Every default the words $1 state: the word before each "by default".
stated_defaults() { grep -oE '[^ (]+ by default' <<<"$1" | sed 's/ by default$//; s/[,;:.]$//' | sort -u || true; }
# The range of a row as the docs must say it: "A to B" whole, or each of its choices.
check_range() {  # WHERE WORDS RANGE
  local where=$1 words=$2 range=$3 choice
  [ -n "$range" ] || return 0
  if [[ $range =~ ^-?[0-9]+\ to\ -?[0-9]+$ ]]; then
    grep -qF -- "$range" <<<"$words" || fail "$where does not say the range $range"
  else
    for choice in $(sed 's/,//g; s/ or / /g' <<<"$range"); do
      has_word "$words" "$choice" || fail "$where does not name the choice $choice"
    done
  fi
}
check_default() {  # WHERE WORDS DEFAULT
  local where=$1 words=$2 default=$3 stated
  stated=$(stated_defaults "$words")
  if [ -n "$default" ]; then
    [ "$stated" = "$default" ] ||
      fail "$where says the default is '${stated//$'\n'/, }', the program '$default'"
  elif [ -n "$stated" ]; then
    fail "$where says the default is '${stated//$'\n'/, }'; the program has none"
  fi
}

# ---- kvhelp: its option table against kvhelp(1), the README and the completions ----
table=$("$kvhelp" --option-table | tr '\t' '\037')
[ -n "$table" ] || fail "kvhelp --option-table printed nothing"
while IFS=$'\037' read -r _ option value range default variable; do
  in_mdoc=${option#-}
  words=$(items "$kvhelp_man" "Fl ${in_mdoc//-/\\-}")
  if [ -z "$words" ]; then
    fail "kvhelp(1) does not describe $option"
  else
    value_lower=$(tr 'A-Z' 'a-z' <<<"$value")
    [ -z "$value" ] || grep -qF -- "$option $value_lower" <<<"$words" ||
      fail "kvhelp(1) names $option without its value $value_lower"
    [ -z "$variable" ] || has_word "$words" "$variable" ||
      fail "kvhelp(1) does not say $option comes from $variable"
    check_range "kvhelp(1) on $option" "$words" "$range"
    check_default "kvhelp(1) on $option" "$words" "$default"
  fi

  # A value of alternatives (DIR|SOURCE) stands in the table with its bar escaped (DIR\|SOURCE).
  rows=$(grep -E "^\| [^|]*\`$option( [A-Z|\\]+)?\`" "$readme" | sed 's/\\|/\//g' || true)
  value=${value//|//}
  case $option in
  --help | --version) grep -qF -- "$option" "$readme" || fail "README.md does not name $option" ;;
  *)
    if [ -z "$rows" ]; then
      fail "README.md's table of options has no row for $option"
    else
      while IFS= read -r row; do
        [ -z "$value" ] || grep -qF -- "\`$option $value\`" <<<"$row" ||
          fail "README.md names $option without its value $value"
        variable_cell=$(cut -d'|' -f3 <<<"$row")
        [ -z "$variable" ] || has_word "$variable_cell" "$variable" ||
          fail "README.md does not say $option comes from $variable"
        [ -n "$variable" ] || [ -z "$(tr -d ' ' <<<"$variable_cell")" ] ||
          fail "README.md gives $option the variable$variable_cell; the program has none"
        check_range "README.md on $option" "$row" "$range"
        default_cell=$(awk -F'|' '{ print $(NF - 1) }' <<<"$row")
        if [ -n "$default" ]; then
          has_word "$default_cell" "$default" ||
            fail "README.md says $option's default is$default_cell, the program '$default'"
          if [[ $default =~ ^-?[0-9]+$ ]]; then
            for number in $(grep -oE -- '-?[0-9]+' <<<"$default_cell"); do
              [ "$number" = "$default" ] ||
                fail "README.md says $option's default is $number, the program $default"
            done
          fi
        fi
      done <<<"$rows"
    fi
    ;;
  esac

  grep -qF -- "$option" "$source_dir/completions/kvhelp.bash" ||
    fail "the bash completion does not offer $option"
  grep -qF -e "$option[" -e "$option=[" "$source_dir/completions/_kvhelp" ||
    fail "the zsh completion does not offer $option"
done <<<"$table"

# ---- kvhc: every command in kvhc(1) and the completions; its options under it ----
for command in $("$kvhc" --help | sed -n 's/^\(Usage:\)\{0,1\} *kvhc \([a-z][a-z]*\).*/\2/p' | sort -u); do
  grep -q "^\.It Cm $command\b" "$kvhc_man" || fail "kvhc(1) does not describe $command"
  grep -qw -- "$command" "$source_dir/completions/kvhelp.bash" ||
    fail "the bash completion does not offer kvhc $command"
  grep -q "'$command:" "$source_dir/completions/_kvhc" ||
    fail "the zsh completion does not offer kvhc $command"
done
table=$("$kvhc" --option-table | tr '\t' '\037')
[ -n "$table" ] || fail "kvhc --option-table printed nothing"
while IFS=$'\037' read -r command option value range default; do
  name=${command#kvhc }
  words=$(items "$kvhc_man" ".It Cm $name")
  if [ -z "$words" ]; then
    fail "kvhc(1) does not describe $command"
    continue
  fi
  has_word "$words" "$option" || fail "kvhc(1) does not name $option under $command"
  if [[ $value == *"|"* ]]; then
    grep -qF -- "$value" <<<"${words// /}" || fail "kvhc(1) does not give $option the values $value"
  else
    check_range "kvhc(1) on $command $option" "$words" "$range"
  fi
  [ -z "$default" ] || grep -qF -- "$default by default" <<<"$words" ||
    fail "kvhc(1) does not say $command $option is $default by default"
  grep -qF -- "$option" "$readme" || fail "README.md does not name $command's $option"
done <<<"$table"
# A command's paragraphs state no default that none of its options has.
for command in $(cut -d$'\037' -f1 <<<"$table" | sed 's/^kvhc //; s/ /_/' | sort -u); do
  name=${command/_/ }
  defaults=$(awk -F$'\037' -v c="kvhc $name" '$1 == c && $5 != "" { print $5 }' <<<"$table")
  for stated in $(stated_defaults "$(items "$kvhc_man" ".It Cm $name")"); do
    grep -qxF -- "$stated" <<<"$defaults" ||
      fail "kvhc(1) says something of $name is $stated by default; none of its options is"
  done
done

# ---- ./run-tests: its --help lists every option its command line takes, one a line ----
run_tests_help=$("$source_dir/run-tests" --help)
for option in $(grep -oE '^ +(-[a-z] \| )?--[a-z-]+\)' "$source_dir/run-tests" | grep -oE -- '--[a-z-]+'); do
  [ "$option" = --help ] && continue
  grep -qE -- "^  $option( |\$)" <<<"$run_tests_help" ||
    fail "./run-tests --help does not list $option"
done

# Every page's footer names the project and its version, as kvhelp --version does.
version=$("$kvhelp" --version)
for page in "$source_dir"/man/*.[15]; do
  grep -qxF ".Os $version" "$page" || fail "$page: its .Os is not '$version'"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "$page: $warnings"
done
if command -v mandoc >/dev/null 2>&1; then
  for page in "$source_dir"/man/*.[15]; do
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "$lint"
  done
fi
[ "$failures" -eq 0 ]
