#!/usr/bin/env bash
# Times vacuum-eval on the placeholder strategy over 100000 rooms against
# bench/eval_yardstick.c, the least work such an evaluation can do in C, in
# paired whole-process runs, and prints the median time of each and the
# median of the paired ratios. Also times the coverage strategy on 1000 rooms.
# Usage: bench/eval_compare.sh [PAIRS]   (default 7)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
pairs="${1:-7}"
rooms=100000
mkdir -p "$out"

cmake -S "$root" -B "$out/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/release" --target vacuum-eval vacuum-eval-coverage >/dev/null
cc -O2 -o "$out/eval_yardstick" "$root/bench/eval_yardstick.c"

# Prints the seconds a command takes, its output discarded.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

evalTimes=() cTimes=() ratios=()
for _ in $(seq "$pairs"); do
    e=$(seconds "$out/release/vacuum-eval" --rooms $rooms)
    c=$(seconds "$out/eval_yardstick" $rooms)
    evalTimes+=("$e") cTimes+=("$c")
    ratios+=("$(awk -v e="$e" -v c="$c" 'BEGIN { printf "%.3f", e / c }')")
done
echo "vacuum-eval, placeholder, $rooms rooms: median $(printf '%s\n' "${evalTimes[@]}" | median) s"
echo "C yardstick, $rooms rooms: median $(printf '%s\n' "${cTimes[@]}" | median) s"
echo "median of $pairs paired ratios: $(printf '%s\n' "${ratios[@]}" | median) (target 1.5)"

coverage=()
for _ in $(seq "$pairs"); do
    coverage+=("$(seconds "$out/release/vacuum-eval-coverage" --rooms 1000)")
done
echo "vacuum-eval-coverage, 1000 rooms: median $(printf '%s\n' "${coverage[@]}" | median) s"
