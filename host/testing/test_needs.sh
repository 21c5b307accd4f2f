#!/usr/bin/env bash
# What `make test` needs beyond the compiler, CMake and make: GoogleTest
# (installed, or its sources for the build to compile), groff for the manual
# page check and setpriv for the runs as an unprivileged user. Whatever is
# missing is installed when this runs as root on Debian; otherwise the exact
# packages are named and the script fails, so that no test is left out.
#
#   bash host/testing/test_needs.sh [GoogleTest source directory]
set -euo pipefail
gtest_sources=${1:-/usr/src/googletest}

missing() {
  [[ -f /usr/include/gtest/gtest.h || -f "$gtest_sources/CMakeLists.txt" ]] || echo googletest
  command -v groff >/dev/null || echo groff-base
  command -v setpriv >/dev/null || echo util-linux
}

mapfile -t need < <(missing)
[[ ${#need[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  echo "make test: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
  mapfile -t need < <(missing)
  [[ ${#need[@]} -eq 0 ]] && exit 0
fi
echo "make test needs these packages: ${need[*]}" >&2
echo "  (Debian: apt-get install ${need[*]})" >&2
exit 1
