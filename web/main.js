// The web page's script: a step view of a recorded run of main.cpp, and a
// run of the program itself, built for WASI, in the browser.
//
// The steps come with the page, as JSON in the element #steps: gdb recorded
// them from a Debug build of main.cpp (record_steps.py). The program is the
// gzipped .wasm, base64 in the element #program in the single-file page, or
// hi-there.wasm.gz beside the served one.
//
// For tests, window.hiThere is { steps, stdout, stderr, status }: the steps
// as recorded, the streams as arrays of bytes. <html data-state> is "done"
// once the first step is shown and the run is over, or "failed", with the
// reason in the status box, if anything stopped the page.
import { File, OpenFile, WASI } from "@bjorn3/browser_wasi_shim";
import source from "../main.cpp";

/* global HI_THERE_SINGLE_FILE */ // the single file's name, set by build.mjs
const trapStatus = 134; // as SIGABRT ends a native program
const root = document.documentElement;
const byId = (id) => document.getElementById(id);
const hiThere = { steps: null, stdout: null, stderr: null, status: null };
window.hiThere = hiThere;

function fail(reason) {
  byId("status").textContent = reason;
  byId("status").classList.add("problem");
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

const lines = source.replace(/\n$/, "").split("\n");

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
  button.addEventListener("click", () => {
    toggle(button.getAttribute("aria-expanded") !== "true");
  });
  return {
    items,
    open(line) {
      if (line - 1 >= first && line - 1 <= last) {
        toggle(true);
      }
    },
  };
}

function showBytes(element, size, bytes) {
  element.textContent = new TextDecoder().decode(new Uint8Array(bytes));
  size.textContent = String(bytes.length);
}

function startSteps(steps) {
  byId("steps-view").hidden = false;
  const view = showSource(byId("source"), foldRange());
  const stack = byId("stack");
  let current = 0;

  function show(i) {
    current = Math.max(0, Math.min(steps.length - 1, i));
    const step = steps[current];
    view.items.forEach((item, n) => {
      const here = n === step.line - 1;
      item.classList.toggle("current", here);
      if (here) {
        item.setAttribute("aria-current", "step");
      } else {
        item.removeAttribute("aria-current");
      }
    });
    view.open(step.line);
    stack.replaceChildren(...step.frames.map((frame) => {
      const item = document.createElement("li");
      const args = Object.entries(frame.args).map(([name, value]) =>
        `${name} = ${typeof value === "string" ? JSON.stringify(value) : value}`);
      item.textContent = `${frame.function}(${args.join(", ")})`;
      const returns = document.createElement("div");
      returns.className = "returns";
      returns.textContent = frame.line === null
        ? "called by the C library's start-up code"
        : `returns to line ${frame.line}, in its caller`;
      item.append(returns);
      return item;
    }));
    showBytes(byId("stream"), byId("stream-size"), step.output);
    showBytes(byId("written"), byId("written-size"), step.written);
    byId("position").textContent = `step ${current + 1} of ${steps.length}`;
    byId("say").textContent =
      `Step ${current + 1} of ${steps.length}, line ${step.line}: ${describe(steps, current)}`;
    byId("back").disabled = current === 0;
    byId("next").disabled = current === steps.length - 1;
  }

  byId("back").addEventListener("click", () => show(current - 1));
  byId("next").addEventListener("click", () => show(current + 1));
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (event.altKey || event.ctrlKey || event.metaKey ||
        target.isContentEditable ||
        ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName)) {
      return;
    }
    const to = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 0,
      End: steps.length - 1 }[event.key];
    if (to !== undefined) {
      event.preventDefault();
      show(to);
    }
  });
  show(0);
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
    return gunzip(Uint8Array.from(atob(packed.trim()), (c) => c.charCodeAt(0)));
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
  return gunzip(new Uint8Array(await response.arrayBuffer()));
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
  hiThere.stdout = Array.from(result.stdout);
  hiThere.stderr = Array.from(result.stderr);
  hiThere.status = result.status;
}

async function startRun() {
  let module;
  try {
    module = await WebAssembly.compile(await programBytes());
  } catch (error) {
    fail(`The program could not be loaded: ${error.message}`);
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

document.addEventListener("securitypolicyviolation", (event) => {
  fail(`The browser refused something this page needs: ` +
    `${event.violatedDirective} (${event.blockedURI || "inline"})`);
});
try {
  const recorded = JSON.parse(embedded("steps") ?? "null");
  if (recorded) {
    hiThere.steps = recorded;
    startSteps(recorded);
  } else {
    byId("no-steps").hidden = false;
  }
} catch (error) {
  fail(`The steps could not be shown: ${error.message}`);
}
if (root.dataset.state !== "failed") {
  await startRun();
}
