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
const named = (frame) => `${frame.function}(${Object.entries(frame.args)
  .map(([name, value]) => (typeof value === "number" ? value : name)).join(", ")})`;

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
  if (value.array) {
    return `{${value.array.map((v) => shownValue(v, frames)).join(", ")}}`;
  }
  if (value.type) {
    return `${value.type}: not shown`;
  }
  const { pointer } = value;
  if (pointer === null || pointer === "outside") {
    return pointer === null ? "null" : "points outside the program's arrays";
  }
  if (pointer.variable) {
    return `\u2192 ${pointer.variable} in #${pointer.frame}`;
  }
  const owner = frames[pointer.frame];
  const length = (owner.locals?.[pointer.array]?.array ?? owner.arrays?.[pointer.array])?.length;
  return length !== undefined && pointer.index >= length
    ? `\u2192 past the end of ${pointer.array} (index ${pointer.index}) in #${pointer.frame}`
    : `\u2192 ${pointer.array}[${pointer.index}] in #${pointer.frame}`;
}

export function sentences(run, source, end, shown) {
  const lines = source.split("\n");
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
        return `${who} is at step ${end.steps}, where the record stops: the run goes on, ` +
          "past what the steps show.";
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
        `with exit status ${end.status}.`;
    }
    const clauses = [];
    const calls = (s) => s.frames.map((frame) => frame.call);
    const ended = !calls(next).includes(step.frames[0].call);
    const started = !calls(step).includes(next.frames[0].call);
    if (step.condition) {
      clauses.push(`${who} tests ${step.condition.test}: it is ${step.condition.holds}${
        ended || started ? "" : `, so the run goes on to line ${next.line}`}`);
    }
    if (ended) {
      clauses.push(`${who} returns${step.returns === undefined ? "" : ` ${step.returns}`} ` +
        `to ${named(step.frames[1])}, at line ${step.frames[0].line}`);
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
    // The frame that goes on, in the next step and in this one.
    const goesOn = next.frames.find((frame) => calls(step).includes(frame.call));
    const wasThen = step.frames.find((frame) => frame.call === goesOn.call);
    const putter = named(goesOn);
    const put = shown(i + 1).slice(shown(i).length);
    if (put.length) {
      clauses.push(`${putter} puts ${listed(put.map(charWords))} into the stream`);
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
    for (const [name, value] of Object.entries(goesOn.locals ?? {})) {
      if (value !== null && JSON.stringify(value) !== JSON.stringify(wasThen.locals?.[name])) {
        clauses.push(`${putter} sets ${name} to ${shownValue(value, next.frames)}`);
      }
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
      `returns${exitFlush}, and the program ends with exit status ${end.status}.`;
  }
  return { say, ending, endingSay };
}
