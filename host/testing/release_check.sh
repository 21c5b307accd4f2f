#!/bin/sh
# Checks that the programs that are installed hold nothing of the kill-point
# and fault layer (host/fault_layer.h), and that their test builds do, so that
# the check itself can fail: neither the layer's symbols nor the names of the
# variables that drive it.
#
#   sh host/testing/release_check.sh BIN_DIR
set -u
bin=$1
status=0
marks() {
  { nm -C "$1" 2>/dev/null | grep -E 'host::(FaultFileSystem|FaultTerminal|CallCounter|install_fault_layer)'
    grep -a -o -E 'TORVEL_(KILL_AT|STOP_AT|FAIL_AT|FAIL_ERRNO|EVERY_CALL|KILL_COUNT_FILE|FAKE_TIME)' "$1"; } | head -n 3
}
for program in tordlc reqimport reqenlist ticimport; do
  found=$(marks "$bin/$program")
  if [ -n "$found" ]; then
    printf '%s holds the fault layer:\n%s\n' "$bin/$program" "$found"
    status=1
  fi
  if [ -z "$(marks "$bin/fault-layer/$program")" ]; then
    printf '%s lacks the fault layer\n' "$bin/fault-layer/$program"
    status=1
  fi
done
exit $status
