# Records the steps of one run of a Debug build of main.cpp for the web page:
# gdb runs the program, with its standard output a file, and steps it line by
# line from the start of main to its end; at each stop this writes down the
# line about to run, the frames under way in main.cpp (newest first: their
# function, their arguments, the line of their caller that each returns to,
# their locals, the bytes of their char arrays, and the array and index each
# char pointer points at), the program's globals, the objects made with new
# that pointers reach, the bytes put into the C++ stream so far, and the
# bytes that have reached standard output. Values are as encoded() has them;
# pointers and references as the places that places() finds, never as
# addresses.
#
#   usage: HI_THERE_STEPS=OUT.json [HI_THERE_RUN=RUN.json] [HI_THERE_INPUT=FILE]
#          gdb -q -nx -batch -x record_steps.py PROGRAM
#
# The program reads FILE as its standard input (else none: /dev/null), and
# RUN.json gets FILE's bytes as "input"; a step after a read has "read", how
# many of its bytes the program has taken, and "input ended" once a read has
# met the end.
#
# Each step also has, where they apply: "returns", the value that the call
# returning at that step gives its caller, taken by a finish breakpoint
# that never stops the run; "condition", for a line that begins an if, an
# else if, a while or a for, its test as written and whether it holds (see
# condition() and decided()); "deleted", the objects deleted since the
# step before; and "hidden", below.
#
# The heap's objects are named by their type and a number, "Node 1", in
# the order pointers first reach them: at each step, the pointers of the
# frames, newest first, arguments then locals, each value's in order, then
# the globals', then the value returned, then those of the objects reached,
# in the order they were reached. A name is kept until its object is
# deleted.
#
# RUN.json gets how the run ended: {"status": N}, or, for a run that reads
# past its array's end (the exercise without a base case), {"stopped":
# "past the end", "array": NAME, "calls": CALLS_PAST_END}, or {"stopped":
# "step limit", "steps": MAX_STEPS} for one still running after as many
# steps, {"stopped": "line never ends", "seconds": STEP_SECONDS} for one
# whose line runs on for ever, or {"signal": NAME, "status": 128 + its
# number} for one that a signal kills (its last step the line it came on);
# with a status or a signal, "stdout", the bytes that reached standard
# output by the run's end (what its last line wrote too, which no step
# after it shows); and "never deleted", how many objects the program's own code made with new
# and did not delete, where it made any. Past the end, the record stops as
# the last of that many calls past the array's end begins, and the bytes the run put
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
import time
import traceback

import gdb

SOURCE = None  # the full name of main's file, the program's own code
# How many calls past its array's end a run with no base case is recorded
# for: the one rule, which the page's words quote from RUN.json.
CALLS_PAST_END = 3
# How many steps a run is recorded for at most: one that never ends, or
# runs long, is stopped there, and the page stays small.
MAX_STEPS = 2000
# A line that tests: an if, an else if, a while or a for; and what in a
# test could change the program's state if gdb evaluated it: ++, --, an
# assignment. (gdb calls none of the program's functions: see main().)
TEST = re.compile(r"\s*(?:\}\s*)?(?:else\s+)?(if|while|for)\s*\(")
CHANGES = re.compile(r"\+\+|--|(?<![=!<>])=(?!=)")
RETURNED = []  # the values that calls returned, as the finish breakpoints saw them


class ReturnWatch(gdb.FinishBreakpoint):
    """Takes down the value that one call returns, and lets the run go on."""

    def __init__(self, frame, call):
        super().__init__(frame, internal=True)
        self.call = call

    def stop(self):
        value = self.return_value
        RETURNED.append(None if value is None else encoded(value))
        return False

    def out_of_scope(self):
        pass  # the run ended first, as a run with no base case does


def written_test(text):
    """The test written on TEXT, a line that begins an if, an else if, a
    while or a for (its middle part): (the keyword, the test), or None."""
    match = TEST.match(text)
    if not match:
        return None
    depth = 0
    for at in range(match.end() - 1, len(text)):
        depth += {"(": 1, ")": -1}.get(text[at], 0)
        if depth == 0:
            inside = text[match.end():at]
            break
    else:
        return None  # the test goes on to the next line
    if match.group(1) == "for":
        parts = [part.strip() for part in split_top(inside, ";")]
        if len(parts) != 3 or not parts[1]:
            return None  # a range for, or one with no test
        inside = parts[1]
    return match.group(1), inside.strip()


def split_top(text, mark):
    """TEXT split at each MARK outside brackets."""
    parts, depth, start = [], 0, 0
    for at, char in enumerate(text):
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(char, 0)
        if char == mark and depth == 0:
            parts.append(text[start:at])
            start = at + 1
    return parts + [text[start:]]


def holds_now(test):
    """Whether TEST holds, as gdb evaluates it in the newest frame; None
    where it cannot be evaluated without risk of changing something (++,
    --, an assignment, a call of the program's functions), or at all."""
    if CHANGES.search(test):
        return None
    try:
        return bool(int(gdb.parse_and_eval(re.sub(r"\bnullptr\b|\bNULL\b", "0", test))))
    except (gdb.error, gdb.MemoryError, OverflowError, RuntimeError):
        return None


def block_end(lines, line):
    """The last line of the block that LINE's "{" opens; None where LINE
    does not end with one."""
    if not lines[line - 1].split("//")[0].rstrip().endswith("{"):
        return None
    depth = 0
    for number in range(line, len(lines) + 1):
        code = re.sub(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'', "", lines[number - 1])
        depth += code.split("//")[0].count("{") - code.split("//")[0].count("}")
        if depth <= 0 and number > line or (number == line and depth == 0):
            return number
    return None


# The one finish breakpoint under way: the newest call's. (gdb checks every
# finish breakpoint's frame at every stop, which down a deep recursion,
# one for each call under way, would make a step cost as much as the
# stack is deep.) A call's is made when it is the newest, and made again
# when a call it made has returned to it: it can return only then.
WATCHING = [None]


def watch_return(found):
    """Watches for the value that the newest call, FOUND[0], returns."""
    watch = WATCHING[0]
    if len(found) < 2 or (watch is not None and watch.is_valid()
                          and watch.call == found[0]["call"]):
        return  # main's, or watched already
    if watch is not None and watch.is_valid():
        watch.delete()
    WATCHING[0] = ReturnWatch(gdb.newest_frame(), found[0]["call"])


def condition(lines, line):
    """The test on LINE, with whether it holds before the line runs (an if's
    or a while's; a for's runs after its start or its step, so it is known
    only at the step after, by decided())."""
    found = written_test(lines[line - 1])
    if found is None:
        return None
    keyword, test = found
    return {"test": test, "holds": None if keyword == "for" else holds_now(test),
            "_for": keyword == "for"}


def decided(lines, before, after, same_frame):
    """Settles BEFORE's condition at the step after it, AFTER's line: a
    for's test as gdb evaluates it now, in the frame that made it; and a
    test that could not be evaluated by where the run went: into the block
    that the line opens, or past it."""
    test = before.get("condition")
    if test is None:
        return
    is_for = test.pop("_for")
    if is_for and same_frame:
        test["holds"] = holds_now(test["test"])
    if test["holds"] is None and same_frame:
        end = block_end(lines, before["line"])
        if end is not None:
            test["holds"] = before["line"] < after < end
    if test["holds"] is None:
        del before["condition"]  # neither evaluated nor seen


def in_source(frame):
    """Whether FRAME runs code of the program's own file, main's."""
    sal = frame.find_sal()
    return sal.symtab is not None and sal.symtab.fullname() == SOURCE


def argument(value):
    """An argument as JSON: a char pointer as the text it points at, else as
    value() has it."""
    kind = value.type.strip_typedefs()
    if kind.code == gdb.TYPE_CODE_PTR and is_char(kind):
        if int(value) == 0:
            return {"pointer": None}
        return value.string(encoding="latin-1")
    return encoded(value)


def is_char(kind):
    return kind.target().strip_typedefs().sizeof == 1


CHARS = ("char", "signed char", "unsigned char")
REFERENCES = (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)
# The most elements of one array, or members of one struct, recorded: a
# bigger one is cut there, and says how many it has.
MOST_ELEMENTS = 100
# How deep values inside values are followed (a struct in an array in a
# struct ...).
MOST_NESTED = 6


def type_name(kind):
    """A type's name as a learner writes it: std::string, std::vector<int>."""
    kind = kind.strip_typedefs()
    name = kind.name or str(kind)
    if name.startswith("std::__cxx11::basic_string<char") or \
            name.startswith("std::basic_string<char"):
        return "std::string"
    if name.startswith("std::") and "<" in name:
        # The first argument, a type, and any that are values (a
        # std::array's size), not the defaults (an allocator).
        kept = []
        for number in range(8):
            try:
                argument = kind.template_argument(number)
            except (gdb.error, RuntimeError):
                break
            if number == 0:
                if not isinstance(argument, gdb.Type):
                    return name
                kept.append(type_name(argument))
            elif not isinstance(argument, gdb.Type):
                kept.append(str(int(argument)))
        return "%s<%s>" % (name.split("<")[0], ", ".join(kept))
    return name


def printed_text(printer):
    """The text a standard library's string printer shows."""
    text = printer.to_string()
    if isinstance(text, str):
        return text
    if hasattr(text, "address"):  # a lazy string: its bytes, read here
        size = text.length * text.type.target().sizeof if text.length > 0 else 0
        if text.length < 0:
            return text.value().string(encoding="utf-8", errors="replace")
        memory = gdb.selected_inferior().read_memory(text.address, size)
        return bytes(memory).decode("utf-8", errors="replace")
    return text.string(encoding="utf-8", errors="replace")


def elements(items, count):
    """Up to MOST_ELEMENTS of ITEMS as {"array": [...]}, with the count
    where it is cut."""
    found = {"array": items[:MOST_ELEMENTS]}
    if count > MOST_ELEMENTS:
        found["of"] = count
    return found


def encoded(value, nested=0):
    """A value as JSON: a number, true or false, {"char": CODE}, {"enum":
    NAME}, {"string": TEXT} for a std::string, {"array": [...]} for a
    built-in array, a std::array or a std::vector (with "type" for the two
    last), {"struct": TYPE, "members": {...}} for a struct or class, a
    pointer as {"pointer": ADDRESS} and a reference as {"ref": ADDRESS}
    (both made places by places(), never kept as addresses), anything else
    as {"type": NAME}, which the page shows as not shown."""
    kind = value.type.strip_typedefs()
    code = kind.code
    if code in REFERENCES:
        return {"ref": int(value.referenced_value().address),
                "_type": kind.target().strip_typedefs()}
    if kind.name in CHARS or code == gdb.TYPE_CODE_CHAR:
        return {"char": int(value) & 0xFF}
    if code == gdb.TYPE_CODE_BOOL:
        return int(value) != 0
    if code == gdb.TYPE_CODE_ENUM:
        number = int(value)
        for field in kind.fields():
            if field.enumval == number:
                return {"enum": field.name}
        return number
    if code == gdb.TYPE_CODE_INT:
        return int(value)
    if code == gdb.TYPE_CODE_FLT:
        return float(value)
    if code == gdb.TYPE_CODE_PTR:
        return {"pointer": int(value), "_type": kind.target().strip_typedefs()}
    if nested > MOST_NESTED:
        return {"type": type_name(kind)}
    if code == gdb.TYPE_CODE_ARRAY:
        low, high = kind.range()
        count = high - low + 1
        return elements([encoded(value[i], nested + 1)
                         for i in range(low, low + min(count, MOST_ELEMENTS))], count)
    if code in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION):
        return structure(value, kind, nested)
    return {"type": type_name(kind)}


def structure(value, kind, nested):
    """A struct or class: a standard string or container by the standard
    library's own printer, else its members."""
    name = type_name(kind)
    try:
        printer = gdb.default_visualizer(value)
    except (gdb.error, RuntimeError):
        printer = None
    try:
        if printer is not None:
            hint = printer.display_hint() if hasattr(printer, "display_hint") else None
            if hint == "string":
                return {"string": printed_text(printer)}
            if hint == "array" and hasattr(printer, "children"):
                items = []
                for _, item in printer.children():
                    if len(items) == MOST_ELEMENTS:
                        break
                    items.append(encoded(item, nested + 1))
                count = len(items)
                match = re.search(r"length (\d+)", str(printer.to_string() or ""))
                if match:
                    count = int(match.group(1))
                found = elements(items, count)
                found["type"] = name
                return found
            return {"type": name}
        fields = [f for f in kind.fields() if not f.artificial and f.name]
        if name.startswith("std::array<") and [f.name for f in fields] == ["_M_elems"]:
            found = encoded(value["_M_elems"], nested)
            found["type"] = name
            return found
        members = {}
        for field in fields:
            if hasattr(field, "bitpos") and field.is_base_class:
                members[field.name] = encoded(value.cast(field.type), nested + 1)
            elif hasattr(field, "bitpos"):  # not a static member
                members[field.name] = encoded(value[field], nested + 1)
        return {"struct": name, "members": members}
    except (gdb.error, gdb.MemoryError, UnicodeError, RuntimeError):
        return {"type": name}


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
    its arguments and statics, in the order they are declared."""
    found = []
    for block in blocks(frame):
        found = [s for s in block if s.is_variable and not s.is_argument
                 and s.addr_class != gdb.SYMBOL_LOC_STATIC] + found
    return sorted(found, key=lambda symbol: symbol.line)


# The objects made with new by the program's own code, that are not yet
# deleted, by address: (size, made by the program's own code); the
# addresses of those deleted since; and, for the step view, the name of
# each object a pointer has reached, "Node 1", "Node 2", in the order the
# pointers first reached them.
ALLOCATED = {}
FREED = set()
HEAP_NAMES = {}
HEAP_COUNTS = {}
DELETED = []  # the names of the objects deleted since the last step
# How many of the newest frames, and of the oldest, a step records of a
# deep recursion; those between are folded, and counted.
FOLD_NEWEST = 20
FOLD_OLDEST = 2
# The most objects made with new a step records: the rest are cut.
MOST_OBJECTS = 200
# Where an argument of a call, and what it returns, are in each
# architecture's registers, for the breakpoints on new and delete, which
# have no debug information to name them by.
REGISTERS = {"i386:x86-64": ("$rdi", "$rax"), "aarch64": ("$x0", "$x0")}
TRACKING = [None]  # the registers, once the watches are set; else None
HEAP_WATCHES = []  # the breakpoints on new and delete
MADE = [0]  # how many objects the program's own code has made with new


class NewReturn(gdb.FinishBreakpoint):
    """Takes down the address that one operator new returns."""

    def __init__(self, frame, size, own):
        super().__init__(frame, internal=True)
        self.size, self.own = size, own

    def stop(self):
        address = int(gdb.parse_and_eval(TRACKING[0][1]))
        ALLOCATED[address] = (self.size, self.own)
        MADE[0] += self.own
        FREED.discard(address)
        return False

    def out_of_scope(self):
        pass


class NewWatch(gdb.Breakpoint):
    """At the start of an operator new: watches for what it returns."""

    def stop(self):
        frame = gdb.newest_frame()
        caller = frame.older()
        NewReturn(frame, int(gdb.parse_and_eval(TRACKING[0][0])),
                  caller is not None and in_source(caller))
        return False


class DeleteWatch(gdb.Breakpoint):
    """At the start of an operator delete: the object is gone."""

    def stop(self):
        address = int(gdb.parse_and_eval(TRACKING[0][0]))
        if ALLOCATED.pop(address, None) is not None:
            FREED.add(address)
            if address in HEAP_NAMES:
                DELETED.append(HEAP_NAMES.pop(address))
        return False


def watch_heap():
    """Breakpoints on the C++ library's new and delete, where this machine's
    registers are known; without them the heap's objects are still shown,
    but not which pointers dangle or what was never deleted."""
    registers = REGISTERS.get(gdb.newest_frame().architecture().name())
    if registers is None:
        return
    TRACKING[0] = registers
    for name in ("operator new(unsigned long)", "operator new[](unsigned long)"):
        HEAP_WATCHES.append(NewWatch(name, internal=True))
    for name in ("operator delete(void*)", "operator delete(void*, unsigned long)",
                 "operator delete[](void*)", "operator delete[](void*, unsigned long)"):
        HEAP_WATCHES.append(DeleteWatch(name, internal=True))


def never_deleted():
    """How many objects the program's own code made with new and never
    deleted, or None where that is not watched."""
    if TRACKING[0] is None:
        return None
    return sum(1 for _, own in ALLOCATED.values() if own)


def member_path(kind, offset):
    """The member or element of type KIND at OFFSET bytes into it, as a
    path (".count", "[2]", "[1].x"); "" at its start."""
    path = ""
    while offset > 0:
        kind = kind.strip_typedefs()
        if kind.code == gdb.TYPE_CODE_ARRAY:
            each = kind.target().sizeof or 1
            path += "[%d]" % (offset // each)
            kind, offset = kind.target(), offset % each
        elif kind.code == gdb.TYPE_CODE_STRUCT:
            inside = [f for f in kind.fields() if hasattr(f, "bitpos") and f.name
                      and f.bitpos // 8 <= offset < f.bitpos // 8 + f.type.sizeof]
            if not inside:
                return None
            field = inside[-1]
            path += "." + field.name if not field.is_base_class else ""
            kind, offset = field.type, offset - field.bitpos // 8
        else:
            return None
    return path


def places(found, spans, step, returned=None):
    """Each pointer and reference of the frames FOUND and of STEP's globals,
    {"pointer": ADDRESS}, made the place it points at: {"array": NAME,
    "frame": K, "index": I} into a built-in array of any frame (I past its
    end where it is), {"variable": NAME, "frame": K} (and "member", a path
    such as ".count", for a part of it), {"global": NAME} likewise, {"heap":
    NAME} for an object made with new, None for null, "dangling" for an
    object since deleted, or "outside" for anything else. The objects that
    pointers reach, and those they reach in turn, go into STEP's "heap".
    SPANS holds (frame, name, address, size, element size, type) of every
    array and variable; frame None for a global."""
    reached = []  # (address, type) of each object on the heap reached

    def named(frame, name, path):
        where = {"global": name} if frame is None else {"variable": name, "frame": frame}
        if path:
            where["member"] = path
        return where

    def place(address, kind):
        if address == 0:
            return None
        for frame, name, start, size, each, _ in spans:
            if each and start <= address <= start + size and frame is not None:
                return {"array": name, "frame": frame, "index": (address - start) // each}
        for frame, name, start, size, each, whole in spans:
            if start <= address < start + max(size, 1):
                path = member_path(whole, address - start)
                if path is not None:
                    return named(frame, name, path)
        if address in ALLOCATED or (TRACKING[0] is None and kind is not None
                                     and kind.code != gdb.TYPE_CODE_VOID):
            if kind is None or kind.sizeof == 0:
                return "outside"
            if address not in HEAP_NAMES:
                base = type_name(kind)
                HEAP_COUNTS[base] = HEAP_COUNTS.get(base, 0) + 1
                HEAP_NAMES[address] = "%s %d" % (base, HEAP_COUNTS[base])
            if all(address != a for a, _ in reached):
                reached.append((address, kind))
            return {"heap": HEAP_NAMES[address]}
        if address in FREED:
            return "dangling"
        return "outside"

    def resolve(value):
        if isinstance(value, list):
            return [resolve(v) for v in value]
        if not isinstance(value, dict):
            return value
        if isinstance(value.get("pointer"), int):
            return {"pointer": place(value["pointer"], value.get("_type"))}
        if isinstance(value.get("ref"), int):
            return {"ref": place(value["ref"], value.get("_type"))}
        return {k: resolve(v) for k, v in value.items()}

    for entry in found:
        for field in ("args", "locals"):
            if field in entry:
                entry[field] = {k: resolve(v) for k, v in entry[field].items()}
    if "globals" in step:
        step["globals"] = {k: resolve(v) for k, v in step["globals"].items()}
    if returned is not None:
        step["returned"] = resolve(returned)
    heap = []
    while len(heap) < len(reached):
        if len(heap) == MOST_OBJECTS:
            step["heap cut"] = True
            break
        address, kind = reached[len(heap)]
        try:
            value = gdb.Value(address).cast(kind.pointer()).dereference()
            shown = resolve(encoded(value))
        except (gdb.error, gdb.MemoryError):
            shown = {"type": type_name(kind)}
        heap.append({"name": HEAP_NAMES[address], "value": shown})
    if heap:
        step["heap"] = sorted(heap, key=lambda o: heap_order(o["name"]))


def heap_order(name):
    """Objects in the order they were first reached: by type, then number."""
    base, _, number = name.rpartition(" ")
    return (base, int(number))


# The program's own globals, and the statics of its functions as their
# functions' frames come into view: (name as shown, symbol).
GLOBALS = []


def watch_globals(symtab):
    """The variables of the program's own file outside its functions."""
    found = []
    for block in (symtab.global_block(), symtab.static_block()):
        for symbol in block:
            if symbol.is_variable and symbol.symtab is not None and \
                    symbol.symtab.fullname() == SOURCE and \
                    all(symbol.name != other.name for other in found):
                found.append(symbol)
    # In the order they are declared, as a block does not keep them.
    GLOBALS.extend((symbol.name, symbol) for symbol in
                   sorted(found, key=lambda symbol: (symbol.line, symbol.name)))


def watch_statics(frame):
    """The statics of FRAME's function, once it is seen, named "NAME in
    FUNCTION"."""
    function = frame.function().name.split("(")[0]
    for block in blocks(frame):
        for symbol in block:
            shown = "%s in %s" % (symbol.name, function)
            if symbol.is_variable and symbol.addr_class == gdb.SYMBOL_LOC_STATIC and \
                    all(shown != name for name, _ in GLOBALS):
                GLOBALS.append((shown, symbol))


# For each frame under way: [the frame, its call's number (1 for main, then
# in the order the calls began), the line it was at, the lines it has left,
# the bytes each of its variables held when first seen, by name, and its
# layout(), while it waits].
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
        # The program's own functions, not the libraries' that its headers
        # define.
        if symbol.is_function and symbol.name.split("(")[0] != "main" and \
                symbol.symtab is not None and symbol.symtab.fullname() == SOURCE:
            ENTRIES.append(gdb.Breakpoint(symbol.name, internal=True))

    def stopped(event):
        if isinstance(event, gdb.BreakpointEvent) and any(
                b in ENTRIES for b in event.breakpoints):
            ENTERED[0] = True
    gdb.events.stop.connect(stopped)


def note_lines():
    """Notes where each frame under way is, for has_run and call_number:
    SEEN, oldest first. The walk down from the newest frame stops at the
    first that the step before had near its top (a frame waiting on a call
    stays where it is, and so does all below it), so that a step costs the
    same at any depth."""
    entered, ENTERED[0] = ENTERED[0], False
    fresh = []  # the frames above those still under way, newest first
    keep = 0  # how many of SEEN, from the oldest, are still under way
    frame = gdb.newest_frame()
    while frame is not None and in_source(frame):
        # The newest, where a call has just begun, is a new frame, though
        # gdb may take it for the one before it at the same place.
        if not (entered and not fresh):
            near = range(len(SEEN) - 1, max(-1, len(SEEN) - 4), -1)
            match = next((d for d in near if SEEN[d][0] == frame), None)
            if match is None and len(SEEN) > 3:
                match = next((d for d in range(len(SEEN) - 4, -1, -1)
                              if SEEN[d][0] == frame), None)
            if match is not None:
                keep = match + 1
                break
        fresh.append(frame)
        frame = frame.older()
    live = SEEN[:keep]
    if live and not fresh:
        # The frame now newest may have moved on: a step, or a return to it.
        known = live[-1]
        line = gdb.newest_frame().find_sal().line
        if known[2] != line:
            known[3].add(known[2])
            known[2] = line
        known[0] = gdb.newest_frame()
    for frame in reversed(fresh):
        CALLS[0] += 1
        live.append([frame, CALLS[0], frame.find_sal().line, set(), {}, None])
    SEEN[:] = live


def seen(number):
    """What SEEN has of the frame NUMBER from the newest (0 the newest)."""
    return SEEN[len(SEEN) - 1 - number]


def has_run(number, line):
    """Whether frame NUMBER has run LINE: been at it, and gone on to another."""
    return line in seen(number)[3]


def call_number(number):
    return seen(number)[1]


def first_bytes(number, name, value):
    """The bytes variable NAME of frame NUMBER held when the frame first had
    it in view, and the bytes it holds now."""
    kind = value.type.strip_typedefs()
    try:
        now = bytes(gdb.selected_inferior().read_memory(int(value.address), kind.sizeof))
    except gdb.MemoryError:
        # A reference not bound yet (a range for's element) names address 0.
        return None, None
    return seen(number)[4].setdefault(name, now), now


def unset_value(number, name, value):
    """A variable of frame NUMBER whose declaring line has not run: None
    while it holds what it held when first seen (whatever the stack held),
    else what has been written to it; an array, each element written, the
    others unknown."""
    if value.address is None:
        return None
    was, now = first_bytes(number, name, value)
    if was == now:
        return None
    kind = value.type.strip_typedefs()
    if kind.code != gdb.TYPE_CODE_ARRAY:
        return encoded(value)
    low, high = kind.range()
    each = kind.target().sizeof or 1
    count = high - low + 1
    return elements([encoded(value[low + i]) if was[i * each:(i + 1) * each]
                     != now[i * each:(i + 1) * each] else {"unknown": True}
                     for i in range(min(count, MOST_ELEMENTS))], count)


def layout(frame):
    """What FRAME is while it waits, the same from step to step: its
    function, its arguments and the locals in scope where it is, each as
    (name, declaring line, where its value is), and its caller's line."""
    watch_statics(frame)
    arguments = [(symbol.name, symbol.line, place_of(symbol, frame))
                 for symbol in list(blocks(frame))[-1] if symbol.is_argument]
    variables = [(symbol.name, symbol.line, place_of(symbol, frame))
                 for symbol in visible_locals(frame)]
    caller = frame.older()
    return (frame.function().name.split("(")[0], arguments, variables,
            caller.find_sal().line if caller and in_source(caller) else None)


def place_of(symbol, frame):
    """Where SYMBOL's value lies in FRAME: its type and address, for read(),
    or, for one held in a register, the symbol and its frame."""
    value = symbol.value(frame)
    if value.address is None:
        return (symbol, frame)
    return (value.type, int(value.address))


def read(where):
    """The value at WHERE, as place_of() gives it: read from memory, a
    reference as a reference to what it refers to."""
    kind, address = where
    if isinstance(kind, gdb.Symbol):
        return kind.value(address)
    if kind.strip_typedefs().code in REFERENCES:
        target = kind.strip_typedefs().target()
        return gdb.Value(address).cast(target.pointer()).dereference().reference_value()
    return gdb.Value(address).cast(kind.pointer()).dereference()


def frames(step, returned=None):
    """The frames of the program's own code, newest first. A char array
    among a frame's variables (main's myString) is recorded as its bytes; a
    char pointer among the arguments (str) also as the array and index it
    points at, so that the page shows one array and the pointers into it.
    The other variables in scope are its locals, each null until its
    declaring line has run or it is written. The program's globals go into
    STEP's "globals", the objects made with new that pointers reach into
    its "heap"; RETURNED, the value a call returned, into its "returned".
    No address is recorded: they differ from build to build and
    machine to machine."""
    found = []
    arrays = []  # (name, address, size) of each char array recorded
    spans = []  # (frame, name, address, size, element size or 0, type)
    # Deeper than the newest FOLD_NEWEST and the oldest FOLD_OLDEST, the
    # frames between are folded: counted, not recorded.
    depth = len(SEEN)
    kept = list(range(depth))
    if depth > FOLD_NEWEST + FOLD_OLDEST:
        kept = list(range(FOLD_NEWEST)) + list(range(depth - FOLD_OLDEST, depth))
        step["folded"] = {"at": FOLD_NEWEST, "frames": depth - FOLD_NEWEST - FOLD_OLDEST}
    for real in kept:
        # The newest frame's layout anew, as it moves; a waiting frame's as
        # it was, read where its variables lie, with no walk down to it.
        if real == 0 or seen(real)[5] is None:
            seen(real)[5] = layout(seen(real)[0])
        function, arguments, variables, caller_line = seen(real)[5]
        args = {}
        pointers = {}
        recorded = {}
        local_values = {}
        number = len(found)
        for name, _, where in arguments:
            value = read(where)
            kind = value.type.strip_typedefs()
            args[name] = argument(value)
            if kind.code == gdb.TYPE_CODE_PTR and is_char(kind):
                pointers[name] = int(value)
            # (A reference's address is that of what it refers to.)
            if value.address is not None and kind.code not in REFERENCES:
                spans.append((number, name, int(value.address), kind.sizeof, 0, kind))
        for name, line, where in variables:
            value = read(where)
            kind = value.type.strip_typedefs()
            if value.address is not None and kind.code not in REFERENCES:
                each = kind.target().strip_typedefs().sizeof \
                    if kind.code == gdb.TYPE_CODE_ARRAY else 0
                spans.append((number, name, int(value.address), kind.sizeof, each, kind))
            char_array = kind.code == gdb.TYPE_CODE_ARRAY and is_char(kind)
            if not has_run(real, line):
                # Not yet set: it would show whatever the stack held.
                if char_array:
                    recorded[name] = None
                else:
                    local_values[name] = unset_value(real, name, value)
                continue
            if char_array:
                address = int(value.address)
                memory = gdb.selected_inferior().read_memory(address, kind.sizeof)
                recorded[name] = list(bytes(memory))
                arrays.append((name, address, kind.sizeof))
            else:
                local_values[name] = encoded(value)
        entry = {
            "function": function,
            "call": call_number(real),
            "args": args,
            "line": caller_line,
        }
        if real != number:
            entry["number"] = real  # gdb's number for it, past the fold
        if local_values:
            entry["locals"] = local_values
        if recorded:
            entry["arrays"] = recorded
        found.append((entry, pointers))
    shared = {}
    for name, symbol in GLOBALS:
        try:
            value = symbol.value()
        except gdb.error:
            continue
        kind = value.type.strip_typedefs()
        shared[name] = encoded(value)
        if value.address is not None:
            spans.append((None, name, int(value.address), kind.sizeof, 0, kind))
    if shared:
        step["globals"] = shared
    for entry, pointers in found:
        for name, address in pointers.items():
            for array, start, size in arrays:
                if start <= address <= start + size:
                    entry.setdefault("points", {})[name] = {
                        "array": array, "index": address - start}
    entries = [entry for entry, _ in found]
    places(entries, spans, step, returned)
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


SUBSCRIPT = re.compile(r"\b([A-Za-z_]\w*)\s*\[([^\[\]]+)\]")


def out_of_bounds(text, found):
    """The first element that TEXT, the newest frame's line, names past the
    end of its array (or before its start), NAME[INDEX], as the record has
    the newest frame's NAME: a pointer into an array, an array, a vector,
    or a reference to one; INDEX as gdb evaluates it before the line runs
    (not where that could change something). {"use": "NAME[INDEX]",
    "index": I, "array": ARRAY, "size": N}, or None."""
    frame = found[0]
    for match in SUBSCRIPT.finditer(text.split("//")[0]):
        name, written = match.group(1), match.group(2).strip()
        value = frame["args"].get(name, frame.get("locals", {}).get(name))
        if not isinstance(value, dict) or CHANGES.search(written):
            continue
        to = value.get("pointer") or value.get("ref")
        start, array, elements = 0, name, value.get("array")
        if isinstance(to, dict) and "frame" in to:
            array = to.get("array", to.get("variable"))
            start = to.get("index", 0)
            holder = found[to["frame"]]
            elements = holder.get("locals", {}).get(array, {}) or {}
            elements = elements.get("array") if isinstance(elements, dict) else None
        if not isinstance(elements, list):
            continue
        size = value.get("of") if to is None and value.get("of") else len(elements)
        try:
            at = start + int(gdb.parse_and_eval(written))
        except (gdb.error, gdb.MemoryError, OverflowError, RuntimeError):
            continue
        if at < 0 or at >= size:
            return {"use": "%s[%s]" % (name, written), "index": at, "array": array,
                    "size": size}
    return None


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


def input_read(pid):
    """How many bytes of standard input the program has taken, and whether
    a read has met its end: the C library's FILE for stdin, through which
    the C++ streams read, less what waits in its buffer; None before any
    read."""
    try:
        flags = int(gdb.parse_and_eval("stdin->_flags"))
        base = int(gdb.parse_and_eval("(long) stdin->_IO_read_base"))
        ahead = int(gdb.parse_and_eval("(long) (stdin->_IO_read_end - stdin->_IO_read_ptr)"))
        with open("/proc/%d/fdinfo/0" % pid, encoding="ascii") as file:
            at = int(re.search(r"^pos:\s*(\d+)", file.read(), re.M).group(1))
    except (gdb.error, OSError, AttributeError, ValueError):
        return None
    ended = bool(flags & 0x10)  # _IO_EOF_SEEN
    if base == 0 and not ended:
        return None
    return at - ahead, ended


# How long one step may take, in seconds: a line that loops on itself for
# ever (while (true) {}) never ends a step, and is stopped there.
# HI_THERE_STEP_SECONDS sets another, for the recorder's test and the step
# server.
STEP_SECONDS = int(os.environ.get("HI_THERE_STEP_SECONDS", "10"))
STUCK = [False]


def stepped(command, seconds=None):
    """Runs gdb's COMMAND, interrupting the program (SIGINT, which gdb
    stops it at) if it has not stopped within SECONDS, STEP_SECONDS unless
    given."""
    pid = gdb.selected_inferior().pid

    def interrupt():
        STUCK[0] = True
        os.kill(pid, signal.SIGINT)
    timer = threading.Timer(seconds or STEP_SECONDS, interrupt)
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
    # (A line stuck in a library's call, sleep(1000), is stuck there: the
    # record ends, rather than finish it.)
    while not STUCK[0] and running() and not in_source(gdb.newest_frame()):
        frame = gdb.newest_frame().older()
        while frame is not None and not in_source(frame):
            frame = frame.older()
        if frame is None:
            return  # out of main: the run is over
        calling = frame.find_sal().line
        stepped("finish")
        if not STUCK[0] and running() and in_source(gdb.newest_frame()) and \
                gdb.newest_frame().find_sal().line == calling:
            # finish stops in the middle of the line that called; go on to
            # the next. (Where the call was its line's last code, it stops
            # at the start of the next line, which is the step.)
            stepped("step")


# A record that runs long says how far it has come, every REPORT_SECONDS,
# on standard error, which the build shows.
REPORT_SECONDS = 5
REPORTED = [time.monotonic()]


def progress(count, found):
    """Says, where REPORT_SECONDS have passed since it last did, how many
    steps are recorded and how deep the newest is."""
    now = time.monotonic()
    if now - REPORTED[0] >= REPORT_SECONDS:
        REPORTED[0] = now
        print("record_steps: %d of at most %d steps recorded, %d calls deep" % (
            count, MAX_STEPS, len(SEEN)), file=sys.stderr, flush=True)


# How long the run may go on past the step limit, unrecorded: a recursion
# a million deep takes gdb some 8 seconds to run on to its crash here.
# HI_THERE_RUN_ON_SECONDS sets another, for the step server, whose workers
# a class shares.
RUN_ON_SECONDS = int(os.environ.get("HI_THERE_RUN_ON_SECONDS", "60"))
# How long the frames of a run killed past the step limit are counted for.
COUNT_SECONDS = 5


def run_on():
    """Past the step limit, the run goes on to its end, unwatched, for
    RUN_ON_SECONDS at most: how it ends, {"status": N}, or {"signal": NAME,
    "status": 128 + its number, "calls": the calls of the program's own
    code under way}, or {"seconds": RUN_ON_SECONDS}, still running."""
    for watch in ENTRIES + HEAP_WATCHES + [WATCHING[0]]:
        if watch is not None and watch.is_valid():
            watch.enabled = False
    stepped("continue", RUN_ON_SECONDS)
    if STUCK[0]:
        return {"seconds": RUN_ON_SECONDS}
    if gdb.selected_inferior().pid == 0:
        return {"status": int(gdb.parse_and_eval("$_exitcode"))}
    if SIGNALLED[0] is None:
        return {"seconds": RUN_ON_SECONDS}
    number = getattr(signal.Signals, SIGNALLED[0], None)
    found = {"signal": SIGNALLED[0], "status": None if number is None else 128 + number.value}
    # The calls under way where it died: its frames in the program's own
    # file, counted for a few seconds at most.
    # (Those of the libraries on top, where it died in one, and the C
    # library's below main, are left out.)
    frame = gdb.newest_frame()
    while frame is not None and not in_source(frame):
        frame = frame.older()
    calls = 0
    until = time.monotonic() + COUNT_SECONDS
    last = []
    while frame is not None and time.monotonic() < until:
        calls += 1
        last = (last + [frame])[-4:]
        frame = frame.older()
    if frame is None:
        found["calls"] = calls - sum(1 for one in last if not in_source(one))
    return found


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
    # Standard input: HI_THERE_INPUT's file, else none.
    given = os.environ.get("HI_THERE_INPUT") or "/dev/null"
    gdb.execute("run >" + quoted + " <'" + given.replace("'", "'\\''") + "'",
                to_string=True)
    global SOURCE  # pylint: disable=global-statement
    symtab = gdb.newest_frame().find_sal().symtab
    if symtab is None:
        raise gdb.GdbError("main has no line information: build the program with -g")
    SOURCE = symtab.fullname()
    # A test on a line is evaluated only where that cannot run the program's
    # code: gdb may not call its functions.
    gdb.execute("set may-call-functions off")
    watch_entries()
    watch_globals(symtab)
    watch_heap()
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
            output = written + buffered()
            line = newest.find_sal().line
            step_record = {"line": line}
            if DELETED:
                step_record["deleted"] = DELETED[:]
                DELETED.clear()
            # The value of the call that returned, if one did, made a place
            # where it is a pointer, as this step's are.
            came_back = RETURNED[returned] if len(RETURNED) > returned else None
            returned = len(RETURNED)
            step_record["frames"] = found = frames(step_record, came_back)
            watch_return(found)
            if "returned" in step_record:
                value = step_record.pop("returned")
                if steps:
                    steps[-1]["returns"] = value
            step_record["output"] = list(output)
            step_record["written"] = list(written)
            taken = input_read(gdb.selected_inferior().pid)
            if taken is not None:
                step_record["read"] = taken[0]
                if taken[1]:
                    step_record["input ended"] = True
            if steps:
                decided(lines, steps[-1], line,
                        steps[-1]["frames"][0]["call"] == found[0]["call"])
            test = condition(lines, line) if line <= len(lines) else None
            if test is not None:
                step_record["condition"] = test
            beyond = out_of_bounds(lines[line - 1], found) if line <= len(lines) else None
            if beyond is not None:
                step_record["out of bounds"] = beyond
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
            progress(len(steps), found)
            if len(steps) == MAX_STEPS:
                print("record_steps: %d steps recorded, the most a record keeps; the run "
                      "goes on, unrecorded, to its end (%d s at most)" % (
                          MAX_STEPS, RUN_ON_SECONDS), file=sys.stderr, flush=True)
                ended = {"stopped": "step limit", "steps": MAX_STEPS, "then": run_on()}
                if gdb.selected_inferior().pid != 0:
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
        with open(written_path, "rb") as file:
            final = file.read()
        os.remove(written_path)
    if not steps:
        raise gdb.GdbError("recorded no step: the program did not run")
    decided(lines, steps[-1], None, False)
    if ended is None:
        ended = {"status": int(gdb.parse_and_eval("$_exitcode"))}
    if "stopped" not in ended:
        ended["stdout"] = list(final)
    if MADE[0] > 0 and never_deleted() is not None:
        ended["never deleted"] = never_deleted()
    if os.environ.get("HI_THERE_INPUT"):
        with open(given, "rb") as file:
            ended["input"] = list(file.read())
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
