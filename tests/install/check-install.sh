#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` of a build into a scratch prefix, then the
# Debian package that `cpack -G DEB` makes of the package build (the `package` preset). In the
# install and in the package unpacked with `dpkg -x`, the installed programs run, the installed
# sample help set checks clean, every manual page renders without a warning, the completions
# complete, the users' docs are there (and the developers' are not) and every relative link
# between them resolves. The package must
# pass lintian with no error and no warning, its Depends must name the libraries the programs
# use, and it must install with dpkg, run from there and be removed again leaving nothing.
#
# Usage: tests/install/check-install.sh BUILD_DIR [PACKAGE_BUILD_DIR]
#   Without PACKAGE_BUILD_DIR only the install is checked.
#
# The package is installed into this machine with `dpkg -i` when run as root and no kvhelp
# package is installed already (an installed one is never replaced); otherwise into a scratch
# root with `dpkg --root`.
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR [PACKAGE_BUILD_DIR]}" && pwd)
package_build=
[ -z "${2:-}" ] || package_build=$(cd "$2" && pwd)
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
  for file in bin/kvhelp bin/kvhc share/kvhelp/KV.HLP share/kvhelp/KV.IDX \
      share/kvhelp/kvhelp-source.txt share/man/man1/kvhelp.1$manual share/man/man1/kvhc.1$manual \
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

if [ -n "$package_build" ]; then
  echo "== cpack -G DEB of the package build, lintian, unpacked with dpkg -x"
  (cd "$package_build" && cpack -G DEB -B "$scratch/package" >/dev/null)
  deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' -print -quit)
  if [ -z "$deb" ]; then
    fail "cpack made no .deb"
  else
    # lintian warns that it runs as root; its findings are all that count.
    lintian --fail-on error,warning "$deb" 2>/dev/null || fail "package: lintian finds the above"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: ${depends:-(none)}"
    dpkg -x "$deb" "$scratch/root"
    # Every shared library the binaries need must come from a package the .deb depends on.
    # (Whole outputs go to files first: a reader that stops early must not fail the pipe.)
    ldconfig -p >"$scratch/libraries"
    objdump -p "$scratch/root/usr/bin/kvhelp" "$scratch/root/usr/bin/kvhc" >"$scratch/headers"
    grep -q NEEDED "$scratch/headers" || fail "package: the programs are not linked dynamically"
    for library in $(awk '/NEEDED/ {print $2}' "$scratch/headers" | sort -u); do
      path=$(awk -v lib="$library" '$1 == lib && !found {print $NF; found = 1}' "$scratch/libraries")
      [ -n "$path" ] || continue
      package=$( (dpkg -S "$path" || dpkg -S "$(realpath "$path")" || dpkg -S "${path#/usr}" ||
                  true) 2>/dev/null | sed -n '1s/:.*//p')
      [ -z "$package" ] || [[ "$depends" == *"$package"* ]] ||
        fail "package: the programs need $library (from $package), which Depends does not name"
    done
    check_tree "$scratch/root/usr" "package" .gz copyright
    check_dpkg_install "$deb"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "check-install: $failures problem(s)" >&2
  exit 1
fi
echo "check-install: the install${package_build:+ and the package} are complete"
