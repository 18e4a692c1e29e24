#!/usr/bin/env bash
# Makes sure the tools a purpose needs are there, by looking for them directly (commands,
# pkg-config modules, headers the compiler finds, compiler features), not by asking a package
# manager. What is missing is installed with apt-get only when we are root on Debian (or a
# Debian derivative) and KV_SKIP_INSTALL is not set; otherwise the script names what is missing
# for each purpose, with the Debian package that brings it, and fails. With --optional it
# names them as what the tests will skip, and succeeds.
#
# Usage: scripts/ensure-packages.sh [--optional] PURPOSE...
#   build    compile kvhelp and kvhc (a C++20 compiler, cmake, ninja, pkg-config, terminfo's
#            tinfo and RE2, as CMake asks pkg-config for them; GNU gettext's PO library, and
#            the archive of libunistring it needs in a static link)
#   test     build the test suite (GoogleTest), and GNU gettext's tools that the tests of PO
#            files run (msgfmt, msgen, msgmerge)
#   e2e      the tests of the real programs: in tmux, the manual pages (man, col), the
#            completions in zsh, kvhc's writers under strace's fault injection (python3)
#   clang    the clang build, fuzzing and the layout check (clang, its runtime, clang-format)
#   bench    the benchmarks (Google Benchmark; bench/run's python3, less, valgrind, strace, GNU
#            diff and mandoc)
#   install  checking the install and building and checking the Debian package (man, mandoc,
#            dpkg-buildpackage and debhelper, objdump and readelf, lintian)
#   xterm    the tests in a terminal window (xterm, Xvfb, xwd, ImageMagick reading XWD)
#   browser  the exported help site checked in headless Chromium, and its screenshots read
#            with ImageMagick (identify stands for it: a convert of another kind may be on PATH);
#            the accessibility engine axe-core, which no Debian package brings, installed with
#            npm into build/npm (not root's, not global)
# KV_SKIP_INSTALL=1 never installs anything.
set -euo pipefail

# purpose  check                      Debian package
requirements=(
  "build    cmd:cmake                  cmake"
  "build    cmd:ninja                  ninja-build"
  "build    cmd:pkg-config             pkg-config"
  "build    cxx20:c++                  g++"
  "build    pc:tinfo                   libncurses-dev"
  "build    pc:re2                     libre2-dev"
  "build    header:gettext-po.h        libgettextpo-dev"
  "build    archive:unistring          libunistring-dev"
  "test     header:gtest/gtest.h       libgtest-dev"
  "test     header:gmock/gmock.h       libgmock-dev"
  "test     cmd:msgfmt                 gettext"
  "test     cmd:msgen                  gettext"
  "test     cmd:msgmerge               gettext"
  "e2e      cmd:tmux                   tmux"
  "e2e      cmd:man                    man-db"
  "e2e      cmd:col                    bsdextrautils"
  "e2e      cmd:zsh                    zsh"
  "e2e      cmd:strace                 strace"
  "e2e      cmd:python3                python3"
  "clang    cmd:clang++                clang"
  "clang    fuzzer:clang++             libclang-rt-14-dev"
  "clang    cmd:clang-format           clang-format"
  "bench    header:benchmark/benchmark.h libbenchmark-dev"
  "bench    cmd:python3                python3"
  "bench    cmd:less                   less"
  "bench    cmd:valgrind               valgrind"
  "bench    cmd:strace                 strace"
  "bench    cmd:diff                   diffutils"
  "bench    cmd:mandoc                 mandoc"
  "install  cmd:man                    man-db"
  "install  cmd:mandoc                 mandoc"
  "install  cmd:dpkg-deb               dpkg"
  "install  cmd:dpkg-buildpackage      dpkg-dev"
  "install  cmd:dh                     debhelper"
  "install  cmd:objdump                binutils"
  "install  cmd:readelf                binutils"
  "install  cmd:lintian                lintian"
  "xterm    cmd:xterm                  xterm"
  "xterm    cmd:Xvfb                   xvfb"
  "xterm    cmd:xwd                    x11-apps"
  "xterm    imageformat:XWD            imagemagick"
  "browser  cmd:chromium               chromium"
  "browser  cmd:identify               imagemagick"
  "browser  cmd:npm                    npm"
  "browser  npm:axe-core               npm:axe-core"
)

# Where npm installs what no Debian package brings (the tests look for it there).
repository=$(cd "$(dirname "$0")/.." && pwd)
npm_prefix="$repository/build/npm"

all_purposes="build test e2e clang bench install xterm browser"
optional=0
if [ "${1:-}" = --optional ]; then
  optional=1
  shift
fi
purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || { echo "usage: $0 [--optional] PURPOSE... ($all_purposes)" >&2; exit 2; }

# Compiles a small program with the given compiler and flags, reading the source from stdin.
compiles() {
  local compiler=$1
  shift
  command -v "$compiler" >/dev/null 2>&1 || return 1
  local out
  out=$(mktemp)
  if "$compiler" "$@" -x c++ - -o "$out" >/dev/null 2>&1; then
    rm -f "$out"
    return 0
  fi
  rm -f "$out"
  return 1
}

# Whether one check holds: kind:value.
present() {
  local kind=${1%%:*} value=${1#*:}
  case "$kind" in
    cmd) command -v "$value" >/dev/null 2>&1 ;;
    pc) command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$value" ;;
    header) echo "#include <$value>" | c++ -E -x c++ - >/dev/null 2>&1 ;;
    cxx20) echo 'int main() { auto f = [](auto x) { return x; }; return f(0); }' |
             compiles "$value" -std=c++20 ;;
    fuzzer) echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) {
                    return 0; }' | compiles "$value" -fsanitize=fuzzer,address,undefined ;;
    imageformat) command -v convert >/dev/null 2>&1 &&
                   convert -list format 2>/dev/null | grep -qw "$value" ;;
    npm) [ -f "$npm_prefix/node_modules/$value/package.json" ] ;;
    archive) command -v c++ >/dev/null 2>&1 &&
               [ "$(c++ -print-file-name="lib$value.a")" != "lib$value.a" ] ;;
    *) echo "ensure-packages: unknown check $1" >&2; return 1 ;;
  esac
}

wanted() {
  local purpose
  for purpose in "${purposes[@]}"; do [ "$purpose" = "$1" ] && return 0; done
  return 1
}

# Fills `missing_rows` with the requirements of the asked purposes that do not hold.
find_missing() {
  missing_rows=()
  local row purpose check package
  for row in "${requirements[@]}"; do
    read -r purpose check package <<<"$row"
    wanted "$purpose" || continue
    present "$check" || missing_rows+=("$row")
  done
}

for purpose in "${purposes[@]}"; do
  case " $all_purposes " in
    *" $purpose "*) ;;
    *) echo "ensure-packages: unknown purpose '$purpose' ($all_purposes)" >&2; exit 2 ;;
  esac
done

find_missing
[ ${#missing_rows[@]} -eq 0 ] && exit 0

packages=()
npm_packages=()
for row in "${missing_rows[@]}"; do
  read -r _ _ package <<<"$row"
  case "$package" in
    npm:*) npm_packages+=("${package#npm:}") ;;
    *) case " ${packages[*]:-} " in *" $package "*) ;; *) packages+=("$package") ;; esac ;;
  esac
done

if [ ${#packages[@]} -gt 0 ] && [ -z "${KV_SKIP_INSTALL:-}" ] && [ "$(id -u)" -eq 0 ] &&
   [ -f /etc/debian_version ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${packages[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi
# npm's packages go into the build tree, for whoever runs the script.
if [ ${#npm_packages[@]} -gt 0 ] && [ -z "${KV_SKIP_INSTALL:-}" ] &&
   command -v npm >/dev/null 2>&1; then
  echo "Installing with npm into $npm_prefix: ${npm_packages[*]}" >&2
  mkdir -p "$npm_prefix"
  npm install --prefix "$npm_prefix" --no-audit --no-fund --silent "${npm_packages[@]}" >&2 || true
fi
if [ ${#packages[@]} -gt 0 ] || [ ${#npm_packages[@]} -gt 0 ]; then
  find_missing
  [ ${#missing_rows[@]} -eq 0 ] && exit 0
fi

if [ "$optional" -eq 1 ]; then
  echo "kvhelp: these are missing; the tests that need them skip, saying so:" >&2
else
  echo "kvhelp: these are missing:" >&2
fi
for row in "${missing_rows[@]}"; do
  read -r purpose check package <<<"$row"
  printf '  for %-6s %-28s (Debian package %s)\n' "$purpose:" "${check#*:}" "$package" >&2
done
if [ -f /etc/debian_version ] && [ ${#packages[@]} -gt 0 ]; then
  echo "Install them with: sudo apt-get install ${packages[*]}" >&2
fi
if [ ${#npm_packages[@]} -gt 0 ]; then
  echo "and: npm install --prefix $npm_prefix ${npm_packages[*]}" >&2
fi
[ "$optional" -eq 1 ] && exit 0
exit 1
