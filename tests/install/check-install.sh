#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` of a build into a scratch prefix, then the
# Debian package that `cpack -G DEB` makes of the same build, unpacked into a scratch root
# with `dpkg -x`. In both, the installed programs run, the installed sample help set checks
# clean, every manual page renders without a warning, the completions complete, and the docs
# are there. The package's Depends must name the libraries the binaries use.
#
# Usage: tests/install/check-install.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "check-install: $*" >&2
  failures=$((failures + 1))
}

# Everything a user finds under an installed prefix.
check_tree() {
  local prefix=$1 what=$2
  local file
  for file in bin/kvhelp bin/kvhc share/kvhelp/KV.HLP share/kvhelp/KV.IDX \
      share/kvhelp/kvhelp-source.txt share/man/man1/kvhelp.1 share/man/man1/kvhc.1 \
      share/man/man5/kvhelp-source.5 share/bash-completion/completions/kvhelp \
      share/bash-completion/completions/kvhc share/zsh/vendor-completions/_kvhelp \
      share/zsh/vendor-completions/_kvhc share/doc/kvhelp/README.md share/doc/kvhelp/LICENSE \
      share/doc/kvhelp/help-source.md share/doc/kvhelp/design.md; do
    [ -e "$prefix/$file" ] || fail "$what: $file is not installed"
  done
  local version
  version=$("$prefix/bin/kvhelp" --version) || fail "$what: kvhelp --version failed"
  [[ "$version" == "kvhelp "* ]] || fail "$what: kvhelp --version printed '$version'"
  "$prefix/bin/kvhc" --version >/dev/null || fail "$what: kvhc --version failed"
  local report
  report=$("$prefix/bin/kvhc" check "$prefix/share/kvhelp" 2>&1) ||
    fail "$what: kvhc check of the installed sample set: $report"
  local page warnings
  for page in "$prefix"/share/man/man1/*.1 "$prefix"/share/man/man5/*.5; do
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

echo "== cmake --install into a scratch prefix"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix" "install"

echo "== cpack -G DEB, unpacked with dpkg -x"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' -print -quit)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: ${depends:-(none)}"
  # Every shared library the binaries need must come from a package the .deb depends on.
  # (Whole outputs go to files first: a reader that stops early must not fail the pipe.)
  ldconfig -p >"$scratch/libraries"
  objdump -p "$build/app/kvhelp" "$build/tools/kvhc/kvhc" >"$scratch/headers"
  for library in $(awk '/NEEDED/ {print $2}' "$scratch/headers" | sort -u); do
    path=$(awk -v lib="$library" '$1 == lib && !found {print $NF; found = 1}' "$scratch/libraries")
    [ -n "$path" ] || continue
    package=$( (dpkg -S "$path" || dpkg -S "$(realpath "$path")" || dpkg -S "${path#/usr}" ||
                true) 2>/dev/null | sed -n '1s/:.*//p')
    [ -z "$package" ] || [[ "$depends" == *"$package"* ]] ||
      fail "package: the programs need $library (from $package), which Depends does not name"
  done
  dpkg -x "$deb" "$scratch/root"
  check_tree "$scratch/root/usr" "package"
fi

if [ "$failures" -gt 0 ]; then
  echo "check-install: $failures problem(s)" >&2
  exit 1
fi
echo "check-install: the install and the package are complete"
