#!/usr/bin/env bash
# Installs the Debian package of `make deb` with dpkg, runs each program from
# PATH (its banner), reads `man tordlc`, and removes the package again.
#
#   bash .ci/deb_check.sh <build directory>
set -euo pipefail

debs=("$1"/torvel-tools_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "deb_check: no single package in $1" >&2; exit 1; }
dpkg -i "${debs[0]}"
trap 'dpkg -r torvel-tools >/dev/null' EXIT

fail() { echo "deb_check: $*" >&2; exit 1; }
work=$(mktemp -d)
cd "$work"
# Each program without arguments in an empty directory shows its banner first
# (ticimport then ends with 1: there is no TIC.CFG).
while IFS='|' read -r program banner; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  first=$( ("$program" </dev/null 2>&1 || true) | head -n 1)
  [ "$first" = "$banner" ] || fail "$program shows '$first', not '$banner'"
done <<'LIST'
tordlc|Torvel Download Counter v 0.62Γ
reqimport|Ok-file to Torvel v0.62Γ
reqenlist|ReqEnlist, Torvel host tools, v0.62Γ
ticimport|Tick to Torvel v0.62Γ
LIST
for page in tordlc reqimport reqenlist ticimport; do
  man -P cat "$page" 2>/dev/null | grep -q "^NAME" || fail "man $page shows no page"
done
man -P cat tordlc 2>/dev/null | grep -q "count the downloads" || fail "man tordlc is not tordlc's page"
cd / && rm -rf "$work"

dpkg -r torvel-tools >/dev/null
trap - EXIT
! command -v tordlc >/dev/null || fail "tordlc is still on PATH after dpkg -r"
echo "deb_check: torvel-tools installed, run from PATH and removed"
