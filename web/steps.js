// The page's first script: a step view of a recorded run of main.cpp, and of
// each exercise's version of it. It comes early in the page, right after the
// steps (the element #steps: main.cpp, and its steps as gdb recorded them
// from a Debug build with record_steps.py), so that the first step shows as
// soon as those have come; the exercises' versions, and their script
// (exercises.js), which chooses the version shown, come after it.
//
// The step shown is named in the address, #step=N or #exercise=K&step=N, and
// a page opened at it starts there.
import { byId, bytesText, element, exerciseInAddress, fail, finished, hiThere, ran, unpackJson,
  unpackSteps } from "./shared.js";

// ---- The step view -------------------------------------------------------

let source = ""; // main.cpp, as the steps came with it
let textLines = []; // the version shown
let run = null; // how its run ended
let programRun = null; // how main.cpp's run ended

// A frame as a call, with its numbers' values: printArray(str, 3), main().
function call(frame) {
  const args = Object.entries(frame.args)
    .map(([name, value]) => (typeof value === "number" ? String(value) : name));
  return `${frame.function}(${args.join(", ")})`;
}
function charName(code) {
  const named = { 0: "'\\0'", 9: "'\\t' (a tab)", 10: "'\\n' (a new line)", 32: "' ' (a space)" };
  return named[code] ?? `'${String.fromCharCode(code)}'`;
}
function bytesName(bytes) {
  const names = bytes.map(charName);
  return names.length < 3 ? names.join(" and ")
    : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
}
const counted = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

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

// How the run ends, for its last step: RUN is {status} for a run that ends;
// for one a signal kills or the record stops short, build.mjs has said how
// (RUN.said), so that the words of those rarer ends are not in the script
// that the first step waits for.
function endSaid(who) {
  if (run?.said) {
    return `${who} ${run.said}`;
  }
  return `${who} is at its last line: main returns${atExit(steps.at(-1))}, and the ` +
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

// The lines of main after the line of its last call and before the line of
// its last step, that the end of main as one step runs: shown folded, and
// unfolded when a step is there or the learner asks. Null where they are
// three or fewer, or there is no such end.
function foldRange() {
  if (ending < 0) {
    return null;
  }
  const before = steps.slice(0, ending).filter((step) => step.frames.length === 1).at(-1);
  const [first, last] = [before.line, steps.at(-1).line - 2]; // indices from 0
  return last - first >= 3 ? [first, last] : null;
}

function showSource(list, fold) {
  const items = textLines.map((line, i) => {
    const item = element("li");
    item.append(element("span", "number", String(i + 1)), element("span", "text", line || " "));
    return item;
  });
  list.append(...items);
  if (!fold) {
    return { items, open() {} };
  }
  const [first, last] = fold;
  const folded = items.slice(first, last + 1);
  const item = element("li", "fold");
  const button = element("button");
  button.type = "button";
  const label = element("span", "text", `Lines ${first + 1} to ${last + 1}: the rest ` +
    "of main, after its last call, which puts nothing more into the stream.");
  item.append(element("span"), label);
  label.append(" ", button);
  items[first].before(item);
  const toggle = (open) => {
    folded.forEach((line) => { line.hidden = !open; });
    button.setAttribute("aria-expanded", String(open));
    button.textContent = open ? "fold them" : "show them";
  };
  toggle(false);
  // Opened by hand, the lines stay open; opened for a step, they fold again
  // once the steps no longer need them, so that a step looks the same
  // whichever way it is reached.
  let byHand = false;
  let needed = false;
  button.addEventListener("click", () => {
    byHand = button.getAttribute("aria-expanded") !== "true";
    toggle(byHand || needed);
  });
  return {
    items,
    open(line) {
      needed = line - 1 >= first && line - 1 <= last;
      toggle(byHand || needed);
    },
  };
}

function showBytes(element, size, bytes) {
  element.textContent = bytesText(bytes);
  size.textContent = counted(bytes.length, "byte");
}

// The step that the address names, #step=N (from 1), or null.
function stepInAddress(count) {
  const match = /(?:^#|&)step=(\d+)(?:&|$)/.exec(location.hash);
  if (!match) {
    return null;
  }
  return Math.max(1, Math.min(count, Number(match[1]))) - 1;
}

// A recorded value as the page writes it, FRAMES the step's frames (for
// the arrays a pointer points into): a number, true or false, a C string in
// quotes, a char, an array's elements in braces, or a pointer as the place
// it points at, never an address.
function valueText(value, frames) {
  if (typeof value === "string") {
    return JSON.stringify(value);
  }
  if (typeof value !== "object" || value === null) {
    return String(value);
  }
  if ("char" in value) {
    return charName(value.char);
  }
  if ("array" in value) {
    return `{${value.array.map((element) => valueText(element, frames)).join(", ")}}`;
  }
  if ("type" in value) {
    return `${value.type}: not shown`;
  }
  const to = value.pointer;
  if (to === null) {
    return "null";
  }
  if (to === "outside") {
    return "points outside the program's arrays";
  }
  if ("variable" in to) {
    return `\u2192 ${to.variable} in #${to.frame}`;
  }
  const holder = frames[to.frame];
  const size = holder?.locals?.[to.array]?.array?.length ?? holder?.arrays?.[to.array]?.length;
  return size !== undefined && to.index >= size
    ? `\u2192 past the end of ${to.array} (index ${to.index}) in #${to.frame}`
    : `\u2192 ${to.array}[${to.index}] in #${to.frame}`;
}

// A frame's arguments, each name = value kept on one line.
function frameCall(frame, frames = []) {
  const call = element("span", "call", `${frame.function}(`);
  Object.entries(frame.args).forEach(([name, value], i) => {
    call.append(...(i > 0 ? [", "] : []), element("span", "value",
      `${name} = ${valueText(value, frames)}`));
  });
  call.append(")");
  return call;
}

// A frame's local variables, each on a line of its own; an array as a
// table of its elements, with the pointers to them. K is the frame's number.
function frameLocals(frame, frames, k) {
  return Object.entries(frame.locals ?? {}).map(([name, value]) => {
    if (value === null) {
      return element("div", "local", `${name}: not set yet`);
    }
    if (Array.isArray(value.array)) {
      const local = element("div", "local");
      local.append(arrayView(name, value.array.map((cell) => valueText(cell, frames)), "value",
        null, arrowsTo(frames, k, name)));
      return local;
    }
    return element("div", "local", `${name} = ${valueText(value, frames)}`);
  });
}

// The element that a frame's char pointer P and its integer argument I
// name, P[I], where it has one of each and P points into an array: the
// names, the array, where P points in it and the index P[I] is at; else null.
function readsOf(frame) {
  const points = Object.entries(frame.points ?? {});
  const numbers = Object.entries(frame.args).filter(([, value]) => Number.isInteger(value));
  if (points.length !== 1 || numbers.length !== 1) {
    return null;
  }
  const [[pointer, { array, index }]] = points;
  const [[name, value]] = numbers;
  return { pointer, name, array, index, at: index + value, as: `${pointer}[${name}]` };
}

// An array as its elements with their indices, in a table headed NAME: for
// a char array, its chars (KIND "char"), else its values. MARKED is
// {index, as}, the element the newest frame reads, or null; ARROWS, by
// index, the pointers that point at an element.
function arrayView(name, cells, kind, marked = null, arrows = new Map()) {
  if (cells === null) {
    return element("div", "array", `${name}: not set yet`);
  }
  const figure = element("div", "array");
  const table = element("table");
  // A row of indices and a row of values, each headed; a row of the
  // pointers to its elements, where there are any.
  const headings = ["index", kind, ...(arrows.size > 0 ? ["pointers"] : [])];
  const [indices, values, pointers] = headings.map((heading) => {
    const row = element("tr");
    const head = element("th", "", heading);
    head.scope = "row";
    row.append(head);
    return row;
  });
  cells.forEach((text, i) => {
    const index = element("td", "", String(i));
    const value = element("td", "", text);
    if (i === marked?.index) {
      index.className = value.className = "marked";
      value.setAttribute("aria-label", `${value.textContent}, ${marked.as}`);
    }
    indices.append(index);
    values.append(value);
    pointers?.append(element("td", "", (arrows.get(i) ?? [])
      .map((from) => `\u2191 ${from}`).join(" ")));
  });
  table.append(element("caption", "", `${name}, ${counted(cells.length, "element")}`),
    indices, values, ...(pointers ? [pointers] : []));
  figure.append(table);
  return figure;
}

// The pointers, in any frame's arguments and locals, that point at an
// element of array NAME of frame K: by index, each as "p in #N".
function arrowsTo(frames, k, name) {
  const arrows = new Map();
  frames.forEach((frame, n) => {
    for (const [from, value] of [...Object.entries(frame.args),
      ...Object.entries(frame.locals ?? {})]) {
      const to = value?.pointer;
      if (to?.array === name && to.frame === k) {
        arrows.set(to.index, [...(arrows.get(to.index) ?? []), `${from} in #${n}`]);
      }
    }
  });
  return arrows;
}

// The step view of one version of main.cpp: the program as given, or an
// exercise's. Its controls are wired once; load() gives them a version.
const stack = byId("stack");
const slider = byId("slider");
const buttons = ["first", "back", "next", "last"].map(byId);
const lineByLine = byId("line-by-line");
let steps = [];
let view = null;
let ending = -1;
let shown = [];
let current = 0;
let version = ""; // "" for the program as given, else the exercise's number

// The address for the step shown: #step=N, or #exercise=K&step=N.
function address() {
  const prefix = version ? `#exercise=${version}` : "";
  if (steps.length === 0) {
    return prefix || "#";
  }
  return `${prefix}${prefix ? "&" : "#"}step=${current + 1}`;
}

// load(STEPS, SOURCE, RUN): the view shows SOURCE and steps through STEPS,
// whose run ended as RUN says, at the step that the address names, if any.
// (The exercises' script marks the lines that an exercise changed.)
function load(recorded, text, ended) {
  steps = recorded;
  run = ended;
  textLines = text.replace(/\n$/, "").split("\n");
  // The end of main, after the last call has returned, is one step unless
  // the learner asks for its lines one by one: the steps shown are indices
  // into the steps recorded.
  ending = run?.signal === undefined && run?.stopped === undefined ? endingOf(steps) : -1;
  byId("source").replaceChildren();
  view = showSource(byId("source"), version ? null : foldRange());
  byId("line-by-line-row").hidden = ending < 0;
  const stepping = steps.length > 0;
  document.querySelector(".dock").hidden = !stepping;
  byId("say").hidden = !stepping;
  byId("step-state").hidden = !stepping; // the output and the stack, headings and all
  if (!stepping) {
    stack.replaceChildren();
    view.items.forEach((item) => item.removeAttribute("aria-current"));
    setAddress();
    return;
  }
  order();
  show(stepInAddress(shown.length) ?? 0);
}

function setAddress() {
  // The address names the step, without a history entry for each; where
  // the address may not be written (a sandboxed frame), it stays as it is.
  try {
    history.replaceState(null, "", address());
  } catch {
    // not writable here
  }
}

function order() {
  shown = steps.map((_, i) => i);
  if (ending >= 0 && !lineByLine.checked) {
    shown = [...shown.slice(0, ending), steps.length - 1];
  }
  slider.max = String(shown.length);
}

function show(i) {
  current = Math.max(0, Math.min(shown.length - 1, i));
  const recorded = shown[current];
  const step = steps[recorded];
  const grouped = recorded === steps.length - 1 && shown.length < steps.length;
  // The lines where callers wait for the calls they made.
  const waiting = new Map();
  step.frames.forEach((frame) => {
    if (frame.line !== null) {
      waiting.set(frame.line, (waiting.get(frame.line) ?? 0) + 1);
    }
  });
  view.items.forEach((item, n) => {
    const here = n === step.line - 1;
    item.classList.toggle("current", here);
    if (here) {
      item.setAttribute("aria-current", "step");
    } else {
      item.removeAttribute("aria-current");
    }
    item.querySelector(".badge")?.remove();
    const callers = waiting.get(n + 1);
    item.classList.toggle("waiting", callers !== undefined);
    if (callers !== undefined) {
      item.querySelector(".text").append(element("span", "badge", callers === 1
        ? "  \u2190 a caller waits here" : `  \u2190 ${callers} callers wait here`));
    }
  });
  view.open(step.line);
  // The element that the newest call reads, P[I], in the array that its
  // char pointer P points at.
  const reads = readsOf(step.frames[0]);
  // Frames numbered as gdb numbers them: #0 the newest.
  stack.replaceChildren(...step.frames.map((frame, n) => {
    const item = element("li");
    item.dataset.frame = String(n);
    item.append(element("span", "frame-number", `#${n}`), frameCall(frame, step.frames),
      ...frameLocals(frame, step.frames, n));
    const read = readsOf(frame);
    Object.entries(frame.points ?? {}).forEach(([name, { array, index }]) => {
      const size = step.frames.find((f) => f.arrays?.[array])?.arrays[array]?.length;
      const where = index === 0 ? `${name} \u2192 ${array}` : `${name} \u2192 ${array}[${index}]`;
      if (!read) {
        item.append(element("div", "points", where));
        return;
      }
      const reached = size !== undefined && read.at >= size
        ? `is past the end of ${array}, which has ${counted(size, "element")}`
        : `is ${array}[${read.at}]`;
      item.append(element("div", "points", `${where}: ${read.as} ${reached}`));
    });
    Object.entries(frame.arrays ?? {}).forEach(([name, bytes]) => {
      const marked = reads?.array === name ? { index: reads.at, as: reads.as } : null;
      // The NUL as \0, the space as a sign that shows.
      item.append(arrayView(name, bytes && bytes.map((code) =>
        ({ 0: "\\0", 32: "\u2423" })[code] ?? String.fromCharCode(code)), "char", marked));
    });
    item.append(element("div", "returns", frame.line === null
      ? "called by the C library's start-up code"
      : `returns to line ${frame.line}, in its caller`));
    return item;
  }));
  showBytes(byId("stream"), byId("stream-size"), step.output);
  showBytes(byId("written"), byId("written-size"), step.written);
  byId("now-line").textContent = `${step.line}: ${textLines[step.line - 1].trim()}`;
  byId("now-frame").textContent = `#0 ${frameCall(step.frames[0], step.frames).textContent}`;
  byId("now-stream").textContent = bytesText(step.output) || "(nothing yet)";
  const count = shown.length;
  byId("position").textContent = `step ${current + 1} of ${count}`;
  byId("say").textContent = grouped
    ? `Step ${current + 1} of ${count}, lines ${steps[ending].line} to ${step.line}: ${
      describeEnding()}`
    : `Step ${current + 1} of ${count}, line ${step.line}: ${describe(steps, recorded)}`;
  slider.value = String(current + 1);
  slider.setAttribute("aria-valuetext", `step ${current + 1} of ${count}`);
  // A button that becomes disabled hands its focus to a neighbour.
  const focused = document.activeElement;
  const [first, back, next, last] = buttons;
  first.disabled = back.disabled = current === 0;
  next.disabled = last.disabled = current === shown.length - 1;
  if (focused === first || focused === back) {
    if (focused.disabled) {
      next.focus();
    }
  } else if ((focused === next || focused === last) && focused.disabled) {
    back.focus();
  }
  setAddress();
}

// showVersion(VARIANT): the step view of an exercise's version of main.cpp,
// or, with null, of the program as given.
function showVersion(variant) {
  version = variant?.exercise ?? "";
  if (variant) {
    load(variant.steps, variant.source, variant.run);
  } else {
    load(hiThere.steps, source, programRun);
  }
}

function wireSteps() {
  // The exercises' script (exercises.js) chooses the version shown.
  document.addEventListener("hi-there:version", (event) => showVersion(event.detail));
  const [first, back, next, last] = buttons;
  first.addEventListener("click", () => show(0));
  back.addEventListener("click", () => show(current - 1));
  next.addEventListener("click", () => show(current + 1));
  last.addEventListener("click", () => show(shown.length - 1));
  lineByLine.addEventListener("change", () => {
    const recorded = shown[current];
    order();
    // The same recorded step where it is shown; else the one step for the
    // end of main.
    const at = shown.indexOf(recorded);
    show(at >= 0 ? at : shown.length - 1);
  });
  slider.addEventListener("input", () => show(Number(slider.value) - 1));
  window.addEventListener("hashchange", () => {
    if (exerciseInAddress() !== version) {
      return; // another version, which the exercises' script shows
    }
    const named = stepInAddress(shown.length);
    if (named !== null && named !== current && steps.length > 0) {
      show(named);
    }
  });
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (event.altKey || event.ctrlKey || event.metaKey ||
        target.isContentEditable ||
        ["TEXTAREA", "SELECT"].includes(target.tagName) ||
        (target.tagName === "INPUT" && !["checkbox", "button"].includes(target.type))) {
      return; // a text field, a select or the slider keeps its own keys
    }
    const to = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 0,
      End: shown.length - 1 }[event.key];
    if (to !== undefined && steps.length > 0) {
      event.preventDefault();
      show(to);
    }
  });
}

// ---- Start ----------------------------------------------------------------

async function start() {
  const recorded = await unpackJson("steps");
  if (!recorded) {
    byId("no-steps").hidden = false;
    return;
  }
  ({ source, run: programRun } = recorded);
  hiThere.steps = unpackSteps(recorded.steps);
  // For the exercises' script, once, not among the fields tests read.
  Object.defineProperty(hiThere, "program", { value: recorded });
  byId("steps-view").hidden = false;
  document.body.classList.add("stepping");
  wireSteps();
  // The program as given, at once, unless the address names an exercise,
  // which the exercises' script shows once their versions have come.
  if (!exerciseInAddress()) {
    showVersion(null);
  }
}

ran("steps");
start().then(() => finished("steps"),
  (error) => fail(`The steps could not be shown: ${error.message}`));
