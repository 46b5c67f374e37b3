#!/usr/bin/env bash
# Measures the step recorder on main.cpp, on the small programs of
# web/programs/ and on a long loop that the record stops at 2,000 steps: for
# each, the steps recorded, the recorder's time per step (the
# median of RUNS recordings, gdb's start-up included, so a short run's
# figure is mostly that), and the size of its steps as the page carries
# them (JSON, gzipped at level 9, as build.mjs packs them).
#
#   usage: bench/recorder.sh [--runs N]      (default 3 runs)
#
# Needs g++ (or CXX), gdb with Python and gzip.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2 && shift 2 ;;
    *) echo "usage: bench/recorder.sh [--runs N]" >&2 && exit 2 ;;
    esac
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cxx=${CXX:-g++}

# And a run that the record stops at its 2,000 steps: a long loop.
printf '%s\n' '// A long loop.' 'int main()' '{' '    long total = 0;' \
    '    for (int i = 0; i < 100000; ++i) {' '        total += i;' '    }' \
    '    return total > 0 ? 0 : 1;' '}' >"$scratch/long-loop.cpp"
printf '%-16s %6s %10s %10s %12s\n' program steps "ms total" "ms/step" "gzipped, B"
for source in main.cpp web/programs/*.cpp "$scratch/long-loop.cpp"; do
    name=$(basename "$source" .cpp)
    "$cxx" -std=c++17 -g -O0 -o "$scratch/$name" "$source"
    times=()
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        HI_THERE_STEPS=$scratch/$name.json gdb -q -nx -batch -x web/record_steps.py \
            "$scratch/$name" >"$scratch/$name.log" 2>&1 ||
            { echo "the recorder failed on $source:" >&2; tail -n 5 "$scratch/$name.log" >&2; exit 1; }
        times+=($((($(date +%s%N) - start) / 1000000)))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    steps=$(HI_THERE_JSON=$scratch/$name.json gdb -q -nx -batch -ex \
        'python import json, os; print(len(json.load(open(os.environ["HI_THERE_JSON"]))))')
    size=$(gzip -9c "$scratch/$name.json" | wc -c)
    printf '%-16s %6d %10d %10.1f %12d\n' "$name" "$steps" "$median" \
        "$(echo "$median / $steps" | bc -l)" "$size"
done
