#!/usr/bin/env bash
# Measures the reference strategy (strategies/coverage.cpp) over the rooms of
# seeds 1 to 1000, or of the seeds given as FIRST_SEED ROOMS: its mean
# efficiency, the rooms where its walk is at leastMoves, the mean moves above
# that bound, the worst rooms, the time it takes per room, and the time the
# bound itself takes per room. Times are medians and means over the rooms of
# one run on one core; the strategy's moves do not depend on them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${BENCH_OUT:-$root/build/bench}"  # where the program is built
mkdir -p "$out"

c++ -O2 -std=c++20 -I "$root/src" -I "$root/src/eval" -o "$out/coverage_bench" \
    "$root/src/console.cpp" "$root/src/room.cpp" "$root/src/report.cpp" \
    "$root/src/bounds.cpp" "$root/strategies/coverage.cpp" "$root/bench/coverage_bench.cpp"
"$out/coverage_bench" "${1:-1}" "${2:-1000}"
