#!/usr/bin/env bash
# Checks that every line of main.cpp that the lesson names ("line 49",
# "main.cpp:45") is one the lesson can mean: printArray's base case, a call
# of printArray, or the closing brace right after one (where clang's finish
# stops). Shifting main.cpp by a line, or a stale number in the picture or
# the prose, fails it.
#
#   usage: tests/lesson_lines.sh LESSON SOURCE
set -u
lesson=$1 source=$2
named=$(grep -oE '(line |main\.cpp:)[0-9]+' "$lesson" | grep -oE '[0-9]+$' | sort -nu)
[ -n "$named" ] || {
    echo "FAIL: $lesson names no line of main.cpp" >&2
    exit 1
}
call='printArray\((str|myString),'
problems=
for number in $named; do
    text=$(sed -n "${number}p" "$source")
    before=$(sed -n "$((number - 1))p" "$source")
    if ! grep -qE "if \(str\[x\] == '\\\\0'\)|$call" <<<"$text" &&
        ! { [ "$text" = "}" ] && grep -qE "$call" <<<"$before"; }; then
        problems+=$'\n'"  line $number: \"$text\""
    fi
done
if [ -n "$problems" ]; then
    echo "FAIL: the lesson names lines of main.cpp that are not the base case," \
        "a call of printArray or the brace after one:$problems" >&2
    exit 1
fi
echo "ok: the lesson's line numbers ($(paste -sd, <<<"$named")) are main.cpp's"
