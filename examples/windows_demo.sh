#!/usr/bin/env bash
# The demo with the Windows build under Wine and, when a Linux build is there
# too, the same demo with it: the screens and every file of the sample BBS
# after the two runs (lists, notepad, logs) must be the same bytes. The runs'
# own clock differs: the time of the last run on the screen and in the
# notepad's first stamp (its first 84 bytes) is left out of the comparison.
#
#   bash examples/windows_demo.sh [Windows bin directory] [Linux bin directory]
#   (defaults build-windows/bin and build/bin)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
win_bin=${1:-build-windows/bin}
linux_bin=${2:-build/bin}
work=$(mktemp -d "${TMPDIR:-/tmp}/windows-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The demo's scratch copy under a name of our choosing, kept for the comparison.
run_demo() {
  local bin=$1 out=$2
  KEEP=1 TMPDIR="$work/$out.tmp" bash "$here/demo.sh" "$bin" >"$work/$out.screen"
  mv "$work/$out.tmp"/tordlc-demo.* "$work/$out.tree"
  # The first line names the scratch copy, which differs between the runs.
  sed -i -e 1d -e 's/^Last session was .*/Last session was (the first run)/' "$work/$out.screen"
  local notepad="$work/$out.tree/c/BBS/TORDLC.DAT"
  tail -c +85 "$notepad" >"$notepad.stamps" && rm "$notepad"
  # The hint file without the hashes that tie it to that notepad.
  local hints="$work/$out.tree/c/BBS/TORDLC.HNT"
  { head -c 16 "$hints" && tail -c +25 "$hints" | head -c 320; } >"$hints.slots" && rm "$hints"
}

mkdir -p "$work/windows.tmp" "$work/linux.tmp"
run_demo "$win_bin" windows
cat "$work/windows.screen"
if [[ ! -x "$linux_bin/tordlc" ]]; then
  echo
  echo "windows-demo: no Linux build in $linux_bin to compare with (make build)"
  exit 0
fi
run_demo "$linux_bin" linux
same=1
diff -u "$work/linux.screen" "$work/windows.screen" || same=0
diff -r "$work/linux.tree" "$work/windows.tree" || same=0
if [[ $same == 1 ]]; then
  echo
  echo "windows-demo: the screens and all files of the sample BBS are the same as on Linux"
else
  echo "windows-demo: the Windows build differs from the Linux build (above)" >&2
  exit 1
fi
