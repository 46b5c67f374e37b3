// What the page's scripts share: the step view's (steps.js), which comes
// early in the page so that the first step shows as soon as it has arrived,
// and its controls' (controls.js); the exercises' (exercises.js), after
// their versions; and the run's (run.js), after the program's bytes.
//
// For tests, window.hiThere is { steps, versions, stdout, stderr, status }:
// the steps as recorded (made whole: see unpackSteps), the exercises'
// versions, the run's streams as arrays of bytes and its status. <html
// data-state> is "done" once the step view is ready (its first step shown, the
// exercises listed) and the run is over, or "failed", with the reason shown,
// if anything stopped the page; <html data-finished> names the parts ready so
// far.
import { bytesText } from "./values.js";

export const root = document.documentElement;
export const byId = (id) => document.getElementById(id);
// ran(PART): PART's script has run, as the page's first script (watch.js)
// checks once the document has loaded.
export function ran(part) {
  root.dataset.ran = `${root.dataset.ran ?? ""} ${part}`.trim();
}
export const hiThere = (window.hiThere ??=
  { steps: null, versions: null, stdout: null, stderr: null, status: null });

// A new element: element("span", "badge", "text"); an empty class or text
// sets none.
export function element(tag, className = "", text = "") {
  const made = document.createElement(tag);
  if (className) {
    made.className = className;
  }
  if (text) {
    made.textContent = text;
  }
  return made;
}

// A failure, shown by the step view, where the learner is looking, and in
// the status box (which the run's script fills in, if the page has not come
// as far as it yet).
export function fail(reason) {
  const status = byId("status");
  if (status) {
    status.textContent = reason;
    status.classList.add("problem");
  }
  const problem = byId("problem");
  problem.textContent = reason;
  problem.hidden = false;
  root.dataset.state = "failed";
}

// The parts of the page, each its script's: the page is done once all are
// ready, unless something failed on the way.
const parts = ["steps", "exercises", "run"];
const finishedParts = () => (root.dataset.finished ?? "").split(" ").filter(Boolean);

// finished(PART): PART is ready.
export function finished(part) {
  const ready = new Set([...finishedParts(), part]);
  root.dataset.finished = parts.filter((p) => ready.has(p)).join(" ");
  document.dispatchEvent(new Event(`hi-there:${part}`));
  if (parts.every((p) => ready.has(p)) && root.dataset.state !== "failed") {
    root.dataset.state = "done";
  }
}

// Resolves once PART is ready, whether it is already or not yet.
export function whenFinished(part) {
  return finishedParts().includes(part) ? Promise.resolve()
    : new Promise((resolve) => document.addEventListener(`hi-there:${part}`, resolve,
      { once: true }));
}

// Steps as the page carries them, each as what changed since the step
// before, so that a long run stays small: its stream and written bytes as
// {from: K, add: BYTES}, the first K bytes of the step before's, then BYTES;
// its frames as {keep: K, top: FRAMES}, FRAMES above the step before's K
// oldest frames (the same objects). Made whole again, in place. The steps
// share their bytes, each reading its own first so many of them (a copy
// each time it is read), so that a run that puts out much stays small in
// memory too: only a step that takes bytes back starts a new copy.
export function unpackSteps(steps) {
  for (const field of ["output", "written"]) {
    let bytes = [];
    for (const step of steps) {
      const { from, add } = step[field];
      if (from < bytes.length) {
        bytes = bytes.slice(0, from); // the steps before keep theirs
      }
      for (const byte of add) {
        bytes.push(byte);
      }
      const [shared, length] = [bytes, bytes.length];
      Object.defineProperty(step, field, { enumerable: true,
        get: () => shared.slice(0, length) });
    }
  }
  let frames = [];
  for (const step of steps) {
    const { keep, top } = step.frames;
    frames = [...top, ...frames.slice(frames.length - keep)];
    step.frames = frames;
  }
  return steps;
}

export async function gunzip(bytes) {
  if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) {
    return bytes; // already unpacked, by a server that sent it encoded
  }
  if (typeof DecompressionStream !== "function") {
    // An older browser: the inflate that the exercises' script brings,
    // later in the page than the step view, which waits for it.
    const inflate = hiThere.gunzipSync ?? await new Promise((resolve) => document
      .addEventListener("hi-there:inflate", () => resolve(hiThere.gunzipSync), { once: true }));
    return inflate(bytes);
  }
  const stream = new Blob([bytes]).stream()
    .pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// How deep a step is: its frames, those folded away included.
export const depth = (step) => step.frames.length + (step.folded?.frames ?? 0);

// Whether an element is laid out on the page (not hidden, nor inside a
// hidden one); Element.checkVisibility would say it, but Safari before 17.4
// lacks it.
export const isShown = (item) => item.getClientRects().length > 0;

// The exercise that the address names, #exercise=K, or "".
// Writes ADDRESS, without a history entry, or with PUSH as a new one; where
// the address may not be written (a sandboxed frame), it stays as it is.
export function setAddress(address, push = false) {
  try {
    history[push ? "pushState" : "replaceState"](null, "", address);
  } catch {
    // not writable here
  }
}

export const exerciseInAddress = () =>
  /(?:^#|&)exercise=([0-9a-z]+)(?:&|$)/.exec(location.hash)?.[1] ?? "";

export const fromBase64 = (text) =>
  Uint8Array.from(atob(text.trim()), (c) => c.charCodeAt(0));

// A data element's JSON: plain, or gzipped in base64; null without it.
export async function unpackJson(id) {
  const element = byId(id);
  if (!element) {
    return null;
  }
  if (element.type === "application/json") {
    return JSON.parse(element.textContent);
  }
  return JSON.parse(bytesText(await gunzip(fromBase64(element.textContent))));
}
