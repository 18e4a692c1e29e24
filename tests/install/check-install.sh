#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` of a build into a scratch prefix, then the
# Debian package that dpkg-buildpackage builds from debian/. In the install and in the package
# unpacked with `dpkg -x`, the installed programs run, the installed sample help set checks
# clean, every manual page renders without a warning, the completions complete, the users' docs
# are there (and the developers' are not) and every relative link between them resolves.
#
# The package is built twice, each time from a copy of the source tree in a scratch directory
# of its own (dpkg-buildpackage writes beside the tree it builds): once the binary packages
# alone (-b), once the source package too. Both must give the same .deb files byte for byte,
# kvhelp's and its -dbgsym; lintian must find no error and no warning in the first, nor with
# --pedantic in the second (its source package included); the programs must be hardened as
# dpkg-buildflags asks (every compile with -g, the strong stack protector, format-security and
# _FORTIFY_SOURCE; PIE and RELRO; __stack_chk_fail and checked functions called) and their
# debug symbols be in the -dbgsym package; Depends must name the libraries the programs use;
# and the package must install with dpkg, run from there and be removed again leaving nothing.
#
# Usage: tests/install/check-install.sh BUILD_DIR [SOURCE_DIR]
#   Without SOURCE_DIR only the install is checked.
#
# The package is installed into this machine with `dpkg -i` when run as root and no kvhelp
# package is installed already (an installed one is never replaced); otherwise into a scratch
# root with `dpkg --root`.
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [SOURCE_DIR]}" && pwd)
source_dir=
[ -z "${2:-}" ] || source_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
installed_here=0  # 1 while the package is installed into this machine
cleanup() {
  [ "$installed_here" -eq 0 ] || dpkg --purge kvhelp >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0

fail() {
  echo "check-install: $*" >&2
  failures=$((failures + 1))
}

# The anchors a Markdown file's headings give, one a line, as GitHub makes them.
anchors() {
  sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# Every relative link of every Markdown file under a folder leads to a file there, and to a
# heading of it where the link names one.
check_doc_links() {
  local dir=$1 what=$2
  local doc link target anchor
  while IFS= read -r doc; do
    while IFS= read -r link; do
      case "$link" in *://* | mailto:*) continue ;; esac
      target=${link%%#*}
      anchor=
      [[ "$link" != *"#"* ]] || anchor=${link#*#}
      if [ -z "$target" ]; then
        target=$doc
      else
        target=$(dirname "$doc")/$target
      fi
      if [ ! -e "$target" ]; then
        fail "$what: ${doc#"$dir"/} links $link, which is not installed"
      elif [ -n "$anchor" ] && ! anchors "$target" | grep -qxF "$anchor"; then
        fail "$what: ${doc#"$dir"/} links $link, a heading $target does not have"
      fi
    done < <(grep -o '\]([^)]*)' "$doc" | sed 's/^](//; s/)$//')
  done < <(find "$dir" -name '*.md')
}

# Everything a user finds under an installed prefix. MANUAL is the manual pages' suffix
# (.gz where compressed), LICENSE the name of the licence file.
check_tree() {
  local prefix=$1 what=$2 manual=$3 license=$4
  local file
  for file in bin/kvhelp bin/kvhc share/kvhelp/KV.HLP share/kvhelp/KV.IDX share/kvhelp/KV.ALT \
      share/kvhelp/kvhelp-source.txt share/kvhelp/de.po share/kvhelp/de/KV.HLP \
      share/kvhelp/de/KV.IDX share/kvhelp/de/KV.ALT share/man/man1/kvhelp.1$manual \
      share/man/man1/kvhc.1$manual \
      share/man/man5/kvhelp-source.5$manual share/bash-completion/completions/kvhelp \
      share/bash-completion/completions/kvhc share/zsh/vendor-completions/_kvhelp \
      share/zsh/vendor-completions/_kvhc share/doc/kvhelp/README.md share/doc/kvhelp/$license \
      share/doc/kvhelp/docs/help-source.md share/doc/kvhelp/docs/design.md; do
    [ -e "$prefix/$file" ] || fail "$what: $file is not installed"
  done
  # The docs are the users': the developers' pages stay in the source tree.
  for file in bench fuzz; do
    [ ! -e "$prefix/share/doc/kvhelp/$file" ] || fail "$what: the developers' $file/ docs are installed"
  done
  check_doc_links "$prefix/share/doc/kvhelp" "$what"
  local version
  version=$("$prefix/bin/kvhelp" --version) || fail "$what: kvhelp --version failed"
  [[ "$version" == "kvhelp "* ]] || fail "$what: kvhelp --version printed '$version'"
  "$prefix/bin/kvhc" --version >/dev/null || fail "$what: kvhc --version failed"
  local report
  report=$("$prefix/bin/kvhc" check "$prefix/share/kvhelp" 2>&1) ||
    fail "$what: kvhc check of the installed sample set: $report"
  report=$("$prefix/bin/kvhc" check "$prefix/share/kvhelp/de" 2>&1) ||
    fail "$what: kvhc check of the installed German sample set: $report"
  local page warnings
  for page in "$prefix"/share/man/man1/*.1$manual "$prefix"/share/man/man5/*.5$manual; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
      fail "$what: man -l $page failed"
    [ -z "$warnings" ] || fail "$what: man -l $page warns: $warnings"
    MANWIDTH=80 man -l "$page" >"$scratch/page" 2>/dev/null || true
    grep -q "SEE ALSO" "$scratch/page" || fail "$what: man -l $page shows no SEE ALSO"
  done
  local completions
  completions=$(bash -c 'source "$1"; COMP_WORDS=(kvhc ""); COMP_CWORD=1; _kvhc
                         echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/kvhc")
  [[ " $completions " == *" build "* && " $completions " == *" check "* ]] ||
    fail "$what: the bash completion of kvhc offers '$completions'"
}

# The installed kvhelp runs its demo without a terminal, and man finds its page.
check_installed() {
  local bin=$1 manpath=$2 what=$3
  local screen
  if screen=$("$bin/kvhelp" --screens text --demo --keys '<space>' --last); then
    [[ "$screen" == *"Options are:"* ]] || fail "$what: kvhelp --demo showed no option menu"
  else
    fail "$what: kvhelp --screens text --demo failed"
  fi
  # A German user's demo is the German set installed beside it.
  if screen=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 \
      "$bin/kvhelp" --screens text --demo --last); then
    [[ "$screen" == *"D R A W - B E F E H L E"* ]] ||
      fail "$what: kvhelp --demo for LANG=de_DE.UTF-8 showed no German text"
  else
    fail "$what: kvhelp --screens text --demo in German failed"
  fi
  local page
  page=$(MANPATH=$manpath man -w kvhelp) || fail "$what: man -w kvhelp finds no page"
  [[ "$page" == "$manpath/"* ]] || fail "$what: man -w kvhelp finds $page, not the package's"
}

# Installs the package, runs it from where it went and removes it again: every file the
# package listed is gone.
check_dpkg_install() {
  local deb=$1
  local root= admin=() what status
  status=$(dpkg-query -W -f '${db:Status-Status}' kvhelp 2>/dev/null || true)
  if [ "$(id -u)" -eq 0 ] && { [ -z "$status" ] || [ "$status" = not-installed ]; }; then
    what="dpkg -i"
  else
    # A scratch root with an empty package database; the libraries come from this machine.
    root=$scratch/dpkg-root
    mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
    touch "$root/var/lib/dpkg/status"
    admin=(--root="$root" --force-depends --force-script-chrootless --force-not-root)
    what="dpkg --root"
  fi
  echo "== $what"
  [ -n "$root" ] || installed_here=1
  if ! dpkg "${admin[@]}" -i "$deb" >"$scratch/dpkg.log" 2>&1; then
    cat "$scratch/dpkg.log" >&2
    fail "$what: the package does not install"
    return
  fi
  dpkg-query ${root:+--admindir="$root/var/lib/dpkg"} -L kvhelp >"$scratch/listed"
  check_installed "$root/usr/bin" "$root/usr/share/man" "$what"
  if dpkg "${admin[@]}" --purge kvhelp >"$scratch/dpkg.log" 2>&1; then
    installed_here=0
  else
    cat "$scratch/dpkg.log" >&2
    fail "$what: dpkg --purge kvhelp failed"
  fi
  local path
  while IFS= read -r path; do
    # Folders that other packages share (/usr/bin, /usr/share/man/man1 ...) stay; the
    # package's own (/usr/share/kvhelp, /usr/share/doc/kvhelp ...) go with it.
    [ -d "$root$path" ] && [[ "$path" != *kvhelp* ]] && continue
    [ ! -e "$root$path" ] || fail "$what: $path is left after the package is purged"
  done <"$scratch/listed"
}

echo "== cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix" "install" "" LICENSE

# A copy of the source tree in DIR: the files git knows of (committed or not, ignored ones
# left out), or without git everything but the build trees.
copy_source() {
  local dir=$1
  mkdir -p "$dir"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
       while IFS= read -r -d '' file; do
         [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"
       done | tar --null -T - -cf -) | tar -C "$dir" -xf -
  else
    tar -C "$source_dir" --exclude=./build --exclude='./obj-*' -cf - . | tar -C "$dir" -xf -
  fi
}

# Builds the package with dpkg-buildpackage OPTIONS... from a fresh copy of the tree in
# $scratch/NAME; the packages land in $scratch/NAME, the build's log in $scratch/NAME.log.
build_package() {
  local name=$1
  shift
  local tree=$scratch/$name/kvhelp-$version
  copy_source "$tree"
  echo "== dpkg-buildpackage -us -uc $* in a copy of the tree"
  if ! (cd "$tree" && dpkg-buildpackage -us -uc "$@") >"$scratch/$name.log" 2>&1; then
    tail -n 40 "$scratch/$name.log" >&2
    fail "dpkg-buildpackage $* failed"
    return 1
  fi
}

# lintian OPTIONS... CHANGES: no finding of the kinds --fail-on names. (lintian warns that it
# runs as root; its findings are all that count.)
check_lintian() {
  local report
  if ! report=$(lintian "$@" 2>/dev/null); then
    echo "$report" >&2
    fail "lintian $* finds the above"
  fi
}

# The programs are hardened as dpkg-buildflags asks: every compile of the build's log carries
# its flags, and the binaries in ROOT show what the compiler and linker made of them.
check_hardening() {
  local log=$1 root=$2
  local compiles flag program
  compiles=$(grep -E '^\[[0-9]+/[0-9]+\] /usr/bin/c\+\+ .* -c ' "$log" || true)
  [ -n "$compiles" ] || fail "hardening: the build's log shows no compile"
  for flag in -g -O2 -fstack-protector-strong -Werror=format-security -D_FORTIFY_SOURCE=2; do
    grep -vqF -- " $flag " <<<"$compiles" && fail "hardening: a compile without $flag"
  done
  for program in "$root"/usr/bin/kvhelp "$root"/usr/bin/kvhc; do
    readelf -W -h -l -d --dyn-syms "$program" >"$scratch/elf"
    grep -q 'Type: *DYN' "$scratch/elf" && grep -q 'FLAGS_1.*PIE' "$scratch/elf" ||
      fail "hardening: ${program##*/} is not a position-independent executable"
    grep -q 'GNU_RELRO' "$scratch/elf" || fail "hardening: ${program##*/} has no RELRO segment"
    grep -q ' UND __stack_chk_fail' "$scratch/elf" ||
      fail "hardening: ${program##*/} calls no __stack_chk_fail (no stack protector)"
    grep -qE ' UND __[a-z]+_chk' "$scratch/elf" ||
      fail "hardening: ${program##*/} calls no checked function (no _FORTIFY_SOURCE)"
  done
}

# The -dbgsym package holds the debug information of each program, by its build ID.
check_debug_symbols() {
  local dbgsym=$1 root=$2
  local program id debug
  dpkg -x "$dbgsym" "$scratch/dbgsym"
  for program in "$root"/usr/bin/kvhelp "$root"/usr/bin/kvhc; do
    id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
    debug=$scratch/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [ -z "$id" ] || [ ! -f "$debug" ]; then
      fail "dbgsym: no debug file for ${program##*/} (build ID '${id}')"
    elif ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
      fail "dbgsym: the debug file of ${program##*/} holds no .debug_info"
    fi
  done
}

# Every shared library the programs in ROOT need comes from a package that Depends names.
check_depends() {
  local deb=$1 root=$2
  local depends library path package
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: ${depends:-(none)}"
  # (Whole outputs go to files first: a reader that stops early must not fail the pipe.)
  ldconfig -p >"$scratch/libraries"
  objdump -p "$root/usr/bin/kvhelp" "$root/usr/bin/kvhc" >"$scratch/headers"
  grep -q NEEDED "$scratch/headers" || fail "package: the programs are not linked dynamically"
  for library in $(awk '/NEEDED/ {print $2}' "$scratch/headers" | sort -u); do
    path=$(awk -v lib="$library" '$1 == lib && !found {print $NF; found = 1}' "$scratch/libraries")
    [ -n "$path" ] || continue
    package=$( (dpkg -S "$path" || dpkg -S "$(realpath "$path")" || dpkg -S "${path#/usr}" ||
                true) 2>/dev/null | sed -n '1s/:.*//p')
    [ -z "$package" ] || [[ "$depends" == *"$package"* ]] ||
      fail "package: the programs need $library (from $package), which Depends does not name"
  done
  # The library they load only when they first read a PO file, which no NEEDED line shows.
  [[ "$depends" == *libgettextpo0* ]] ||
    fail "package: the programs load libgettextpo.so.0 to read PO files: Depends must name libgettextpo0"
}

# debian/copyright states LICENSE: its copyright line and, line for line, its text.
check_copyright() {
  local copyright=$1
  local holder
  holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
  grep -qxF "Copyright: $holder" "$copyright" ||
    fail "debian/copyright does not name the copyright of LICENSE ($holder)"
  sed -n '/^Permission/,$p' "$source_dir/LICENSE" | sed 's/^$/./; s/^/ /' >"$scratch/license"
  # The text is the last paragraph's, after its License line.
  awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
    "$copyright" >"$scratch/stated"
  cmp -s "$scratch/license" "$scratch/stated" ||
    fail "debian/copyright's licence text is not that of LICENSE"
}

if [ -n "$source_dir" ]; then
  version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
  deb_name=kvhelp_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
  dbgsym_name=kvhelp-dbgsym_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
  check_copyright "$source_dir/debian/copyright"
  if build_package binary -b && build_package full; then
    deb=$scratch/binary/$deb_name
    for name in "$deb_name" "$dbgsym_name"; do
      if [ ! -f "$scratch/binary/$name" ] || [ ! -f "$scratch/full/$name" ]; then
        fail "package: the builds made no $name"
      elif ! cmp -s "$scratch/binary/$name" "$scratch/full/$name"; then
        fail "package: two builds of $name differ (the build is not reproducible)"
      fi
    done
    echo "== lintian, then lintian --pedantic with the source package"
    check_lintian --fail-on error,warning "$scratch/binary/kvhelp_${version}_"*.changes
    check_lintian --pedantic --fail-on error,warning,pedantic \
      "$scratch/full/kvhelp_${version}_"*.changes
    grep ': warning: ' "$scratch/binary.log" >&2 && fail "package: the compiler warns (above)"
    if [ -f "$deb" ]; then
      dpkg -x "$deb" "$scratch/root"
      check_hardening "$scratch/binary.log" "$scratch/root"
      [ ! -f "$scratch/binary/$dbgsym_name" ] ||
        check_debug_symbols "$scratch/binary/$dbgsym_name" "$scratch/root"
      check_depends "$deb" "$scratch/root"
      check_tree "$scratch/root/usr" "package" .gz copyright
      check_dpkg_install "$deb"
    fi
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "check-install: $failures problem(s)" >&2
  exit 1
fi
if [ -n "$source_dir" ]; then
  echo "check-install: the install and the package are complete"
else
  echo "check-install: the install is complete"
fi
