#!/usr/bin/env bash
# Runs every fuzz target of a TORVEL_FUZZ build for FUZZ_SECONDS seconds each
# (default 60) on a copy of its seed corpus in the build directory, so that
# the corpus in the repository stays as it is. Prints the executions of each
# target from libFuzzer's final statistics and fails when any target crashed
# or broke one of its properties; the input that did it is kept in
# <build>/fuzz-work/<target>/.
#
#   fuzz/run.sh [build-dir]        (default build-fuzz)
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets=(log_scan_fuzz counter_field_fuzz okfile_import_fuzz tick_config_fuzz task_config_fuzz
         notepad_fuzz journal_fuzz)
# Inputs up to this length; the task configuration is a record of 10240 bytes.
declare -A max_len=([task_config_fuzz]=12288 [log_scan_fuzz]=8192)

failed=()
printf '%-20s %12s  %s\n' target executions result
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  if [ ! -x "$bin" ]; then
    echo "$t: not built ($bin)" >&2
    failed+=("$t")
    continue
  fi
  work="$build/fuzz-work/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$here/corpus/$t/"* "$work/corpus/"
  args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/")
  [ -n "${max_len[$t]:-}" ] && args+=(-max_len="${max_len[$t]}")
  "$bin" "${args[@]}" "$work/corpus" >"$work/log.txt" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -n 1)
  if [ $rc -eq 0 ]; then
    result=ok
  else
    result="FAILED (exit code $rc, see $work/log.txt)"
    failed+=("$t")
  fi
  printf '%-20s %12s  %s\n' "$t" "${execs:-?}" "$result"
  if [ $rc -ne 0 ]; then
    grep -E 'property failed|ERROR:|SUMMARY:|Test unit written' "$work/log.txt" | head -n 5 >&2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, no failure"
