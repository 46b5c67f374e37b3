#!/usr/bin/env bash
# Checks one exercise's answer as the lesson gives it (and any program's run
# as simply told, such as the unwind test's): the edited program, built,
# writes STDOUT exactly (unless given as -, for a run whose bytes vary)
# and nothing on standard error, and ends with STATUS (139: killed by
# SIGSEGV); or, with --no-build, the edited main.cpp does not compile, and
# the compiler's message holds MESSAGE.
#
#   usage: tests/exercise_test.sh STDOUT STATUS PROGRAM...   (PROGRAM under
#                                                           its emulator)
#          tests/exercise_test.sh --no-build MESSAGE FOLDER COMPILER ARGUMENT...
#            (the compiler is run in FOLDER on its main.cpp, so that the
#            message names main.cpp and no path of this machine)
set -u
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=cmake/test-helpers.sh
source "$(dirname "$0")/../cmake/test-helpers.sh"

if [ "${1-}" = --no-build ]; then
    message=$2 folder=$3
    shift 3
    if (cd "$folder" && "$@" main.cpp) >"$scratch/out" 2>&1; then
        fail "the edited main.cpp compiled: $*"
    fi
    grep -qF -- "$message" "$scratch/out" ||
        fail "the compiler's message lacks \"$message\": $(cat "$scratch/out")"
    echo "does not compile, as the answer says:"
    cat "$scratch/out"
    exit 0
fi

expected=$1 want=$2
shift 2
"$@" </dev/null >"$scratch/out" 2>"$scratch/err"
status=$?
[ "$status" = "$want" ] || fail "status $status, not $want; stderr: $(cat "$scratch/err")"
[ "$expected" = - ] || [ ! -s "$scratch/err" ] || fail "standard error: $(cat "$scratch/err")"
if [ "$expected" != - ]; then
    printf '%s' "$expected" >"$scratch/expected"
    cmp -s "$scratch/out" "$scratch/expected" ||
        fail "wrote $(od -c "$scratch/out" | head -n 5), not $expected"
fi
echo "status $status, as the answer says"
