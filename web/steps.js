// The page's first script: a step view of a recorded run of main.cpp, and of
// each exercise's version of it. It comes early in the page, right after the
// steps (the element #steps: main.cpp, and its steps as gdb recorded them
// from a Debug build with record_steps.py), so that the first step shows as
// soon as those have come; the exercises' versions, and their script
// (exercises.js), which chooses the version shown, come after it.
//
// The step shown is named in the address, #step=N or #exercise=K&step=N, and
// a page opened at it starts there.
import { byId, bytesText, element, exerciseInAddress, fail, finished, hiThere, unpackJson }
  from "./shared.js";

// ---- The step view -------------------------------------------------------

let source = ""; // main.cpp, as the steps came with it
let lines = []; // the version shown

// A frame as a call, with its numbers' values: printArray(str, 3), main().
function call(frame) {
  const args = Object.entries(frame.args)
    .map(([name, value]) => (typeof value === "number" ? String(value) : name));
  return `${frame.function}(${args.join(", ")})`;
}
function charName(code) {
  if (code === 0) {
    return "'\\0'";
  }
  return code === 32 ? "' ' (a space)" : `'${String.fromCharCode(code)}'`;
}
function bytesName(bytes) {
  const names = bytes.map(charName);
  return names.length < 3 ? names.join(" and ")
    : `${names.slice(0, -1).join(", ")} and ${names.at(-1)}`;
}

// One sentence on what step i does, from it and the step after it.
function describe(steps, i) {
  const step = steps[i];
  const next = steps[i + 1];
  const top = step.frames[0];
  const who = call(top);
  const text = lines[step.line - 1].trim();
  if (!next) {
    return `${who} is at line ${step.line}, ${text}: the last line; the ` +
      "program then ends, and its exit status is what main returns.";
  }
  if (next.frames.length > step.frames.length) {
    return `${who} calls ${call(next.frames[0])}.`;
  }
  if (next.frames.length < step.frames.length) {
    const caller = step.frames[1];
    return `${who} returns to ${call(caller)}, at line ${top.line}.`;
  }
  const said = [];
  const added = next.output.slice(step.output.length);
  if (added.length > 0) {
    said.push(`${who} puts ${bytesName(added)} into the stream.`);
  }
  const reached = next.written.length - step.written.length;
  if (reached > 0) {
    said.push(`The stream is flushed: ${reached} bytes reach standard output.`);
  }
  if (said.length > 0) {
    return said.join(" ");
  }
  const { str, x } = top.args;
  if (typeof str === "string" && typeof x === "number" && /\bif\b/.test(text)) {
    const code = x < str.length ? str.charCodeAt(x) : 0;
    return code === 0 ? `str[${x}] is '\\0': the base case returns.`
      : `str[${x}] is ${charName(code)}, not '\\0': on to the next line.`;
  }
  return `${who} runs line ${step.line}: ${text}`;
}

// The lines of main after its call of printArray and before its return:
// flushing and closing standard output, which the lesson may skip. Shown
// folded, and unfolded when a step is there or the learner asks.
function foldRange() {
  const after = lines.findIndex((line) => /^\s*printArray\(myString/.test(line));
  const end = lines.findIndex((line, i) => i > after && /^\s*return 0;/.test(line));
  return after >= 0 && end - after > 3 ? [after + 1, end - 1] : null;
}

function showSource(list, fold) {
  const items = lines.map((line, i) => {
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
  const label = element("span", "text", `Lines ${first + 1} to ${last + 1}: main ` +
    "flushes the stream, closes standard output, and reports a failure to " +
    "write. They are not part of the recursion.");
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
  size.textContent = String(bytes.length);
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
function frameCall(frame) {
  const call = element("span", "call", `${frame.function}(`);
  Object.entries(frame.args).forEach(([name, value], i) => {
    call.append(...(i > 0 ? [", "] : []), element("span", "value",
      `${name} = ${typeof value === "string" ? JSON.stringify(value) : value}`));
  });
  call.append(")");
  return call;
}

// A char array of a frame, as its elements with their indices, the element
// that the newest frame's str[x] reads marked.
function arrayView(name, bytes, marked) {
  if (bytes === null) {
    return element("div", "array", `${name}: not set yet`);
  }
  const figure = element("div", "array");
  const table = element("table");
  // A row of indices and a row of chars, each headed.
  const [indices, values] = ["index", "char"].map((heading) => {
    const row = element("tr");
    const head = element("th", "", heading);
    head.scope = "row";
    row.append(head);
    return row;
  });
  bytes.forEach((code, i) => {
    const index = element("td", "", String(i));
    const value = element("td", "", code === 0 ? "\\0" : String.fromCharCode(code));
    if (i === marked) {
      index.className = value.className = "marked";
      value.setAttribute("aria-label", `${value.textContent}, str[x]`);
    }
    indices.append(index);
    values.append(value);
  });
  table.append(element("caption", "", `${name}, ${bytes.length} elements`), indices, values);
  figure.append(table);
  return figure;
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

// load(STEPS, SOURCE, CHANGED): the view shows SOURCE, CHANGED its lines
// that an exercise changed (numbers from 1), and steps through STEPS, at the
// step that the address names, if any.
function load(recorded, text, changed = new Set()) {
  steps = recorded;
  lines = text.replace(/\n$/, "").split("\n");
  byId("source").replaceChildren();
  view = showSource(byId("source"), version ? null : foldRange());
  view.items.forEach((item, n) => {
    item.classList.toggle("changed", changed.has(n + 1));
    if (changed.has(n + 1)) {
      item.querySelector(".text").append(element("span", "changed-badge", "  (changed)"));
    }
  });
  // The end of main, after the last call has returned (flushing, closing,
  // detaching the streams), is one step unless the learner asks for its
  // lines one by one: the steps shown are indices into the steps recorded.
  ending = steps.findIndex((step, i) => step.frames.length === 1 &&
    steps.slice(0, i).some((before) => before.frames.length > 1));
  byId("line-by-line-row").hidden = !(ending > 0 && ending < steps.length - 1);
  const stepping = steps.length > 0;
  document.querySelector(".dock").hidden = !stepping;
  byId("say").hidden = !stepping;
  byId("stepper-output").hidden = !stepping;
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
  if (ending > 0 && ending < steps.length - 1 && !lineByLine.checked) {
    shown = [...shown.slice(0, ending), steps.length - 1];
  }
  slider.max = String(shown.length);
}

// What the end of main, as one step, does.
function describeEnding() {
  const last = steps.at(-1);
  return `main flushes the stream: ${last.written.length} bytes reach ` +
    "standard output; then it closes it, and returns.";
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
  // The element that the newest call's str[x] reads, in the array that
  // its str points at.
  const top = step.frames[0];
  const marked = top.points?.str && typeof top.args.x === "number"
    ? top.points.str.index + top.args.x : null;
  // Frames numbered as gdb numbers them: #0 the newest.
  stack.replaceChildren(...step.frames.map((frame, n) => {
    const item = element("li");
    item.dataset.frame = String(n);
    item.append(element("span", "frame-number", `#${n}`), frameCall(frame));
    Object.entries(frame.points ?? {}).forEach(([name, { array, index }]) => {
      const size = step.frames.find((f) => f.arrays?.[array])?.arrays[array]?.length;
      const at = index + frame.args.x;
      const reads = size !== undefined && at >= size
        ? `is past the end of ${array}, which has ${size} elements`
        : `is ${array}[${at}]`;
      item.append(element("div", "points", index === 0
        ? `${name} \u2192 ${array}: ${name}[x] ${reads}`
        : `${name} \u2192 ${array}[${index}]: ${name}[x] ${reads}`));
    });
    Object.entries(frame.arrays ?? {}).forEach(([name, bytes]) => {
      item.append(arrayView(name, bytes, marked));
    });
    item.append(element("div", "returns", frame.line === null
      ? "called by the C library's start-up code"
      : `returns to line ${frame.line}, in its caller`));
    return item;
  }));
  showBytes(byId("stream"), byId("stream-size"), step.output);
  showBytes(byId("written"), byId("written-size"), step.written);
  byId("now-line").textContent = `${step.line}: ${lines[step.line - 1].trim()}`;
  byId("now-frame").textContent = `#0 ${frameCall(step.frames[0]).textContent}`;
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
    load(variant.steps, variant.source, new Set(variant.changed));
  } else {
    load(hiThere.steps, source);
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
  ({ source } = recorded);
  hiThere.steps = recorded.steps;
  byId("steps-view").hidden = false;
  document.body.classList.add("stepping");
  wireSteps();
  // The program as given, at once, unless the address names an exercise,
  // which the exercises' script shows once their versions have come.
  if (!exerciseInAddress()) {
    showVersion(null);
  }
}

byId("blocked").remove(); // the script runs
document.addEventListener("securitypolicyviolation", (event) => {
  fail(`The browser refused something this page needs: ` +
    `${event.violatedDirective} (${event.blockedURI || "inline"})`);
});
start().then(() => finished("steps"),
  (error) => fail(`The steps could not be shown: ${error.message}`));
