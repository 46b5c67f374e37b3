// The sentences the step view must show, made for the page's tests from an
// independent gdb run (debugger_run.mjs) and none of the page's code: an
// independent re-implementation of web/build/sentences.mjs, kept apart as
// the tests' oracle, so that a fault in either shows as a difference. For
// each step, what moving on to the next does, as the run went; for the last,
// how the run ended; and, for the end of main taken as one step, what that
// does.
//
//   const { say, ending, endingSay } = sentences(RUN, SOURCE, END, SHOWN);
//
// RUN is the run's steps, SOURCE the program's text, END how it ended
// ({status}; {signal, status} for a run a signal kills; {stopped: "step
// limit", steps}, {stopped: "line never ends", seconds}, or {stopped, array,
// calls, ended, status} for a run stopped past its array's end), SHOWN(i)
// the bytes of the stream that step i shows (less those read past the
// array's end). say[i] is step i's sentence; ending the
// first step of the end of main, or -1; endingSay that step's sentence.

// What each signal that may end a run is, as a learner would be told.
const killed = {
  SIGSEGV: "a segmentation fault: it touched memory it may not use",
  SIGBUS: "a bus error: it touched memory at an address the machine cannot use",
  SIGABRT: "an abort: it stopped itself, by abort() or a failed assert",
  SIGFPE: "an arithmetic error, such as a division by zero",
  SIGILL: "an illegal instruction: the processor met an instruction it cannot run",
  // The limits a program runs under, as the step server sets them.
  SIGXCPU: "a time limit: it used more processor time than it may",
  SIGXFSZ: "a size limit: it wrote more to a file, or its output, than it may",
};
const charWords = (code) => ({ 0: "'\\0'", 9: "'\\t' (a tab)", 10: "'\\n' (a new line)",
  32: "' ' (a space)" })[code] ??
  `'${String.fromCharCode(code)}'`;
// A char array's element as its cell shows it: the NUL as \0, the space as
// a visible sign, any other as itself.
export const cellText = (code) => ({ 0: "\\0", 32: "\u2423" })[code] ??
  String.fromCharCode(code);
const listed = (words) => (words.length <= 2 ? words.join(" and ")
  : `${words.slice(0, -1).join(", ")} and ${words.at(-1)}`);
const many = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;
const reach = (n) => `${many(n, "byte")} ${n === 1 ? "reaches" : "reach"} standard output`;
// The arguments each call was made with, by its number (set by sentences).
let madeWith = new Map();
const named = (frame) => `${frame.function}(${Object.entries(madeWith.get(frame.call) ??
  frame.args).map(([name, value]) => {
  if (typeof value === "number") {
    return value;
  }
  if (value?.pointer === null) {
    return `${name} = null`;
  }
  return value?.pointer?.heap ? `${name} \u2192 ${value.pointer.heap}` : name;
}).join(", ")})`;
// The bytes put into the stream: up to three as their chars, more as the
// text they spell, in quotes as JSON (and C) write it; past 60, the first
// 40 of them, "…", and how many in all.
const putWords = (bytes) => {
  const text = (some) => Buffer.from(some).toString("utf8");
  if (bytes.length > 60) {
    return `${JSON.stringify(`${text(bytes.slice(0, 40))}…`)} (${bytes.length} bytes in all)`;
  }
  return bytes.length > 3 ? JSON.stringify(text(bytes)) : listed(bytes.map(charWords));
};
// A value with each place in a frame named by the frame's call, for
// comparing two steps' values.
const sameness = (value, frames) => JSON.stringify(value, (key, v) =>
  (key === "frame" && typeof v === "number" ? frames[v]?.call : v));
// Each element and member of VALUE, by its path from LABEL.
function leavesOf(value, label, into = []) {
  if (Array.isArray(value?.array)) {
    value.array.forEach((v, i) => leavesOf(v, `${label}[${i}]`, into));
  } else if (value?.members) {
    for (const name of Object.keys(value.members)) {
      leavesOf(value.members[name], `${label}.${name}`, into);
    }
  } else {
    into.push([label, value]);
  }
  return into;
}

// The call of NAME as written on LINE, split into its arguments at the
// commas outside brackets.
function written(line, name) {
  const matches = [...line.matchAll(new RegExp(`\\b${name}\\s*\\(`, "g"))];
  if (matches.length !== 1) {
    return null; // none, or more than one to tell apart
  }
  const [match] = matches;
  let depth = 0;
  const args = [""];
  for (let i = match.index + match[0].length; i < line.length; i++) {
    const c = line[i];
    if (c === ")" && depth === 0) {
      const text = line.slice(match.index, i + 1);
      return { text, args: args.map((a) => a.trim()).filter(Boolean) };
    }
    depth += "([{".includes(c) ? 1 : ")]}".includes(c) ? -1 : 0;
    if (c === "," && depth === 0) {
      args.push("");
    } else {
      args[args.length - 1] += c;
    }
  }
  return null;
}

// A value as the step view writes it (see record_steps.py for the forms).
export function shownValue(value, frames) {
  if (typeof value === "string") {
    return JSON.stringify(value);
  }
  if (value === null || typeof value !== "object") {
    return `${value}`;
  }
  if (value.char !== undefined) {
    return charWords(value.char);
  }
  if (value.string !== undefined) {
    return JSON.stringify(value.string);
  }
  if (value.enum !== undefined) {
    return value.enum;
  }
  if (value.unknown) {
    return "?";
  }
  if (value.array) {
    return `{${value.array.map((v) => shownValue(v, frames)).join(", ")}${
      value.of ? `, \u2026 ${value.of - value.array.length} more` : ""}}`;
  }
  if (value.members) {
    return `{${Object.keys(value.members).map((name) =>
      `${name} = ${shownValue(value.members[name], frames)}`).join(", ")}}`;
  }
  if (value.type) {
    return `${value.type}: not shown`;
  }
  const pointer = value.ref !== undefined ? value.ref : value.pointer;
  if (pointer === null) {
    return "null";
  }
  if (typeof pointer === "string") {
    return { outside: "points outside the program's variables",
      dangling: "dangling: its object was deleted" }[pointer];
  }
  if (pointer.heap) {
    return `\u2192 ${pointer.heap}`;
  }
  if (pointer.global) {
    return `\u2192 ${pointer.global}${pointer.member ?? ""}`;
  }
  if (pointer.variable) {
    return `\u2192 ${pointer.variable}${pointer.member ?? ""} in #${pointer.frame}`;
  }
  const owner = frames[pointer.frame];
  const length = (owner.locals?.[pointer.array]?.array ?? owner.arrays?.[pointer.array])?.length;
  return length !== undefined && pointer.index >= length
    ? `\u2192 past the end of ${pointer.array} (index ${pointer.index}) in #${pointer.frame}`
    : `\u2192 ${pointer.array}[${pointer.index}] in #${pointer.frame}`;
}

export function sentences(run, source, end, shown) {
  const lines = source.split("\n");
  madeWith = new Map();
  for (const step of run) {
    for (const frame of step.frames) {
      if (!madeWith.has(frame.call)) {
        madeWith.set(frame.call, frame.args);
      }
    }
  }
  const objectsSeen = new Set((run[0]?.heap ?? []).map((object) => object.name));
  const functions = [...new Set(run.flatMap((step) => step.frames.map((f) => f.function)))]
    .filter((name) => name !== "main");
  // Whether step K's newest call ends at the step after it.
  const endsAt = (k) => run[k + 1] !== undefined &&
    !run[k + 1].frames.some((frame) => frame.call === run[k].frames[0].call);
  // The values that call C got back at LINE since it came there, by step
  // J, the last step it is there: those of the calls it made from there
  // that returned, in order.
  const gotAt = (c, line, j) => {
    let from = j;
    while (from > 0 && (run[from - 1].frames[0].call !== c || run[from - 1].line === line)) {
      from--;
    }
    const values = [];
    for (let k = from; k < j; k++) {
      if (run[k].frames[1]?.call === c && run[k].frames[0].line === line && endsAt(k) &&
          run[k].returns !== undefined) {
        values.push(run[k].returns);
      }
    }
    return values;
  };
  // How step I's newest call worked VALUE out: its return statement with
  // what its calls returned and its numbers put in, "1 + 0 =", where that
  // is all numbers and says more than VALUE; else "".
  const computed = (i, value) => {
    const top = run[i].frames[0];
    let k = i;
    while (k >= 0 && !(run[k].frames[1]?.call === top.call && endsAt(k) &&
        run[k].returns !== undefined)) {
      k--;
    }
    if (k < 0 || typeof value !== "number") {
      return "";
    }
    const line = run[k].frames[0].line;
    const statement = /\breturn\s+(.+?);/.exec(lines[line - 1] ?? "");
    if (!statement) {
      return "";
    }
    const values = gotAt(top.call, line, i);
    let text = statement[1];
    const found = [];
    for (const match of functions.length
      ? text.matchAll(new RegExp(`\\b(?:${functions.join("|")})\\s*\\(`, "g")) : []) {
      let depth = 0;
      let at = match.index + match[0].length - 1;
      for (; at < text.length; at++) {
        depth += text[at] === "(" ? 1 : text[at] === ")" ? -1 : 0;
        if (depth === 0) {
          break;
        }
      }
      if (!found.length || match.index >= found.at(-1)[1]) {
        found.push([match.index, at + 1]);
      }
    }
    if (!found.length || found.length !== values.length ||
        values.some((v) => typeof v !== "number")) {
      return "";
    }
    for (let n = found.length - 1; n >= 0; n--) {
      text = text.slice(0, found[n][0]) + values[n] + text.slice(found[n][1]);
    }
    const { frames } = run[i];
    const own = (name) => frames[0].args[name] ?? frames[0].locals?.[name];
    text = text.replace(/\b(\w+)\s*\[\s*(\w+)\s*\]/g, (whole, name, index) => {
      const at = /^\d+$/.test(index) ? Number(index) : own(index);
      const holder = own(name);
      const to = holder?.ref ?? holder?.pointer;
      let array = holder;
      if (to?.variable !== undefined) {
        array = frames[to.frame]?.locals?.[to.variable];
      } else if (to?.array !== undefined) {
        array = frames[to.frame]?.locals?.[to.array];
      }
      const element = array?.array?.[(to?.index ?? 0) + at];
      return typeof at === "number" && typeof element === "number" ? `${element}` : whole;
    });
    text = text.replace(/\b(\w+)\s*->\s*(\w+)\b/g, (whole, name, member) => {
      const object = (run[i].heap ?? []).find((one) => one.name === own(name)?.pointer?.heap);
      const inside = object?.value.members?.[member];
      return typeof inside === "number" ? `${inside}` : whole;
    });
    text = text.replace(/\b[A-Za-z_]\w*\b/g, (name) =>
      (typeof own(name) === "number" ? `${own(name)}` : name)).trim();
    return /^[\d\s+\-*/%().]+$/.test(text) && text !== `${value}` ? `${text} =` : "";
  };
  // For a step at which a call goes on with the line it waits at, after
  // the call it made there returned: that clause; else null.
  const goesOnAt = (i) => {
    const [before, step, after] = [run[i - 1], run[i], run[i + 1]];
    const deep = (one) => one.frames.length + (one.folded?.frames ?? 0);
    if (!before || !step || deep(before) !== deep(step) + 1 ||
        before.frames[1].call !== step.frames[0].call || before.frames[0].line !== step.line) {
      return null;
    }
    const got = before.returns === undefined ? "" : `, with the ${shownValue(before.returns,
      step.frames)} that ${named(before.frames[0])} returned`;
    const how = after?.returns !== undefined && endsAt(i + 1) ? computed(i + 1, after.returns)
      : "";
    return `${named(step.frames[0])} goes on with line ${step.line}${got}${how
      ? `: it works out ${how} ${shownValue(after.returns, step.frames)}` : ""}`;
  };
  const left = end["never deleted"] ?? 0;
  const leaked = left ? `; ${many(left, "object")} made with new ${left === 1 ? "was" : "were"
  } never deleted, which the system takes back as the program ends` : "";
  const hiddenAt = (i) => run[i].output.length - shown(i).length;
  // Bytes still in the stream at the last step reach standard output at exit.
  const waiting = run.at(-1).output.length - run.at(-1).written.length;
  const exitFlush = waiting ? `; at exit the C library flushes the stream, and ${
    reach(waiting)}` : "";
  const say = run.map((step, i) => {
    const next = run[i + 1];
    const who = named(step.frames[0]);
    if (!next) {
      if (end.signal) {
        const lost = step.output.length - step.written.length;
        return `${who} runs this line, and the system kills the program with ${end.signal}, ${
          killed[end.signal] ?? "a signal"}. ${lost ? `The ${many(lost, "byte")} still in the ` +
          "stream never reach standard output: only a program that ends normally flushes " +
          "it. " : ""}The shell reports status ${end.status}.`;
      }
      if (end.stopped === "step limit") {
        const { then } = end;
        let after = "";
        if (then?.signal) {
          after = ` Run on to its end, unrecorded, the same build is killed by ${then.signal}, ${
            killed[then.signal] ?? "a signal"}${then.calls === undefined ? ""
            : `, with ${String(then.calls).replace(/\B(?=(\d{3})+$)/g, ",")} calls under way`
          }: the shell reports status ${then.status}.`;
        } else if (then?.status !== undefined) {
          after = ` Run on to its end, unrecorded, the same build ends with exit status ${
            then.status}.`;
        } else if (then?.seconds) {
          after = ` Run on for ${then.seconds} seconds more, it is still running.`;
        }
        return `${who} is at step ${end.steps}, where the record stops: the run goes on, ` +
          `past what the steps show.${after}`;
      }
      if (end.stopped === "line never ends") {
        return `${who} runs this line, and it does not end: after ${end.seconds} seconds on ` +
          "it, the record stops here. The run would go on for ever.";
      }
      if (end.stopped) {
        const ordinal = ["first", "second", "third", "fourth", "fifth"][end.calls - 1];
        return `${who} is the ${ordinal} call past the end of ${end.array}. The record ` +
          "stops here, as nothing would stop the calls. Run natively, the program goes " +
          `on until the system kills it (${end.ended}), and the shell reports status ${
            end.status}.`;
      }
      return `${who} is at its last line: main returns${exitFlush}, and the program ends ` +
        `with exit status ${end.status}${leaked}.`;
    }
    const clauses = [];
    const calls = (s) => s.frames.map((frame) => frame.call);
    const ended = !calls(next).includes(step.frames[0].call);
    const started = !calls(step).includes(next.frames[0].call);
    const resumed = goesOnAt(i);
    if (resumed) {
      clauses.push(resumed);
    }
    const forLine = /^\s*for\s*\(/.test(lines[step.line - 1]);
    const testSaid = step.condition ? `${who} tests ${step.condition.test}: it is ${
      step.condition.holds}${ended || started ? "" : `, so the run goes on to line ${next.line}`}`
      : null;
    if (testSaid && !forLine) {
      clauses.push(testSaid);
    }
    const outside = step["out of bounds"];
    if (outside && !resumed) {
      clauses.push(`${who} uses ${outside.use}, element ${outside.index} of ${outside.array}, ` +
        `which has ${many(outside.size, "element")}: ${outside.index < 0 ? "before its start"
          : "past its end"}. What is there is other memory, and what the program does with ` +
        "it is undefined");
    }
    if (ended) {
      const how = step.returns === undefined || goesOnAt(i - 1) ? "" : computed(i, step.returns);
      const value = step.returns === undefined ? "" : ` ${how}${how ? " " : ""}${
        shownValue(step.returns, step.frames)}`;
      clauses.push(step.frames[1] ? `${who} returns${value} to ${named(step.frames[1])}, at ` +
        `line ${step.frames[0].line}` : `${who} returns${value}`);
    }
    // The frame that goes on, in the next step and in this one.
    const goesOn = next.frames.find((frame) => calls(step).includes(frame.call));
    const wasThen = step.frames.find((frame) => frame.call === goesOn.call);
    const putter = named(goesOn);
    // What it reads: the input's bytes it takes, and its end, met.
    const input = end.input ?? [];
    if ((next.read ?? 0) > (step.read ?? 0)) {
      clauses.push(`${putter} reads ${putWords(input.slice(step.read ?? 0, next.read))} from ` +
        "standard input");
    }
    if (next["input ended"] && !step["input ended"]) {
      clauses.push(input.length ? `${putter}'s read meets the end of standard input: there is ` +
        "nothing more to read" : `${putter} reads from standard input, which is empty: the ` +
        "read gets nothing");
    }
    const put = shown(i + 1).slice(shown(i).length);
    if (put.length) {
      clauses.push(`${putter} puts ${putWords(put)} into the stream`);
    }
    if (started) {
      const callee = next.frames[0];
      const as = written(lines[callee.line - 1], callee.function);
      const values = Object.values(callee.args);
      const worked = as ? as.args.map((arg, n) => [arg, values[n]])
        .filter(([arg, value]) => typeof value === "number" && !/^(\w+)$/.test(arg)) : [];
      clauses.push(`${named(next.frames[1])} calls ${as ? as.text : named(callee)}${
        worked.length
          ? `, with ${worked.map(([arg, value]) => `${arg} = ${value}`).join(", ")}` : ""}`);
    }
    const hidden = hiddenAt(i + 1) - hiddenAt(i);
    if (hidden > 0) {
      clauses.push(`${putter} puts ${many(hidden, "more byte")} into the stream, which the ` +
        "steps leave out: once a call has read past the end of the array, what it reads " +
        "is other memory, and differs from run to run");
    }
    const reached = next.written.length - step.written.length;
    if (reached) {
      clauses.push(`the stream is flushed: ${reach(reached)}`);
    }
    for (const gone of next.deleted ?? []) {
      clauses.push(`${putter} deletes ${gone}`);
    }
    for (const [name, bytes] of Object.entries(goesOn.arrays ?? {})) {
      if (bytes && String(bytes) !== String(wasThen.arrays?.[name] ?? "")) {
        const text = Buffer.from(bytes.slice(0, -1)).toString("latin1");
        clauses.push(bytes.indexOf(0) === bytes.length - 1
          ? `${putter} sets ${name} to "${text}": ${many(bytes.length - 1, "character")} and ` +
            `the '\\0' that ends them, ${many(bytes.length, "element")}`
          : `${putter} sets ${name} to ${listed(bytes.map(charWords))}, ${
            many(bytes.length, "element")}`);
      }
    }
    // What changed: [path, value], of the frames under way in both steps
    // (but references and C strings, shown where they point), the globals
    // that both show, and the heap's objects.
    const changes = [];
    const compare = (label, was, now) => {
      if (now === null || now === undefined) {
        return;
      }
      if (was === null || was === undefined) {
        changes.push([label, now]);
        return;
      }
      if (sameness(was, step.frames) === sameness(now, next.frames)) {
        return;
      }
      const before = new Map(leavesOf(was, label));
      const after = leavesOf(now, label);
      const differ = after.filter(([path, v]) => !before.has(path) ||
        sameness(before.get(path), step.frames) !== sameness(v, next.frames));
      if (differ.length === 0 || differ.length > 3 || before.size !== after.length) {
        changes.push([label, now]);
      } else {
        changes.push(...differ);
      }
    };
    for (const frame of next.frames) {
      const then = step.frames.find((old) => old.call === frame.call);
      if (then) {
        const whose = frame.call === goesOn.call ? "" : `${named(frame)}'s `;
        for (const [name, value] of Object.entries(frame.args)) {
          if (typeof value !== "string" && value?.ref === undefined) {
            compare(`${whose}${name}`, then.args[name], value);
          }
        }
        for (const [name, value] of Object.entries(frame.locals ?? {})) {
          compare(`${whose}${name}`, then.locals?.[name], value);
        }
      }
    }
    for (const [name, value] of Object.entries(next.globals ?? {})) {
      if (step.globals?.[name] !== undefined) {
        compare(name, step.globals[name], value);
      }
    }
    for (const object of next.heap ?? []) {
      const then = (step.heap ?? []).find((old) => old.name === object.name);
      if (then) {
        compare(object.name, then.value, object.value);
      } else if (!objectsSeen.has(object.name)) {
        clauses.push(`${putter} makes ${object.name} with new: ${shownValue(object.value,
          next.frames)}`);
      }
    }
    (next.heap ?? []).forEach((object) => objectsSeen.add(object.name));
    const dangling = next.deleted ? changes.filter(([, v]) => v?.pointer === "dangling") : [];
    if (dangling.length) {
      const paths = dangling.map(([path]) => path);
      clauses.push(`${paths.length > 1 ? `${paths.slice(0, -1).join(", ")} and ${paths.at(-1)}`
        : paths[0]} now ${paths.length > 1 ? "dangle: they point" : "dangles: it points"} at ` +
        "what was deleted");
    }
    for (const [path, v] of changes) {
      if (!dangling.some(([other]) => other === path)) {
        clauses.push(`${putter} sets ${path} to ${shownValue(v, next.frames)}`);
      }
    }
    if (testSaid && forLine) {
      clauses.push(testSaid);
    }
    if (!clauses.length) {
      const code = lines[step.line - 1].replace(/\/\/[^"']*$/, "").trim();
      clauses.push(`${who} runs "${code}", which puts nothing into the stream`);
    }
    const sentence = clauses.join("; ");
    return `${sentence.startsWith("the ") ? "The" : sentence.slice(0, 3)}${sentence.slice(3)}.`;
  });
  // The end of main: the longest run of steps at its end in main alone that
  // put nothing into the stream, after a call; one step where it has two or
  // more.
  let ending = run.length - 1;
  while (ending > 0 && run[ending].frames.length === 1 && run[ending - 1].frames.length === 1 &&
      run[ending].output.length === run[ending - 1].output.length) {
    ending--;
  }
  if (ending === run.length - 1 || !run.slice(0, ending).some((s) => s.frames.length > 1) ||
      end.signal || end.stopped) {
    ending = -1;
  }
  let endingSay = null;
  if (ending >= 0) {
    const reached = run.at(-1).written.length - run[ending].written.length;
    endingSay = "main() runs the rest of main, which puts nothing more into the stream: " +
      `${reached ? `the stream is flushed, and ${reach(reached)}; ` : ""}then main ` +
      `returns${exitFlush}, and the program ends with exit status ${end.status}${leaked}.`;
  }
  return { say, ending, endingSay };
}

// The rows that the tree of the calls shows at step AT of RUN, as the run
// went: each call begun by then, in the order they began, as {level (main's
// 1), text (the call with the arguments it began with, then "← runs now",
// "← waits for the call it made", or "returned" and its value), expanded
// ("true" where a call it made has begun, else null)}. A call is its
// frame's call number, at its place from the oldest frame (its level); it
// has returned at the first step where the stack no longer reaches that
// place, or another call holds it.
export function callsShown(run, at) {
  const depthOf = (step) => step.frames.length + (step.folded?.frames ?? 0);
  // The frame at PLACE from the oldest (main's 1) at STEP, or undefined
  // where it is folded away.
  const frameAt = (step, place) => {
    const k = depthOf(step) - place; // from the newest
    const { at: kept, frames: folded } = step.folded ?? { at: Infinity, frames: 0 };
    return k < kept ? step.frames[k] : k >= kept + folded ? step.frames[k - folded] : undefined;
  };
  const calls = new Map();
  run.forEach((step, i) => {
    for (let place = 1; place <= depthOf(step); place++) {
      const frame = frameAt(step, place);
      if (frame && !calls.has(frame.call)) {
        calls.set(frame.call, { first: i, place, parent: frameAt(step, place - 1)?.call,
          text: `${frame.function}(${Object.entries(frame.args).map(([name, value]) =>
            `${name} = ${shownValue(value, step.frames)}`).join(", ")})` });
      }
    }
  });
  for (const [number, call] of calls) {
    const end = run.findIndex((step, j) => j > call.first && (depthOf(step) < call.place ||
      (frameAt(step, call.place) && frameAt(step, call.place).call !== number)));
    call.end = end < 0 ? null : end;
    const last = run[end - 1];
    call.value = end > 0 && last.returns !== undefined && depthOf(last) === call.place
      ? ` ${shownValue(last.returns, run[end].frames)}` : "";
  }
  const current = run[at].frames[0].call;
  const begun = [...calls].filter(([, call]) => call.first <= at);
  return begun.map(([number, call]) => ({ level: call.place,
    text: `${call.text}  ${number === current ? "\u2190 runs now"
      : call.end !== null && call.end <= at ? `returned${call.value}`
        : "\u2190 waits for the call it made"}`,
    expanded: begun.some(([, other]) => other.parent === number) ? "true" : null }));
}
