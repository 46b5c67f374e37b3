// An independent run of the Debug build, for the page's tests to hold the
// step view to: an independent re-implementation of the recorder
// (web/record/record_steps.py), kept apart as the tests' oracle, gdb driven
// over its machine interface (GDB/MI), with none of the recorder's code, stepping line by line through main.cpp from the start
// of main to its end, over the libraries' code. At each stop it takes down
// what the page must show, in the shape of the recorded steps: the line about
// to run; the frames in main.cpp, newest first, with their arguments, the
// line each returns to, the bytes of main's myString and where each
// printArray's str points in it; the bytes put into the
// stream (those in standard output's file and those in the C library's
// buffer); and the bytes that have reached standard output.
//
// A line that is an if or a while gets its test as written and whether gdb
// finds it holds there (not for a test with ++, --, = or a call in it). The
// value each call returns is taken by a second run, which steps as the
// first did but finishes each call where the first saw it return; gdb's
// "Run till exit" gives the value, on the step the call returns from.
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

// The program's own file: main's, from the first stop.
let sourceFile = null;
const inSource = (frame) => frame?.fullname !== undefined && frame.fullname === sourceFile;
const quoted = (path) => `'${path.replace(/'/g, "'\\''")}'`;

export async function debuggerRun(gdb, program, { limit = Infinity } = {}) {
  const first = await walk(gdb, program, limit, null);
  // Where a call of a function that returns a value returns: the next step
  // is in its caller, or in another call the caller has made.
  const returning = new Set(first.steps.flatMap((step, i) => {
    const next = first.steps[i + 1];
    const ends = next && (next.frames.length < step.frames.length ||
      (next.frames.length === step.frames.length && next.frames[0].call !== step.frames[0].call));
    return ends && !first.voids.has(step.frames[0].function) ? [i] : [];
  }));
  if (returning.size > 0) {
    const second = await walk(gdb, program, limit, returning);
    second.steps.forEach((step, i) => {
      const [line, depth] = [first.steps[i]?.line, first.steps[i]?.frames.length];
      if (step.line !== line || step.frames.length !== depth ||
          step.call !== first.steps[i]?.frames[0].call) {
        throw new Error(`the run that finishes each call reached line ${step.line} at ` +
          `step ${i + 1}, where the first reached line ${line}`);
      }
      if (step.returns !== undefined) {
        first.steps[i].returns = step.returns;
      }
    });
  }
  return first;
}

// One run, steps taken down as they come; at each step of FINISHING (a
// set of step indices, or null), gdb finishes the call and takes down the
// value it returns, in place of stepping, and the step's other facts are
// left out.
async function walk(gdb, program, limit, finishing) {
  const scratch = mkdtempSync(join(tmpdir(), "debugger-run-"));
  const outputFile = join(scratch, "stdout");
  const mi = miSession(gdb, program);
  const steps = [];
  try {
    await mi.command("-gdb-set confirm off");
    await mi.command("-break-insert main");
    await mi.command(`-exec-arguments > ${quoted(outputFile)} < /dev/null`);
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
      const { stack } = await mi.command("-stack-list-frames");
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
    let entered = false;
    let calls = []; // the number of each call under way, main's first
    let begun = 0;
    const seen = new Map(); // by call: the line it is at, and the lines it has left
    for (let stack = await inMain(started); stack && steps.length < limit;) {
      if (!inSource(stack[0])) {
        // In the libraries' code, called from main.cpp: out to the line
        // that called, and on from its middle to the next.
        await mi.command("-exec-finish");
        stack = await inMain(await mi.stopped());
        if (stack && inSource(stack[0])) {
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
        frames: stack.filter(inSource) } : await takeDown(mi, stack, outputFile, seen, calls);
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
    return { steps, status, signal, voids, stdout: [...readFileSync(outputFile)] };
  } finally {
    await mi.close();
    rmSync(scratch, { recursive: true, force: true });
  }
}

// A value as GDB/MI prints it, in the recorder's terms (a pointer as its
// address, until place() names what it points at).
function parsed(text, type) {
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
  const pointer = /^(?:\([^)]*\) )?0x([0-9a-f]+)$/.exec(text);
  if (pointer) {
    return { pointer: BigInt(`0x${pointer[1]}`) };
  }
  if (text.startsWith("{") && text.endsWith("}")) {
    const elements = text.slice(1, -1).split(", ").map((element) => parsed(element));
    if (elements.every((e) => typeof e !== "object" || "char" in e)) {
      return { array: elements };
    }
  }
  return { type };
}

// The line of SOURCE on which NAME is declared in FUNCTION's definition: a
// type's word, then the name and =, [, ; or {.
function declaredAt(lines, func, name) {
  const start = lines.findIndex((line) => new RegExp(`\\b${func}\\s*\\(.*\\)\\s*(\\{|$)`)
    .test(line) && !line.trim().endsWith(";"));
  const declares = (type) => lines.findIndex((line, n) => n > start && new RegExp(
    `\\b${type}\\b[^;=]*\\b${name}\\s*(=|\\[|;|\\{)`).test(line));
  // A built-in type's word; else a type's name (but a keyword's) before it.
  const found = [declares("(?:int|char|bool|double|float|long|short|unsigned|auto)"),
    declares("(?!return|else|case|delete|throw)[A-Za-z_][\\w:]*\\s+[*&]*")]
    .find((at) => at >= 0) ?? -1;
  return found + 1;
}

// The facts of one stop, STACK its frames; SEEN, by each frame's base, the
// lines it has been at, for whether its locals are set yet.
async function takeDown(mi, stack, outputFile, seen, calls) {
  const lines = readFileSync(sourceFile, "utf8").split("\n");
  const frames = [];
  for (let level = 0; level < stack.length && inSource(stack[level]); level++) {
    frames.push({ level, function: stack[level].func, stackLine: Number(stack[level].line) });
  }
  const evaluate = async (level, expression) => (await mi.command(
    `-data-evaluate-expression --thread 1 --frame ${level} "${expression}"`)).value;
  // A value as parsed() reads it; one of a type it does not read, as its
  // type's name, which a variable object of it gives.
  const valueOf = async (level, name, value) => {
    const read = parsed(value);
    if (typeof read !== "object" || read === null || !("type" in read)) {
      return read;
    }
    const created = await mi.command(`-var-create --thread 1 --frame ${level} - * ${name}`);
    await mi.command(`-var-delete ${created.name}`);
    return { type: created.type };
  };
  const { "stack-args": listed } = await mi.command(
    `-stack-list-arguments --all-values 0 ${frames.length - 1}`);
  const spans = []; // [frame, name, address, size, element size or 0]
  const live = new Map();
  for (const frame of frames) {
    frame.call = calls[frames.length - 1 - frame.level];
    const been = seen.get(frame.call) ?? { line: frame.stackLine, left: new Set() };
    if (been.line !== frame.stackLine) {
      been.left.add(been.line);
      been.line = frame.stackLine;
    }
    live.set(frame.call, been);
    const { variables } = await mi.command(
      `-stack-list-variables --thread 1 --frame ${frame.level} --all-values`);
    frame.locals = {};
    frame.arrays = {};
    frame.raw = {};
    frame.variables = variables;
  }
  // Where each array lies, and each variable, where a pointer (but a char
  // pointer's, shown as its text) may point at one.
  const pointing = frames.some((frame) => frame.variables.some(({ value }) =>
    /^(?:\([^)]*\) )?0x[0-9a-f]+$/.test(value)));
  for (const frame of frames) {
    const been = live.get(frame.call);
    const set = (name) => been.left.has(declaredAt(lines, frame.function, name));
    for (const { name, value, arg } of frame.variables) {
      const char = /^(0x[0-9a-f]+ )?"/.test(value) && arg !== "1";
      const array = value.startsWith("{") || char;
      let address = 0n;
      let size = 0;
      if (array || pointing) {
        address = BigInt(await evaluate(frame.level, `(long) &${name}`));
        size = Number(await evaluate(frame.level, `sizeof ${name}`));
        // A struct's value is in braces too, but it has no element.
        spans.push([frame.level, name, address, size, array
          ? await evaluate(frame.level, `sizeof ${name}[0]`).then(Number, () => 0) : 0]);
      }
      if (arg === "1") {
        continue;
      }
      if (char) {
        // A char array: its bytes, as memory holds them.
        const { memory } = await mi.command(`-data-read-memory-bytes ${address} ${size}`);
        frame.raw[name] = [...Buffer.from(memory[0].contents, "hex")];
        frame.arrays[name] = set(name) ? frame.raw[name] : null;
      } else {
        frame.locals[name] = set(name) ? await valueOf(frame.level, name, value) : null;
      }
    }
  }
  seen.clear();
  live.forEach((lines, base) => seen.set(base, lines));
  const place = (value) => {
    if (typeof value !== "object" || value === null) {
      return value;
    }
    if (typeof value.pointer === "bigint") {
      const address = value.pointer;
      if (address === 0n) {
        return { pointer: null };
      }
      const array = spans.find(([, , start, size, each]) =>
        each && start <= address && address <= start + BigInt(size));
      if (array) {
        return { pointer: { array: array[1], frame: array[0],
          index: Number((address - array[2]) / BigInt(array[4])) } };
      }
      const variable = spans.find(([, , start, , each]) => !each && start === address);
      return { pointer: variable ? { variable: variable[1], frame: variable[0] } : "outside" };
    }
    return "array" in value ? { array: value.array.map(place) } : value;
  };
  const main = frames.find((frame) => frame.function === "main");
  const myString = main?.raw.myString;
  const written = [...readFileSync(outputFile)];
  // An if's or a while's test, as gdb evaluates it in the newest frame.
  const text = lines[frames[0].stackLine - 1];
  const test = /^\s*(?:if|while)\s*\((.*)\)\s*\{?\s*$/.exec(text)?.[1];
  let condition;
  if (test && !/\+\+|--|[^=!<>]=[^=]|\(/.test(test)) {
    const { value } = await mi.command(`-data-evaluate-expression --thread 1 --frame 0 "${
      test.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`);
    condition = { test: test.trim(), holds: !["false", "0"].includes(value) };
  }
  // Each frame's arguments but its char pointers (shown as their text).
  const argValues = [];
  for (const [n, { args }] of listed.slice(0, frames.length).entries()) {
    argValues[n] = {};
    for (const { name, value } of args) {
      if (!/^0x([0-9a-f]+) "(.*)"$/s.test(value)) {
        argValues[n][name] = await valueOf(n, name, value);
      }
    }
  }
  return {
    ...(condition ? { condition } : {}),
    line: frames[0].stackLine,
    frames: frames.map((frame, n) => {
      const args = {};
      const points = {};
      for (const { name, value } of listed[n].args) {
        // A char pointer, 0x... "text"; else as parsed() reads it.
        const pointer = /^0x([0-9a-f]+) "(.*)"$/s.exec(value);
        if (pointer) {
          args[name] = pointer[2];
          // The char array it points into, of any frame, if any.
          const address = BigInt(`0x${pointer[1]}`);
          const array = spans.find(([, , start, size, each]) =>
            each === 1 && start <= address && address <= start + BigInt(size));
          if (array) {
            points[name] = { array: array[1], index: Number(address - array[2]) };
          }
        } else {
          args[name] = place(argValues[n][name]);
        }
      }
      // The locals in the order they are declared, as the recorder has them.
      const locals = Object.fromEntries(Object.entries(frame.locals)
        .sort(([a], [b]) => declaredAt(lines, frame.function, a) -
          declaredAt(lines, frame.function, b))
        .map(([name, value]) => [name, place(value)]));
      return {
        function: frame.function,
        call: frame.call,
        args,
        line: frames[n + 1] ? frames[n + 1].stackLine : null,
        ...(Object.keys(locals).length ? { locals } : {}),
        ...(Object.keys(frame.arrays).length ? { arrays: frame.arrays } : {}),
        // main's myString, as memory holds it, and the line main is at.
        ...(frame.function === "main" && myString !== undefined
          ? { myString, at: frame.stackLine } : {}),
        ...(Object.keys(points).length ? { points } : {}),
      };
    }),
    output: [...written, ...await buffered(mi)],
    written,
  };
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
