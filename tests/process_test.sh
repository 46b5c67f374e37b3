#!/usr/bin/env bash
# Runs the built program as a process in one situation and checks the bytes of
# its standard output, its standard error and its exit status.
#
#   usage: process_test.sh SITUATION [LAUNCHER...] PROGRAM
#
# The situations run the program as a user may: with standard output a file,
# a pipe, a terminal, closed, full or broken, with input it must not read, and
# so on. The fault situations (see can_inject) make the system fail the
# program's writes or its close.
#
# A launcher, such as valgrind with its options or an emulator, runs the
# program under it with the same checks. TARGET_SYSTEM=Windows in the
# environment expects what a Windows program does: line ends of "\r\n" and, as
# Windows has no SIGPIPE, a broken pipe reported as a write error.
# TARGET_SYSTEM=WASI expects what a WASI program under node does: no signals
# either, so a broken pipe is the "Broken pipe" write error; and its system
# calls are node's.
#
# The environment names the test helpers, built for the target: REASONS, a
# file of lines "ENAME reason" in the target C library's words, which the
# expected messages are made of; PTY_RUN, the pseudo-terminal runner, run
# under HELPER_EMULATOR's words if any; and STDOUT_WATCH, the library that
# watches standard output after its close.
#
# Exit status: 0 passed, 1 failed, 77 skipped (the situation cannot be set up
# on this platform). A tool or helper that the harness needs and cannot find
# or run is a failure that names it, never a skip, and never blamed on the
# program.
set -u

# The situations, by the label of their tests: tests/CMakeLists.txt reads
# these lines to make one test of each. The watch situation takes a program
# linked dynamically against glibc.
# shellcheck disable=SC2034 # read by tests/CMakeLists.txt
situations_process="stdout-file stdout-pipe stdout-terminal stdout-terminal-gone arguments stdin-data stdin-open-pipe stdin-closed empty-environment stdout-full stdout-closed sigpipe-default sigpipe-ignored"
# shellcheck disable=SC2034
situations_fault="close-eio close-edquot write-eio short-write stdout-full-stderr-closed one-write"
# shellcheck disable=SC2034
situations_watch="stdout-unused-after-close"

what=$1
prog=("${@:2}")
text='H,i, ,t,h,e,r,e,!,'
if [ "${TARGET_SYSTEM-}" = Windows ]; then eol=$'\r\n'; else eol=$'\n'; fi

# shellcheck source=cmake/test-helpers.sh
source "$(dirname "$0")/../cmake/test-helpers.sh"
harness() { fail "the harness could not $*; the program was not tested"; }
needs() { # needs TOOL...: each must be on PATH
    local tool
    for tool; do
        command -v "$tool" >/dev/null || harness "find $tool on PATH"
    done
}

needs mktemp cmp od cat rm
# The scratch folder by its resolved path, which is how strace names it.
dir=$(mktemp -d) || harness "make a scratch folder"
trap 'rm -rf "$dir"' EXIT
dir=$(cd "$dir" && pwd -P) || harness "resolve the scratch folder's path"
out=$dir/out
err=$dir/err

# write_error ENAME: sets $message to the line that the program must write for
# a write error ENAME, in the target C library's words.
write_error() {
    [ -f "${REASONS-}" ] ||
        harness "read the reasons file REASONS (${REASONS-unset})"
    local name words
    while read -r name words; do
        if [ "$name" = "$1" ]; then
            # A Windows helper ends its lines in "\r\n".
            message="hi-there: write error: ${words%$'\r'}$eol"
            return
        fi
    done <"$REASONS"
    harness "find the reason for $1 in $REASONS"
}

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
    printf 'ok (%s)\n' "$what"
}

# Standard output on a pipe whose reader has gone, as descriptor 4: a FIFO is
# opened for reading and writing, opened again for writing alone, and the first
# descriptor closed.
broken_pipe() {
    needs mkfifo
    mkfifo "$dir/fifo" || harness "make a FIFO"
    exec 3<>"$dir/fifo" || harness "open a FIFO"
    exec 4>"$dir/fifo" || harness "open a FIFO"
    exec 3<&-
}

# The run must have failed with the write error of a broken pipe: in the
# target C library's words for EPIPE, or on Windows in words that vary.
check_broken_pipe_error() {
    if [ "${TARGET_SYSTEM-}" = Windows ]; then
        check 1 "hi-there: write error: *$eol"
    else
        write_error EPIPE
        check 1 "$message"
    fi
}

# Faults injected with strace into the program's system calls on one file.
# A trial on a harmless command tells whether strace can inject here at all
# (installed, allowed to trace, new enough): the shell's cd fails under it.
can_trace() {
    case ${TARGET_SYSTEM-} in
    Linux | WASI) ;; # WASI: node's calls on Linux, for the program
    *) skip "strace traces Linux programs, not ${TARGET_SYSTEM-unknown} ones" ;;
    esac
    command -v strace >/dev/null || skip "strace is not installed"
    [ "$(strace -o /dev/null -e inject=chdir:error=EIO -- \
        "$BASH" -c 'cd / 2>/dev/null; echo $?' 2>/dev/null)" = 1 ] ||
        skip "strace cannot inject faults here"
}

# inject CALL ENAME STDOUT: the program's CALL on its output file fails with
# ENAME; it must say why and exit 1, having written exactly STDOUT. Node, under
# which a WASI program runs, writes with writev.
inject() {
    can_trace
    local calls=$1
    [ "$calls,${TARGET_SYSTEM-}" != write,WASI ] || calls=write,writev
    # shellcheck disable=SC2094 # -P only names the file whose calls fail
    strace -f -o /dev/null -P "$out" -e "inject=$calls:error=$2" -- \
        "${prog[@]}" >"$out" 2>"$err"
    status=$?
    write_error "$2"
    check 1 "$message" "$3"
}

# The pseudo-terminal runner, where the platform has one.
pty_run() {
    [ "${TARGET_SYSTEM-}" != Windows ] ||
        skip "a Windows program's standard output is not a Unix terminal"
    [ -x "${PTY_RUN-}" ] ||
        harness "run the terminal helper PTY_RUN (${PTY_RUN-unset})"
    local emulator=()
    read -r -a emulator <<<"${HELPER_EMULATOR-}"
    # bash 3.2 (macOS's) calls an empty array unbound under set -u.
    ${emulator[@]+"${emulator[@]}"} "$PTY_RUN" "$@"
}

case $what in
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
stdout-terminal)
    pty_run "${prog[@]}" >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdout-terminal-gone)
    # A terminal whose other side has been closed fails every write.
    pty_run --gone "${prog[@]}" >"$out" 2>"$err"
    status=$?
    write_error EIO
    check 1 "$message" ''
    ;;
arguments)
    "${prog[@]}" --help -n 'two words' '' >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdin-data)
    # The program must leave its input unread: a file shared with the next
    # command, at a shared offset, shows it, as the next command reads it all.
    printf 'some input\nand more\n' >"$dir/in" || harness "write a file"
    { "${prog[@]}" >"$out" 2>"$err"; status=$?; cat >"$dir/rest"; } <"$dir/in"
    cmp -s "$dir/in" "$dir/rest" ||
        fail "the program read its standard input: left $(od -An -c "$dir/rest")"
    check 0 '' "$text"
    ;;
stdin-open-pipe)
    # Standard input a pipe that never ends: a program that reads it would
    # wait for ever, so the run has a time limit of its own, 30 s, kept by
    # polling (macOS has no timeout command; and a watchdog subshell, killed
    # early, would run this shell's EXIT trap).
    needs mkfifo sleep
    mkfifo "$dir/fifo" || harness "make a FIFO"
    exec 3<>"$dir/fifo" || harness "open a FIFO"
    "${prog[@]}" <&3 >"$out" 2>"$err" &
    program=$!
    tenths=0
    while kill -0 "$program" 2>/dev/null; do
        if [ "$tenths" -ge 300 ]; then
            kill -KILL "$program"
            wait "$program"
            fail "the program waited for its standard input"
        fi
        sleep 0.1 || harness "sleep for a tenth of a second"
        tenths=$((tenths + 1))
    done
    wait "$program"
    status=$?
    check 0 '' "$text"
    ;;
stdin-closed)
    "${prog[@]}" <&- >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
empty-environment)
    needs env
    # A Windows program keeps wine's prefix, which wine would otherwise make
    # anew in the user's home folder; nothing else.
    keep=()
    if [ "${TARGET_SYSTEM-}" = Windows ] && [ -n "${WINEPREFIX-}" ]; then
        keep=("WINEPREFIX=$WINEPREFIX")
    fi
    env -i ${keep[@]+"${keep[@]}"} "${prog[@]}" >"$out" 2>"$err"
    status=$?
    check 0 '' "$text"
    ;;
stdout-full)
    [ -c /dev/full ] || skip "this system has no /dev/full"
    "${prog[@]}" >/dev/full 2>"$err"
    status=$?
    write_error ENOSPC
    check 1 "$message"
    ;;
stdout-closed)
    "${prog[@]}" >&- 2>"$err"
    status=$?
    write_error EBADF
    check 1 "$message"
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
    case ${TARGET_SYSTEM-} in
    Windows | WASI) check_broken_pipe_error ;; # no signals there
    *) check $((128 + 13)) '' ;; # like any filter, ended by SIGPIPE, silently
    esac
    ;;
sigpipe-ignored)
    broken_pipe
    (trap '' PIPE && exec "${prog[@]}") >&4 2>"$err"
    status=$?
    check_broken_pipe_error
    ;;
one-write)
    # The 18 bytes reach standard output in one write, so that runs sharing
    # a pipe never interleave (a write of at most PIPE_BUF bytes is atomic).
    can_trace
    # shellcheck disable=SC2094 # -P only names the file whose calls are shown
    strace -f -o "$dir/calls" -e trace=write,writev,pwrite64,pwritev \
        -e signal=none -P "$out" -- "${prog[@]}" >"$out" 2>"$err"
    status=$?
    # Calls that wrote nothing (node's WASI makes one) carry no bytes.
    writes=$(grep -cE '^[0-9 ]*[a-z0-9]+\(.*\) += [1-9][0-9]*$' "$dir/calls")
    [ "$writes" -eq 1 ] ||
        fail "$writes writes to standard output, not 1: $(cat "$dir/calls")"
    check 0 '' "$text"
    ;;
stdout-unused-after-close)
    # After it has closed standard output, the program must not use it again.
    [ -f "${STDOUT_WATCH-}" ] ||
        harness "find the watching library STDOUT_WATCH (${STDOUT_WATCH-unset})"
    # The dynamic linker splits LD_PRELOAD at spaces, so it names the library
    # alone, found in its folder by way of LD_LIBRARY_PATH, which it does not.
    STDOUT_WATCH_LOG=$dir/watch LD_PRELOAD=${STDOUT_WATCH##*/} \
        LD_LIBRARY_PATH=${STDOUT_WATCH%/*}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
        "${prog[@]}" >"$out" 2>"$err"
    status=$?
    cmp -s "$dir/watch" <(printf 'closed\n') ||
        fail "standard output, as watched: $(cat "$dir/watch" 2>&1)"
    check 0 '' "$text"
    ;;
close-eio) inject close EIO "$text" ;;
close-edquot)
    [ "${TARGET_SYSTEM-}" != WASI ] ||
        skip "node's WASI passes EDQUOT on as ENOSYS"
    inject close EDQUOT "$text"
    ;;
write-eio) inject write EIO '' ;;
short-write)
    # A file-size limit of 5 bytes cuts the write short; the rest then fails.
    # Standard error is a pipe, which the limit does not cut.
    case ${TARGET_SYSTEM-} in
    Linux | WASI) ;; # WASI: node's writes on Linux, for the program
    *) skip "prlimit sets a file-size limit in bytes on Linux alone" ;;
    esac
    needs prlimit
    prlimit --fsize=5 true || harness "set a file-size limit"
    (trap '' XFSZ && exec prlimit --fsize=5 -- "${prog[@]}") 2>&1 >"$out" |
        cat >"$err"
    status=${PIPESTATUS[0]}
    write_error EFBIG
    check 1 "$message" "H,i, "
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
