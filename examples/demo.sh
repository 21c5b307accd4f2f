#!/usr/bin/env bash
# The download counter on the sample BBS of examples/bbs, run on a scratch copy
# (the shipped files are never touched): drive C holds the BBS with its three
# logs (Torvel, Opus, Maximus) and an upload area, drive D two file areas.
# tordlc runs twice, with the lines of examples/new-lines appended to the logs
# in between; each step says what it does and what to look at, and after each
# run the lines of the FILES.BBS lists that changed are shown.
#
#   bash examples/demo.sh [directory of the built programs]   (default build/bin)
#   KEEP=1 keeps the scratch copy for a look afterwards.
set -euo pipefail

bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# The Windows build (tordlc.exe, make windows) runs under Wine, with the drive
# table in Windows paths.
run=("$bin/tordlc")
host_dir() { echo "$1"; }
if [[ ! -e "$bin/tordlc" && -e "$bin/tordlc.exe" ]]; then
  run=(wine "$bin/tordlc.exe")
  host_dir() { winepath -w "$1"; }
elif [[ ! -x "$bin/tordlc" ]]; then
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
DOSDRIVE_C=$(host_dir "$scratch/c") DOSDRIVE_D=$(host_dir "$scratch/d")
export DOSDRIVE_C DOSDRIVE_D
cd "$scratch/c/BBS"

# Task 0 logs in Torvel's style, tasks 1 and 2 are an Opus and a Maximus line.
# The counter's look comes from the first configuration: [  7] before the
# description; Torvel's sends from C:\BBS\OUTBOUND (mail packets) are not counted.
python3 "$here/make_config.py" TORVEL.CFG --log 'C:\BBS\TORVEL.LOG' --excluded 'C:\BBS\OUTBOUND' \
  --left '[' --right ']' --width 3
python3 "$here/make_config.py" TORVEL01.CFG --log 'C:\BBS\OPUS.LOG'
python3 "$here/make_config.py" TORVEL02.CFG --log 'C:\BBS\MAX.LOG'

areas=('C:\FILES\UPLOADS' 'D:\FILES\UTIL' 'D:\FILES\GAMES')

say() {
  echo
  echo "$*" | fmt -w 79
  echo
}

# The host path of an area's list.
list_of() {
  local drive=${1:0:1} rest=${1:3}
  echo "$scratch/${drive,,}/${rest//\\//}/FILES.BBS"
}

# A line of a list or log as shown here: without its CR, and cut when long.
shown() {
  tr -d '\r' | sed -E 's/^(.{100}).{4,}$/\1 [...]/'
}

show_lists() {
  for area in "${areas[@]}"; do
    echo "--- $area\\FILES.BBS"
    shown <"$(list_of "$area")"
  done
}

keep_lists() {
  for area in "${areas[@]}"; do cp "$(list_of "$area")" "$(list_of "$area").before"; done
}

# The lines of each list that the run changed: - before, + after.
show_changes() {
  for area in "${areas[@]}"; do
    local list
    list=$(list_of "$area")
    if cmp -s "$list.before" "$list"; then
      echo "--- $area\\FILES.BBS: unchanged"
    else
      echo "--- $area\\FILES.BBS:"
      diff --old-line-format='- %L' --new-line-format='+ %L' --unchanged-line-format='' \
        "$list.before" "$list" | shown || true
    fi
    rm -f "$list.before"
  done
}

say "The sample BBS (a scratch copy): drive C holds the BBS directory with the\
 activity logs of its three tasks, drive D two file areas. These are the\
 downloads the logs hold:"
for log in TORVEL.LOG OPUS.LOG MAX.LOG; do
  echo "--- C:\\BBS\\$log"
  grep -E ' (Sent|DL)-' "$log" | shown
done
say "Task 0's configuration excludes C:\\BBS\\OUTBOUND: the mail packet\
 00010002.PKT that Torvel sent from there is no file download and must not\
 count. The file lists, with counters such as [ 12] in front of some\
 descriptions (note boom.zip, listed in lower case, downloaded as BOOM.ZIP\
 and as boom.zip):"
show_lists

say "First run: tordlc 00 01 02. For each log, the last progress line +n tells\
 that its last dated line (line n) was new; then each directory's tally shows\
 what this run counted: its downloads per file."
keep_lists
"${run[@]}" 00 01 02
say "What the first run changed in the lists (- before, + after): each\
 downloaded file's counter is raised by its tally, boom.zip counts although\
 listed in lower case, and NEWTOOL.ZIP got a counter of 2 (logged as\
 C:\\FILES\\UPLOADS\\ and as \\FILES\\UPLOADS\\, one directory). The excluded\
 packet counted nowhere: no list of C:\\BBS\\OUTBOUND was touched."
show_changes

cat "$here/new-lines/TORVEL.LOG" >>TORVEL.LOG
cat "$here/new-lines/OPUS.LOG" >>OPUS.LOG
say "New lines are appended to two of the logs (the next day's downloads):"
for log in TORVEL.LOG OPUS.LOG; do
  echo "--- C:\\BBS\\$log"
  grep -E ' (Sent|DL)-' "$here/new-lines/$log" | shown
done
say "Second run: tordlc 00 01 02 again. Each log is read from where the first\
 run stopped (TORDLC.HNT), so only the new lines count: MAX.LOG shows the -n\
 of its last line, nothing new.\
 OLDTOOL.ZIP has no line in D:\\FILES\\UTIL\\FILES.BBS: on a terminal its\
 tally entry is dark grey, and its download is counted nowhere."
keep_lists
"${run[@]}" 00 01 02
say "What the second run changed: only this run's downloads were added, and\
 OLDTOOL.ZIP, which has no line, changed nothing."
show_changes
