// An independent run of the Debug build, for the page's tests to hold the
// step view to: an independent re-implementation of the recorder
// (web/record/record_steps.py), kept apart as the tests' oracle, gdb driven
// over its machine interface (GDB/MI), with none of the recorder's code,
// stepping line by line through main.cpp from the start of main to its end,
// over the libraries' code. At each stop it takes down what the page must
// show, in the shape of the recorded steps: the line about to run; the
// frames in main.cpp, newest first, with their arguments and locals (read
// through GDB/MI's variable objects, with the C++ library's printers), the
// line each returns to, the bytes of main's myString and where each
// printArray's str points in it; the program's globals (those GDB/MI lists
// for its file, and the statics its functions declare); the objects on the
// heap that pointers reach, named as the recorder names them; the bytes
// put into the stream (those in standard output's file and those in the C
// library's buffer); and the bytes that have reached standard output.
//
// A line that begins an if, an else if, a while or a for gets its test as
// written and whether gdb finds it holds (a for's at the step after), or,
// where gdb cannot evaluate it without calling the program's code, as the
// run went (see settle). The value each call returns is taken by a second
// run, which steps as the first did but finishes each call where the first
// saw it return; gdb's "Run till exit" gives the value, on the step the
// call returns from. An object is deleted where a line says delete, and
// the objects never deleted are those reached less those.
//
//   const { steps, status, stdout } = await debuggerRun(GDB, PROGRAM, { limit: N });
//
// status is the program's exit status, or null where signal names the
// signal that killed it. With a limit, the run stops after N
// steps (for a program that would run on past its array's end), status is
// null, and stdout is what it had written by then.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";

// A GDB/MI value: a C string, a tuple {name=value,...} or a list [...] of
// values or of name=value results (kept as their values).
function parseValue(text, at) {
  if (text[at] === '"') {
    let value = "";
    let i = at + 1;
    for (; text[i] !== '"'; i++) {
      if (text[i] === "\\") {
        i++;
        const escapes = { n: "\n", t: "\t", '"': '"', "\\": "\\" };
        if (/[0-7]/.test(text[i])) {
          value += String.fromCharCode(parseInt(text.slice(i, i + 3), 8));
          i += 2;
        } else {
          value += escapes[text[i]] ?? text[i];
        }
      } else {
        value += text[i];
      }
    }
    return [value, i + 1];
  }
  const tuple = text[at] === "{";
  const found = tuple ? {} : [];
  let i = at + 1;
  while (text[i] !== (tuple ? "}" : "]")) {
    const name = /^[\w-]+=/.exec(text.slice(i))?.[0];
    if (name) {
      i += name.length;
    }
    const [value, end] = parseValue(text, i);
    if (tuple) {
      found[name.slice(0, -1)] = value;
    } else {
      found.push(value);
    }
    i = text[end] === "," ? end + 1 : end;
  }
  return [found, i + 1];
}
const parseResults = (text) => (text ? parseValue(`{${text}}`, 0)[0] : {});

// gdb over GDB/MI: command(TEXT) resolves with its result's values, or
// rejects with gdb's message; stopped() with the next *stopped record.
function miSession(gdb, program) {
  const child = spawn(gdb, ["--interpreter=mi3", "-nx", "-q", program],
    { stdio: ["pipe", "pipe", "inherit"] });
  const waiting = new Map();
  const stops = [];
  let onStop = null;
  let token = 0;
  let pending = "";
  child.stdout.setEncoding("latin1");
  child.stdout.on("data", (data) => {
    pending += data;
    const lines = pending.split("\n");
    pending = lines.pop();
    for (const line of lines) {
      const result = /^(\d+)\^(\w+),?(.*)$/.exec(line);
      if (result && waiting.has(Number(result[1]))) {
        const { resolve, reject } = waiting.get(Number(result[1]));
        waiting.delete(Number(result[1]));
        const values = parseResults(result[3]);
        if (result[2] === "error") {
          reject(new Error(values.msg));
        } else {
          resolve(values);
        }
      } else if (line.startsWith("*stopped")) {
        stops.push(parseResults(line.slice("*stopped,".length)));
        onStop?.();
      }
    }
  });
  // gdb gone, or never started: whatever waits for it fails, rather than
  // waiting for ever.
  let gone = null;
  let ended;
  const exited = new Promise((resolve) => { ended = resolve; });
  const end = (error) => {
    gone ??= error;
    for (const { reject } of waiting.values()) {
      reject(gone);
    }
    waiting.clear();
    onStop?.();
    ended();
  };
  child.on("exit", (code, signal) =>
    end(new Error(`gdb ended (${signal ?? `status ${code}`})`)));
  child.on("error", end);
  child.stdin.on("error", () => {}); // gdb gone, which its exit reports
  return {
    command(text) {
      if (gone) {
        return Promise.reject(gone);
      }
      token++;
      child.stdin.write(`${token}${text}\n`);
      return new Promise((resolve, reject) => waiting.set(token, { resolve, reject }));
    },
    stopped() {
      return new Promise((resolve, reject) => {
        onStop = () => {
          if (stops.length) {
            onStop = null;
            resolve(stops.shift());
          } else if (gone) {
            onStop = null;
            reject(gone);
          }
        };
        onStop();
      });
    },
    async close() {
      if (!gone) {
        child.stdin.end("-gdb-exit\n");
      }
      await exited;
    },
  };
}

// The frames under way, newest first, as GDB/MI lists them; of a stack
// deeper than 40, the newest 30 and the oldest 5, the frames between left
// as holes (the same function's calls, waiting at the same line, which a
// fold counts), so that a step costs the same at any depth.
async function frameList(mi) {
  const depth = Number((await mi.command("-stack-info-depth")).depth);
  if (depth <= 40) {
    return (await mi.command("-stack-list-frames")).stack;
  }
  const newest = (await mi.command("-stack-list-frames 0 29")).stack;
  const oldest = (await mi.command(`-stack-list-frames ${depth - 5} ${depth - 1}`)).stack;
  const hole = { ...newest.at(-1), hole: true };
  return [...newest, ...Array.from({ length: depth - 35 }, () => hole), ...oldest];
}

// The program's own file: main's, from the first stop.
let sourceFile = null;
const inSource = (frame) => frame?.fullname !== undefined && frame.fullname === sourceFile;
const quoted = (path) => `'${path.replace(/'/g, "'\\''")}'`;

export async function debuggerRun(gdb, program, { limit = Infinity, input = "/dev/null" } = {}) {
  const first = await walk(gdb, program, limit, null, input);
  // Where a call of a function that returns a value returns: the next step
  // is in its caller, or in another call the caller has made.
  // (A step's depth counts the frames it folds.)
  const depth = (step) => step.frames.length + (step.folded?.frames ?? 0);
  const returning = new Set(first.steps.flatMap((step, i) => {
    const next = first.steps[i + 1];
    const ends = next && (depth(next) < depth(step) ||
      (depth(next) === depth(step) && next.frames[0].call !== step.frames[0].call));
    return ends && !first.voids.has(step.frames[0].function) ? [i] : [];
  }));
  if (returning.size > 0) {
    const second = await walk(gdb, program, limit, returning, input);
    second.steps.forEach((step, i) => {
      const [line, deep] = [first.steps[i]?.line, first.steps[i] && depth(first.steps[i])];
      if (step.line !== line || step.frames.length !== deep ||
          step.call !== first.steps[i]?.frames[0].call) {
        throw new Error(`the run that finishes each call reached line ${step.line} at ` +
          `step ${i + 1}, where the first reached line ${line}`);
      }
      if (step.returns !== undefined) {
        first.steps[i].returns = returned(step.returns, first.names);
      }
    });
  }
  return first;
}

// A value returned, as GDB/MI's finish prints it, in the recorder's terms:
// a pointer as the object of NAMES (by address) it points at, or null.
function returned(text, names) {
  const pointer = /^\([^)]*\*\) 0x([0-9a-f]+)/.exec(text);
  if (pointer) {
    const address = BigInt(`0x${pointer[1]}`);
    return { pointer: address === 0n ? null
      : names.has(address) ? { heap: names.get(address) } : "outside" };
  }
  return leaf(text, "");
}

// One run, steps taken down as they come; at each step of FINISHING (a
// set of step indices, or null), gdb finishes the call and takes down the
// value it returns, in place of stepping, and the step's other facts are
// left out.
async function walk(gdb, program, limit, finishing, input) {
  const scratch = mkdtempSync(join(tmpdir(), "debugger-run-"));
  const outputFile = join(scratch, "stdout");
  const mi = miSession(gdb, program);
  const steps = [];
  try {
    await mi.command("-gdb-set confirm off");
    // Variable objects through the standard library's printers, and tests
    // evaluated without running the program's code.
    await mi.command("-enable-pretty-printing");
    await mi.command("-gdb-set may-call-functions off");
    await mi.command("-break-insert main");
    await mi.command(`-exec-arguments > ${quoted(outputFile)} < ${quoted(input)}`);
    await mi.command("-exec-run");
    // A stop, or null once the program is out of main or over.
    let status = null;
    let signal = null; // the signal the system kills the program by, if any
    let starts = null; // the addresses where main.cpp's lines start
    const inMain = async (stopped) => {
      if (["signal-received", "exited-signalled"].includes(stopped.reason)) {
        // The run ends by the signal: nothing more to step.
        signal = stopped["signal-name"];
        return null;
      }
      if (stopped.reason?.startsWith("exited")) {
        // gdb gives the exit code in octal, and none for 0.
        status = parseInt(stopped["exit-code"] ?? "0", 8);
        return null;
      }
      entered = stopped.reason === "breakpoint-hit";
      const stack = await frameList(mi);
      return stack.some(inSource) ? stack : null;
    };
    const started = await mi.stopped();
    sourceFile = started.frame.fullname;
    // A breakpoint at each of the program's functions but main says when a
    // step begins a call: the calls under way are numbered as they begin.
    // (rbreak looks in that one file, where -symbol-info-functions would
    // read every file's symbols, seconds of them.)
    await mi.command(`-interpreter-exec console ${JSON.stringify(
      `rbreak ${basename(sourceFile)}:.`)}`);
    const lines = readFileSync(sourceFile, "utf8").split("\n");
    // What takeDown keeps from step to step (see there); the globals of
    // the program's own file, in the order they are declared, and the
    // statics of its functions, shown once their function has been seen.
    const state = { first: new Map(), names: new Map(), counts: new Map(), deleted: new Set(),
      globals: [], staticsOf: new Set(), pending: null,
      inputSize: input === "/dev/null" ? 0 : readFileSync(input).length };
    if (!finishing) {
      // (-symbol-info-variables lists a file's globals, not its functions'
      // statics.)
      const { symbols } = await mi.command("-symbol-info-variables");
      state.globals = (symbols.debug ?? []).filter((file) => file.fullname === sourceFile)
        .flatMap((file) => file.symbols)
        .sort((a, b) => Number(a.line) - Number(b.line) || (a.name < b.name ? -1 : 1))
        .map(({ name }) => ({ name, expression: name }));
    }
    let entered = false;
    let calls = []; // the number of each call under way, main's first
    let begun = 0;
    const seen = new Map(); // by call: the line it is at, and the lines it has left
    for (let stack = await inMain(started); stack && steps.length < limit;) {
      if (!inSource(stack[0])) {
        // In the libraries' code, called from main.cpp: out to the line
        // that called, and on from its middle to the next.
        // (Where the call was the last code of its line, finish stops at
        // the start of the next line, which is the step.)
        const calling = stack.find(inSource).line;
        await mi.command("-exec-finish");
        stack = await inMain(await mi.stopped());
        if (stack && inSource(stack[0]) && stack[0].line === calling) {
          await mi.command("-exec-step");
          stack = await inMain(await mi.stopped());
        }
        continue;
      }
      const depth = stack.filter(inSource).length;
      calls = calls.slice(0, entered ? depth - 1 : depth);
      while (calls.length < depth) {
        calls.push(++begun);
      }
      const step = finishing ? { line: Number(stack[0].line), call: calls.at(-1),
        frames: stack.filter(inSource) } : await takeDown(mi, stack, outputFile, seen, calls,
        state);
      if (!finishing && steps.length > 0) {
        await settle(mi, lines, steps.at(-1), step);
      }
      state.pending = step.deletes ?? null;
      delete step.deletes;
      steps.push(step);
      if (finishing?.has(steps.length - 1)) {
        await mi.command("-exec-finish");
        const finished = await mi.stopped();
        if (finished["return-value"] !== undefined) {
          step.returns = finished["return-value"];
        }
        stack = await inMain(finished);
        // In the middle of a line, step on, as a step does there; at the
        // start of one (where the call ended its line's code), stop.
        if (!stack || !inSource(stack[0])) {
          continue;
        }
        starts ??= new Set((await mi.command(`-symbol-list-lines ${
          JSON.stringify(stack[0].fullname)}`)).lines.map(({ pc }) => BigInt(pc)));
        if (starts.has(BigInt(stack[0].addr))) {
          continue;
        }
      }
      await mi.command("-exec-step");
      stack = await inMain(await mi.stopped());
    }
    // On to the end of the run, unless stopped short (gdb's exit kills it).
    const { stack } = await mi.command("-stack-list-frames").catch(() => ({}));
    if (stack && steps.length < limit) {
      await mi.command("-exec-continue");
      await inMain(await mi.stopped());
    }
    // The functions that return nothing, which need no second run.
    const voids = new Set();
    const names = finishing ? [] : steps.flatMap((step) => step.frames.map((f) => f.function));
    for (const name of new Set(names)) {
      const { type } = await mi.command(`-var-create - * ${name}`).catch(() => ({}));
      if (type?.startsWith("void ")) {
        voids.add(name);
      }
    }
    if (steps.length > 0 && !finishing) {
      await settle(mi, lines, steps.at(-1), null);
    }
    // The objects made with new that pointers reached and that were never
    // deleted.
    const neverDeleted = state.counts.size > 0
      ? [...state.counts.values()].reduce((a, b) => a + b, 0) - state.deleted.size : undefined;
    return { steps, status, signal, voids, neverDeleted, names: state.names,
      stdout: [...readFileSync(outputFile)] };
  } finally {
    await mi.close();
    rmSync(scratch, { recursive: true, force: true });
  }
}

// A leaf value as GDB/MI prints it, in the recorder's terms.
function leaf(text, type) {
  if (text === "true" || text === "false") {
    return text === "true";
  }
  if (/^-?\d+$/.test(text)) {
    return Number(text);
  }
  const char = /^(-?\d+) '.*'$/s.exec(text);
  if (char) {
    return { char: Number(char[1]) & 0xff };
  }
  if (/^-?(\d+\.\d*(e[-+]?\d+)?|inf|nan)$/.test(text)) {
    return Number(text);
  }
  if (/^[A-Za-z_][\w:]*$/.test(text)) {
    return { enum: text };
  }
  return { type: bare(type) };
}

// A type as the step view names it: no const, std::string for the standard
// string, a standard container by its first argument alone.
function bare(type) {
  const plain = type.replace(/\bconst\s+|\s+const\b|\bvolatile\s+/g, "").trim();
  if (/^std::(?:__cxx11::)?basic_string<char\b/.test(plain) || plain === "std::string") {
    return "std::string";
  }
  const template = /^(std::\w+)<(.*)>$/.exec(plain);
  if (!template) {
    return plain;
  }
  // Its arguments: the first, a type, and any that are numbers (a
  // std::array's size), not the defaults (an allocator).
  const args = [];
  let depth = 0;
  let from = 0;
  const inside = template[2];
  for (let i = 0; i <= inside.length; i++) {
    depth += "<(".includes(inside[i]) ? 1 : ">)".includes(inside[i]) ? -1 : 0;
    if (i === inside.length || (inside[i] === "," && depth === 0)) {
      args.push(inside.slice(from, i).trim());
      from = i + 1;
    }
  }
  const kept = [bare(args[0]), ...args.slice(1).filter((arg) => /^\d+$/.test(arg))];
  return `${template[1]}<${kept.join(", ")}>`;
}

// A C string as GDB prints it, "...", as its text.
function cText(quoted) {
  const body = /^"(.*)"/s.exec(quoted)?.[1] ?? "";
  return body.replace(/\\([0-7]{1,3}|.)/gs, (_, code) => (/^[0-7]/.test(code)
    ? String.fromCharCode(parseInt(code, 8))
    : ({ n: "\n", t: "\t", r: "\r", a: "\x07", e: "\x1b" })[code] ?? code));
}

const MOST_ELEMENTS = 100;
// A variable object's value, whole, in the recorder's terms: a pointer as
// {pointer: ADDRESS, to: TYPE} and a reference as {ref, to}, until a place
// is found for them.
async function varValue(mi, made) {
  const type = made.type.trim();
  if (made.displayhint === "string") {
    return { string: Buffer.from(cText(made.value), "latin1").toString("utf8") };
  }
  const children = async () => {
    const { children: found = [] } = await mi.command(
      `-var-list-children --all-values ${made.name} 0 ${MOST_ELEMENTS}`);
    // A class's members come under its access: public, private, protected.
    const flat = [];
    for (const child of found) {
      if (["public", "private", "protected"].includes(child.exp) && child.type === undefined) {
        flat.push(...(await mi.command(`-var-list-children --all-values ${child.name}`))
          .children ?? []);
      } else {
        flat.push(child);
      }
    }
    return flat;
  };
  if (made.displayhint === "array") {
    const items = await children();
    return { array: await Promise.all(items.map((item) => varValue(mi, item))), type: bare(type) };
  }
  // A pointer: T *, or T (*)[N] to an array's rows.
  const rows = /\(\*\)\s*\[/.test(type);
  if (/\*$/.test(type) || rows) {
    const address = /0x([0-9a-f]+)/.exec(made.value);
    return { pointer: address ? BigInt(`0x${address[1]}`) : 0n,
      to: bare(rows ? type.replace(/\s*\(\*\)\s*/, " ") : type.slice(0, -1)) };
  }
  const array = /\[(\d+)\]$/.exec(type);
  if (array) {
    const items = await children();
    const values = [];
    for (const item of items) {
      values.push(await varValue(mi, item));
    }
    return Number(array[1]) > MOST_ELEMENTS ? { array: values, of: Number(array[1]) }
      : { array: values };
  }
  if (/\*$/.test(type)) {
    const address = /0x([0-9a-f]+)/.exec(made.value);
    return { pointer: address ? BigInt(`0x${address[1]}`) : 0n, to: bare(type.slice(0, -1)) };
  }
  if (Number(made.numchild) > 0 && made.displayhint === undefined) {
    if (/^std::array</.test(bare(type))) {
      // Its one member, the built-in array, holds the elements.
      const [inner] = await children();
      const { children: items = [] } = await mi.command(
        `-var-list-children --all-values ${inner.name} 0 ${MOST_ELEMENTS}`);
      const values = [];
      for (const item of items) {
        values.push(await varValue(mi, item));
      }
      return { array: values, type: bare(type) };
    }
    const members = {};
    for (const child of await children()) {
      members[child.exp] = await varValue(mi, child);
    }
    return { struct: bare(type), members };
  }
  if (made.dynamic) {
    return { type: bare(type) };
  }
  return leaf(made.value, type);
}

// The value of EXPRESSION in the frame at LEVEL, whole.
async function valueAt(mi, level, expression) {
  const made = await mi.command(`-var-create --thread 1 --frame ${level} - * ${
    JSON.stringify(expression)}`);
  try {
    return await varValue(mi, made);
  } finally {
    await mi.command(`-var-delete ${made.name}`);
  }
}

// The line of SOURCE on which NAME is declared in FUNCTION's definition:
// a type's last word, *, & or >, then the name and =, [, ; or {; not
// after return, else, delete, case or throw.
function declaredAt(lines, func, name) {
  const start = lines.findIndex((line) => new RegExp(`\\b${func}\\s*\\(.*\\)\\s*(\\{|$)`)
    .test(line) && !line.trim().endsWith(";"));
  const pattern = new RegExp(`(\\w+|>|\\*|&)\\s*[*&]*\\s*(?<![\\w.>])${name}\\s*(=|\\[|;|\\{)`);
  const found = lines.findIndex((line, n) => {
    const match = n > start && pattern.exec(line.replace(/\/\/.*$/, ""));
    return match && !["return", "else", "delete", "case", "throw"].includes(match[1]) &&
      !(/^\w+$/.test(match[1]) && !/\s/.test(line.slice(match.index + match[1].length,
        line.indexOf(name, match.index + match[1].length))) && !/[*&]/.test(match[0]));
  });
  return found + 1;
}

// The test written on a line that begins an if, an else if, a while or a
// for (its middle part), as [keyword, test]; or null.
function lineTest(text) {
  const opening = /^\s*(?:\}\s*)?(?:else\s+)?(if|while|for)\s*\(/.exec(text);
  if (!opening) {
    return null;
  }
  let depth = 1;
  let end = opening[0].length;
  for (; end < text.length && depth > 0; end++) {
    depth += text[end] === "(" ? 1 : text[end] === ")" ? -1 : 0;
  }
  if (depth > 0) {
    return null;
  }
  let test = text.slice(opening[0].length, end - 1);
  if (opening[1] === "for") {
    const parts = [];
    let level = 0;
    let from = 0;
    [...test].forEach((c, i) => {
      level += "([{".includes(c) ? 1 : ")]}".includes(c) ? -1 : 0;
      if (c === ";" && level === 0) {
        parts.push(test.slice(from, i));
        from = i + 1;
      }
    });
    parts.push(test.slice(from));
    if (parts.length !== 3 || !parts[1].trim()) {
      return null;
    }
    test = parts[1];
  }
  return [opening[1], test.trim()];
}

// Whether TEST holds in the frame at LEVEL, as gdb evaluates it without
// calling anything; null where it has ++, -- or an assignment, or gdb
// cannot evaluate it.
async function evaluated(mi, level, test) {
  if (/\+\+|--|[^=!<>]=[^=]|^=[^=]/.test(test)) {
    return null;
  }
  const expression = test.replace(/\bnullptr\b|\bNULL\b/g, "0");
  try {
    const { value } = await mi.command(`-data-evaluate-expression --thread 1 --frame ${level} ${
      JSON.stringify(expression)}`);
    return !["false", "0"].includes(value);
  } catch {
    return null;
  }
}

// The last line of the block that a line ending in "{" opens at LINE (from
// 1), by counting braces outside strings and comments; null for none.
function blockEnd(lines, line) {
  if (!/\{\s*(\/\/.*)?$/.test(lines[line - 1])) {
    return null;
  }
  let depth = 0;
  for (let n = line; n <= lines.length; n++) {
    const code = lines[n - 1].replace(/"(\\.|[^"\\])*"|'(\\.|[^'\\])*'/g, "")
      .replace(/\/\/.*$/, "");
    depth += (code.match(/\{/g) ?? []).length - (code.match(/\}/g) ?? []).length;
    if (depth <= 0) {
      return n;
    }
  }
  return null;
}

// Settles BEFORE's test at the step after it, AFTER (null at the end): a
// for's as gdb evaluates it now, in the frame that made it; one that could
// not be evaluated by where the run went, into the block its line opens or
// past it; one that neither settles is left out.
async function settle(mi, lines, before, after) {
  const test = before.condition;
  if (!test) {
    return;
  }
  const same = after !== null && after.frames[0].call === before.frames[0].call;
  const { keyword } = test;
  delete test.keyword;
  if (keyword === "for" && same) {
    test.holds = await evaluated(mi, 0, test.test);
  }
  if (test.holds === null && same) {
    const end = blockEnd(lines, before.line);
    if (end !== null) {
      test.holds = before.line < after.line && after.line < end;
    }
  }
  if (test.holds === null) {
    delete before.condition;
  }
}

// The facts of one stop, STACK its frames; SEEN, by each frame's base, the
// lines it has been at, for whether its locals are set yet; STATE, what the
// walk keeps from step to step: each variable's bytes when first seen, the
// names of the heap's objects, the globals.
async function takeDown(mi, stack, outputFile, seen, calls, state) {
  const lines = readFileSync(sourceFile, "utf8").split("\n");
  const all = [];
  for (let level = 0; level < stack.length && inSource(stack[level]); level++) {
    all.push({ level, function: stack[level].func, stackLine: Number(stack[level].line) });
  }
  // Deeper than 22, the newest 20 and the oldest 2 frames are taken down,
  // and those between counted, folded.
  const frames = all.length > 22 ? [...all.slice(0, 20), ...all.slice(-2)] : all;
  frames.forEach((frame, index) => { frame.index = index; });
  const folded = all.length > 22 ? { at: 20, frames: all.length - 22 } : null;
  const evaluate = async (level, expression) => (await mi.command(
    `-data-evaluate-expression --thread 1 --frame ${level} ${JSON.stringify(expression)}`)).value;
  const listed = [];
  for (const frame of frames) {
    listed.push((await mi.command(`-stack-list-arguments --all-values ${frame.level} ${
      frame.level}`))["stack-args"][0]);
  }
  const spans = []; // [frame or null, name, address, size, element size or 0]
  const live = new Map();
  // The object that the line before deleted is gone.
  const deleted = [];
  if (state.pending !== null && state.names.has(state.pending)) {
    deleted.push(state.names.get(state.pending));
    state.names.delete(state.pending);
    state.deleted.add(state.pending);
  }
  for (const frame of all) {
    frame.call = calls[all.length - 1 - frame.level];
    const been = seen.get(frame.call) ?? { line: frame.stackLine, left: new Set() };
    if (stack[frame.level].hole) {
      live.set(frame.call, been); // waiting where it was
      continue;
    }
    if (been.line !== frame.stackLine) {
      been.left.add(been.line);
      been.line = frame.stackLine;
    }
    live.set(frame.call, been);
  }
  for (const frame of frames) {
    const { variables } = await mi.command(
      `-stack-list-variables --thread 1 --frame ${frame.level} --simple-values`);
    frame.locals = {};
    frame.arrays = {};
    frame.raw = {};
    // Its statics, declared so, are among the globals, from the first step
    // its function is seen at.
    const isStatic = ({ name }) => /\bstatic\b/.test(lines[declaredAt(lines, frame.function,
      name) - 1] ?? "");
    frame.variables = variables.filter((variable) => !isStatic(variable));
    if (!state.staticsOf.has(frame.function)) {
      state.staticsOf.add(frame.function);
      state.globals.push(...variables.filter(isStatic).map(({ name }) => ({
        name: `${name} in ${frame.function}`, expression: `${frame.function}::${name}` })));
    }
  }
  const memory = async (address, size) => {
    const { memory: [read] } = await mi.command(`-data-read-memory-bytes ${address} ${size}`);
    return [...Buffer.from(read.contents, "hex")];
  };
  for (const frame of frames) {
    const been = live.get(frame.call);
    const set = (name) => been.left.has(declaredAt(lines, frame.function, name));
    for (const { name, arg, type } of frame.variables) {
      const reference = /&$/.test(type);
      const address = BigInt(await evaluate(frame.level, `(long) &${name}`));
      const size = Number(await evaluate(frame.level, `sizeof ${name}`));
      const elements = /\[\d+\]$/.test(type);
      if (!reference) {
        spans.push([frame.index, name, address, size, elements
          ? Number(await evaluate(frame.level, `sizeof ${name}[0]`)) : 0, type]);
      }
      if (arg === "1") {
        continue;
      }
      const chars = elements && /^(?:const )?(?:(?:un)?signed )?char \[/.test(type);
      const key = `${frame.call} ${name}`;
      const now = await memory(address, size);
      if (!state.first.has(key)) {
        state.first.set(key, now);
      }
      if (chars) {
        // A char array: its bytes, as memory holds them.
        frame.raw[name] = now;
        frame.arrays[name] = set(name) ? now : null;
      } else if (set(name)) {
        frame.locals[name] = await valueAt(mi, frame.level, name);
      } else {
        // Not set by its line yet: null while it holds the bytes it held
        // when first seen; else what has been written, an array's elements
        // that were not written unknown.
        const was = state.first.get(key);
        if (String(was) === String(now)) {
          frame.locals[name] = null;
        } else if (elements) {
          const value = await valueAt(mi, frame.level, name);
          const each = size / Number(/\[(\d+)\]$/.exec(type)[1]);
          value.array = value.array.map((element, i) => (String(was.slice(i * each,
            (i + 1) * each)) === String(now.slice(i * each, (i + 1) * each))
            ? { unknown: true } : element));
          frame.locals[name] = value;
        } else {
          frame.locals[name] = await valueAt(mi, frame.level, name);
        }
      }
    }
  }
  seen.clear();
  live.forEach((lines, base) => seen.set(base, lines));
  // The globals, and the statics of the functions seen.
  const globals = {};
  for (const { name, expression } of state.globals) {
    globals[name] = await valueAt(mi, 0, expression);
    spans.push([null, name, BigInt(await evaluate(0, `(long) &${expression}`)),
      Number(await evaluate(0, `sizeof ${expression}`)), 0, null]);
  }
  // The path to the member or element at ADDRESS inside the variable at
  // EXPRESSION, which starts at START: down through what holds it, until
  // it starts there.
  const pathIn = async (level, expression, start, address) => {
    let path = "";
    let at = start;
    while (at !== address) {
      const made = await mi.command(`-var-create --thread 1 --frame ${level} - * ${
        JSON.stringify(`${expression}${path}`)}`);
      try {
        const { children = [] } = await mi.command(`-var-list-children ${made.name}`);
        const flat = [];
        for (const child of children) {
          flat.push(...(child.type === undefined ? (await mi.command(
            `-var-list-children ${child.name}`)).children ?? [] : [child]));
        }
        let inside = null;
        for (const child of flat) {
          const step = /^\d+$/.test(child.exp) ? `[${child.exp}]` : `.${child.exp}`;
          const from = BigInt(await evaluate(level, `(long) &(${expression}${path})${step}`));
          const size = BigInt(await evaluate(level, `sizeof((${expression}${path})${step})`));
          if (from <= address && address < from + size) {
            inside = [step, from];
          }
        }
        if (!inside) {
          return null;
        }
        path += inside[0];
        [, at] = inside;
      } finally {
        await mi.command(`-var-delete ${made.name}`);
      }
    }
    return path;
  };
  // The objects on the heap that pointers reach, in the order first
  // reached: [address, type].
  const reached = [];
  const place = async (address, to) => {
    if (address === 0n) {
      return null;
    }
    const array = spans.find(([frame, , start, size, each]) =>
      frame !== null && each && start <= address && address <= start + BigInt(size));
    if (array) {
      return { array: array[1], frame: array[0],
        index: Number((address - array[2]) / BigInt(array[4])) };
    }
    const holder = spans.find(([, , start, size]) =>
      start <= address && address < start + BigInt(Math.max(size, 1)));
    if (holder) {
      const [frame, name, start] = holder;
      const path = await pathIn(frame === null ? 0 : frames[frame].level, frame === null
        ? state.globals.find((one) => one.name === name).expression : name, start, address);
      if (path !== null) {
        return { ...(frame === null ? { global: name } : { variable: name, frame }),
          ...(path ? { member: path } : {}) };
      }
    }
    if (state.deleted.has(address)) {
      return "dangling";
    }
    if (to === "void") {
      return "outside";
    }
    if (!state.names.has(address)) {
      state.counts.set(to, (state.counts.get(to) ?? 0) + 1);
      state.names.set(address, `${to} ${state.counts.get(to)}`);
    }
    if (!reached.some(([known]) => known === address)) {
      reached.push([address, to]);
    }
    return { heap: state.names.get(address) };
  };
  const placed = async (value) => {
    if (Array.isArray(value)) {
      const all = [];
      for (const item of value) {
        all.push(await placed(item));
      }
      return all;
    }
    if (value === null || typeof value !== "object") {
      return value;
    }
    if (typeof value.pointer === "bigint") {
      return { pointer: await place(value.pointer, value.to) };
    }
    if (typeof value.ref === "bigint") {
      return { ref: await place(value.ref, value.to) };
    }
    const out = {};
    for (const [key, inside] of Object.entries(value)) {
      out[key] = await placed(inside);
    }
    return out;
  };
  const main = frames.find((frame) => frame.function === "main");
  const myString = main?.raw.myString;
  const written = [...readFileSync(outputFile)];
  // Each frame's arguments: a char pointer as its text, a reference as the
  // place of what it refers to, any other as its value.
  const shownFrames = [];
  for (const [n, frame] of frames.entries()) {
    const args = {};
    const points = {};
    const { level } = frame;
    for (const { name, value } of listed[n].args) {
      const { type } = frame.variables.find((variable) => variable.name === name);
      const pointer = /^0x([0-9a-f]+) "(.*)"$/s.exec(value);
      if (pointer && /char\s*\*$/.test(type)) {
        args[name] = cText(`"${pointer[2]}"`);
        // The char array it points into, of any frame, if any.
        const address = BigInt(`0x${pointer[1]}`);
        const array = spans.find(([level, , start, size, each]) => level !== null &&
          each === 1 && start <= address && address <= start + BigInt(size));
        if (array) {
          points[name] = { array: array[1], index: Number(address - array[2]) };
        }
      } else if (/&$/.test(type)) {
        args[name] = await placed({ ref: BigInt(await evaluate(level, `(long) &${name}`)),
          to: bare(type.slice(0, -1)) });
      } else if (/^(?:const )?char\s*\*$/.test(type) && /^0x0$/.test(value)) {
        args[name] = { pointer: null };
      } else {
        args[name] = await placed(await valueAt(mi, level, name));
      }
    }
    // The locals in the order they are declared, as the recorder has them.
    const locals = {};
    for (const [name, value] of Object.entries(frame.locals).sort(([a], [b]) =>
      declaredAt(lines, frame.function, a) - declaredAt(lines, frame.function, b))) {
      locals[name] = await placed(value);
    }
    shownFrames.push({
      function: frame.function,
      call: frame.call,
      args,
      line: all[level + 1] ? all[level + 1].stackLine : null,
      ...(level !== n ? { number: level } : {}),
      ...(Object.keys(locals).length ? { locals } : {}),
      ...(Object.keys(frame.arrays).length ? { arrays: frame.arrays } : {}),
      // main's myString, as memory holds it, and the line main is at.
      ...(frame.function === "main" && myString !== undefined
        ? { myString, at: frame.stackLine } : {}),
      ...(Object.keys(points).length ? { points } : {}),
    });
  }
  const shownGlobals = {};
  for (const [name, value] of Object.entries(globals)) {
    shownGlobals[name] = await placed(value);
  }
  // The objects reached, and those they reach in turn.
  const heap = [];
  for (let k = 0; k < reached.length && k < 200; k++) {
    const [address, type] = reached[k];
    heap.push({ name: state.names.get(address),
      value: await placed(await valueAt(mi, 0, `*(${type} *) ${address}`)) });
  }
  const order = (name) => [name.replace(/ \d+$/, ""), Number(/\d+$/.exec(name)[0])];
  heap.sort((a, b) => {
    const [[ta, na], [tb, nb]] = [order(a.name), order(b.name)];
    return ta < tb ? -1 : ta > tb ? 1 : na - nb;
  });
  // A line that tests: its test, and, for an if or a while, whether it
  // holds now; a for's is settled at the step after (see walk).
  const found = lineTest(lines[frames[0].stackLine - 1] ?? "");
  const condition = found ? { test: found[1], keyword: found[0],
    holds: found[0] === "for" ? null : await evaluated(mi, 0, found[1]) } : null;
  // An element the line names past its array's end, or before its start:
  // NAME[INDEX], NAME the newest frame's array, vector, pointer into an
  // array or reference to one, INDEX as gdb evaluates it now.
  let outside = null;
  const code = (lines[frames[0].stackLine - 1] ?? "").replace(/\/\/.*$/, "");
  for (const [, name, index] of code.matchAll(/\b([A-Za-z_]\w*)\s*\[([^[\]]+)\]/g)) {
    const own = shownFrames[0].args[name] ?? shownFrames[0].locals?.[name];
    if (outside || own === null || typeof own !== "object" ||
        /\+\+|--|[^=!<>]=[^=]|^=[^=]/.test(index)) {
      continue;
    }
    const to = own.pointer ?? own.ref;
    let [array, start, cells] = [name, 0, own.array];
    if (to && typeof to === "object" && to.frame !== undefined) {
      array = to.array ?? to.variable;
      start = to.index ?? 0;
      cells = shownFrames[to.frame]?.locals?.[array]?.array;
    }
    if (!Array.isArray(cells)) {
      continue;
    }
    const size = !to && own.of ? own.of : cells.length;
    const at = await evaluate(0, index.trim()).then((v) => start + Number(v), () => null);
    if (at !== null && Number.isInteger(at) && (at < 0 || at >= size)) {
      outside = { use: `${name}[${index.trim()}]`, index: at, array, size };
    }
  }
  // A delete on the line: the object its pointer points at, which is gone
  // at the next step.
  const deletes = /\bdelete\s*(?:\[\s*\])?\s*([A-Za-z_][\w.>-]*)\s*;/.exec(
    lines[frames[0].stackLine - 1] ?? "");
  return {
    ...(condition ? { condition } : {}),
    ...(outside ? { "out of bounds": outside } : {}),
    line: frames[0].stackLine,
    ...(folded ? { folded } : {}),
    ...(deleted.length ? { deleted } : {}),
    ...(Object.keys(shownGlobals).length ? { globals: shownGlobals } : {}),
    ...(heap.length ? { heap } : {}),
    frames: shownFrames,
    output: [...written, ...await buffered(mi)],
    written,
    ...await taken(mi, state.inputSize),
    ...(deletes ? { deletes: BigInt(await evaluate(0, `(long) (${deletes[1]})`)) } : {}),
  };
}

// What the program has read of its standard input, a small file, which the
// C library's first read takes whole into stdin's buffer: how far into the
// buffer it has read, and whether a read has met the end; nothing before
// the first read.
async function taken(mi, size) {
  try {
    const value = async (expression) => BigInt((await mi.command(
      `-data-evaluate-expression ${JSON.stringify(expression)}`)).value);
    const ended = ((await value("stdin->_flags")) & 16n) !== 0n;
    const base = await value("(long) stdin->_IO_read_base");
    if (base === 0n && !ended) {
      return {};
    }
    // At the end, the buffer is left empty: all of it has been read.
    const read = ended ? size : Number(await value("(long) stdin->_IO_read_ptr") - base);
    return { read, ...(ended ? { "input ended": true } : {}) };
  } catch {
    return {};
  }
}

// The bytes waiting in the C library's buffer for standard output.
async function buffered(mi) {
  try {
    const base = BigInt((await mi.command(
      `-data-evaluate-expression "(long) stdout->_IO_write_base"`)).value);
    const end = BigInt((await mi.command(
      `-data-evaluate-expression "(long) stdout->_IO_write_ptr"`)).value);
    if (base === 0n || end <= base) {
      return [];
    }
    const { memory } = await mi.command(`-data-read-memory-bytes ${base} ${end - base}`);
    return [...Buffer.from(memory[0].contents, "hex")];
  } catch {
    return []; // standard output closed
  }
}
