#!/usr/bin/env bash
# Benchmarks of the programs in the given directory (make bench passes build/bin).
# Sizes scale with BENCH_SCALE (default 1, the full size); see bench.py for the
# other settings.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/bench.py" "${1:-$here/../build/bin}"
