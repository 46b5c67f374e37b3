#!/usr/bin/env bash
# Runs one of the lesson's debugger sessions on a Debug build of the program
# and checks that it shows what the lesson says it shows: ten printArray
# frames, x = 9 at the top down to x = 0, above main. The commands are the
# session's own lines that begin "(gdb) " or "(lldb) ", and what the debugger
# prints must be what the lesson shows, addresses and process numbers aside;
# so the two cannot drift apart. The session is the lesson's block that
# begins "$ gdb" or "$ lldb", and each of its lines fits in 100 columns.
# What the lesson says a learner's debugger may add is set aside: gdb's
# question about debuginfod (where DEBUGINFOD_URLS is set) and its lines
# about libthread_db (on a dynamically linked build); and lldb's columns,
# which clang's build gives otherwise.
#
#   usage: debugger_test.sh gdb|lldb LESSON PROGRAM [--code-addresses]
#
# With --code-addresses, on the build the session comes from, gdb's code
# addresses (the breakpoint's, the return addresses) must be the lesson's as
# well; the stack's addresses vary with the environment, and stay aside.
#
# Exit status: 0 passed, 1 failed, 77 skipped (no such debugger here).
set -u
debugger=$1 what=$1
lesson=$2
program=$3
addresses=${4-}

# shellcheck source=cmake/test-helpers.sh
source "$(dirname "$0")/../cmake/test-helpers.sh"

# The session: from its "$ gdb" or "$ lldb..." line to the end of its block.
session=$(awk -v start="^[$] $debugger" '$0 ~ start { on = 1 }
    on && /^```/ { exit } on' "$lesson")
[ -n "$session" ] || fail "$lesson shows no $debugger session"
while IFS= read -r line; do
    [ ${#line} -le 100 ] || fail "a line of ${#line} columns: $line"
done <<<"$session"
commands=()
while IFS= read -r line; do
    case $debugger in
    gdb) commands+=(-ex "$line") ;;
    lldb) commands+=(-o "$line") ;;
    esac
done < <(sed -n "s/^($debugger) //p" <<<"$session")
[ ${#commands[@]} -gt 0 ] || fail "the $debugger session has no commands"

# Addresses and process numbers differ from one machine and run to the next;
# nothing else may.
normalise() {
    sed -E 's/0x[0-9a-f]+/ADDRESS/g; s/process [0-9]+/process N/g; s/(main\.cpp:[0-9]+):[0-9]+/\1/'
}
# The lines a learner's gdb adds that the lesson speaks of, not shows.
learners_gdb='^(This GDB supports auto-downloading|  <[a-z]+://|Enable debuginfod|Debuginfod has been disabled|To make this setting permanent|\[Thread debugging using libthread_db|Using host libthread_db)'
# The frames of a backtrace as "printArray x=N" and "main", whatever else
# their lines hold.
calls() {
    sed -nE 's/.*printArray ?\(.*x=([0-9]+)\).*/printArray x=\1/p
        s/.*[ `]main( \(\))? at .*/main/p'
}
expected=$(for x in 9 8 7 6 5 4 3 2 1 0; do echo "printArray x=$x"; done
    echo main)

case $debugger in
gdb)
    command -v gdb >/dev/null || {
        echo "SKIP (gdb): gdb is not installed"
        exit 77
    }
    output=$(gdb -q -nx -batch "${commands[@]}" "$program" 2>&1) ||
        fail "gdb failed: $output"
    # Batch mode prints neither the commands nor the lines that say what
    # runs, which a terminal shows.
    shown=$(grep -vE '^(\$ |\(gdb\) |Reading symbols|Starting program:|Continuing\.|$)' \
        <<<"$session")
    got=$(grep -vE "^$|$learners_gdb" <<<"$output")
    # bt's frames: from #0 to main's.
    frames=$(awk '/^#[0-9]/ { print } /^#[0-9].* main \(\)/ { exit }' <<<"$got")
    # Each frame's stack pointer, before and after `up`: as far apart as the
    # lesson says.
    sps() { sed -nE 's/^\$[0-9]+ = \(void \*\) (0x[0-9a-f]+)$/\1/p'; }
    distance() {
        local first second
        { read -r first && read -r second; } < <(sps) &&
            echo $((second - first))
    }
    [ "$(distance <<<"$got")" = "$(distance <<<"$shown")" ] ||
        fail "the stack pointers are not as far apart as the lesson's:
$(sps <<<"$got")"
    ;;
lldb)
    lldb=$(command -v lldb-19 || command -v lldb) || {
        echo "SKIP (lldb): neither lldb-19 nor lldb is installed"
        exit 77
    }
    output=$("$lldb" --batch --no-lldbinit "${commands[@]}" "$program" 2>&1) ||
        fail "lldb failed: $output"
    # Only the backtrace's frames in main.cpp: lldb's batch mode interleaves
    # the rest with the program's output in an order that varies, and the
    # start-up frames below main are the C library's, which differ from one
    # system and link to the next.
    # (A dynamically linked build's libc frame names main.cpp too, in its
    # arguments: a frame in main.cpp is one whose line ends there.)
    frames() { sed -n '/^(lldb) bt$/,$p' | grep -E '^ *\*? *frame #[0-9]+:.* at main\.cpp:[0-9:]+$'; }
    # The lesson leaves out the frames that repeat frame #1 but for x, on a
    # "... frames #A to #B" line: those are compared by their calls alone.
    numbers() { sed -nE 's/^ *\*? *frame #([0-9]+):.*/\1/p'; }
    shown=$(frames <<<"$session")
    frames=$(frames <<<"$output")
    got=$(grep -E "frame #($(numbers <<<"$shown" | paste -sd '|')):" <<<"$frames")
    ;;
*) fail "usage: debugger_test.sh gdb|lldb LESSON PROGRAM" ;;
esac

[ "$(calls <<<"$frames")" = "$expected" ] ||
    fail "the frames are not ten calls of printArray above main: $output"
[ "$(normalise <<<"$got")" = "$(normalise <<<"$shown")" ] ||
    fail "the session differs from the one $lesson shows:
$(diff <(normalise <<<"$shown") <(normalise <<<"$got"))"
if [ "$addresses" = --code-addresses ]; then
    # The addresses below the stack's, in the order they come.
    code() {
        local address
        grep -oE '0x[0-9a-f]+' | while read -r address; do
            [ $((address)) -ge $((0x7f0000000000)) ] || echo "$address"
        done
    }
    [ "$(code <<<"$got")" = "$(code <<<"$shown")" ] ||
        fail "gdb's code addresses are not the lesson's, though this is the build it names:
$(diff <(code <<<"$shown") <(code <<<"$got"))"
    echo "ok ($debugger): the code addresses are the lesson's"
fi
echo "ok ($debugger): ten printArray frames, x = 9 down to 0, above main"
