#!/usr/bin/env bash
# Times vacuum-grade on a class of 40 submissions, renamed copies of a
# breadth-first strategy (tests/grade_class/bfs.cpp), over 1000 rooms:
# - one submission's build (graded on one room, the reference's room included);
# - the 40 builds (graded on one room each);
# - their evaluation on 1000 rooms, the builds reused;
# - all of it afresh.
# Only reports: timings on a shared machine vary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
mkdir -p "$out"
cmake -S "$root" -B "$out/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
if ! cmake --build "$out/release" --target vacuum-grade -j 8 >"$out/grade-build.log" 2>&1; then
    cat "$out/grade-build.log" >&2
    exit 1
fi
grade="$out/release/vacuum-grade"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for i in $(seq -w 1 40); do
    cp "$root/tests/grade_class/bfs.cpp" "$work/student$i.cpp"
done

# Runs vacuum-grade with the arguments and prints the seconds it took; exit
# status 3 (some room not ok) counts as a run.
timed() {
    local start end status=0
    start=$(date +%s.%N)
    "$grade" "$@" >/dev/null 2>"$work/stderr" || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
        echo "bench: vacuum-grade failed with status $status:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

one=$(timed --out "$work/one" --rooms 1 "$work/student01.cpp")
builds=$(timed --out "$work/class" --rooms 1 "$work"/student*.cpp)
evaluation=$(timed --out "$work/class" --rooms 1000 "$work"/student*.cpp)
all=$(timed --out "$work/fresh" --rooms 1000 "$work"/student*.cpp)

printf 'cores: %s\n' "$(nproc)"
printf 'one submission built (and graded on 1 room): %6.2f s\n' "$one"
printf '40 submissions built (and graded on 1 room):  %6.2f s\n' "$builds"
printf '41 evaluations of 1000 rooms, builds reused:  %6.2f s\n' "$evaluation"
printf 'all of it afresh, 1000 rooms:                 %6.2f s\n' "$all"
