#!/usr/bin/env bash
# Runs the README's debugger session on a Debug build of the program and checks
# that it shows what the README says it shows: ten printArray frames, x = 9 at
# the top down to x = 0, above main. The commands are the README's own lines
# that begin "(gdb) ", and the backtrace that gdb prints must be the one the
# README shows, addresses and folders aside; so the two cannot drift apart.
#
#   usage: debugger_test.sh README PROGRAM
#
# Exit status: 0 passed, 1 failed, 77 skipped (no gdb here).
set -u
readme=$1
program=$2

fail() {
    printf 'FAIL (debugger): %s\n' "$*" >&2
    exit 1
}
command -v gdb >/dev/null || {
    echo "SKIP (debugger): gdb is not installed"
    exit 77
}

# The session in the README: its commands and the frames it shows.
commands=()
while IFS= read -r line; do
    commands+=(-ex "$line")
done < <(sed -n 's/^(gdb) //p' "$readme")
[ ${#commands[@]} -gt 0 ] || fail "$readme shows no (gdb) commands"
shown=$(grep '^#[0-9]' "$readme") || fail "$readme shows no backtrace"

# Addresses and the folder that main.cpp is in differ from one machine to the
# next; nothing else may.
normalise() { sed -E 's/0x[0-9a-f]+/ADDRESS/g; s#[^ ]*/main\.cpp#main.cpp#g'; }

output=$(gdb -q -nx -batch "${commands[@]}" "$program" 2>&1) ||
    fail "gdb failed: $output"
frames=$(grep '^#[0-9]' <<<"$output")

# The recursion itself, whatever the README says: x from 9 down to 0, then main.
expected=$(for x in 9 8 7 6 5 4 3 2 1 0; do echo "printArray x=$x"; done
    echo main)
got=$(sed -E 's/^#[0-9]+ +(0x[0-9a-f]+ in )?//' <<<"$frames" |
    sed -E 's/^(printArray) \(.*, x=([0-9]+)\).*/\1 x=\2/; s/^main \(\).*/main/')
[ "$got" = "$expected" ] ||
    fail "the frames are not ten calls of printArray above main: $frames"

[ "$(normalise <<<"$frames")" = "$(normalise <<<"$shown")" ] ||
    fail "the backtrace differs from the one $readme shows:
$frames"
echo "ok (debugger): ten printArray frames, x = 9 down to 0, above main"
