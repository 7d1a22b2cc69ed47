#!/usr/bin/env bash
# Compares the frame with its yardsticks:
# - instructions executed inside main (callgrind, exact and repeatable) for
#   vacuum and for bench/yardstick.c, the same transcript written in C;
# - heap allocations (valgrind's "total heap usage") for vacuum and for
#   bench/one_line.cpp, a C++ program that only writes one line.
# Fails if vacuum needs more than 1.5 times the yardstick's instructions or
# more allocations than the one-line program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build/bench"
mkdir -p "$out"

cmake -S "$root" -B "$out/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$out/release" --target vacuum >/dev/null
cc -O2 -o "$out/yardstick" "$root/bench/yardstick.c"
c++ -O2 -o "$out/one_line" "$root/bench/one_line.cpp"

vacuum="$out/release/vacuum"
if ! cmp -s <("$vacuum") <("$out/yardstick"); then
    echo "bench: the yardstick's transcript differs from vacuum's" >&2
    exit 1
fi

# Instructions executed inside main, as callgrind counts them.
instructions() {
    valgrind --tool=callgrind --toggle-collect=main --callgrind-out-file="$out/callgrind.out" \
        "$1" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# Heap allocations over the whole process, as memcheck counts them.
allocations() {
    valgrind "$1" 2>&1 >/dev/null | sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' |
        tr -d ,
}

frame=$(instructions "$vacuum")
yardstick=$(instructions "$out/yardstick")
ratio=$(awk -v a="$frame" -v b="$yardstick" 'BEGIN { printf "%.2f", a / b }')
echo "instructions in main: vacuum $frame, C yardstick $yardstick, ratio $ratio (target 1.5)"

frameAllocs=$(allocations "$vacuum")
oneLineAllocs=$(allocations "$out/one_line")
echo "heap allocations: vacuum $frameAllocs, one-line C++ program $oneLineAllocs"

status=0
if awk -v r="$ratio" 'BEGIN { exit !(r > 1.5) }'; then
    echo "bench: vacuum executes more than 1.5 times the yardstick's instructions" >&2
    status=1
fi
if [ "$frameAllocs" -gt "$oneLineAllocs" ]; then
    echo "bench: vacuum allocates more than the one-line program" >&2
    status=1
fi
exit $status
