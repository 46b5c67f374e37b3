// The web page's script: a step view of a recorded run of main.cpp, and a
// run of the program itself, built for WASI, in the browser.
//
// The steps come with the page, as JSON in the element #steps: gdb recorded
// them from a Debug build of main.cpp (record_steps.py). The program is the
// gzipped .wasm, base64 in the element #program in the single-file page, or
// hi-there.wasm.gz beside the served one.
//
// For tests, window.hiThere is { steps, stdout, stderr, status }: the steps
// as recorded, the streams as arrays of bytes. The step shown is named in the
// address, #step=N, and a page opened at it starts there. <html data-state> is "done"
// once the first step is shown and the run is over, or "failed", with the
// reason in the status box, if anything stopped the page.
import { File, OpenFile, WASI } from "@bjorn3/browser_wasi_shim";
import source from "../main.cpp";

/* global HI_THERE_SINGLE_FILE */ // the single file's name, set by build.mjs
const trapStatus = 134; // as SIGABRT ends a native program
const root = document.documentElement;
const byId = (id) => document.getElementById(id);
const hiThere = { steps: null, variants: null, stdout: null, stderr: null, status: null };
window.hiThere = hiThere;

// A failure, shown in the status box and by the step view, where the learner
// is looking.
function fail(reason) {
  byId("status").textContent = reason;
  byId("status").classList.add("problem");
  const problem = byId("problem");
  problem.textContent = reason;
  problem.hidden = false;
  root.dataset.state = "failed";
}
// Done, unless something failed on the way.
function done() {
  if (root.dataset.state !== "failed") {
    root.dataset.state = "done";
  }
}

// The text of a data element that the build put in the page, or null.
function embedded(id) {
  const element = byId(id);
  return element ? element.textContent : null;
}

// ---- The step view -------------------------------------------------------

let lines = source.replace(/\n$/, "").split("\n"); // the version shown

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
    const item = document.createElement("li");
    const number = document.createElement("span");
    number.className = "number";
    number.textContent = String(i + 1);
    const text = document.createElement("span");
    text.className = "text";
    text.textContent = line || " ";
    item.append(number, text);
    return item;
  });
  list.append(...items);
  if (!fold) {
    return { items, open() {} };
  }
  const [first, last] = fold;
  const folded = items.slice(first, last + 1);
  const item = document.createElement("li");
  item.className = "fold";
  const button = document.createElement("button");
  button.type = "button";
  button.setAttribute("aria-expanded", "false");
  const label = document.createElement("span");
  label.className = "text";
  label.textContent = `Lines ${first + 1} to ${last + 1}: main flushes the ` +
    "stream, closes standard output, and reports a failure to write. " +
    "They are not part of the recursion.";
  button.textContent = "show them";
  item.append(document.createElement("span"), label);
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
  element.textContent = new TextDecoder().decode(new Uint8Array(bytes));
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
  const call = document.createElement("span");
  call.className = "call";
  const args = Object.entries(frame.args).map(([name, value]) =>
    `${name} = ${typeof value === "string" ? JSON.stringify(value) : value}`);
  call.append(`${frame.function}(`);
  args.forEach((arg, i) => {
    const value = document.createElement("span");
    value.className = "value";
    value.textContent = arg;
    call.append(...(i > 0 ? [", ", value] : [value]));
  });
  call.append(")");
  return call;
}

// A char array of a frame, as its elements with their indices, the element
// that the newest frame's str[x] reads marked.
function arrayView(name, bytes, marked) {
  const figure = document.createElement("div");
  figure.className = "array";
  if (bytes === null) {
    figure.textContent = `${name}: not set yet`;
    return figure;
  }
  const table = document.createElement("table");
  const caption = document.createElement("caption");
  caption.textContent = `${name}, ${bytes.length} elements`;
  const indices = document.createElement("tr");
  const values = document.createElement("tr");
  const head = document.createElement("th");
  head.scope = "row";
  head.textContent = "index";
  const valueHead = document.createElement("th");
  valueHead.scope = "row";
  valueHead.textContent = "char";
  indices.append(head);
  values.append(valueHead);
  bytes.forEach((code, i) => {
    const index = document.createElement("td");
    index.textContent = String(i);
    const value = document.createElement("td");
    value.textContent = code === 0 ? "\\0" : String.fromCharCode(code);
    if (i === marked) {
      index.className = value.className = "marked";
      value.setAttribute("aria-label", `${value.textContent}, str[x]`);
    }
    indices.append(index);
    values.append(value);
  });
  table.append(caption, indices, values);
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
      const badge = document.createElement("span");
      badge.className = "changed-badge";
      badge.textContent = "  (changed)";
      item.querySelector(".text").append(badge);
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
      const badge = document.createElement("span");
      badge.className = "badge";
      badge.textContent = callers === 1 ? "  \u2190 a caller waits here"
        : `  \u2190 ${callers} callers wait here`;
      item.querySelector(".text").append(badge);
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
    const item = document.createElement("li");
    item.dataset.frame = String(n);
    const number = document.createElement("span");
    number.className = "frame-number";
    number.textContent = `#${n}`;
    const returns = document.createElement("div");
    returns.className = "returns";
    returns.textContent = frame.line === null
      ? "called by the C library's start-up code"
      : `returns to line ${frame.line}, in its caller`;
    item.append(number, frameCall(frame));
    Object.entries(frame.points ?? {}).forEach(([name, { array, index }]) => {
      const points = document.createElement("div");
      points.className = "points";
      const size = step.frames.find((f) => f.arrays?.[array])?.arrays[array]?.length;
      const at = index + frame.args.x;
      const reads = size !== undefined && at >= size
        ? `is past the end of ${array}, which has ${size} elements`
        : `is ${array}[${at}]`;
      points.textContent = index === 0 ? `${name} \u2192 ${array}: ${name}[x] ${reads}`
        : `${name} \u2192 ${array}[${index}]: ${name}[x] ${reads}`;
      item.append(points);
    });
    Object.entries(frame.arrays ?? {}).forEach(([name, bytes]) => {
      item.append(arrayView(name, bytes, marked));
    });
    item.append(returns);
    return item;
  }));
  showBytes(byId("stream"), byId("stream-size"), step.output);
  showBytes(byId("written"), byId("written-size"), step.written);
  byId("now-line").textContent = `${step.line}: ${lines[step.line - 1].trim()}`;
  byId("now-frame").textContent = `#0 ${frameCall(step.frames[0]).textContent}`;
  byId("now-stream").textContent =
    new TextDecoder().decode(new Uint8Array(step.output)) || "(nothing yet)";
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

// The lines of EDITED (numbers from 1) that are not in ORIGINAL: those an
// exercise's edits changed or added, by the longest common subsequence.
function changedLines(original, edited) {
  const a = original.replace(/\n$/, "").split("\n");
  const b = edited.replace(/\n$/, "").split("\n");
  const common = a.map(() => new Array(b.length + 1).fill(0));
  common.push(new Array(b.length + 1).fill(0));
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = b.length - 1; j >= 0; j--) {
      common[i][j] = a[i] === b[j] ? common[i + 1][j + 1] + 1
        : Math.max(common[i + 1][j], common[i][j + 1]);
    }
  }
  const changed = new Set(b.map((_, j) => j + 1));
  for (let i = 0, j = 0; i < a.length && j < b.length;) {
    if (a[i] === b[j]) {
      changed.delete(j + 1);
      i++;
      j++;
    } else if (common[i + 1][j] >= common[i][j + 1]) {
      i++;
    } else {
      j++;
    }
  }
  return changed;
}

// The exercise that the address names (#exercise=K), if the page has it.
function versionInAddress() {
  const match = /(?:^#|&)exercise=([0-9a-z]+)(?:&|$)/.exec(location.hash);
  const wanted = match ? match[1] : "";
  return (hiThere.variants ?? []).some((v) => v.exercise === wanted) ? wanted : "";
}

const bytesText = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));

// What an exercise's version does, under its task: its output and status,
// or how it really ends, or the compiler's refusal.
function describeVariant(variant) {
  const note = byId("variant-note");
  note.replaceChildren();
  note.hidden = !variant;
  if (!variant) {
    return;
  }
  const task = document.createElement("p");
  task.textContent = `Exercise ${variant.exercise}, ${variant.title}: ${variant.task}`;
  note.append(task);
  const outcome = document.createElement("p");
  if (variant.message !== null) {
    outcome.textContent = `This version does not build. The compiler (${
      variant.compiler}) says:`;
    const message = document.createElement("pre");
    message.className = "compiler";
    message.tabIndex = 0; // it may scroll sideways on a phone
    message.setAttribute("aria-label", "the compiler's message");
    message.textContent = variant.message;
    note.append(outcome, message);
    return;
  }
  if (variant.ended !== null) {
    outcome.textContent = "Without its base case, nothing stops the calls at " +
      "the NUL: x passes the end of myString, and each call puts into the " +
      "stream a byte of whatever memory follows the array. The steps stop " +
      "three calls past the end, and leave those bytes out: they are other " +
      "memory, main's frame and then the environment's strings, and differ " +
      "from run to run. Run natively, the program goes on until a read falls " +
      `off the top of the stack: "${variant.ended}", as the system kills it ` +
      `with SIGSEGV, and the shell reports status ${variant.status}. How many ` +
      "calls it makes, and how many bytes reach the output, vary from run to " +
      "run, as the stack's place in memory is random.";
    note.append(outcome);
    return;
  }
  outcome.textContent = `Its output: ${JSON.stringify(bytesText(variant.stdout))} ` +
    `(${variant.stdout.length} bytes); its exit status: ${variant.status}.`;
  note.append(outcome);
}

// choose(K): the version of exercise K ("" for the program as given).
function choose(wanted) {
  version = wanted;
  const variant = (hiThere.variants ?? []).find((v) => v.exercise === wanted) ?? null;
  byId("exercise").value = wanted;
  describeVariant(variant);
  if (variant) {
    load(variant.steps, variant.source, changedLines(source, variant.source));
  } else {
    load(hiThere.steps, source);
  }
}

function wireSteps() {
  byId("exercise").addEventListener("change", (event) => {
    // A new version starts at its first step.
    try {
      history.replaceState(null, "", event.target.value ? `#exercise=${event.target.value}` : "#");
    } catch {
      // not writable here
    }
    choose(event.target.value);
  });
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
    const wanted = versionInAddress();
    if (wanted !== version) {
      choose(wanted);
      return;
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

// ---- The run -------------------------------------------------------------

async function gunzip(bytes) {
  if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) {
    return bytes; // already unpacked, by a server that sent it encoded
  }
  if (typeof DecompressionStream !== "function") {
    throw new Error("this browser cannot unpack the program " +
      "(it has no DecompressionStream); a newer one can");
  }
  const stream = new Blob([bytes]).stream()
    .pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

async function programBytes() {
  const packed = embedded("program");
  if (packed !== null) {
    try {
      return await gunzip(Uint8Array.from(atob(packed.trim()), (c) => c.charCodeAt(0)));
    } catch {
      throw new Error("the program file is damaged: this page's copy of it " +
        "does not unpack; download the page again");
    }
  }
  if (location.protocol === "file:") {
    throw new Error("Opened from disk, this page cannot load its program. " +
      `Open the single file, ${HI_THERE_SINGLE_FILE}, instead; or serve ` +
      "this folder, with python3 -m http.server --bind 127.0.0.1 " +
      "--directory FOLDER 8000, and open http://127.0.0.1:8000/.");
  }
  const response = await fetch("hi-there.wasm.gz");
  if (!response.ok) {
    throw new Error(`hi-there.wasm.gz could not be loaded: HTTP ${response.status}`);
  }
  let received;
  try {
    received = new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    throw new Error(`hi-there.wasm.gz did not arrive whole (${error.message})`);
  }
  try {
    return await gunzip(received);
  } catch {
    // The browser's own words ("Failed to fetch", "aborted") would mislead.
    throw new Error("the program file is damaged: hi-there.wasm.gz does not " +
      "unpack; reload the page, or clear the browser's cache");
  }
}

// One run, with each standard stream a file in memory: the program's output
// has no line end, so a line-buffered console would never show it.
async function run(module) {
  const streams = [new File([]), new File([]), new File([])];
  const wasi = new WASI(["hi-there"], [],
    streams.map((file) => new OpenFile(file)));
  const instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: wasi.wasiImport,
  });
  let status;
  try {
    status = wasi.start(instance);
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError)) {
      throw error;
    }
    const message = new TextEncoder().encode(`hi-there: ${error.message}\n`);
    streams[2].data = new Uint8Array([...streams[2].data, ...message]);
    status = trapStatus;
  }
  return { stdout: streams[1].data, stderr: streams[2].data, status };
}

function showRun(result) {
  const text = (bytes) => new TextDecoder().decode(bytes);
  byId("stdout").textContent = text(result.stdout);
  byId("size").textContent = `(${result.stdout.length} bytes, no line end)`;
  byId("stderr").textContent = text(result.stderr);
  byId("status").textContent = String(result.status);
  const meaning = byId("status-meaning");
  meaning.hidden = result.status !== trapStatus;
  meaning.textContent = result.status === trapStatus
    ? "134: the program trapped, the WebAssembly form of a crash, and is " +
      "reported as a native program killed by SIGABRT would be; standard " +
      "error says why." : "";
  hiThere.stdout = Array.from(result.stdout);
  hiThere.stderr = Array.from(result.stderr);
  hiThere.status = result.status;
}

async function startRun() {
  byId("status").textContent = "loading the program\u2026";
  let bytes;
  try {
    bytes = await programBytes();
  } catch (error) {
    fail(`The program could not be loaded: ${error.message}`);
    return;
  }
  let module;
  try {
    module = await WebAssembly.compile(bytes);
  } catch (error) {
    fail("The program could not be loaded: the program file is damaged " +
      `(${error.message}); reload the page, or download it again.`);
    return;
  }
  try {
    showRun(await run(module));
  } catch (error) {
    fail(`The program could not be run: ${error.message}`);
    return;
  }
  const again = byId("again");
  again.disabled = false;
  again.addEventListener("click", async () => {
    root.dataset.state = "running";
    try {
      showRun(await run(module));
      done();
    } catch (error) {
      fail(`The program could not be run: ${error.message}`);
    }
  });
  done();
}

byId("blocked").remove(); // the script runs
document.addEventListener("securitypolicyviolation", (event) => {
  fail(`The browser refused something this page needs: ` +
    `${event.violatedDirective} (${event.blockedURI || "inline"})`);
});
// A data element's JSON: plain, or gzipped in base64.
async function unpackJson(id) {
  const element = byId(id);
  if (!element) {
    return null;
  }
  if (element.type === "application/json") {
    return JSON.parse(element.textContent);
  }
  const bytes = Uint8Array.from(atob(element.textContent.trim()), (c) => c.charCodeAt(0));
  return JSON.parse(new TextDecoder().decode(await gunzip(bytes)));
}

try {
  const recorded = await unpackJson("steps");
  if (recorded) {
    hiThere.steps = recorded;
    hiThere.variants = (await unpackJson("variants")) ?? [];
    const select = byId("exercise");
    for (const variant of hiThere.variants) {
      const option = document.createElement("option");
      option.value = variant.exercise;
      option.textContent = `${variant.exercise}. ${variant.title}`;
      select.append(option);
    }
    byId("try").hidden = hiThere.variants.length === 0;
    byId("steps-view").hidden = false;
    document.body.classList.add("stepping");
    wireSteps();
    choose(versionInAddress());
  } else {
    byId("no-steps").hidden = false;
  }
} catch (error) {
  fail(`The steps could not be shown: ${error.message}`);
}
if (root.dataset.state !== "failed") {
  await startRun();
}
