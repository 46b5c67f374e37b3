#!/usr/bin/env bash
# Checks that each C++ snippet of the lesson (a ```cpp block) is the code it
# shows, line for line, indentation aside: before the exercises, a run of
# main.cpp's lines; in an exercise's section ("### N. "), a run of the lines
# of that exercise's version of main.cpp, as the build made it. A comment
# that the code lacks, or an edit of main.cpp that the lesson missed, fails.
#
#   usage: tests/lesson_snippets.sh LESSON SOURCE VERSIONS
#
# VERSIONS is the build's exercises folder, which holds N/main.cpp.
set -u
lesson=$1 source=$2 versions=$3

# trimmed FILE: FILE's lines without their leading and trailing blanks.
trimmed() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$1"; }

# holds FILE SNIPPET: FILE has SNIPPET's lines, in a run, indentation aside.
holds() {
    local -a lines part
    mapfile -t lines < <(trimmed "$1")
    mapfile -t part < <(trimmed "$2")
    local start n
    for ((start = 0; start + ${#part[@]} <= ${#lines[@]}; start++)); do
        for ((n = 0; n < ${#part[@]}; n++)); do
            [ "${lines[start + n]}" = "${part[n]}" ] || continue 2
        done
        return 0
    done
    return 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Each snippet into a file of its own, named by its number and the section
# it is in: "main" before the exercises, else the exercise's number.
awk -v out="$scratch" '
    /^## Exercises/ { exercises = 1 }
    /^### [0-9]+[.] / && exercises { section = $2; sub(/[.]$/, "", section) }
    /^## / && !/^## Exercises/ { if (exercises) section = "after" }
    /^```cpp$/ { n++; file = sprintf("%s/%02d-%s", out, n, exercises ? section : "main"); next }
    /^```$/ { file = ""; next }
    file != "" { print > file }
' "$lesson"

problems=
count=0
for snippet in "$scratch"/*; do
    [ -e "$snippet" ] || break
    count=$((count + 1))
    section=${snippet##*-}
    case $section in
    main) code=$source ;;
    after) continue ;; # going further: code of its own, not main.cpp's
    *) code=$versions/$section/main.cpp ;;
    esac
    if [ ! -f "$code" ]; then
        problems+=$'\n'"  snippet ${snippet##*/}: no $code"
    elif ! holds "$code" "$snippet"; then
        problems+=$'\n'"  snippet ${snippet##*/}, which begins \"$(head -n 1 "$snippet")\", is not in $code"
    fi
done
[ "$count" -gt 0 ] || {
    echo "FAIL: $lesson has no C++ snippet" >&2
    exit 1
}
if [ -n "$problems" ]; then
    echo "FAIL: the lesson's snippets are not the code they show:$problems" >&2
    exit 1
fi
echo "ok: the lesson's $count C++ snippets are the code they show"
