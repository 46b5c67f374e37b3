#!/usr/bin/env bash
# Checks the step recorder where it once failed in silence: under LC_ALL=C,
# in a folder named with a space, a "#" and an é, it records the same steps
# as the build did; and where it cannot record (a program built without -g),
# gdb exits non-zero and no steps file is left, not even an earlier one.
#
#   usage: web/recorder_test.sh GDB CXX MAIN.CPP STEPS.json
set -euo pipefail
gdb=$1 cxx=$2 source=$3 steps=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=cmake/test-helpers.sh
source "$here/../../cmake/test-helpers.sh"
# record PROGRAM OUT: the recorder's run, under LC_ALL=C.
record() {
    LC_ALL=C HI_THERE_STEPS=$2 "$gdb" -q -nx -batch -x "$here/../record/record_steps.py" "$1"
}

folder="$scratch/a folder # é"
mkdir "$folder"
cp "$source" "$folder/main.cpp"
"$cxx" -std=c++17 -g -O0 -o "$folder/hi-there" "$folder/main.cpp"
record "$folder/hi-there" "$folder/steps.json" >"$scratch/log" 2>&1 ||
    fail "the recorder failed in $folder under LC_ALL=C: $(tail -n 5 "$scratch/log")"
cmp -s "$folder/steps.json" "$steps" ||
    fail "the steps recorded in $folder under LC_ALL=C differ from the build's"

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
