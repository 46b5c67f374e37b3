#!/usr/bin/env bash
# Measures the step recorder on main.cpp, on the small programs of
# web/programs/ (long_count among them, which the record stops at 2,000
# steps), and on recursions 10 to 1,000,000 calls deep: for each, the steps recorded, the recorder's time per step (the
# median of RUNS recordings, gdb's start-up included, so a short run's
# figure is mostly that), the size of its steps as JSON gzipped at level 9,
# and the size of its page in one file, as a WASI build made it (BUILD, by
# default build-ci/wasi, which `cmake --workflow --preset wasi` makes; "-"
# where it has none).
#
#   usage: bench/recorder.sh [--runs N] [--build BUILD]      (default 3 runs)
#
# Needs g++ (or CXX), gdb with Python and gzip.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
build="build-ci/wasi"
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2 && shift 2 ;;
    --build) build=$2 && shift 2 ;;
    *) echo "usage: bench/recorder.sh [--runs N] [--build BUILD]" >&2 && exit 2 ;;
    esac
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cxx=${CXX:-g++}

# Recursions 10, 100, 1,000 and 1,000,000 calls deep, for the time per step
# at each depth (the deeper ones stopped at the step limit, the deepest run
# on to its end past it).
for depth in 10 100 1000 1000000; do
    printf '%s\n' '#include <iostream>' 'int down(int n)' '{' '    if (n == 0) {' \
        '        return 0;' '    }' '    return 1 + down(n - 1);' '}' 'int main()' '{' \
        "    std::cout << down($depth) << '\\n';" '    return 0;' '}' >"$scratch/deep_$depth.cpp"
done

printf '%-16s %6s %10s %10s %12s %10s\n' program steps "ms total" "ms/step" "gzipped, B" "page, B"
for source in main.cpp web/programs/*.cpp "$scratch"/deep_*.cpp; do
    name=$(basename "$source" .cpp)
    "$cxx" -std=c++17 -g -O0 -o "$scratch/$name" "$source"
    # NAME.input, beside NAME.cpp, is what it reads, as the build has it.
    input=${source%.cpp}.input
    [ -f "$input" ] || input=
    times=()
    for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        HI_THERE_STEPS=$scratch/$name.json HI_THERE_INPUT=$input \
            gdb -q -nx -batch -x web/record/record_steps.py \
            "$scratch/$name" >"$scratch/$name.log" 2>&1 ||
            { echo "the recorder failed on $source:" >&2; tail -n 5 "$scratch/$name.log" >&2; exit 1; }
        times+=($((($(date +%s%N) - start) / 1000000)))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    steps=$(HI_THERE_JSON=$scratch/$name.json gdb -q -nx -batch -ex \
        'python import json, os; print(len(json.load(open(os.environ["HI_THERE_JSON"]))))')
    size=$(gzip -9c "$scratch/$name.json" | wc -c)
    page=$build/web-build/programs/$name/$name.html
    [ "$name" != main ] || page=$build/web/hi-there.html
    page_size=-
    [ ! -f "$page" ] || page_size=$(wc -c <"$page")
    printf '%-16s %6d %10d %10.1f %12d %10s\n' "$name" "$steps" "$median" \
        "$(echo "$median / $steps" | bc -l)" "$size" "$page_size"
done
