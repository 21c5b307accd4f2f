#!/usr/bin/env bash
# Benchmarks of the programs in the given directory (make bench passes build/bin).
# Sizes scale with BENCH_SCALE (default 1, the full size); see bench.py for the
# other settings.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# BENCH_CORES=N runs the whole table (generator, programs and anchors) on the
# first N processors only (taskset -c 0-(N-1)), as on a smaller machine.
if [[ -n "${BENCH_CORES:-}" ]]; then
  exec taskset -c "0-$((BENCH_CORES - 1))" python3 "$here/bench.py" "${1:-$here/../build/bin}"
fi
exec python3 "$here/bench.py" "${1:-$here/../build/bin}"
