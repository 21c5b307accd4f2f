#!/usr/bin/env bash
# The download counter on the sample BBS of examples/bbs, run on a scratch copy
# (the shipped files are never touched): drive C holds the BBS with its three
# logs (Torvel, Opus, Maximus) and an upload area, drive D two file areas.
# tordlc runs twice, with the lines of examples/new-lines appended to the logs
# in between, and the FILES.BBS lists are shown before and after each run.
#
#   bash examples/demo.sh [directory of the built programs]   (default build/bin)
#   KEEP=1 keeps the scratch copy for a look afterwards.
set -euo pipefail

bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -x "$bin/tordlc" ]]; then
  echo "demo: $bin/tordlc not found; build first (make)" >&2
  exit 1
fi
if ! command -v python3 >/dev/null; then
  echo "demo: python3 is needed to write the task configuration files" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tordlc-demo.XXXXXX")
if [[ "${KEEP:-}" == 1 ]]; then
  echo "Scratch copy: $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi
cp -R "$here/bbs/." "$scratch/"

# The drive table: C: and D: are the two directories of the scratch copy.
export DOSDRIVE_C="$scratch/c" DOSDRIVE_D="$scratch/d"
cd "$scratch/c/BBS"

# Task 0 logs in Torvel's style, tasks 1 and 2 are an Opus and a Maximus line.
# The counter's look comes from the first configuration: [  7] before the
# description; Torvel's sends from C:\BBS\OUTBOUND (mail packets) are not counted.
python3 "$here/make_config.py" TORVEL.CFG --log 'C:\BBS\TORVEL.LOG' --excluded 'C:\BBS\OUTBOUND' \
  --left '[' --right ']' --width 3
python3 "$here/make_config.py" TORVEL01.CFG --log 'C:\BBS\OPUS.LOG'
python3 "$here/make_config.py" TORVEL02.CFG --log 'C:\BBS\MAX.LOG'

show_lists() {
  echo "===== $1"
  for area in 'C:\FILES\UPLOADS' 'D:\FILES\UTIL' 'D:\FILES\GAMES'; do
    local drive=${area:0:1} rest=${area:3}
    echo "--- $area\\FILES.BBS"
    tr -d '\r' <"$scratch/${drive,,}/${rest//\\//}/FILES.BBS"
  done
  echo
}

show_lists "The lists before the first run"
echo "===== tordlc 00 01 02"
"$bin/tordlc" 00 01 02
echo
show_lists "The lists after the first run"

cat "$here/new-lines/TORVEL.LOG" >>TORVEL.LOG
cat "$here/new-lines/OPUS.LOG" >>OPUS.LOG
echo "===== New log lines appended; tordlc 00 01 02 again"
"$bin/tordlc" 00 01 02
echo
show_lists "The lists after the second run: only the new downloads were added"
