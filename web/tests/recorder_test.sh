#!/usr/bin/env bash
# Checks the step recorder where it once failed in silence: under LC_ALL=C,
# in a folder named with a space, a "#" and an é, it records the same steps
# as the build did; a line that never ends stops the record after its time
# (2 seconds here, 10 in the build), which says so; a recursion a million
# deep is recorded to the step limit, folded, and run on to its end; and
# where it cannot record (a program built
# without -g), gdb exits non-zero and no steps file is left, not even an
# earlier one.
#
#   usage: web/tests/recorder_test.sh GDB CXX MAIN.CPP STEPS.json
set -euo pipefail
gdb=$1 cxx=$2 source=$3 steps=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=cmake/test-helpers.sh
source "$here/../../cmake/test-helpers.sh"
# record PROGRAM OUT [RUN]: the recorder's run, under LC_ALL=C, with how the
# run ended in RUN if given; given up after 180 s (a run past the step limit
# may go on for 60).
record() {
    LC_ALL=C HI_THERE_STEPS=$2 HI_THERE_RUN=${3-} timeout 180 "$gdb" -q -nx -batch \
        -x "$here/../record/record_steps.py" "$1"
}

folder="$scratch/a folder # é"
mkdir "$folder"
cp "$source" "$folder/main.cpp"
"$cxx" -std=c++17 -g -O0 -o "$folder/hi-there" "$folder/main.cpp"
record "$folder/hi-there" "$folder/steps.json" >"$scratch/log" 2>&1 ||
    fail "the recorder failed in $folder under LC_ALL=C: $(tail -n 5 "$scratch/log")"
cmp -s "$folder/steps.json" "$steps" ||
    fail "the steps recorded in $folder under LC_ALL=C differ from the build's"

# A loop on one line: the step at it never ends.
printf '%s\n' 'int main()' '{' '    int n = 0;' '    while (n >= 0) { n = n * 1; }' \
    '    return n;' '}' >"$scratch/forever.cpp"
"$cxx" -std=c++17 -g -O0 -o "$scratch/forever" "$scratch/forever.cpp"
HI_THERE_STEP_SECONDS=2 record "$scratch/forever" "$scratch/forever.json" \
    "$scratch/forever.run.json" >"$scratch/log" 2>&1 ||
    fail "the recorder failed on a line that never ends: $(tail -n 5 "$scratch/log")"
grep -q '"stopped": *"line never ends", *"seconds": *2' "$scratch/forever.run.json" ||
    fail "a line that never ends is not said to: $(cat "$scratch/forever.run.json")"

# A recursion a million calls deep: its record stops at the step limit, in
# seconds, however deep, and the run goes on past it to its end, as a native
# run of the same build ends: killed by SIGSEGV, its calls under way counted.
printf '%s\n' 'int down(int n)' '{' '    if (n == 0) {' '        return 0;' '    }' \
    '    return 1 + down(n - 1);' '}' 'int main()' '{' '    return down(1000000) > 0 ? 0 : 1;' \
    '}' >"$scratch/deep.cpp"
"$cxx" -std=c++17 -g -O0 -o "$scratch/deep" "$scratch/deep.cpp"
record "$scratch/deep" "$scratch/deep.json" "$scratch/deep.run.json" >"$scratch/log" 2>&1 ||
    fail "the recorder failed on a deep recursion: $(tail -n 5 "$scratch/log")"
native=0
"$scratch/deep" || native=$?
if ! grep -qE '"stopped": *"step limit", *"steps": *2000, *"then": *\{"signal": *"SIGSEGV", *"status": *139, *"calls": *[0-9]{5,}\}' \
    "$scratch/deep.run.json" || [ "$native" -ne 139 ]; then
    fail "a deep recursion's record ends $(cat "$scratch/deep.run.json"), its native run $native"
fi
# The deepest steps fold all but the newest 20 frames and the oldest 2.
grep -qE '"folded":\{"at":20,"frames":9[0-9]{2}\}' "$scratch/deep.json" ||
    fail "a deep recursion's steps fold no frames"

printf 'int main() { return 0; }\n' >"$scratch/other.cpp"
"$cxx" -O0 -o "$scratch/other" "$scratch/other.cpp"
echo '[]' >"$scratch/stale.json"
if record "$scratch/other" "$scratch/stale.json" >"$scratch/log" 2>&1; then
    fail "the recorder exited 0 with nothing to record"
fi
grep -q 'main has no line information' "$scratch/log" ||
    fail "the recorder failed for another reason: $(tail -n 5 "$scratch/log")"
[ ! -e "$scratch/stale.json" ] || fail "a failed recording left the earlier steps"
echo "The recorder records under LC_ALL=C in $folder, and fails aloud."
