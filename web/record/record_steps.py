# Records the steps of one run of a Debug build of main.cpp for the web page:
# gdb runs the program, with its standard output a file, and steps it line by
# line from the start of main to its end; at each stop this writes down the
# line about to run, the frames under way in main.cpp (newest first: their
# function, their arguments, the line of their caller that each returns to,
# the bytes of their char arrays, and the array and index each char pointer
# points at), the bytes put into the C++ stream so far, and the bytes that
# have reached standard output.
#
#   usage: HI_THERE_STEPS=OUT.json [HI_THERE_RUN=RUN.json]
#          gdb -q -nx -batch -x record_steps.py PROGRAM
#
# Each step also has, where they apply: "returns", the value (as gdb prints
# it) that the call returning at that step gives its caller, taken by a
# finish breakpoint that never stops the run; "condition", for a line that
# is an if or a while, its test as written and whether it holds, as gdb
# evaluates it before the line runs (not for a test that could change
# something, such as one with ++, = or a call); and "hidden", below.
#
# RUN.json gets how the run ended: {"status": N}, or, for a run that reads
# past its array's end (the exercise without a base case), {"stopped":
# "past the end", "array": NAME, "calls": CALLS_PAST_END}, or {"stopped":
# "step limit", "steps": MAX_STEPS} for one still running after as many
# steps, {"stopped": "line never ends", "seconds": STEP_SECONDS} for one
# whose line runs on for ever, or {"signal": NAME, "status": 128 + its
# number} for one that a signal kills (its last step the line it came on). Past the end, the record stops as the last of
# that many calls past the array's end begins, and the bytes the run put
# into the stream from beyond the array are left out of the steps (they are
# other memory, which differs from run to run), their count kept as
# "hidden".
#
# The bytes put into the stream are those in standard output's file and those
# still waiting in the C library's buffer for it (the C++ streams write
# through it, synchronised with C's stdio), read from glibc's FILE.
#
# gdb -batch exits 0 even when its script fails, so any failure here quits
# gdb with status 1, and removes OUT.json, which is written only whole: a
# build never makes the page from an earlier run's steps.
import json
import os
import re
import signal
import sys
import threading
import traceback

import gdb

SOURCE = None  # the full name of main's file, the program's own code
# How many calls past its array's end a run with no base case is recorded
# for: the one rule, which the page's words quote from RUN.json.
CALLS_PAST_END = 3
# How many steps a run is recorded for at most: one that never ends, or
# runs long, is stopped there, and the page stays small.
MAX_STEPS = 2000
# An if's or a while's test, and what in a test could change the program's
# state if gdb evaluated it: ++, --, an assignment, a call.
TEST = re.compile(r"\s*(?:if|while)\s*\((.*)\)\s*\{?\s*$")
CHANGES = re.compile(r"\+\+|--|(?<![=!<>])=(?!=)|\(")
RETURNED = []  # the values that calls returned, as the finish breakpoints saw them


class ReturnWatch(gdb.FinishBreakpoint):
    """Takes down the value that one call returns, and lets the run go on."""

    def stop(self):
        RETURNED.append(shown_value(self.return_value))
        return False

    def out_of_scope(self):
        pass  # the run ended first, as a run with no base case does


def shown_value(value):
    """A value as gdb prints it, for the types a sentence can say; else None."""
    if value is None:
        return None
    codes = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_BOOL,
             gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_ENUM)
    if value.type.strip_typedefs().code in codes:
        return value.format_string()
    return None


def condition(text):
    """The test of an if or a while on TEXT, and whether it holds now."""
    match = TEST.match(text)
    if not match or CHANGES.search(match.group(1)):
        return None
    try:
        holds = int(gdb.parse_and_eval(match.group(1))) != 0
    except gdb.error:
        return None
    return {"test": match.group(1).strip(), "holds": holds}


def in_source(frame):
    """Whether FRAME runs code of the program's own file, main's."""
    sal = frame.find_sal()
    return sal.symtab is not None and sal.symtab.fullname() == SOURCE


def argument(value):
    """An argument as JSON: a char pointer as the text it points at."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_PTR and is_char(kind):
        if int(value) == 0:
            return {"pointer": None}
        return value.string(encoding="latin-1")
    return scalar(value)


def is_char(kind):
    return kind.target().strip_typedefs().sizeof == 1


CHARS = ("char", "signed char", "unsigned char")


def scalar(value):
    """A value as JSON: a number, true or false, {"char": CODE}, a pointer
    as {"pointer": ADDRESS} (made a place by places(), never kept as an
    address), an array of these as {"array": [...]}, anything else as
    {"type": NAME}, which the page shows as not shown."""
    kind = value.type.strip_typedefs()
    code = kind.code
    if kind.name in CHARS or code == gdb.TYPE_CODE_CHAR:
        return {"char": int(value) & 0xFF}
    if code == gdb.TYPE_CODE_BOOL:
        return int(value) != 0
    if code in (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_ENUM):
        return int(value)
    if code == gdb.TYPE_CODE_FLT:
        return float(value)
    if code == gdb.TYPE_CODE_PTR:
        return {"pointer": int(value)}
    if code == gdb.TYPE_CODE_ARRAY:
        low, high = kind.range()
        elements = [scalar(value[i]) for i in range(low, high + 1)]
        if all(not isinstance(e, dict) or "char" in e for e in elements):
            return {"array": elements}
    return {"type": str(value.type)}


def blocks(frame):
    """FRAME's blocks, from the innermost where it is out to its function's."""
    block = frame.block()
    while True:
        yield block
        if block.function is not None:
            return
        block = block.superblock


def visible_locals(frame):
    """The variables of FRAME's function that are in scope where it is, less
    its arguments and statics, outermost block first."""
    found = []
    for block in blocks(frame):
        found = [s for s in block if s.is_variable and not s.is_argument
                 and s.addr_class != gdb.SYMBOL_LOC_STATIC] + found
    return found


def places(found, spans):
    """Each pointer of the frames FOUND, {"pointer": ADDRESS}, made the place
    it points at: {"array": NAME, "frame": K, "index": I} into an array of
    any frame (I past its end where it is), {"variable": NAME, "frame": K},
    None for null, or "outside" for anything else. SPANS holds (frame,
    name, address, size, element size) of every array and variable."""
    def place(address):
        if address == 0:
            return None
        for frame, name, start, size, each in spans:
            if each and start <= address <= start + size:
                return {"array": name, "frame": frame, "index": (address - start) // each}
        for frame, name, start, size, each in spans:
            if not each and address == start:
                return {"variable": name, "frame": frame}
        return "outside"

    def resolve(value):
        if isinstance(value, dict) and isinstance(value.get("pointer"), int):
            return {"pointer": place(value["pointer"])}
        if isinstance(value, dict) and "array" in value and isinstance(value["array"], list):
            return {"array": [resolve(e) for e in value["array"]]}
        return value

    for entry in found:
        for field in ("args", "locals"):
            if field in entry:
                entry[field] = {k: resolve(v) for k, v in entry[field].items()}


# For each frame under way: [the frame, its call's number (1 for main, then
# in the order the calls began), the line it was at, the lines it has left].
SEEN = []
CALLS = [0]  # the calls begun so far
# A breakpoint at the start of each of the program's functions but main: a
# step that stops at one has begun a call. (gdb takes a frame for the one
# before it where a call returns and the caller makes another call of the
# same function, from the same place on the stack.)
ENTRIES = []
ENTERED = [False]


def watch_entries():
    block = gdb.newest_frame().find_sal().symtab.global_block()
    for symbol in list(block) + list(block.superblock or []):
        if symbol.is_function and symbol.name.split("(")[0] != "main":
            ENTRIES.append(gdb.Breakpoint(symbol.name, internal=True))

    def stopped(event):
        if isinstance(event, gdb.BreakpointEvent) and any(
                b in ENTRIES for b in event.breakpoints):
            ENTERED[0] = True
    gdb.events.stop.connect(stopped)


def note_lines():
    """Notes where each frame under way is, for has_run and call_number."""
    live = []
    frame = gdb.newest_frame()
    entered, ENTERED[0] = ENTERED[0], False
    while frame is not None and in_source(frame):
        line = frame.find_sal().line
        known = next((entry for entry in SEEN if entry[0] == frame), None)
        if entered and frame == gdb.newest_frame():
            known = None  # a call just begun
        if known is None:
            CALLS[0] += 1
            known = [frame, CALLS[0], line, set()]
        elif known[2] != line:
            known[3].add(known[2])
            known[2] = line
        known[0] = frame
        live.append(known)
        frame = frame.older()
    SEEN[:] = live


def has_run(frame, line):
    """Whether FRAME has run LINE: been at it, and gone on to another."""
    known = next((entry for entry in SEEN if entry[0] == frame), None)
    return known is not None and line in known[3]


def call_number(frame):
    return next(entry[1] for entry in SEEN if entry[0] == frame)


def frames():
    """The frames of the program's own code, newest first. A char array
    among a frame's variables (main's myString) is recorded as its bytes; a
    char pointer among the arguments (str) also as the array and index it
    points at, so that the page shows one array and the pointers into it.
    The other variables in scope are its locals, each null until its
    declaring line has run. No address is recorded: they differ from build
    to build and machine to machine."""
    found = []
    arrays = []  # (name, address, size) of each char array recorded
    spans = []  # (frame, name, address, size, element size or 0)
    frame = gdb.newest_frame()
    while frame is not None and in_source(frame):
        args = {}
        pointers = {}
        recorded = {}
        local_values = {}
        line = frame.find_sal().line
        number = len(found)
        for symbol in list(blocks(frame))[-1]:
            if not symbol.is_argument:
                continue
            value = symbol.value(frame)
            kind = value.type.strip_typedefs()
            args[symbol.name] = argument(value)
            if kind.code == gdb.TYPE_CODE_PTR and is_char(kind):
                pointers[symbol.name] = int(value)
            if value.address is not None:
                spans.append((number, symbol.name, int(value.address), kind.sizeof, 0))
        for symbol in visible_locals(frame):
            value = symbol.value(frame)
            kind = value.type.strip_typedefs()
            if value.address is not None:
                each = kind.target().strip_typedefs().sizeof \
                    if kind.code == gdb.TYPE_CODE_ARRAY else 0
                spans.append((number, symbol.name, int(value.address), kind.sizeof, each))
            if not has_run(frame, symbol.line):
                # Not yet set: it would show whatever the stack held.
                if kind.code == gdb.TYPE_CODE_ARRAY and is_char(kind):
                    recorded[symbol.name] = None
                else:
                    local_values[symbol.name] = None
                continue
            if kind.code == gdb.TYPE_CODE_ARRAY and is_char(kind):
                address = int(value.address)
                memory = gdb.selected_inferior().read_memory(address, kind.sizeof)
                recorded[symbol.name] = list(bytes(memory))
                arrays.append((symbol.name, address, kind.sizeof))
            else:
                local_values[symbol.name] = scalar(value)
        caller = frame.older()
        entry = {
            "function": frame.function().name.split("(")[0],
            "call": call_number(frame),
            "args": args,
            "line": caller.find_sal().line if caller and in_source(caller) else None,
        }
        if local_values:
            entry["locals"] = local_values
        if recorded:
            entry["arrays"] = recorded
        found.append((entry, pointers))
        frame = caller
    for entry, pointers in found:
        for name, address in pointers.items():
            for array, start, size in arrays:
                if start <= address <= start + size:
                    entry.setdefault("points", {})[name] = {
                        "array": array, "index": address - start}
    entries = [entry for entry, _ in found]
    places(entries, spans)
    return entries


def reads(frame):
    """The element a frame's char pointer and integer argument name, P[I]:
    (the array P points into, the index I reaches in it), where the frame
    has one of each and P points into a recorded array; else None."""
    points = list(frame.get("points", {}).values())
    # Numbers of a whole value, as the page reads them from JSON (not bool).
    numbers = [v for v in frame["args"].values() if type(v) in (int, float)
               and float(v).is_integer()]
    if len(points) != 1 or len(numbers) != 1:
        return None
    return points[0]["array"], points[0]["index"] + int(numbers[0])


def past_end(found):
    """For the newest call's P[I] (see reads), (its index in the array P
    points at, the array's size, the array's name); else None."""
    where = reads(found[0])
    if where is None:
        return None
    for frame in found:
        array = frame.get("arrays", {}).get(where[0])
        if array is not None:
            return (where[1], len(array), where[0])
    return None


def buffered():
    """The bytes waiting in stdout's buffer: none once it is closed."""
    try:
        base = int(gdb.parse_and_eval("(char *) stdout->_IO_write_base"))
        end = int(gdb.parse_and_eval("(char *) stdout->_IO_write_ptr"))
    except gdb.error:
        return b""
    if base == 0 or end <= base:
        return b""
    return bytes(gdb.selected_inferior().read_memory(base, end - base))


# How long one step may take, in seconds: a line that loops on itself for
# ever (while (true) {}) never ends a step, and is stopped there.
# HI_THERE_STEP_SECONDS sets another, for the recorder's test.
STEP_SECONDS = int(os.environ.get("HI_THERE_STEP_SECONDS", "10"))
STUCK = [False]


def stepped(command):
    """Runs gdb's COMMAND, interrupting the program (SIGINT, which gdb
    stops it at) if it has not stopped within STEP_SECONDS."""
    pid = gdb.selected_inferior().pid

    def interrupt():
        STUCK[0] = True
        os.kill(pid, signal.SIGINT)
    timer = threading.Timer(STEP_SECONDS, interrupt)
    timer.start()
    try:
        gdb.execute(command, to_string=True)
    finally:
        timer.cancel()


# The signal that stopped the program, if one has (but the SIGINT of
# stepped()): the system is about to kill it, and the record ends there.
SIGNALLED = [None]


def note_signal(event):
    if isinstance(event, gdb.SignalEvent) and not (
            event.stop_signal == "SIGINT" and STUCK[0]):
        SIGNALLED[0] = event.stop_signal


def running():
    """Whether the program is still there to step, with no signal come."""
    return gdb.selected_inferior().pid != 0 and SIGNALLED[0] is None


def step():
    """The next line in the program's own file: a call into code of the
    libraries, where their sources are installed, is run to its return."""
    stepped("step")
    while running() and not in_source(gdb.newest_frame()):
        frame = gdb.newest_frame().older()
        while frame is not None and not in_source(frame):
            frame = frame.older()
        if frame is None:
            return  # out of main: the run is over
        stepped("finish")
        if running() and in_source(gdb.newest_frame()):
            # finish stops in the middle of the line that called; go on to
            # the next.
            stepped("step")


def main(out):
    # Paths as UTF-8, whatever the locale: under LC_ALL=C, gdb would take
    # them for ASCII and fail on a folder named with an é.
    gdb.execute("set host-charset UTF-8")
    # Standard output's file, beside OUT.json in the build's folder rather
    # than in TMPDIR, so that an interrupted record leaves nothing there.
    written_path = out + ".stdout"
    quoted = "'" + written_path.replace("'", "'\\''") + "'"
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("break main")
    gdb.execute("run >" + quoted + " </dev/null", to_string=True)
    global SOURCE  # pylint: disable=global-statement
    symtab = gdb.newest_frame().find_sal().symtab
    if symtab is None:
        raise gdb.GdbError("main has no line information: build the program with -g")
    SOURCE = symtab.fullname()
    watch_entries()
    gdb.events.stop.connect(note_signal)
    steps = []
    ended = None
    # The bytes in the stream when a call first read past its array's end:
    # those after them came from other memory.
    keep = None
    returned = 0  # the values taken down before this step
    lines = None
    try:
        while gdb.selected_inferior().pid != 0 and in_source(gdb.newest_frame()):
            newest = gdb.newest_frame()
            if lines is None:
                with open(newest.find_sal().symtab.fullname(), encoding="utf-8",
                          errors="replace") as file:
                    lines = file.read().split("\n")
            with open(written_path, "rb") as file:
                written = file.read()
            before = CALLS[0]
            note_lines()
            found = frames()
            if CALLS[0] > before and len(found) > 1:
                ReturnWatch(newest, internal=True)  # a new call
            if len(RETURNED) > returned and steps and RETURNED[returned] is not None:
                steps[-1]["returns"] = RETURNED[returned]  # the call that returned
            returned = len(RETURNED)
            output = written + buffered()
            line = newest.find_sal().line
            step_record = {
                "line": line,
                "frames": found,
                "output": list(output),
                "written": list(written),
            }
            test = condition(lines[line - 1]) if line <= len(lines) else None
            if test is not None:
                step_record["condition"] = test
            past = past_end(found)
            if past is not None:
                if keep is None and past[0] >= past[1]:
                    keep = len(output)  # what came from the array itself
                if keep is not None and len(output) > keep:
                    step_record["output"] = list(output[:keep])
                    step_record["hidden"] = len(output) - keep
                if past[0] >= past[1] + CALLS_PAST_END - 1:
                    ended = {"stopped": "past the end", "array": past[2],
                             "calls": CALLS_PAST_END}
                    steps.append(step_record)
                    gdb.execute("kill", to_string=True)
                    break
            steps.append(step_record)
            if len(steps) == MAX_STEPS:
                ended = {"stopped": "step limit", "steps": MAX_STEPS}
                gdb.execute("kill", to_string=True)
                break
            step()
            if STUCK[0]:
                ended = {"stopped": "line never ends", "seconds": STEP_SECONDS}
                gdb.execute("kill", to_string=True)
                break
            if SIGNALLED[0] is not None:
                # As a shell reports a program killed by signal N: 128 + N.
                number = getattr(signal.Signals, SIGNALLED[0], None)
                ended = {"signal": SIGNALLED[0],
                         "status": None if number is None else 128 + number.value}
                gdb.execute("kill", to_string=True)
                break
        if ended is None and gdb.selected_inferior().pid != 0:
            gdb.execute("continue", to_string=True)  # out of main: to its exit
    finally:
        os.remove(written_path)
    if not steps:
        raise gdb.GdbError("recorded no step: the program did not run")
    if ended is None:
        ended = {"status": int(gdb.parse_and_eval("$_exitcode"))}
    run = os.environ.get("HI_THERE_RUN")
    if run:
        with open(run, "w", encoding="utf-8") as file:
            json.dump(ended, file)
    with open(out + ".part", "w", encoding="utf-8") as file:
        json.dump(steps, file, separators=(",", ":"))
    os.replace(out + ".part", out)


OUT = os.environ.get("HI_THERE_STEPS", "")
try:
    if not OUT:
        raise gdb.GdbError("HI_THERE_STEPS names no file to write the steps to")
    main(OUT)
except Exception:  # pylint: disable=broad-except
    traceback.print_exc(file=sys.stderr)
    for stale in (OUT, OUT + ".part", OUT + ".stdout"):
        if stale and os.path.exists(stale):
            os.remove(stale)
    gdb.execute("quit 1")
