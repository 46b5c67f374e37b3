#!/usr/bin/env bash
# Holds the test harnesses to programs that are wrong in one way each: each
# harness must pass the real program and reject every wrong one (a harness
# that passes a wrong program passes a broken build). process_test.sh and
# exercise_test.sh get wrong bytes, a line end, a note on standard error and
# a wrong status; tail_call_test.sh gets, for g++, main.cpp built with the
# tail call kept as a call, and for clang, a printArray written as a loop;
# debugger_test.sh, where gdb is here, main.cpp shifted by a line, with
# another text, and a loop.
#
#   usage: tests/harness_test.sh CXX COMPILER-ID SOURCE-FOLDER
set -u
cxx=$1 compiler=$2 source=$3
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=cmake/test-helpers.sh
source "$(dirname "$0")/../cmake/test-helpers.sh"
# build NAME FLAGS... SOURCE: a program, or a failure that says why not.
build() {
    local name=$1
    shift
    "$cxx" -std=c++17 -o "$scratch/$name" "$@" 2>"$scratch/build.log" ||
        fail "the harness test could not build $name: $(cat "$scratch/build.log")"
}
# passes COMMAND...: the harness passes the real program.
passes() {
    "$@" >"$scratch/said" 2>&1 || fail "it fails the real program: $* said $(cat "$scratch/said")"
}
# rejects COMMAND...: the harness fails, not skips, a wrong program.
rejects() {
    "$@" >"$scratch/said" 2>&1
    case $? in
    0) fail "it passes a wrong program: $*" ;;
    77) fail "it skips a wrong program: $* said $(cat "$scratch/said")" ;;
    esac
}

build right -O2 "$source/main.cpp"
text='H,i, ,t,h,e,r,e,!,'
passes bash "$source/tests/process_test.sh" stdout-file "$scratch/right"
passes bash "$source/tests/exercise_test.sh" "$text" 0 "$scratch/right"
for fault in BYTES LINE_END STDERR STATUS; do
    build "$fault" -O2 "-DWRONG_$fault" "$source/tests/wrong_program.cpp"
    rejects bash "$source/tests/process_test.sh" stdout-file "$scratch/$fault"
    rejects bash "$source/tests/process_test.sh" stdout-pipe "$scratch/$fault"
    rejects bash "$source/tests/exercise_test.sh" "$text" 0 "$scratch/$fault"
done
echo "process_test.sh and exercise_test.sh reject wrong bytes, a line end, standard error and status"

# The debugger test: the lesson's gdb session passes main.cpp's Debug build,
# and rejects one with its lines one further down, one with another text,
# and a printArray written as a loop (each a main.cpp, as the session names).
if command -v gdb >/dev/null; then
    mkdir "$scratch/shifted" "$scratch/text" "$scratch/loop"
    { echo; cat "$source/main.cpp"; } >"$scratch/shifted/main.cpp"
    sed 's/"Hi there!"/"Hi there?"/' "$source/main.cpp" >"$scratch/text/main.cpp"
    cp "$source/tests/wrong_program.cpp" "$scratch/loop/main.cpp"
    build debug -O0 -g "$source/main.cpp"
    build shifted-debug -O0 -g "$scratch/shifted/main.cpp"
    build text-debug -O0 -g "$scratch/text/main.cpp"
    build loop-debug -O0 -g -DWRONG_LOOP "$scratch/loop/main.cpp"
    passes bash "$source/tests/debugger_test.sh" gdb "$source/LESSON.md" "$scratch/debug"
    for wrong in shifted text loop; do
        rejects bash "$source/tests/debugger_test.sh" gdb "$source/LESSON.md" \
            "$scratch/$wrong-debug"
    done
    echo "debugger_test.sh rejects a main.cpp shifted by a line, another text and a loop"
else
    echo "no gdb here: debugger_test.sh is not tried"
fi

command -v objdump >/dev/null || {
    echo "SKIP: no objdump (binutils) for tail_call_test.sh"
    exit 77
}
# The wrong build for each: g++'s with the call kept; for clang's, which
# keeps the call, a printArray written as a loop.
case $compiler in
GNU) build wrong-tail -O2 -fno-optimize-sibling-calls "$source/main.cpp" ;;
Clang) build wrong-tail -O2 -DWRONG_LOOP "$source/tests/wrong_program.cpp" ;;
*) fail "no tail call case for the compiler $compiler" ;;
esac
passes bash "$source/tests/tail_call_test.sh" "$compiler" "$scratch/right"
rejects bash "$source/tests/tail_call_test.sh" "$compiler" "$scratch/wrong-tail"
echo "tail_call_test.sh rejects a $compiler build whose listing the lesson does not show"
