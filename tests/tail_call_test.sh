#!/usr/bin/env bash
# Checks what the lesson says each compiler makes of printArray's tail call
# in a Release build, by its objdump listing, as the lesson shows the command:
# g++ turns the call into a jump back inside printArray (a loop), with no call
# of itself left; clang keeps the call.
#
#   usage: tests/tail_call_test.sh GNU|Clang PROGRAM
set -u
compiler=$1 program=$2
command -v objdump >/dev/null || {
    echo "SKIP: no objdump (binutils) to list the program"
    exit 77
}
listing=$(objdump -d -C --no-show-raw-insn "$program" |
    awk '/<printArray\(char\*, int\)>:/,/^$/')
[ -n "$listing" ] || {
    echo "FAIL: objdump lists no printArray(char*, int) in $program" >&2
    exit 1
}
calls=$(grep -c 'call.*<printArray(char\*, int)>' <<<"$listing")
loops=$(grep -cE 'j[a-z]+ +[0-9a-f]+ <printArray\(char\*, int\)\+0x' <<<"$listing")
case $compiler in
GNU)
    if [ "$calls" -ne 0 ] || [ "$loops" -eq 0 ]; then
        printf 'FAIL: g++ left %s calls of printArray and %s jumps inside it:\n%s\n' \
            "$calls" "$loops" "$listing" >&2
        exit 1
    fi
    echo "g++: no call of printArray in printArray, and $loops jumps back inside it"
    ;;
Clang)
    [ "$calls" -gt 0 ] || {
        printf 'FAIL: clang left no call of printArray:\n%s\n' "$listing" >&2
        exit 1
    }
    echo "clang: printArray still calls itself ($calls call)"
    ;;
*)
    echo "FAIL: the lesson says nothing of $compiler" >&2
    exit 1
    ;;
esac
