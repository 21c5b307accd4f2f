#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest (the toolchain's emulator).
# Under load Wine now and then fails to start a program at all: it ends at
# once with a failure and without a byte of output. Every test program prints
# a line before its first test, so such a run is started again, at most twice;
# a program that started and failed is never run again.
set -uo pipefail

out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  wine "$@" >"$out" 2>&1
  rc=$?
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 3 ]; then
    cat "$out"
    exit "$rc"
  fi
  echo "wine_run: $1 did not start (exit code $rc), starting it again" >&2
done
