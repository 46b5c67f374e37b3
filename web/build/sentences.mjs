// The step view's sentences, one for each recorded step, written when the
// page is built (build.mjs), so that the page carries them with the steps
// and its first script need not hold the code that writes them: what moving
// on from a step to the next does, from the record; for the last step, how
// the run ended; and for the end of main taken as one step, what that does.
//
//   const { said, ending, endingSaid } = sentences(STEPS, SOURCE, RUN);
//
// STEPS as recorded (whole, not packed), SOURCE the version's text, RUN how
// its run ended, as record_steps.py and build.mjs have it: {status}; {signal,
// status}; or {stopped, ...}, where the record stopped short. SAID[i] is step i's
// sentence. ENDING is the first step of the end of main, after its last call
// has returned, which the page shows as one step unless the learner asks for
// its lines one by one, or -1; ENDINGSAID that one step's sentence, or null.
import { signalWords } from "./signals.mjs";
import { bytesText, charName, counted, valueText } from "../page/values.js";

// The version whose sentences are being written.
let textLines = [];
let run = null;
let steps = [];
let ending = -1;

// A frame as a call, with its numbers' values: printArray(str, 3), main().
function call(frame) {
  const args = Object.entries(frame.args)
    .map(([name, value]) => (typeof value === "number" ? String(value) : name));
  return `${frame.function}(${args.join(", ")})`;
}
// A list of bytes as their chars: 'H' and ','.
function bytesName(bytes) {
  const names = bytes.map(charName);
  return names.length < 3 ? names.join(" and ")
    : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
}

// The call of NAME on TEXT, a caller's line, as written there, and its
// arguments; or null.
function writtenCall(text, name) {
  const found = text.match(new RegExp(`\\b${name}\\s*\\(`, "g"));
  if (found?.length !== 1) {
    return null; // none, or more than one, which the line cannot tell apart
  }
  const at = text.search(new RegExp(`\\b${name}\\s*\\(`));
  const args = [];
  let depth = 0;
  let from = text.indexOf("(", at) + 1;
  for (let i = from - 1; i < text.length; i++) {
    if ("([{".includes(text[i])) {
      depth++;
    } else if (")]}".includes(text[i])) {
      depth--;
    }
    if ((text[i] === "," && depth === 1) || depth === 0) {
      args.push(text.slice(from, i).trim());
      from = i + 1;
    }
    if (depth === 0) {
      return { text: text.slice(at, i + 1), args: args.filter((arg) => arg !== "") };
    }
  }
  return null;
}

// What a call of CALLEE made at the caller's line TEXT says: the call as
// written, and the value of each argument that is worked out there.
function callSaid(text, callee) {
  const written = writtenCall(text, callee.function);
  if (!written) {
    return call(callee);
  }
  const values = Object.values(callee.args);
  const worked = written.args.flatMap((arg, n) => (
    /^(?:[A-Za-z_]\w*|\d+)$/.test(arg) || typeof values[n] !== "number"
      ? [] : [`${arg} = ${values[n]}`]));
  return worked.length ? `${written.text}, with ${worked.join(", ")}` : written.text;
}

function arraySaid(name, bytes) {
  const end = bytes.indexOf(0);
  if (end === bytes.length - 1) {
    return `${name} to "${bytesText(bytes.slice(0, -1))}": ${counted(end, "character")} ` +
      `and the '\\0' that ends them, ${counted(bytes.length, "element")}`;
  }
  return `${name} to ${bytesName(bytes)}, ${counted(bytes.length, "element")}`;
}

const ordinal = (n) => ["first", "second", "third", "fourth", "fifth"][n - 1] ?? `${n}th`;

// How the run ends, for its last step, WHO its newest call: main returns;
// or the system kills the program with a signal; or the record stops short.
function endSaid(who) {
  const last = steps.at(-1);
  const lost = last.output.length - last.written.length;
  if (run?.signal) {
    return `${who} runs this line, and the system kills the program with ${run.signal}, ${
      signalWords[run.signal] ?? "a signal"}. ${lost > 0 ? `The ${counted(lost, "byte")} ` +
      "still in the stream never reach standard output: only a program that ends " +
      "normally flushes it. " : ""}The shell reports status ${run.status}.`;
  }
  if (run?.stopped === "line never ends") {
    return `${who} runs this line, and it does not end: after ${run.seconds} seconds on ` +
      "it, the record stops here. The run would go on for ever.";
  }
  if (run?.stopped === "step limit") {
    return `${who} is at step ${run.steps}, where the record stops: the run goes on, ` +
      "past what the steps show.";
  }
  if (run?.stopped) {
    return `${who} is the ${ordinal(run.calls)} call past the end of ${run.array}. The ` +
      "record stops here, as nothing would stop the calls. Run natively, the program " +
      `goes on until the system kills it (${run.ended}), and the shell reports status ${
        run.status}.`;
  }
  return `${who} is at its last line: main returns${atExit(last)}, and the ` +
    `program ends with exit status ${run?.status}.`;
}

// What the C library does at exit with bytes still in the stream.
function atExit(last) {
  const waiting = last.output.length - last.written.length;
  return waiting > 0 ? `; at exit the C library flushes the stream, and ${
    counted(waiting, "byte")} ${waiting === 1 ? "reaches" : "reach"} standard output` : "";
}

// What moving from STEP to NEXT does, as clauses, each from the record: a
// test; a call that returns, and one that begins (known by their numbers);
// the bytes put into the stream or hidden; the bytes that reach standard
// output; the variables the frame on top after it sets.
function transition(step, next) {
  const said = [];
  const top = step.frames[0];
  const who = call(top);
  const before = new Set(step.frames.map((frame) => frame.call));
  const after = new Set(next.frames.map((frame) => frame.call));
  const returned = !after.has(top.call);
  const begun = !before.has(next.frames[0].call);
  if (step.condition) {
    said.push(`${who} tests ${step.condition.test}: it is ${step.condition.holds}` +
      (returned || begun ? "" : `, so the run goes on to line ${next.line}`));
  }
  if (returned) {
    const value = step.returns === undefined ? "" : ` ${step.returns}`;
    said.push(`${who} returns${value} to ${call(step.frames[1])}, at line ${top.line}`);
  }
  if (begun) {
    const caller = next.frames[1];
    said.push(`${call(caller)} calls ${callSaid(textLines[next.frames[0].line - 1],
      next.frames[0])}`);
  }
  // The frame that runs on: the one on top after this step, if it was
  // under way before it; else the one that made the new call.
  const runner = next.frames.find((frame) => before.has(frame.call));
  const was = step.frames.find((frame) => frame.call === runner.call);
  const putter = call(runner);
  const added = next.output.slice(step.output.length);
  if (added.length > 0) {
    said.push(`${putter} puts ${bytesName(added)} into the stream`);
  }
  const hidden = (next.hidden ?? 0) - (step.hidden ?? 0);
  if (hidden > 0) {
    said.push(`${putter} puts ${counted(hidden, "more byte")} into the stream, which ` +
      "the steps leave out: once a call has read past the end of the array, what it " +
      "reads is other memory, and differs from run to run");
  }
  const reached = next.written.length - step.written.length;
  if (reached > 0) {
    said.push(`the stream is flushed: ${counted(reached, "byte")} ` +
      `${reached === 1 ? "reaches" : "reach"} standard output`);
  }
  for (const [name, bytes] of Object.entries(runner.arrays ?? {})) {
    if (bytes !== null && JSON.stringify(bytes) !== JSON.stringify(was.arrays?.[name])) {
      said.push(`${putter} sets ${arraySaid(name, bytes)}`);
    }
  }
  for (const [name, value] of Object.entries(runner.locals ?? {})) {
    if (value !== null && JSON.stringify(value) !== JSON.stringify(was.locals?.[name])) {
      said.push(`${putter} sets ${name} to ${valueText(value, next.frames)}`);
    }
  }
  return said;
}

// One sentence on what step i does, from it and the step after it.
function describe(steps, i) {
  const step = steps[i];
  const next = steps[i + 1];
  if (!next) {
    return endSaid(call(step.frames[0]));
  }
  const said = transition(step, next);
  if (said.length === 0) {
    // The line's code, less a comment after it.
    const code = textLines[step.line - 1].trim().replace(/([;{}])\s*\/\/.*$/, "$1");
    said.push(`${call(step.frames[0])} runs "${code}", which puts nothing into the stream`);
  }
  // A sentence that starts with a call starts with its name as written.
  return `${said.join("; ").replace(/^the /, "The ")}.`;
}

// The end of main: the steps, from the first, after main's last call has
// returned, that put no bytes into the stream and make no call. Shown as one
// step unless the learner asks for them line by line; -1 where there are
// fewer than two.
function endingOf(recorded) {
  let at = recorded.length - 1;
  const quiet = (a, b) => a.frames.length === 1 && b.frames.length === 1 &&
    a.output.length === b.output.length && (a.hidden ?? 0) === (b.hidden ?? 0);
  while (at > 0 && quiet(recorded[at - 1], recorded[at])) {
    at--;
  }
  const called = recorded.slice(0, at).some((step) => step.frames.length > 1);
  return called && at < recorded.length - 1 ? at : -1;
}

// What the end of main, as one step, does, from the steps it takes in.
function describeEnding() {
  const [first, last] = [steps[ending], steps.at(-1)];
  const reached = last.written.length - first.written.length;
  const flushed = reached > 0 ? `the stream is flushed, and ${counted(reached, "byte")} ` +
    `${reached === 1 ? "reaches" : "reach"} standard output; ` : "";
  return `main() runs the rest of main, which puts nothing more into the stream: ${
    flushed}then main returns${atExit(last)}, and the program ends with exit status ${
    run?.status}.`;
}

export function sentences(recorded, source, ended) {
  steps = recorded;
  run = ended;
  textLines = source.replace(/\n$/, "").split("\n");
  ending = run?.signal === undefined && run?.stopped === undefined ? endingOf(steps) : -1;
  return { said: steps.map((_, i) => describe(steps, i)), ending,
    endingSaid: ending < 0 ? null : describeEnding() };
}
