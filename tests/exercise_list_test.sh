#!/usr/bin/env bash
# Checks how a list of exercises that is wrong is told when configuring
# (exercises/check.cmake): each case a list with one fault, and what CMake
# must say of it, naming the list's file, the exercise and the field, and
# which exercises it keeps. A list that is not JSON, or not an array, stops
# configuring; an exercise with a fault is left out, the others kept.
#
#   usage: tests/exercise_list_test.sh CMAKE
set -euo pipefail
cmake=${1:?usage: tests/exercise_list_test.sh CMAKE}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=cmake/test-helpers.sh
source "$here/../cmake/test-helpers.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/exercise lists é#.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A whole exercise, numbered 1, and one with a prediction, numbered 2; a
# case's exercise replaces fields of the first.
head='"number": "1", "title": "Five", "task": "Compute factorial(5).",
  "edits": [{"find": "factorial(4);", "replace": "factorial(5);"}]'
whole="$head, \"answer\": {\"stdout\": \"120\\n\", \"status\": 0}"
asks='{"number": "2", "title": "Ask", "task": "Predict.", "edits": [],
  "answer": {"frames": ["f n=1 line 3"]},
  "predict": {"of": "frames", "question": "How many?", "choices": ["1", "2"],
    "right": 0, "why": "One."}}'

# check NAME LIST STATUS KEPT SAID: the list LIST, checked, ends with
# STATUS (0, or 1 where configuring stops), keeps the exercises KEPT and
# says SAID (after the list's file).
check() {
    what=$1
    local list=$2 status=$3 kept=$4 said=$5 file="$scratch/$1.json" out ended=0
    printf '%s\n' "$list" >"$file"
    out=$("$cmake" -DLIST="$file" -P "$here/../exercises/check.cmake" 2>&1) || ended=$?
    out=$(tr -s ' \n' '  ' <<<"$out")
    [ "$ended" -eq "$status" ] || fail "ended with status $ended: $out"
    [[ $out == *"$file$said"* ]] || fail "does not say \"$file$said\": $out"
    if [ "$status" -eq 0 ] && [[ $out != *"kept: $kept "* && $out != *"kept: $kept" ]]; then
        fail "does not keep exactly \"$kept\": $out"
    fi
}

check not-json '[{"number": "1",' 1 "" " is not JSON"
check not-an-array "{$whole}" 1 "" " is not a JSON array of exercises"
check not-an-object "[1, $asks]" 0 2 ": its exercise 1 is left out of this build: not an object"
check no-number '[{"title": "T", "task": "T", "edits": [], "answer": {"frames": []}}]' 0 "" \
    ': its exercise 1 is left out of this build: "number": missing'
check number-twice "[{$whole}, {$whole}]" 0 1 \
    ': its exercise 2 is left out of this build: "number": "1" stands twice in the list'
check no-answer "[{$head}, $asks]" 0 2 ': its exercise 1 is left out of this build: "answer": missing, or not an object'
check no-title "[{${whole/\"title\": \"Five\", /}}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "title": missing, or not a text'
check mistyped-field "[{$whole, \"anwser\": {}}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "anwser": not a field of an exercise'
check answer-of-no-kind "[{${whole/\"stdout\"/\"output\"}}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "answer": none of'
check no-signal "[{${whole/\"stdout\": \"120\\n\"/\"signal\": \"segfault\"}}]" 0 "" \
    ": its exercise 1 is left out of this build: \"answer\": \"signal\" is not a signal's name"
check edits-not-a-list "[{${whole/\[\{\"find\"*\}\]/\"none\"}}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "edits": missing, or not an array'
check empty-find "[{${whole/\"find\": \"factorial(4);\"/\"find\": \"\"}}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "edits" 0: its "find" is missing'
# A warning's name goes into the compiler's flags: nothing else may.
check warning-flags "[{$whole, \"warning\": \"error -o /tmp/x\"}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "warning": not the name of a compiler warning'
check right-past-choices "[{$whole}, ${asks/\"right\": 0/\"right\": 2}]" 0 1 \
    ': its exercise 2 is left out of this build: "predict": "right" is not the index of one of its 2 choices'
check unknown-kind "[{$whole}, ${asks/\"of\": \"frames\"/\"of\": \"colour\"}]" 0 1 \
    ': its exercise 2 is left out of this build: "predict": "of" is not one of'
check one-choice "[{$whole}, ${asks/\"choices\": \[\"1\", \"2\"\]/\"choices\": [\"1\"]}]" 0 1 \
    ': its exercise 2 is left out of this build: "predict": "choices" has fewer than two'
check wrong-of-the-right "[{$whole}, ${asks/\"why\": \"One.\"/\"why\": \"One.\", \"wrong\": {\"0\": \"No.\"}}]" 0 1 \
    ': its exercise 2 is left out of this build: "predict": "wrong" has "0", not the index of a wrong choice'
check wrong-not-text "[{$whole}, ${asks/\"why\": \"One.\"/\"why\": \"One.\", \"wrong\": {\"1\": 2}}]" 0 1 \
    ': its exercise 2 is left out of this build: "predict": "wrong" 1 is not a text'
check input-not-text "[{$whole, \"input\": 5}, $asks]" 0 2 \
    ': its exercise 1 is left out of this build: "input": not a text'
# A why for a wrong choice, by its index, is kept.
what="a why for a wrong choice"
printf '%s\n' "[{$whole}, ${asks/\"why\": \"One.\"/\"why\": \"One.\", \"wrong\": {\"1\": \"Too many.\"}}]" \
    >"$scratch/wrong.json"
out=$("$cmake" -DLIST="$scratch/wrong.json" -P "$here/../exercises/check.cmake" 2>&1)
[[ $out == "kept: 1 2" ]] || fail "$out"
# The lesson's own list is whole.
what="the lesson's list"
out=$("$cmake" -DLIST="$here/../exercises/exercises.json" -P "$here/../exercises/check.cmake" 2>&1)
[[ $out == "kept: 1 2 3 4 5a 5b 6 7 8 9" ]] || fail "$out"
echo "All lists told."
