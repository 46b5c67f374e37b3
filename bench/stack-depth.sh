#!/usr/bin/env bash
# Measures how long a text the recursive printArray can print before it runs
# out of stack. It builds main.cpp's printArray as the Debug build has it
# (no optimisation, so one stack frame per call) into a driver that prints a
# text of N characters to /dev/null, then finds the length where runs start
# to crash. The limit moves a little from run to run, as the system places
# the stack at a random address with the environment above it, so it is
# given as a range: the longest text that every one of the trials printed,
# and the shortest that none did.
#
#   usage: bench/stack-depth.sh [--trials N]      (default 20 trials)
#
# Needs a C++17 compiler (c++, or CXX). The stack size is the shell's
# `ulimit -s`.
set -euo pipefail
cd "$(dirname "$0")/.."
trials=20
while [ $# -gt 0 ]; do
    case $1 in
    --trials) trials=$2 && shift 2 ;;
    *) echo "usage: bench/stack-depth.sh [--trials N]" >&2 && exit 2 ;;
    esac
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/driver.cpp" <<'EOF'
// Prints a text of argv[1] characters with printArray.
#include <cstdlib>
#include <vector>
void printArray(char* str, int x);
int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    std::vector<char> text(std::strtoul(argv[1], nullptr, 10) + 1, 'a');
    text.back() = '\0';
    printArray(text.data(), 0);
    return 0;
}
EOF
"${CXX:-c++}" -std=c++17 -O0 -g -Dmain=hiThereMain -c main.cpp \
    -o "$scratch/printer.o"
"${CXX:-c++}" -std=c++17 -O0 -g "$scratch/driver.cpp" "$scratch/printer.o" \
    -o "$scratch/driver"

# A crash is the answer sought, so the shell is kept from reporting it.
runs() { { "$scratch/driver" "$1" >/dev/null; } 2>/dev/null; }
# ran N: how many of the trials printed N characters, into printed[N]. Each
# length is tried once, so that the summary and the table below it say the
# same of it (a second set of trials may differ, as the stack's place does).
declare -A printed
ran() {
    local count=0 i
    if [ -z "${printed[$1]-}" ]; then
        for ((i = 0; i < trials; i++)); do
            if runs "$1"; then count=$((count + 1)); fi
        done
        printed[$1]=$count
    fi
}

# A length that crashes, by doubling; then the edge, by bisection.
low=1000 high=2000
while runs "$high"; do
    low=$high high=$((high * 2))
    [ "$high" -lt 1000000000 ] || {
        echo "stack-depth: printed 1e9 characters without running out" >&2
        exit 1
    }
done
while [ $((high - low)) -gt 100 ]; do
    middle=$(((low + high) / 2))
    if runs "$middle"; then low=$middle; else high=$middle; fi
done
# Outwards from the edge in steps of 100 characters, from the hundreds on
# either side of it, to lengths that every trial printed and that none did.
always=$((low / 100 * 100))
while ran "$always" && [ "${printed[$always]}" -ne "$trials" ]; do
    always=$((always - 100))
done
never=$(((high + 99) / 100 * 100))
while ran "$never" && [ "${printed[$never]}" -ne 0 ]; do never=$((never + 100)); done

# Every length between, tried once. The summary's longest length that all
# trials printed is the last of those that did, up from the edge, so that
# the table between it and the shortest that none printed holds neither.
unbroken=true
for ((n = always + 100; n < never; n += 100)); do
    ran "$n"
    if $unbroken && [ "${printed[$n]}" -eq "$trials" ]; then
        always=$n
    else
        unbroken=false
    fi
done
# And the shortest that none printed, the first of those down from the top
# that no trial printed.
while [ $((never - 100)) -gt "$always" ] && [ "${printed[$((never - 100))]}" -eq 0 ]; do
    never=$((never - 100))
done

printf 'stack: %s KiB (ulimit -s)\n' "$(ulimit -s)"
printf 'printed in all %d trials: %d characters\n' "$trials" "$always"
printf 'printed in none of %d trials: %d characters\n' "$trials" "$never"
for ((n = always + 100; n < never; n += 100)); do
    printf '  %d characters: printed in %d of %d trials\n' "$n" "${printed[$n]}" "$trials"
done
