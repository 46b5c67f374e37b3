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
// The arguments each call began with, by its number: a frame is named as
// its call was made, printArray(str, 0), whatever its arguments hold later.
let calledWith = new Map();
// The values each call got back from the calls it made: by its number, [the
// step at which the call it made returned, the line it waits at, the value].
let gotBack = new Map();
let functionNames = [];
let seenObjects = new Set(); // the heap's objects named so far

// A frame as a call, with its numbers' values and where its pointers to
// the heap point, as the call was made: printArray(str, 3), main(),
// print(node → Node 2).
function call(frame) {
  const args = Object.entries(calledWith.get(frame.call) ?? frame.args).map(([name, value]) => {
    if (typeof value === "number") {
      return String(value);
    }
    const to = value?.pointer;
    return to === null || to?.heap ? `${name} ${to ? `→ ${to.heap}` : "= null"}` : name;
  });
  return `${frame.function}(${args.join(", ")})`;
}
// Bytes as the text they spell, in quotes, as C writes it: "gcd("; more
// than a line's worth (60), its first 40 and an ellipsis, "xxx…".
export const quoted = (bytes) => JSON.stringify(bytes.length > 60
  ? `${bytesText(bytes.slice(0, 40))}…` : bytesText(bytes));
// A list of bytes as their chars, 'H' and ','; more than three quoted,
// with how many in all where they are more than the quote shows.
function bytesName(bytes) {
  if (bytes.length > 60) {
    return `${quoted(bytes)} (${bytes.length} bytes in all)`;
  }
  if (bytes.length > 3) {
    return quoted(bytes);
  }
  const names = bytes.map(charName);
  return names.length < 3 ? names.join(" and ")
    : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
}

// A value as a key that two steps' records share where it is the same: a
// place in a frame named by its call's number, not by the frame's number,
// which changes as calls begin and end.
const valueKey = (value, frames) => JSON.stringify(value, (key, inside) =>
  (key === "frame" && typeof inside === "number" ? `call ${frames[inside]?.call}` : inside));

// The parts of VALUE that a sentence names one by one, by their paths from
// LABEL: each element of an array, each member of a struct.
function parts(value, label, into = new Map()) {
  if (Array.isArray(value?.array)) {
    value.array.forEach((element, i) => parts(element, `${label}[${i}]`, into));
  } else if (value?.members) {
    Object.entries(value.members).forEach(([name, member]) => parts(member, `${label}.${name}`,
      into));
  } else {
    into.set(label, value);
  }
  return into;
}

// The parts of LABEL that changed from WAS (in step BEFORE) to NOW (in step
// AFTER), as [path, its value]: up to three, else the whole; none where it
// is the same, or not set yet.
function changed(label, was, now, before, after) {
  if (now === null || now === undefined) {
    return [];
  }
  if (was === null || was === undefined) {
    return [[label, now]];
  }
  if (valueKey(was, before.frames) === valueKey(now, after.frames)) {
    return [];
  }
  const [old, moved] = [parts(was, label), parts(now, label)];
  const differ = [...moved].filter(([path, part]) => !old.has(path) ||
    valueKey(old.get(path), before.frames) !== valueKey(part, after.frames));
  if (differ.length > 3 || old.size !== moved.size || differ.length === 0) {
    return [[label, now]];
  }
  return differ;
}

// What WHO reads from standard input from STEP to NEXT: the bytes it
// takes, and the end of the input where a read meets it.
function readSaid(step, next, who) {
  const input = run?.input ?? [];
  const [from, to] = [step.read ?? 0, next.read ?? 0];
  const said = to > from ? [`${who} reads ${bytesName(input.slice(from, to))} from standard ` +
    "input"] : [];
  if (next["input ended"] && !step["input ended"]) {
    said.push(input.length === 0
      ? `${who} reads from standard input, which is empty: the read gets nothing`
      : `${who}'s read meets the end of standard input: there is nothing more to read`);
  }
  return said;
}

// For step I where a call goes on with the line it waits at, after the
// call it made there has returned: that, with the value it got back, and,
// where the call returns at the next step, how it works out what it
// returns; else null.
function resumedAt(i) {
  const [step, before, after] = [steps[i], steps[i - 1], steps[i + 1]];
  const depth = (one) => one.frames.length + (one.folded?.frames ?? 0);
  if (!step || !before || depth(before) !== depth(step) + 1 ||
      before.frames[1].call !== step.frames[0].call || before.frames[0].line !== step.line) {
    return null;
  }
  const top = step.frames[0];
  const got = before.returns === undefined ? ""
    : `, with the ${valueText(before.returns, step.frames)} that ${call(before.frames[0])
    } returned`;
  const next = steps[i + 2];
  const returns = after?.returns !== undefined && next &&
    !next.frames.some((frame) => frame.call === top.call) ? workedOut(i + 1, after.returns) : "";
  return `${call(top)} goes on with line ${step.line}${got}${returns
    ? `: it works out${returns} ${valueText(after.returns, step.frames)}` : ""}`;
}

// Where, in TEXT, each call of the program's functions is written, in
// order: [start, end] of each.
function callsIn(text) {
  const found = [];
  const pattern = new RegExp(`\\b(?:${functionNames.join("|")})\\s*\\(`, "g");
  for (const match of functionNames.length ? text.matchAll(pattern) : []) {
    let depth = 0;
    for (let i = match.index + match[0].length - 1; i < text.length; i++) {
      depth += text[i] === "(" ? 1 : text[i] === ")" ? -1 : 0;
      if (depth === 0) {
        found.push([match.index, i + 1]);
        break;
      }
    }
  }
  return found.filter(([start], n) => n === 0 || start >= found[n - 1][1]);
}

// How the call on top of step I worked out VALUE, the value it returns:
// its return statement with the values its calls got back and its numbers
// put in, "1 + 0 = 1"; or "" where that says nothing more.
function workedOut(i, value) {
  const top = steps[i].frames[0];
  const got = gotBack.get(top.call) ?? [];
  if (got.length === 0 || typeof value !== "number") {
    return "";
  }
  const [, line] = got.at(-1);
  const statement = /\breturn\s+(.+?);/.exec(textLines[line - 1] ?? "");
  if (!statement) {
    return "";
  }
  // The calls made from that line since the frame came to it: back over
  // the steps where it waits there, or is on top there.
  let since = i;
  const there = (step) => step.frames[0].call !== top.call || step.line === line;
  while (since > 0 && there(steps[since - 1])) {
    since--;
  }
  const values = got.filter(([at, from]) => at >= since && from === line)
    .map(([, , returned]) => returned);
  const calls = callsIn(statement[1]);
  if (calls.length === 0 || calls.length !== values.length ||
      values.some((returned) => typeof returned !== "number")) {
    return "";
  }
  let text = statement[1];
  calls.reverse().forEach(([start, end], n) => {
    text = `${text.slice(0, start)}${values[values.length - 1 - n]}${text.slice(end)}`;
  });
  const { frames } = steps[i];
  const [frame] = frames;
  const known = (name) => frame.args[name] ?? frame.locals?.[name];
  // NAME[INDEX] of an array or a vector, the frame's own, or another
  // frame's that a reference or a pointer names, as its element.
  text = text.replace(/\b([A-Za-z_]\w*)\s*\[\s*(\w+)\s*\]/g, (whole, name, index) => {
    const at = /^\d+$/.test(index) ? Number(index) : known(index);
    const value = known(name);
    const to = value?.ref ?? value?.pointer;
    const array = to?.variable !== undefined ? frames[to.frame]?.locals?.[to.variable]
      : to?.array !== undefined ? frames[to.frame]?.locals?.[to.array] : value;
    const element = array?.array?.[(to?.index ?? 0) + at];
    return typeof at === "number" && typeof element === "number" ? String(element) : whole;
  });
  // NAME->MEMBER of an object on the heap, as its member.
  text = text.replace(/\b([A-Za-z_]\w*)\s*->\s*([A-Za-z_]\w*)\b/g, (whole, name, member) => {
    const object = steps[i].heap?.find((one) => one.name === known(name)?.pointer?.heap);
    const inside = object?.value.members?.[member];
    return typeof inside === "number" ? String(inside) : whole;
  });
  text = text.replace(/\b[A-Za-z_]\w*\b/g, (name) =>
    (typeof known(name) === "number" ? String(known(name)) : name));
  return /^[\d\s+\-*/%().]+$/.test(text) && text.trim() !== String(value)
    ? ` ${text.trim()} =` : "";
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
      `past what the steps show.${thenSaid(run.then)}`;
  }
  if (run?.stopped) {
    return `${who} is the ${ordinal(run.calls)} call past the end of ${run.array}. The ` +
      "record stops here, as nothing would stop the calls. Run natively, the program " +
      `goes on until the system kills it (${run.ended}), and the shell reports status ${
        run.status}.`;
  }
  return `${who} is at its last line: main returns${atExit(last)}, and the ` +
    `program ends with exit status ${run?.status}${leaks()}.`;
}

// How the run went on past the step limit, unrecorded, THEN as the record
// has it.
function thenSaid(then) {
  if (then?.signal) {
    const calls = then.calls === undefined ? ""
      : `, with ${then.calls.toLocaleString("en-US")} calls under way`;
    return ` Run on to its end, unrecorded, the same build is killed by ${then.signal}, ${
      signalWords[then.signal] ?? "a signal"}${calls}: the shell reports status ${then.status}.`;
  }
  if (then?.status !== undefined) {
    return ` Run on to its end, unrecorded, the same build ends with exit status ${
      then.status}.`;
  }
  return then?.seconds ? ` Run on for ${then.seconds} seconds more, it is still running.` : "";
}

// What the run left on the heap: the objects made with new never deleted.
function leaks() {
  const left = run?.["never deleted"] ?? 0;
  return left > 0 ? `; ${counted(left, "object")} made with new ${left === 1 ? "was" : "were"
  } never deleted, which the system takes back as the program ends` : "";
}

// What the C library does at exit with bytes still in the stream.
function atExit(last) {
  const waiting = last.output.length - last.written.length;
  return waiting > 0 ? `; at exit the C library flushes the stream, and ${
    counted(waiting, "byte")} ${waiting === 1 ? "reaches" : "reach"} standard output` : "";
}

// What moving from STEP (step I) to NEXT does, as clauses, each from the
// record: a test; a call that returns, with how it worked its value out;
// the bytes put into the stream before a call that begins, and the call
// (known by their numbers); the bytes put into the stream or hidden; the
// bytes that reach standard output; the objects deleted; the variables,
// members, elements and objects set, of any frame, of the globals and of
// the heap, named from the frame that runs on.
function transition(step, next, i) {
  const said = [];
  const top = step.frames[0];
  const who = call(top);
  const resumed = resumedAt(i);
  if (resumed) {
    said.push(resumed);
  }
  const before = new Set(step.frames.map((frame) => frame.call));
  const after = new Set(next.frames.map((frame) => frame.call));
  const returned = !after.has(top.call);
  const begun = !before.has(next.frames[0].call);
  // A for's test, which comes after its start or its step, is said after
  // what they set.
  const forLine = /^\s*for\s*\(/.test(textLines[step.line - 1]);
  const test = step.condition ? [`${who} tests ${step.condition.test}: it is ${
    step.condition.holds}${returned || begun ? "" : `, so the run goes on to line ${
    next.line}`}`] : [];
  if (!forLine) {
    said.push(...test);
  }
  // (Said where the line begins, not again where it goes on after a call.)
  const beyond = step["out of bounds"];
  if (beyond && !resumed) {
    said.push(`${who} uses ${beyond.use}, element ${beyond.index} of ${beyond.array}, which ` +
      `has ${counted(beyond.size, "element")}: ${beyond.index < 0 ? "before its start"
        : "past its end"}. What is there is other memory, and what the program does with it ` +
      "is undefined");
  }
  if (returned) {
    // How it worked the value out, unless the step before, which went on
    // with the line that worked it out, said so.
    const worked = resumedAt(i - 1) ? "" : workedOut(i, step.returns);
    const value = step.returns === undefined ? ""
      : `${worked} ${valueText(step.returns, step.frames)}`;
    said.push(step.frames[1] ? `${who} returns${value} to ${call(step.frames[1])}, at line ${
      top.line}` : `${who} returns${value}`);
  }
  // The frame that runs on: the one on top after this step, if it was
  // under way before it; else the one that made the new call.
  const runner = next.frames.find((frame) => before.has(frame.call));
  const putter = call(runner);
  said.push(...readSaid(step, next, putter));
  const added = next.output.slice(step.output.length);
  const puts = added.length > 0 ? [`${putter} puts ${bytesName(added)} into the stream`] : [];
  if (begun) {
    // What the caller put into the stream came before the call: the new
    // call has run nothing yet.
    said.push(...puts);
    const caller = next.frames[1];
    said.push(`${call(caller)} calls ${callSaid(textLines[next.frames[0].line - 1],
      next.frames[0])}`);
  } else {
    said.push(...puts);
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
  for (const name of next.deleted ?? []) {
    said.push(`${putter} deletes ${name}`);
  }
  const sets = [];
  const was = step.frames.find((frame) => frame.call === runner.call);
  for (const [name, bytes] of Object.entries(runner.arrays ?? {})) {
    if (bytes !== null && JSON.stringify(bytes) !== JSON.stringify(was.arrays?.[name])) {
      said.push(`${putter} sets ${arraySaid(name, bytes)}`);
    }
  }
  // Every frame under way before and after: its own variables, and (by a
  // reference or a pointer) its callers'.
  for (const frame of next.frames) {
    const then = step.frames.find((old) => old.call === frame.call);
    if (!then) {
      continue;
    }
    const owner = frame === runner ? "" : `${call(frame)}'s `;
    for (const field of ["args", "locals"]) {
      for (const [name, value] of Object.entries(frame[field] ?? {})) {
        if (field === "args" && (value?.ref !== undefined || typeof value === "string")) {
          continue; // a reference, or a C string, is shown where it points
        }
        sets.push(...changed(`${owner}${name}`, then[field]?.[name], value, step, next));
      }
    }
  }
  // (A function's static, first shown with its function's first call, was
  // set before the run began.)
  for (const [name, value] of Object.entries(next.globals ?? {})) {
    if (step.globals?.[name] !== undefined) {
      sets.push(...changed(name, step.globals[name], value, step, next));
    }
  }
  const heapThen = new Map((step.heap ?? []).map((object) => [object.name, object.value]));
  for (const { name, value } of next.heap ?? []) {
    if (heapThen.has(name)) {
      sets.push(...changed(name, heapThen.get(name), value, step, next));
    } else if (!seenObjects.has(name)) {
      said.push(`${putter} makes ${name} with new: ${valueText(value, next.frames)}`);
    }
  }
  // A pointer to an object deleted at this step now dangles: said with the
  // delete, not as set.
  const dangle = sets.filter(([, part]) => part?.pointer === "dangling" && next.deleted);
  if (dangle.length > 0) {
    said.push(`${dangle.map(([path]) => path).join(", ").replace(/, ([^,]*)$/, " and $1")} ${
      dangle.length === 1 ? "now dangles" : "now dangle"}: ${dangle.length === 1 ? "it points"
      : "they point"} at what was deleted`);
  }
  said.push(...sets.filter((set) => !dangle.includes(set))
    .map(([path, part]) => `${putter} sets ${path} to ${valueText(part, next.frames)}`));
  if (forLine) {
    said.push(...test);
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
  const said = transition(step, next, i);
  (next.heap ?? []).forEach((object) => seenObjects.add(object.name));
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
    run?.status}${leaks()}.`;
}

export function sentences(recorded, source, ended) {
  steps = recorded;
  run = ended;
  textLines = source.replace(/\n$/, "").split("\n");
  calledWith = new Map();
  gotBack = new Map();
  seenObjects = new Set(recorded[0]?.heap?.map((object) => object.name) ?? []);
  recorded.forEach((step, i) => {
    for (const frame of step.frames) {
      if (!calledWith.has(frame.call)) {
        calledWith.set(frame.call, frame.args);
      }
    }
    const next = recorded[i + 1];
    const [top, caller] = step.frames;
    if (next && caller && step.returns !== undefined &&
        !next.frames.some((frame) => frame.call === top.call)) {
      gotBack.set(caller.call, [...(gotBack.get(caller.call) ?? []), [i, top.line,
        step.returns]]);
    }
  });
  functionNames = [...new Set(recorded.flatMap((step) => step.frames.map((f) => f.function)))]
    .filter((name) => name !== "main");
  ending = run?.signal === undefined && run?.stopped === undefined ? endingOf(steps) : -1;
  return { said: steps.map((_, i) => describe(steps, i)), ending,
    endingSaid: ending < 0 ? null : describeEnding() };
}
