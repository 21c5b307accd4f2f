#!/usr/bin/env bash
# Runs every fuzz target of a TORVEL_FUZZ build for FUZZ_SECONDS seconds each
# (default 60) on a copy of its seed corpus in the build directory, so that
# the corpus in the repository stays as it is; FUZZ_JOBS targets at a time
# (default 1), each on one core. Prints the executions and seconds of each
# target from libFuzzer's final statistics and fails when any target crashed
# or broke one of its properties; the input that did it is kept in
# <build>/fuzz-work/<target>/.
#
#   fuzz/run.sh [build-dir]        (default build-fuzz)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-1}"
targets=(log_scan_fuzz counter_field_fuzz okfile_import_fuzz tick_config_fuzz task_config_fuzz
         notepad_fuzz journal_fuzz scan_hints_fuzz)
# Inputs up to this length; the task configuration is a record of 10240 bytes.
declare -A max_len=([task_config_fuzz]=12288 [log_scan_fuzz]=8192)

# Runs one target; leaves "executions seconds exit-code" in its work directory.
run_target() {
  local t="$1" bin="$build/fuzz/$1" work="$build/fuzz-work/$1"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  if [ ! -x "$bin" ]; then
    echo "? 0 127" >"$work/result"
    return
  fi
  cp "$here/corpus/$t/"* "$work/corpus/"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/")
  [ -n "${max_len[$t]:-}" ] && args+=(-max_len="${max_len[$t]}")
  local start=$SECONDS
  "$bin" "${args[@]}" "$work/corpus" >"$work/log.txt" 2>&1
  local rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -n 1)
  echo "${execs:-?} $((SECONDS - start)) $rc" >"$work/result"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_target "$t" &
done
wait

failed=()
printf '%-20s %12s %8s  %s\n' target executions seconds result
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  read -r execs secs rc <"$work/result"
  if [ "$rc" -eq 0 ]; then
    result=ok
  elif [ "$rc" -eq 127 ]; then
    result="not built ($build/fuzz/$t)"
    failed+=("$t")
  else
    result="FAILED (exit code $rc, see $work/log.txt)"
    failed+=("$t")
  fi
  printf '%-20s %12s %8s  %s\n' "$t" "$execs" "$secs" "$result"
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 127 ]; then
    grep -E 'property failed|ERROR:|SUMMARY:|Test unit written' "$work/log.txt" | head -n 5 >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, no failure"
