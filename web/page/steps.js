// The step view's script: a step view of a recorded run of main.cpp, and of
// each exercise's version of it. It comes early in the page, right after the
// steps (the element #steps: main.cpp, and its steps as gdb recorded them
// from a Debug build with record_steps.py), so that the first step shows as
// soon as those have come. The controls' script (controls.js), which wires
// the buttons and keys to it, comes right after it; the exercises' versions,
// and their script (exercises.js), which chooses the version shown, later.
//
// The step shown is named in the address, #step=N or #exercise=K&step=N, and
// a page opened at it starts there.
import { byId, element, exerciseInAddress, fail, finished, hiThere, ran,
  unpackJson, unpackSteps } from "./shared.js";
import { bytesText, counted, valueText } from "./values.js";

// ---- The step view -------------------------------------------------------

let program = null; // main.cpp: its source, steps and sentences, as they came
let textLines = []; // the version shown
let said = []; // its sentences, one for each recorded step
let endingSaid = null; // and the one for the end of main as one step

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

// The listing of the version shown, its lines in LIST, those of FOLD (the
// first and the last, from 0) hidden: the controls' script adds the row
// that says so, with its button.
function showSource(list, fold) {
  const items = textLines.map((line, i) => {
    const item = element("li");
    item.append(element("span", "number", String(i + 1)), element("span", "text", line || " "));
    item.hidden = fold !== null && i >= fold[0] && i <= fold[1];
    return item;
  });
  list.append(...items);
  return { items, fold };
}

function showBytes(shownIn, size, bytes) {
  shownIn.textContent = bytesText(bytes);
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

// A frame's local variables, each on a line of its own. K is the frame's
// number.
function frameLocals(frame, frames, k) {
  return Object.entries(frame.locals ?? {})
    .map(([name, value]) => valueView(name, value, frames, k));
}

// A variable, a member or an object NAME with its VALUE, drawn: an array or
// a vector as a table of its elements with their indices (a 2-D array as
// rows) and the pointers at them, a struct as its members, each drawn the
// same way, anything else as NAME = its value. K is the number of the frame
// whose variable it is, or null.
function valueView(name, value, frames, k, kind = "local") {
  if (value === null) {
    return element("div", kind, `${name}: not set yet`);
  }
  const view = element("div", kind);
  const cells = value.array;
  if (Array.isArray(cells) && cells.length > 0 && cells.every((cell) => cell?.array)) {
    view.append(gridView(name, value, frames));
  } else if (Array.isArray(cells)) {
    view.append(arrayView(name, cells.map((cell) => valueText(cell, frames)), "value",
      null, k === null ? new Map() : arrowsTo(frames, k, name), value));
  } else if (value.members) {
    view.append(element("span", "struct", kind === "object" ? `${name}:`
      : `${name}, a ${value.struct}:`),
      ...Object.entries(value.members).map(([member, inside]) =>
        valueView(member, inside, frames, null, "member")));
  } else {
    view.textContent = `${name} = ${valueText(value, frames)}`;
  }
  return view;
}

// What an array's caption says of it after its name: its type where it is
// a std::vector or a std::array, its size, and how many it shows.
function sizeSaid(value, count) {
  const size = counted(value?.of ?? count, "element");
  const shown = value?.of ? `, the first ${count} shown` : "";
  return value?.type ? `a ${value.type} of ${size}${shown}` : `${size}${shown}`;
}

// A 2-D array as a table of rows, each headed by its index.
function gridView(name, value, frames) {
  const table = element("table", "grid");
  const head = element("tr");
  head.append(element("th", "", "index"), ...value.array[0].array.map((_, i) =>
    element("th", "", String(i))));
  const rows = value.array.map((row, r) => {
    const line = element("tr");
    const number = element("th", "", String(r));
    number.scope = "row";
    line.append(number, ...row.array.map((cell) => element("td", "", valueText(cell, frames))));
    return line;
  });
  table.append(element("caption", "", `${name}, ${sizeSaid(value, value.array.length)
  } (rows)`), head, ...rows);
  const figure = element("div", "array");
  figure.append(table);
  return figure;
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
function arrayView(name, cells, kind, marked = null, arrows = new Map(), value = null) {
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
  table.append(element("caption", "", `${name}, ${sizeSaid(value, cells.length)}`),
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

// The globals of the step, and the objects made with new that its pointers
// reach, each in a box of its own, hidden where there are none.
function showShared(step) {
  const globals = Object.entries(step.globals ?? {});
  byId("globals-box").hidden = globals.length === 0;
  byId("globals").replaceChildren(...globals.map(([name, value]) =>
    valueView(name, value, step.frames, null)));
  const heap = step.heap ?? [];
  byId("heap-box").hidden = heap.length === 0;
  byId("heap").replaceChildren(...heap.map(({ name, value }) =>
    valueView(name, value, step.frames, null, "object")), ...(step["heap cut"]
    ? [element("p", "", `The first ${heap.length} objects reached are shown; there are more.`)]
    : []));
}

// The step view of one version of main.cpp: the program as given, or an
// exercise's. Its controls are wired once; load() gives them a version.
const stack = byId("stack");
const slider = byId("slider");
let steps = [];
let view = null;
let ending = -1;
let shown = [];
let current = 0;
let shownExercise = ""; // "" for the program as given, else the exercise's number
let shownAddress = ""; // the address's part for the version shown, before its step

// load(VERSION): the view shows VERSION.source and steps through
// VERSION.steps, saying what each does (VERSION.said, and endingSaid for the
// end of main as one step), at the step that the address names, if any.
// (The exercises' script marks the lines that an exercise changed.)
function load(shownVersion) {
  ({ steps, said, endingSaid } = shownVersion);
  textLines = shownVersion.source.replace(/\n$/, "").split("\n");
  // The end of main, after the last call has returned, is one step unless
  // the learner asks for its lines one by one: the steps shown are indices
  // into the steps recorded.
  ending = steps.length > 0 ? shownVersion.ending : -1;
  byId("source").replaceChildren();
  view = showSource(byId("source"), shownExercise ? null : foldRange());
  showOptions();
  const stepping = steps.length > 0;
  document.querySelector(".dock").hidden = !stepping;
  byId("say").hidden = !stepping;
  byId("step-state").hidden = !stepping; // the output and the stack, headings and all
  if (!stepping) {
    shown = [];
    stack.replaceChildren();
    view.items.forEach((item) => item.removeAttribute("aria-current"));
    document.dispatchEvent(new Event("hi-there:shown"));
    return;
  }
  order();
  show(stepInAddress(shown.length) ?? 0);
}

// The view's options, where they have come: they follow this script.
function showOptions() {
  if (byId("view-options")) {
    byId("view-options").hidden = false;
    byId("line-by-line-row").hidden = ending < 0;
  }
}

function order() {
  shown = steps.map((_, i) => i);
  if (ending >= 0 && !byId("line-by-line")?.checked) {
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
    // The classes in one order, whichever way the step is reached.
    item.classList.remove("current", "waiting", "ran");
    item.classList.toggle("current", here);
    if (here) {
      item.setAttribute("aria-current", "step");
    } else {
      item.removeAttribute("aria-current");
    }
    item.querySelectorAll(".badge, .note").forEach((badge) => badge.remove());
    if (here) {
      item.querySelector(".text").append(element("span", "note", "  \u2190 runs next"));
    }
    const callers = waiting.get(n + 1);
    item.classList.toggle("waiting", callers !== undefined);
    if (callers !== undefined) {
      item.querySelector(".text").append(element("span", "badge", callers === 1
        ? "  \u2190 a caller waits here" : `  \u2190 ${callers} callers wait here`));
    }
  });
  // The element that the newest call reads, P[I], in the array that its
  // char pointer P points at.
  const reads = readsOf(step.frames[0]);
  // Frames numbered as gdb numbers them: #0 the newest.
  const frameItems = step.frames.map((frame, n) => {
    const item = element("li");
    item.dataset.frame = String(frame.number ?? n);
    item.append(element("span", "frame-number", `#${frame.number ?? n}`),
      frameCall(frame, step.frames), ...frameLocals(frame, step.frames, n));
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
  });
  // A deep recursion's frames between the newest and the oldest, folded.
  const { at, frames: hidden } = step.folded ?? {};
  if (hidden) {
    frameItems.splice(at, 0, element("li", "folded", `${counted(hidden, "more frame")
    } like these, #${at} to #${at + hidden - 1}, folded here`));
  }
  stack.replaceChildren(...frameItems);
  showShared(step);
  showBytes(byId("stream"), byId("stream-size"), step.output);
  showBytes(byId("written"), byId("written-size"), step.written);
  const count = shown.length;
  byId("position").textContent = `step ${current + 1} of ${count}`;
  // The state shown is the one before the marked line runs; the sentence
  // says what running it does, which the next step shows.
  const lines = grouped ? `lines ${steps[ending].line} to ${step.line}` : `line ${step.line}`;
  byId("when").textContent = `Shown: the state before ${lines} ${grouped ? "run" : "runs"}.`;
  byId("say").textContent = `Step ${current + 1} of ${count}, ${lines}, which ${
    grouped ? "run" : "runs"} next: ${grouped ? endingSaid : said[recorded]}`;
  slider.value = String(current + 1);
  slider.setAttribute("aria-valuetext", `step ${current + 1} of ${count}`);
  // For the controls' script, which marks what changed since the step
  // before, sets its buttons for the step and names it in the address.
  document.dispatchEvent(new Event("hi-there:shown"));
}

// showVersion(VERSION): the step view of an exercise's version of main.cpp,
// or of one edited on the page (with its address), or, with null, of the
// program as given.
function showVersion(version) {
  shownExercise = version?.exercise ?? "";
  shownAddress = version?.address ?? (shownExercise && `#exercise=${shownExercise}`);
  load(version ?? program);
}

// For the controls' script (controls.js), which comes right after this one
// and wires the buttons, the slider and the keys to the step view; not among
// the fields that tests read.
Object.defineProperty(hiThere, "view", { value: {
  show,
  get current() { return current; },
  get count() { return shown.length; },
  get exercise() { return shownExercise; },
  // The address for the step shown: #step=N, #exercise=K&step=N, or for a
  // version edited on the page, #program=TEXT&step=N.
  get address() {
    const prefix = shownAddress;
    return shown.length === 0 ? prefix || "#" : `${prefix}${prefix ? "&" : "#"}step=${current + 1}`;
  },
  // The step that the address names, or null.
  named: () => stepInAddress(shown.length),
  // The step shown, and the one shown before it (or null), as recorded.
  get step() { return steps[shown[current]] ?? null; },
  get before() { return current > 0 ? steps[shown[current - 1]] : null; },
  // The steps shown, as recorded, in order.
  shownSteps: () => shown.map((i) => steps[i]),
  showOptions,
  // The listing, {items, fold}: its lines, and the first and the last
  // folded, or null; a new one for each version.
  get listing() { return view; },
  // The steps shown, as the learner's choice of the end of main line by
  // line has them: the same recorded step where it is shown, else the one
  // step for the end of main.
  regroup() {
    const recorded = shown[current];
    order();
    const at = shown.indexOf(recorded);
    show(at >= 0 ? at : shown.length - 1);
  },
} });

// ---- Start ----------------------------------------------------------------

async function start() {
  const recorded = await unpackJson("steps");
  if (!recorded) {
    return; // a page built without them, which says so in their place
  }
  program = recorded;
  // The address as it came, for the editor's script (a version edited,
  // #program=TEXT), before the step shown names its step.
  Object.defineProperty(hiThere, "linked", { value: location.hash });
  hiThere.steps = unpackSteps(recorded.steps);
  // For the exercises' script, once, not among the fields tests read.
  Object.defineProperty(hiThere, "program", { value: recorded });
  byId("steps-view").hidden = false;
  document.body.classList.add("stepping");
  // The exercises' script (exercises.js) chooses the version shown.
  document.addEventListener("hi-there:version", (event) => showVersion(event.detail));
  // The program as given, at once, unless the address names an exercise,
  // which the exercises' script shows once their versions have come.
  if (!exerciseInAddress()) {
    showVersion(null);
  }
}

ran("steps");
start().then(() => finished("steps"),
  (error) => fail(`The steps could not be shown: ${error.message}`));
