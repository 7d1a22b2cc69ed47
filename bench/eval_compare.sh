#!/usr/bin/env bash
# Measures vacuum-eval, whose every room runs in a process of its own:
# - the placeholder strategy with --jobs 1 against bench/isolation_yardstick.c,
#   the least such an evaluation can do in C (a fork per room, the figures
#   back through a pipe), in paired whole-process runs: the median time of
#   each, the median of the paired ratios (target 1.5), and the cost per room
#   of the isolation itself (isolation yardstick less bench/eval_yardstick.c,
#   which does the same work in one process);
# - the reference strategy over 20000 rooms with --jobs 1, 2, 4, 8 and all
#   cores: the median time and the speed-up over --jobs 1 (target 0.7 x N).
# Usage: bench/eval_compare.sh [PAIRS] [ROOMS]   (default 5 pairs of 5000 rooms)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
pairs="${1:-5}"
rooms="${2:-5000}"
coverageRooms=20000
mkdir -p "$out"

cmake -S "$root" -B "$out/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/release" --parallel --target vacuum-eval vacuum-eval-coverage >/dev/null
cc -O2 -o "$out/eval_yardstick" "$root/bench/eval_yardstick.c"
cc -O2 -o "$out/isolation_yardstick" "$root/bench/isolation_yardstick.c"

# Prints the seconds a command takes, its output discarded.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

evalTimes=() isolatedTimes=() inProcessTimes=() ratios=()
for _ in $(seq "$pairs"); do
    e=$(seconds "$out/release/vacuum-eval" --jobs 1 --rooms "$rooms")
    i=$(seconds "$out/isolation_yardstick" "$rooms")
    p=$(seconds "$out/eval_yardstick" "$rooms")
    evalTimes+=("$e") isolatedTimes+=("$i") inProcessTimes+=("$p")
    ratios+=("$(awk -v e="$e" -v i="$i" 'BEGIN { printf "%.3f", e / i }')")
done
e=$(printf '%s\n' "${evalTimes[@]}" | median)
i=$(printf '%s\n' "${isolatedTimes[@]}" | median)
p=$(printf '%s\n' "${inProcessTimes[@]}" | median)
perRoom() { awk -v s="$1" -v n="$rooms" 'BEGIN { printf "%.0f", s / n * 1e6 }'; }
echo "vacuum-eval --jobs 1, placeholder, $rooms rooms: median $e s ($(perRoom "$e") us per room)"
echo "isolation yardstick, $rooms rooms: median $i s ($(perRoom "$i") us per room)"
echo "median of $pairs paired ratios: $(printf '%s\n' "${ratios[@]}" | median) (target 1.5)"
echo "isolation's cost per room: $(awk -v i="$i" -v p="$p" -v n="$rooms" \
    'BEGIN { printf "%.0f", (i - p) / n * 1e6 }') us (isolation yardstick less the in-process one, $(perRoom "$p") us per room)"

cores=$(nproc)
base=""
for jobs in 1 2 4 8 "$cores"; do
    if [ "$jobs" -gt "$cores" ]; then
        continue
    fi
    times=()
    for _ in 1 2 3; do
        times+=("$(seconds "$out/release/vacuum-eval-coverage" --jobs "$jobs" --rooms $coverageRooms)")
    done
    t=$(printf '%s\n' "${times[@]}" | median)
    base=${base:-$t}
    echo "vacuum-eval-coverage --jobs $jobs, $coverageRooms rooms: median $t s, speed-up $(awk \
        -v b="$base" -v t="$t" -v n="$jobs" 'BEGIN { printf "%.2f (target %.1f)", b / t, 0.7 * n }')"
done
