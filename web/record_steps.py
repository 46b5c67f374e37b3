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
# "past the end", "array": NAME, "calls": CALLS_PAST_END}: the record stops
# as the last of that many calls past the array's end begins, and the bytes
# the run put into the stream from beyond the array are left out of the
# steps (they are other memory, which differs from run to run), their count
# kept as "hidden".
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
import sys
import tempfile
import traceback

import gdb

SOURCE = "main.cpp"
# How many calls past its array's end a run with no base case is recorded
# for: the one rule, which the page's words quote from RUN.json.
CALLS_PAST_END = 3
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
    sal = frame.find_sal()
    return sal.symtab is not None and os.path.basename(sal.symtab.filename) == SOURCE


def argument(value):
    """An argument as JSON: a char pointer as the text it points at."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_PTR and kind.target().strip_typedefs().sizeof == 1:
        return value.string(encoding="latin-1")
    return int(value)


def is_char(kind):
    return kind.target().strip_typedefs().sizeof == 1


def frames():
    """The frames in main.cpp, newest first. A char array among a frame's
    variables (main's myString) is recorded as its bytes; a char pointer
    among the arguments (str) also as the array and index it points at, so
    that the page shows one array and the pointers into it. No address is
    recorded: they differ from build to build and machine to machine."""
    found = []
    arrays = []  # (name, address, size) of each char array recorded
    frame = gdb.newest_frame()
    while frame is not None and in_source(frame):
        args = {}
        pointers = {}
        recorded = {}
        for symbol in frame.block():
            value = symbol.value(frame)
            kind = value.type.strip_typedefs()
            if symbol.is_argument:
                args[symbol.name] = argument(value)
                if kind.code == gdb.TYPE_CODE_PTR and is_char(kind):
                    pointers[symbol.name] = int(value)
            elif symbol.is_variable and kind.code == gdb.TYPE_CODE_ARRAY and is_char(kind):
                if frame.find_sal().line <= symbol.line:
                    # Not yet set: its bytes would be whatever the stack held.
                    recorded[symbol.name] = None
                    continue
                address = int(value.address)
                memory = gdb.selected_inferior().read_memory(address, kind.sizeof)
                recorded[symbol.name] = list(bytes(memory))
                arrays.append((symbol.name, address, kind.sizeof))
        caller = frame.older()
        entry = {
            "function": frame.function().name.split("(")[0],
            "args": args,
            "line": caller.find_sal().line if caller and in_source(caller) else None,
        }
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
    return [entry for entry, _ in found]


def past_end(found):
    """For the newest call's str[x], (its index in the array str points at,
    the array's size), if str points into a recorded array; else None."""
    top = found[0]
    where = top.get("points", {}).get("str")
    if where is None or "x" not in top["args"]:
        return None
    for frame in found:
        array = frame.get("arrays", {}).get(where["array"])
        if array is not None:
            return (where["index"] + top["args"]["x"], len(array))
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


def step():
    """The next line in main.cpp: a call into code of the libraries, where
    their sources are installed, is run to its return."""
    gdb.execute("step", to_string=True)
    while gdb.selected_inferior().pid != 0 and not in_source(gdb.newest_frame()):
        frame = gdb.newest_frame().older()
        while frame is not None and not in_source(frame):
            frame = frame.older()
        if frame is None:
            return  # out of main: the run is over
        gdb.execute("finish", to_string=True)
        if gdb.selected_inferior().pid != 0 and in_source(gdb.newest_frame()):
            # finish stops in the middle of the line that called; go on to
            # the next.
            gdb.execute("step", to_string=True)


def main(out):
    # Paths as UTF-8, whatever the locale: under LC_ALL=C, gdb would take
    # them for ASCII and fail on a folder named with an é.
    gdb.execute("set host-charset UTF-8")
    handle, written_path = tempfile.mkstemp()
    os.close(handle)
    quoted = "'" + written_path.replace("'", "'\\''") + "'"
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("break main")
    gdb.execute("run >" + quoted, to_string=True)
    steps = []
    ended = None
    beyond = False  # whether a call has read past its array's end
    depth = 0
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
            found = frames()
            if len(found) > depth and len(found) > 1:
                ReturnWatch(newest, internal=True)  # a new call
            elif len(found) < depth and steps and RETURNED and RETURNED[-1] is not None:
                steps[-1]["returns"] = RETURNED[-1]
            depth = len(found)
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
                beyond = beyond or past[0] >= past[1]
                # Two bytes, a character and a comma, for each element: the
                # bytes after those came from past the end.
                keep = 2 * past[1]
                if beyond and len(output) > keep:
                    step_record["output"] = list(output[:keep])
                    step_record["hidden"] = len(output) - keep
                if past[0] >= past[1] + CALLS_PAST_END - 1:
                    ended = {"stopped": "past the end", "array": found[0]["points"]["str"]["array"],
                             "calls": CALLS_PAST_END}
                    steps.append(step_record)
                    gdb.execute("kill", to_string=True)
                    break
            steps.append(step_record)
            step()
        if ended is None and gdb.selected_inferior().pid != 0:
            gdb.execute("continue", to_string=True)  # out of main: to its exit
    finally:
        os.remove(written_path)
    if len(steps) < 2:
        raise gdb.GdbError("recorded %d steps: the program did not run" % len(steps))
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
    for stale in (OUT, OUT + ".part"):
        if stale and os.path.exists(stale):
            os.remove(stale)
    gdb.execute("quit 1")
