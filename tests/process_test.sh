#!/usr/bin/env bash
# Runs the built program as a process in one situation and checks the bytes of
# its standard output, its standard error and its exit status.
#
#   usage: process_test.sh SITUATION [LAUNCHER...] PROGRAM
#
# A launcher, such as valgrind with its options, runs the program under it
# with the same checks.
set -u

situation=$1
prog=("${@:2}")
text='H,i, ,t,h,e,r,e,!,'

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$dir/out
err=$dir/err

fail() {
    printf 'FAIL (%s): %s\n' "$situation" "$*" >&2
    exit 1
}

# check STATUS STDERR [STDOUT]: the run must have ended with STATUS, written
# exactly STDERR to standard error and, where given, STDOUT to standard output.
# Bytes are compared, not lines, so a stray line end fails too.
check() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
    cmp -s "$err" <(printf '%s' "$2") ||
        fail "standard error: $(od -An -c "$err")"
    if [ $# -ge 3 ]; then
        cmp -s "$out" <(printf '%s' "$3") ||
            fail "standard output: $(od -An -c "$out")"
    fi
    printf 'ok (%s)\n' "$situation"
}

# Standard output on a pipe whose reader has gone: a FIFO is opened for reading
# and writing, opened again for writing alone, and the first descriptor closed.
broken_pipe() {
    mkfifo "$dir/fifo" || fail "cannot make a FIFO"
    exec 3<>"$dir/fifo"
    exec 4>"$dir/fifo"
    exec 3<&-
}

case $situation in
stdout-file)
    "${prog[@]}" >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdout-pipe)
    "${prog[@]}" 2>"$err" | cat >"$out"
    status=${PIPESTATUS[0]}
    check 0 '' "$text"
    ;;
arguments)
    "${prog[@]}" --help -n 'two words' '' >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdin-data)
    "${prog[@]}" <<<'some input' >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdin-closed)
    "${prog[@]}" <&- >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
empty-environment)
    env -i "${prog[@]}" >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdout-full)
    "${prog[@]}" >/dev/full 2>"$err"
    status=$?
    check 1 $'hi-there: write error: No space left on device\n'
    ;;
stdout-closed)
    "${prog[@]}" >&- 2>"$err"
    status=$?
    check 1 $'hi-there: write error: Bad file descriptor\n'
    ;;
sigpipe-default)
    # Like any filter, the program is ended by SIGPIPE, silently (128 + 13).
    broken_pipe
    env --default-signal=PIPE "${prog[@]}" >&4 2>"$err"
    status=$?
    check 141 ''
    ;;
sigpipe-ignored)
    broken_pipe
    env --ignore-signal=PIPE "${prog[@]}" >&4 2>"$err"
    status=$?
    check 1 $'hi-there: write error: Broken pipe\n'
    ;;
*)
    fail "no such situation"
    ;;
esac
