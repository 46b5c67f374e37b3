// The page's second script: a run of the program itself, built for WASI, in
// the browser, with its standard streams and exit status shown. It comes last
// in the page, after the single file's copy of the program (the gzipped .wasm,
// base64 in the element #program); the served page fetches it from beside
// itself (hi-there.wasm.gz, for main.cpp's page).
import { File, OpenFile, WASI } from "@bjorn3/browser_wasi_shim";
import { byId, fail, finished, fromBase64, gunzip, hiThere, ran, root }
  from "./shared.js";
import { bytesText, runOutput } from "./values.js";

/* global HI_THERE_SINGLE_FILE, HI_THERE_PROGRAM */ // the single file's and the
// served program's names, set by build.mjs
const trapStatus = 134; // as SIGABRT ends a native program

// The single file as it is called: this page's own name, where this page
// is it (it holds the program), else the name the build gave it.
const singleFile = byId("program") === null ? HI_THERE_SINGLE_FILE
  : decodeURIComponent(location.pathname.split("/").pop()) || HI_THERE_SINGLE_FILE;
// A page in a sandboxed frame has no origin of its own ("null"), so it may
// fetch nothing, its own program included.
const sandboxed = self.origin === "null" && location.protocol !== "file:";

async function programBytes() {
  const packed = byId("program");
  if (packed !== null) {
    try {
      return await gunzip(fromBase64(packed.textContent));
    } catch {
      throw new Error("the program file is damaged: this page's copy of it " +
        "does not unpack; download the page again");
    }
  }
  if (location.protocol === "file:") {
    throw new Error("Opened from disk, this page cannot load its program. " +
      `Open the single file, ${singleFile}, instead; or serve ` +
      "this folder, with python3 -m http.server --bind 127.0.0.1 " +
      "--directory FOLDER 8000, and open http://127.0.0.1:8000/.");
  }
  if (sandboxed) {
    throw new ProgramError("this page is in a sandboxed frame, which lets it show the " +
      "steps but not fetch its program, so it cannot run it here. Open the page in a tab " +
      `of its own, ${location.href.replace(/#.*/, "")}, or use the single file, ${
        singleFile}, which holds the program.`);
  }
  let received;
  try {
    received = await download();
  } catch (error) {
    if (error instanceof ProgramError) {
      throw error;
    }
    // Not the browser's own words ("Failed to fetch"), which say nothing
    // of why.
    throw new ProgramError(`the browser could not fetch ${HI_THERE_PROGRAM}, as when the ` +
      "network is down or the server has stopped: check the connection, then try again, " +
      `or open the single file, ${singleFile}, which holds the program.`);
  }
  try {
    return await gunzip(received);
  } catch {
    // The browser's own words ("Failed to fetch", "aborted") would mislead.
    throw new ProgramError(`the program file is damaged: ${HI_THERE_PROGRAM} does not ` +
      "unpack; reload the page, or clear the browser's cache");
  }
}

// What a policy's refusal says: what it forbids, and the way round it.
const policy = "This page's security policy, which the server that sent it sets,";
const useSingle = `Open the single file, ${singleFile}, from disk instead.`;
const noWebAssembly = `${policy} forbids WebAssembly, so the program cannot run here ` +
  `(the steps above still show). ${useSingle}`;

// A failure to load the program that says what happened in its own words.
class ProgramError extends Error {}

// The served program, read as it comes. A download that stalls, no byte for
// ten seconds, is given up, and said, rather than waited for without end.
const stallSeconds = 10;
async function download() {
  const controller = new AbortController();
  let timer = 0;
  const wait = () => {
    clearTimeout(timer);
    timer = setTimeout(() => controller.abort(), stallSeconds * 1000);
  };
  wait();
  try {
    const response = await fetch(HI_THERE_PROGRAM, { signal: controller.signal });
    if (!response.ok) {
      // The status's number, for whoever runs the server, after what it means.
      throw new ProgramError(response.status === 404
        ? `the server has no ${HI_THERE_PROGRAM}, the program, beside this page (HTTP 404): ` +
          "serve the whole folder that the page was built in, or open the single file, " +
          `${singleFile}, which holds the program.`
        : `the server would not send ${HI_THERE_PROGRAM}, the program (HTTP ${
          response.status}): try again later, or open the single file, ${singleFile}, ` +
          "which holds the program.");
    }
    const reader = response.body.getReader();
    const chunks = [];
    for (;;) {
      wait();
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      chunks.push(value);
    }
    return new Uint8Array(await new Blob(chunks).arrayBuffer());
  } catch (error) {
    if (controller.signal.aborted) {
      throw new ProgramError(`${HI_THERE_PROGRAM} stopped arriving: no byte of it came ` +
        `for ${stallSeconds} seconds. Check the connection, then try again.`);
    }
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// One run, with each standard stream a file in memory: the program's output
// has no line end, so a line-buffered console would never show it; its
// standard input the text in the Run section's box.
async function run(module) {
  const streams = [new File(new TextEncoder().encode(byId("stdin").value)), new File([]),
    new File([])];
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
  byId("stdout").textContent = bytesText(result.stdout);
  const bytes = result.stdout.length;
  byId("size").textContent = `(${bytes} byte${bytes === 1 ? "" : "s"}${
    result.stdout.at(-1) === 10 ? "" : ", no line end"})`;
  byId("stderr").textContent = bytesText(result.stderr);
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
  showDifference(result);
}

// Where this run, of the WebAssembly build (optimised), ends otherwise than
// the recorded one (a Debug build, run natively) with the same input: both,
// and why that can be.
function showDifference(result) {
  const note = byId("run-differs");
  const recorded = hiThere.program?.run;
  const last = hiThere.steps?.at(-1);
  const input = byId("stdin");
  note.hidden = true;
  if (!recorded || !last || input.value !== input.defaultValue) {
    return; // no record, or another input than the record's
  }
  const then = recorded.then ?? recorded;
  const status = then.status;
  const stdout = recorded.stopped ? null : runOutput(hiThere.steps, recorded);
  const same = (status === undefined || status === result.status) &&
    (stdout === null || bytesText(stdout) === bytesText(result.stdout));
  if (same) {
    return;
  }
  note.textContent = "This run ends otherwise than the recorded one, of a Debug build run " +
    `natively: that one ${stdout === null ? "" : `wrote ${JSON.stringify(bytesText(stdout))} and `
    }ended with status ${status ?? "unknown"}; this one, the WebAssembly build, optimised, ` +
    `wrote ${JSON.stringify(bytesText(result.stdout))} and ended with status ${result.status}. ` +
    "That can happen where what the program does is undefined (it reads past an array's end, " +
    "or a variable never set), where the stack is of another size (a deep recursion runs out " +
    "of it sooner or later), or where optimisation changes what undefined behaviour does.";
  note.hidden = false;
}

async function startRun() {
  byId("status").textContent = "loading the program\u2026";
  let bytes;
  try {
    bytes = await programBytes();
  } catch (error) {
    fail(`The program could not be loaded: ${error.message}`);
    if (!sandboxed) {
      offerRetry(); // where trying again can mend it
    }
    return;
  }
  let module;
  try {
    module = await WebAssembly.compile(bytes);
  } catch (error) {
    // Refused by the page's policy, or not a program at all.
    fail(/Content.Security|CSP|unsafe-eval|disallowed/i.test(error.message) ? noWebAssembly
      : `The program could not be loaded: ${byId("program") === null ? HI_THERE_PROGRAM
        : "this page's copy of the program"} is not a program this page can run, damaged ` +
        "or another file in its place: reload the page, or download it again.");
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
      finished("run");
    } catch (error) {
      fail(`The program could not be run: ${error.message}`);
    }
  });
  finished("run");
}

// After a failed load, "Run it again" tries the load again, once asked.
function offerRetry() {
  const again = byId("again");
  again.textContent = "Try to load the program again";
  again.disabled = false;
  again.addEventListener("click", () => {
    again.disabled = true;
    again.textContent = "Run it again";
    byId("problem").hidden = true;
    byId("status").classList.remove("problem");
    root.dataset.state = "loading";
    startRun();
  }, { once: true });
}

// Not when the step view could not be shown: the page has said why, and
// says it in the status box too.
ran("run");
// What the page's policy refuses comes of the run: its WebAssembly, or the
// served page's fetch of the program.
document.addEventListener("securitypolicyviolation", (event) => {
  const directive = event.violatedDirective.split(" ")[0];
  if (/^(style|img|font)-src/.test(directive)) {
    return; // the page looks plainer, but works
  }
  fail(event.blockedURI === "wasm-eval" ? noWebAssembly
    : directive === "connect-src" ? `${policy} forbids it to fetch its program. ${useSingle}`
      : "The browser refused something this page needs, by a security policy " +
        `(${directive}). ${useSingle}`);
});
if (root.dataset.state === "failed") {
  fail(byId("problem").textContent);
} else {
  startRun();
}
