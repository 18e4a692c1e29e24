#!/usr/bin/env bash
# What scripts/ensure-packages.sh makes sure of for a build is what the build needs: its
# pkg-config modules are those that CMake asks pkg_check_modules for, its headers those that
# CMake looks for with find_path (a library without a pkg-config module), and the Debian packages
# of its `build` purpose are the Build-Depends of debian/control (besides debhelper's own), so
# that a module or package added to one is added to the others.
# Usage: check-requirements.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

# The `build` rows of the requirements table: "CHECK PACKAGE", one a line.
rows=$(sed -n 's/^ *"build \{1,\}\([^ ]*\) \{1,\}\([^ "]*\)"$/\1 \2/p' \
         "$source_dir/scripts/ensure-packages.sh")
[ -n "$rows" ] || fail "scripts/ensure-packages.sh has no build requirement"

# The modules of every pkg_check_modules(PREFIX [keywords] MODULE...) of the build.
asked=$(find "$source_dir" -path "$source_dir/build" -prune -o -name CMakeLists.txt -print0 |
          xargs -0 cat | tr '\n' ' ' | grep -o 'pkg_check_modules([^)]*)' |
          sed 's/^pkg_check_modules(//; s/)$//' | awk '{ for (i = 2; i <= NF; ++i) print $i }' |
          grep -vxE 'REQUIRED|QUIET|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH|IMPORTED_TARGET|GLOBAL' |
          sed 's/[<>=].*//' | sort -u)
checked=$(sed -n 's/^pc:\([^ ]*\) .*/\1/p' <<<"$rows" | sort -u)
[ "$asked" = "$checked" ] ||
  fail "CMake asks pkg-config for '${asked//$'\n'/ }'; ensure-packages.sh build checks '${checked//$'\n'/ }'"

# The headers of every find_path(VARIABLE NAME ...) of the build.
looked_for=$(find "$source_dir" -path "$source_dir/build" -prune -o -name CMakeLists.txt -print0 |
               xargs -0 cat | tr '\n' ' ' | grep -o 'find_path([^)]*)' |
               awk '{ sub(/\)$/, "", $2); print $2 }' | sort -u)
header_checks=$(sed -n 's/^header:\([^ ]*\) .*/\1/p' <<<"$rows" | sort -u)
[ "$looked_for" = "$header_checks" ] ||
  fail "CMake looks for the headers '${looked_for//$'\n'/ }'; ensure-packages.sh build checks '${header_checks//$'\n'/ }'"

# Build-Depends, package names alone (versions and architectures dropped).
build_depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
                     on && /^[ \t]/ { print; next } { on = 0 }' "$source_dir/debian/control" |
                  tr ',' '\n' | sed 's/[[(].*//; s/^[[:space:]]*//; s/[[:space:]]*$//' |
                  grep -v '^debhelper-compat$' | grep . | sort -u)
packages=$(awk '{ print $2 }' <<<"$rows" | sort -u)
[ "$build_depends" = "$packages" ] ||
  fail "debian/control builds with '${build_depends//$'\n'/ }'; ensure-packages.sh build installs '${packages//$'\n'/ }'"

[ "$failures" -eq 0 ] && echo "the build's requirements agree"
