#!/usr/bin/env bash
# Runs the built program as a process in one situation and checks the bytes of
# its standard output, its standard error and its exit status.
#
#   usage: process_test.sh SITUATION [LAUNCHER...] PROGRAM
#
# The situations run the program as a user may: with standard output a file,
# a pipe, closed, full or broken, and so on. The fault situations (see
# can_inject) make the system fail the program's writes or its close.
#
# A launcher, such as valgrind with its options or an emulator, runs the
# program under it with the same checks. TARGET_SYSTEM=Windows in the
# environment expects what a Windows program does: line ends of "\r\n" and, as
# Windows has no SIGPIPE, a broken pipe reported as a write error.
#
# Exit status: 0 passed, 1 failed, 77 skipped (the situation cannot be set up
# here); a tool of the harness that fails is reported as such, never as a
# fault of the program.
set -u

situation=$1
prog=("${@:2}")
text='H,i, ,t,h,e,r,e,!,'
if [ "${TARGET_SYSTEM-}" = Windows ]; then eol=$'\r\n'; else eol=$'\n'; fi

fail() {
    printf 'FAIL (%s): %s\n' "$situation" "$*" >&2
    exit 1
}
skip() {
    printf 'SKIP (%s): %s\n' "$situation" "$*"
    exit 77
}
harness() { fail "the harness could not $*; the program was not tested"; }

for tool in mktemp cmp od cat rm; do
    command -v "$tool" >/dev/null || skip "the harness needs $tool"
done
dir=$(mktemp -d) || harness "make a scratch folder"
trap 'rm -rf "$dir"' EXIT
out=$dir/out
err=$dir/err

# check STATUS STDERR [STDOUT]: the run must have ended with STATUS, written
# STDERR to standard error and, where given, exactly STDOUT to standard output.
# Bytes are compared, not lines, so a stray line end fails too. STDERR is a
# shell pattern, so that '*' can stand for a reason that the platform words.
check() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
    local got
    got=$(cat "$err" && printf x) || harness "read standard error"
    # shellcheck disable=SC2053 # the right side is a pattern
    [[ ${got%x} == $2 ]] || fail "standard error: $(od -An -c "$err")"
    if [ $# -ge 3 ]; then
        cmp -s "$out" <(printf '%s' "$3") ||
            fail "standard output: $(od -An -c "$out")"
    fi
    printf 'ok (%s)\n' "$situation"
}

# Standard output on a pipe whose reader has gone, as descriptor 4: a FIFO is
# opened for reading and writing, opened again for writing alone, and the first
# descriptor closed.
broken_pipe() {
    command -v mkfifo >/dev/null || skip "the harness needs mkfifo"
    mkfifo "$dir/fifo" || harness "make a FIFO"
    exec 3<>"$dir/fifo" || harness "open a FIFO"
    exec 4>"$dir/fifo" || harness "open a FIFO"
    exec 3<&-
}

# Faults injected with strace into the program's system calls on one file.
# A trial on a harmless command tells whether strace can inject here at all
# (installed, allowed to trace, new enough): the shell's cd fails under it.
can_inject() {
    [ "${TARGET_SYSTEM-}" != Windows ] ||
        skip "strace cannot inject faults into a Windows program's calls"
    command -v strace >/dev/null || skip "strace is not installed"
    [ "$(strace -o /dev/null -e inject=chdir:error=EIO -- \
        "$BASH" -c 'cd / 2>/dev/null; echo $?' 2>/dev/null)" = 1 ] ||
        skip "strace cannot inject faults here"
}

# inject CALL ERROR REASON STDOUT: the program's CALL on its output file fails
# with ERROR; it must say REASON and exit 1, having written exactly STDOUT.
inject() {
    can_inject
    # shellcheck disable=SC2094 # -P only names the file whose calls fail
    strace -o /dev/null -P "$out" -e "inject=$1:error=$2" -- \
        "${prog[@]}" >"$out" 2>"$err"
    status=$?
    check 1 "hi-there: write error: $3$eol" "$4"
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
    command -v env >/dev/null || skip "the harness needs env"
    env -i "${prog[@]}" >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdout-full)
    [ -c /dev/full ] || skip "this system has no /dev/full"
    "${prog[@]}" >/dev/full 2>"$err"
    status=$?
    check 1 "hi-there: write error: No space left on device$eol"
    ;;
stdout-closed)
    "${prog[@]}" >&- 2>"$err"
    status=$?
    check 1 "hi-there: write error: Bad file descriptor$eol"
    ;;
sigpipe-default)
    broken_pipe
    # A shell cannot undo a SIGPIPE that was ignored when it started, so make
    # sure that a child of this one gets the default action.
    "$BASH" -c 'kill -s PIPE $$'
    [ $? -eq $((128 + 13)) ] ||
        skip "SIGPIPE was ignored when the harness started; it cannot be reset"
    "${prog[@]}" >&4 2>"$err"
    status=$?
    if [ "${TARGET_SYSTEM-}" = Windows ]; then
        check 1 "hi-there: write error: *$eol"
    else
        # Like any filter, the program is ended by SIGPIPE, silently.
        check $((128 + 13)) ''
    fi
    ;;
sigpipe-ignored)
    broken_pipe
    (trap '' PIPE && exec "${prog[@]}") >&4 2>"$err"
    status=$?
    if [ "${TARGET_SYSTEM-}" = Windows ]; then
        check 1 "hi-there: write error: *$eol"
    else
        check 1 "hi-there: write error: Broken pipe$eol"
    fi
    ;;
close-eio) inject close EIO "Input/output error" "$text" ;;
close-edquot) inject close EDQUOT "Disk quota exceeded" "$text" ;;
write-eio) inject write EIO "Input/output error" '' ;;
short-write)
    # A file-size limit of 5 bytes cuts the write short; the rest then fails.
    # Standard error is a pipe, which the limit does not cut.
    [ "${TARGET_SYSTEM-}" != Windows ] || skip "Windows has no file-size limit"
    command -v prlimit >/dev/null || skip "the harness needs prlimit"
    prlimit --fsize=5 true || harness "set a file-size limit"
    (trap '' XFSZ && exec prlimit --fsize=5 -- "${prog[@]}") 2>&1 >"$out" |
        cat >"$err"
    status=${PIPESTATUS[0]}
    check 1 "hi-there: write error: File too large$eol" "H,i, "
    ;;
stdout-full-stderr-closed)
    # With nowhere to say why, the program must still fail plainly: no crash.
    [ -c /dev/full ] || skip "this system has no /dev/full"
    "${prog[@]}" >/dev/full 2>&-
    status=$?
    : >"$err" # nothing can have reached it
    check 1 ''
    ;;
*)
    fail "no such situation"
    ;;
esac
