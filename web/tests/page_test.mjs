// Checks the built web page.
//
//   usage: node page_test.mjs size PAGE
//          node page_test.mjs chromium|firefox PAGE
//
// PAGE is the build's web/ folder: site/ and hi-there.html.
//
// size: the single file comes to at most 160 KB; the site, gzipped as a
// server sends it, to 88 KB, its program to 59 KB.
//
// chromium, firefox: the page in that browser, headless, driven by Puppeteer
// (Chromium over CDP, Firefox over WebDriver BiDi). The served page and the
// single file opened from disk each show the recorded steps (Next, Back and
// the keys step through them; the deepest shows ten printArray frames above
// main; the last, the 18 bytes) and run the program (its 18 bytes, no standard
// error, status 0), with no request outside themselves. The served page opened
// from disk, a missing or broken program, and a Content-Security-Policy
// without 'wasm-unsafe-eval' each fail, with the reason shown; a program that
// traps shows 134 and its message, one that exits 1 shows 1 and its standard
// error (WEB_TRAP and WEB_EXIT name these tiny programs). A policy that
// forbids WebAssembly or the program's fetch, and the served page in a
// sandboxed frame, say so in a learner's words and name the single file; a
// program that stops arriving is given up after 10 seconds, and tried again by
// the button, which then runs it. A damaged (truncated) program says so, in
// the status box and by the step view, never in the browser's words. A page
// cut short, or whose controls' script fails, says so once it has loaded;
// one that stalls 10 seconds says it stopped arriving, and takes that back
// when the rest comes; one that comes slowly but steadily for longer, and
// its program so, are never taken for a stall. Stepping numbers
// the frames as gdb does and marks the callers' lines; each step reached by
// Back is the same as reached going forward; the slider, #step=N and the focus
// of each button that becomes disabled, PageDown only in the step view and
// the arrows not in the exercise list are checked; at phones' sizes upright and
// sideways, a projector's and desktops', after every Next and Back, the
// buttons and the marked line with its neighbours are on screen, clear of the
// buttons' dock (on a phone, upright or on its side, the dock's line, newest
// frame and stream too, and upright, Next in one place; on a projector or a
// desktop, the whole stack); PageDown and PageUp step; tabbing, the focus is
// never under the dock. The script blocked by a server's policy, and
// JavaScript off (Chromium), say so, with no "loading"; embedded in a
// sandboxed frame, the single file opens at #step=N and steps. The exercises'
// versions (window.hiThere.versions) each match a native run of their source,
// built here with HOST_CXX, and the answers of EXERCISES; each exercise asks
// its prediction first, its outcome hidden until the right choice or "Show
// me", a wrong choice keeping the focus, and each one chosen from the list is
// a history entry; one not available cannot be chosen. Printed on A4,
// the deepest step is one page. Without DecompressionStream, both forms still
// show their steps and run. axe-core finds nothing at a laptop's size and
// phones', in light and in dark colours (the page following the scheme its
// browser prefers), at the first step and the deepest, and in each exercise's
// question; on the phone the buttons are 44 px or more and no line of the
// source is clipped. In Chromium, Lighthouse scores the served page 100 for
// accessibility, best practices and SEO. The browser is found on PATH or named
// by CHROMIUM or FIREFOX.
//
// Exit status: 0 passed, 1 failed, 77 skipped (no such browser here).
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:http";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gunzipSync, gzipSync, inflateSync } from "node:zlib";
import { loadPackage as load, packagePath, startBrowser } from "./browser.mjs";
import { debuggerRun } from "./debugger_run.mjs";
import { cellText, sentences, shownValue } from "./sentence_oracle.mjs";

const [mode, ...paths] = process.argv.slice(2);
const expected = "H,i, ,t,h,e,r,e,!,";
const text = (array) => Buffer.from(array).toString("latin1");

// A failed check throws, so that every finally on the way (the browser's
// close, a temporary folder's removal) runs before the test ends.
class Failure extends Error {}
function fail(message) {
  throw new Failure(message);
}
function check(condition, message) {
  if (!condition) {
    fail(message);
  }
}

// The version of GIVEN that the list's EDITS make, and the lines that the
// page marks in it: of each edit's text, those between the lines it shares
// at its start and its end with the text it replaced (changed), and, for an
// edit that removes lines and writes none there, the line after them
// (removed); an earlier edit's lines that a later one replaces are its own.
function editedLines(given, edits) {
  let text = given.replace(/\r\n/g, "\n");
  let regions = [];
  const lines = (part) => (part === "" ? [] : part.replace(/\n$/, "").split("\n"));
  for (const { find, replace } of edits) {
    const at = text.indexOf(find);
    const end = at + find.length;
    const shift = replace.length - find.length;
    regions = regions.filter((r) => r.end <= at || r.start >= end)
      .map((r) => (r.start >= end ? { ...r, start: r.start + shift, end: r.end + shift } : r));
    const [before, after] = [lines(find), lines(replace)];
    let head = 0;
    while (head < after.length && head < before.length && before[head] === after[head]) {
      head++;
    }
    let tail = 0;
    while (tail < after.length - head && tail < before.length - head &&
        before.at(-1 - tail) === after.at(-1 - tail)) {
      tail++;
    }
    regions.push({ start: at, end: at + replace.length, head,
      written: after.length - head - tail, removed: before.length - head - tail });
    text = text.slice(0, at) + replace + text.slice(end);
  }
  const changed = new Set();
  const removed = new Set();
  for (const { start, head, written, removed: cut } of regions) {
    const first = text.slice(0, start).split("\n").length + head;
    for (let n = 0; n < written; n++) {
      changed.add(first + n);
    }
    if (written === 0 && cut > 0) {
      removed.add(first);
    }
  }
  const sorted = (set) => [...set].sort((a, b) => a - b);
  return { text, changed: sorted(changed), removed: sorted(removed) };
}

// The number of pages of a PDF: its page objects, whether plain or in
// compressed object streams (as Firefox writes them).
function pdfPages(pdf) {
  const raw = pdf.toString("latin1");
  let all = raw;
  for (const { index, 0: start } of raw.matchAll(/stream\r?\n/g)) {
    const from = index + start.length;
    try {
      all += inflateSync(pdf.subarray(from, raw.indexOf("endstream", from))).toString("latin1");
    } catch {
      // not a compressed stream
    }
  }
  return (all.match(/\/Type\s*\/Page(?![A-Za-z])/g) ?? []).length;
}

// ---- size ----------------------------------------------------------------

// The single file within 160 KB; served, the page as a server gzips it
// (gzip -9) and the program, gzipped as it is, within 88 KB, the program
// within 59 KB.
function checkSize(folder) {
  const single = statSync(join(folder, "hi-there.html")).size;
  const page = gzipSync(readFileSync(join(folder, "site", "index.html")), { level: 9 }).length;
  const program = statSync(join(folder, "site", "hi-there.wasm.gz")).size;
  console.log(`hi-there.html: ${single} bytes; site, gzipped: ${page} + ${program} bytes`);
  check(single <= 160_000, `the single file is ${single} bytes, over 160 KB`);
  check(program <= 59_000, `the program is ${program} bytes gzipped, over 59 KB`);
  check(page + program <= 88_000,
    `the site is ${page + program} bytes gzipped, over 88 KB`);
  console.log("ok (web size)");
}

// ---- steps ---------------------------------------------------------------

// The step at which the output first grows, and the deepest frame count.
function shape(steps) {
  const depth = Math.max(...steps.map((step) => step.frames.length));
  const deepest = steps.findIndex((step) => step.frames.length === depth);
  const first = steps.findIndex((step) => step.output.length > 0);
  return { depth, deepest, first, output: text(steps.at(-1).output) };
}

// ---- browsers ------------------------------------------------------------

// The site over HTTP on 127.0.0.1, at a port the system picks, with any
// path's bytes overridden (null: not found; a function: it sends them, given
// the response with its head written).
async function serve(folder, overrides, headers = {}) {
  const types = { ".html": "text/html; charset=utf-8", ".gz": "application/gzip" };
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://x").pathname.replace(/\/$/, "/index.html");
    let body = overrides[path];
    if (body === undefined) {
      const file = resolve(folder, `.${path}`);
      body = file.startsWith(folder) && statSync(file, { throwIfNoEntry: false })
        ? readFileSync(file) : null;
    }
    if (body === null) {
      response.writeHead(404).end();
      return;
    }
    const type = types[path.slice(path.lastIndexOf("."))] ?? "application/octet-stream";
    response.writeHead(200, { "content-type": type, ...headers });
    if (typeof body === "function") {
      body(response);
    } else {
      response.end(body);
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

async function checkBrowser(folder) {
  const firefox = mode === "firefox";
  const browser = await startBrowser(mode);
  if (!browser) {
    console.log(`SKIP (web ${mode}): no ${mode} here`);
    process.exit(77);
  }
  // The same browser, its pages preferring dark colours.
  const darkBrowser = await startBrowser(mode, { scheme: "dark" });
  const site = join(folder, "site");
  // The page's program, run by cmake/wasi-run, as the Run section's truth.
  const native = (() => {
    const scratch = mkdtempSync(join(tmpdir(), "program-"));
    try {
      const program = join(scratch, "program.wasm");
      writeFileSync(program, gunzipSync(readFileSync(join(site, "hi-there.wasm.gz"))));
      return spawnSync("sh", [fileURLToPath(new URL("../../cmake/wasi-run", import.meta.url)),
        program]);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  })();
  const single = pathToFileURL(join(folder, "hi-there.html")).href;
  const axe = readFileSync(packagePath("axe-core/axe.min.js"), "utf8");
  // The recorded steps, unless the page was built without them.
  const steps = process.env.STEPS
    ? JSON.parse(readFileSync(process.env.STEPS, "utf8")) : null;
  // What the page shows is held to an independent run of the Debug build
  // that the steps were recorded from, under gdb (GDB, DEBUG_PROGRAM).
  check(!steps || (process.env.GDB && process.env.DEBUG_PROGRAM),
    "GDB and DEBUG_PROGRAM do not name the gdb and the Debug build to hold the steps to");
  const truth = steps ? await debuggerRun(process.env.GDB, process.env.DEBUG_PROGRAM) : null;
  check(!truth || text(truth.stdout) === expected,
    `the independent run wrote ${truth && text(truth.stdout)}`);

  // The screens the page is tried on: a laptop's, and two phones'.
  const laptop = { width: 1280, height: 900 };
  const phones = [{ width: 375, height: 667 }, { width: 320, height: 568 }];
  const sideways = [{ width: 667, height: 375 }, { width: 568, height: 320 }];
  const desktops = [{ width: 1024, height: 768 }, { width: 1280, height: 800 },
    { width: 1920, height: 1080 }];

  // open(URL, ORIGIN, SIZE, PREPARE, WITHIN): the page of URL at SIZE, once
  // it is done or has failed, in the light browser or in WITHIN; PREPARE(page)
  // comes before it loads. Every request it makes must be under ORIGIN.
  async function open(url, origin, size = laptop, prepare = async () => {}, within = browser) {
    const page = await within.newPage();
    await page.setViewport(size);
    await prepare(page);
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(url);
    await page.waitForFunction(
      () => ["done", "failed"].includes(document.documentElement.dataset.state),
      { timeout: 30_000 });
    // As JSON: consecutive steps share their older frames, objects that
    // WebDriver BiDi would pass as references.
    const state = JSON.parse(await page.evaluate(() => JSON.stringify({
      state: document.documentElement.dataset.state,
      shown: document.getElementById("status").textContent,
      displayed: document.getElementById("stdout").textContent,
      problem: document.getElementById("problem").hidden ? ""
        : document.getElementById("problem").textContent,
      meaning: document.getElementById("status-meaning").hidden ? ""
        : document.getElementById("status-meaning").textContent,
      ...window.hiThere })));
    const outside = requests.filter((r) => !r.startsWith(origin) && !r.startsWith("data:"));
    check(outside.length === 0, `${url} made requests outside itself: ${outside}`);
    return { page, ...state };
  }

  async function checkRun(url, origin) {
    const result = await open(url, origin);
    check(result.state === "done", `${url}: ${result.state}: ${result.shown}`);
    check(text(result.stdout) === expected, `${url}: standard output ${text(result.stdout)}`);
    check(result.displayed === (truth ? text(truth.stdout) : expected),
      `${url}: shows the run's output as ${result.displayed}`);
    check(result.stderr.length === 0, `${url}: standard error ${text(result.stderr)}`);
    check(result.status === 0 && result.shown === "0",
      `${url}: status ${result.status}, shown as ${result.shown}`);
    check(JSON.stringify(result.steps) === JSON.stringify(steps),
      `${url}: window.hiThere.steps are not the recorded steps`);
    // Run again, the Run section shows what the same program gives when
    // cmake/wasi-run runs it: its output, its size, standard error, status.
    check(await result.page.$eval("#again", (button) => !button.disabled),
      `${url}: Run it again is disabled after the run`);
    await result.page.evaluate(() => {
      document.documentElement.dataset.state = "clicked";
      document.getElementById("again").click();
    });
    await result.page.waitForFunction(() => document.documentElement.dataset.state === "done");
    const rerun = await result.page.evaluate(() => ["stdout", "size", "stderr", "status"]
      .map((id) => document.getElementById(id).textContent));
    const wanted = [text(native.stdout), `(${native.stdout.length} byte${
      native.stdout.length === 1 ? "" : "s"}${native.stdout.at(-1) === 10 ? "" : ", no line end"})`,
    text(native.stderr), String(native.status)];
    check(JSON.stringify(rerun) === JSON.stringify(wanted),
      `${url}: Run it again shows ${JSON.stringify(rerun)}, cmake/wasi-run ${
        JSON.stringify(wanted)}`);
    if (steps) {
      await checkStepping(url, result.page);
    }
    return result.page;
  }

  // What the step view shows now, as the checks below take it.
  const shownOn = (page) => page.evaluate(() => ({
    position: document.getElementById("position").textContent,
    say: document.getElementById("say").textContent,
    current: document.querySelector("#source [aria-current=step] .number")?.textContent,
    frames: [...document.querySelectorAll("#stack > li")]
      .map((li) => li.querySelector(".call").textContent),
    numbers: [...document.querySelectorAll("#stack > li")].map((li) => li.dataset.frame),
    now: ["now-line", "now-frame", "now-stream"]
      .map((id) => document.getElementById(id).textContent),
    marked: document.querySelector("#stack .array tr:first-of-type td.marked")?.textContent
      ?? null,
    cells: [...document.querySelectorAll("#stack .array tr")]
      .map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)),
    points: [...document.querySelectorAll("#stack > li")]
      .map((li) => li.querySelector(".points")?.textContent ?? null),
    returns: [...document.querySelectorAll("#stack > li")]
      .map((li) => li.querySelector(".returns").textContent),
    locals: [...document.querySelectorAll("#stack > li")]
      .map((li) => [...li.querySelectorAll(".local")].map((local) => local.textContent)),
    array: document.querySelector("#stack .array")?.textContent ?? null,
    waiting: [...document.querySelectorAll("#source li.waiting")]
      .map((li) => li.querySelector(".number").textContent),
    badges: [...document.querySelectorAll("#source li.waiting .badge")]
      .map((badge) => badge.textContent.trim()),
    // What the step view shows; an emptied class list is no class.
    view: document.getElementById("steps-view").innerHTML.replace(/ class=""/g, ""),
    // The source and the stack alone, which do not count the steps.
    core: ["source", "stack"].map((id) => document.getElementById(id).innerHTML)
      .join("").replace(/ class=""/g, ""),
    stream: document.getElementById("stream").textContent,
    sizes: ["stream-size", "written-size"].map((id) => document.getElementById(id).textContent),
    caption: document.querySelector("#stack .array caption")?.textContent ?? null,
    written: document.getElementById("written").textContent }));

  // factsOf(URL, RUN, SOURCE, END): a check of every fact that step I of
  // the page at URL shows, NOW, against RUN, the independent run's steps of
  // SOURCE (main.cpp, or an exercise's version of it), which ended as END
  // says (see sentence_oracle.mjs), its sentence included.
  const factsOf = (url, run, source, end) => {
    // main's myString is set once the line that declares it has run.
    const declared = 1 + source.split("\n").findIndex((line) => /char myString\[\]/.test(line));
    // Once a call has read past myString's end, the bytes from there on are
    // other memory, which the page leaves out.
    const past = run.findIndex((step) => step.frames[0].points &&
      step.frames[0].points.str.index + step.frames[0].args.x >= run[0].frames.at(-1)
        .myString.length);
    const shownOutput = (i) => (past >= 0 && i >= past
      ? run[i].output.slice(0, 2 * run[0].frames.at(-1).myString.length) : run[i].output);
    const { say } = sentences(run, source, end, shownOutput);
    return (i, now) => {
      const step = run[i];
      const at = `${url}: step ${i + 1}`;
      check(now.position === `step ${i + 1} of ${run.length}`, `${at} is shown as ${now.position}`);
      check(now.current === String(step.line), `${at} marks line ${now.current}, not ${step.line}`);
      // The frames, numbered as gdb numbers them, #0 the newest, each with
      // its arguments and the line it returns to; the callers' lines marked.
      check(JSON.stringify(now.numbers) === JSON.stringify(step.frames.map((_, n) => String(n))),
        `${at} numbers its frames ${now.numbers}`);
      const calls = step.frames.map((frame) => `${frame.function}(${Object.entries(frame.args)
        .map(([name, value]) => `${name} = ${typeof value === "string"
          ? JSON.stringify(value) : value}`).join(", ")})`);
      check(JSON.stringify(now.frames) === JSON.stringify(calls),
        `${at} shows the frames ${JSON.stringify(now.frames)}, not ${JSON.stringify(calls)}`);
      const returns = step.frames.map((frame) => (frame.line === null
        ? "called by the C library's start-up code"
        : `returns to line ${frame.line}, in its caller`));
      check(JSON.stringify(now.returns) === JSON.stringify(returns),
        `${at} says the frames return to ${JSON.stringify(now.returns)}`);
      const locals = step.frames.map((frame) => Object.entries(frame.locals ?? {})
        .map(([name, value]) => (value === null ? `${name}: not set yet`
          : `${name} = ${shownValue(value, step.frames)}`)));
      check(JSON.stringify(now.locals) === JSON.stringify(locals),
        `${at} shows the locals ${JSON.stringify(now.locals)}, not ${JSON.stringify(locals)}`);
      const waits = [...new Set(step.frames.map((f) => f.line).filter((l) => l !== null))]
        .sort((a, b) => a - b).map(String);
      check(JSON.stringify(now.waiting) === JSON.stringify(waits),
        `${at} marks the callers' lines ${now.waiting}, not ${waits}`);
      const badges = waits.map((line) => step.frames.filter((f) => String(f.line) === line).length)
        .map((n) => (n === 1 ? "\u2190 a caller waits here" : `\u2190 ${n} callers wait here`));
      check(JSON.stringify(now.badges) === JSON.stringify(badges),
        `${at} badges the callers' lines ${JSON.stringify(now.badges)}, not ${
          JSON.stringify(badges)}`);
      // One array, main's myString, as memory holds it once set, and each
      // printArray's str pointing into it, the newest call's str[x] marked.
      const main = step.frames.find((frame) => frame.function === "main");
      if (main.at <= declared) {
        check(now.array === "myString: not set yet", `${at} shows myString as ${now.array}`);
      } else {
        const cells = [main.myString.map((_, n) => String(n)),
          main.myString.map(cellText)];
        check(JSON.stringify(now.cells) === JSON.stringify(cells),
          `${at} shows myString as ${JSON.stringify(now.cells)}, not ${JSON.stringify(cells)}`);
      }
      // Past the end, no element is marked, and the pointer says so.
      const size = main.myString.length;
      const reads = (frame) => frame.points.str.index + frame.args.x;
      const top = step.frames[0];
      const wantMarked = top.points && reads(top) < size ? String(reads(top)) : null;
      check(now.marked === wantMarked, `${at} marks element ${now.marked}, not ${wantMarked}`);
      step.frames.forEach((frame, n) => {
        const want = frame.points ? `str \u2192 myString${frame.points.str.index
          ? `[${frame.points.str.index}]` : ""}: str[x] ${reads(frame) < size
          ? `is myString[${reads(frame)}]`
          : `is past the end of myString, which has ${size} elements`}` : null;
        check(now.points[n] === want, `${at}, frame #${n} says ${now.points[n]}, not ${want}`);
      });
      // The stream, and what has reached standard output; the phone's dock
      // says the same line, newest frame and stream.
      check(now.stream === text(shownOutput(i)), `${at}'s stream is ${now.stream}`);
      check(now.written === text(step.written), `${at} has written ${now.written}`);
      const bytes = (n) => `${n} byte${n === 1 ? "" : "s"}`;
      check(JSON.stringify(now.sizes) === JSON.stringify([bytes(shownOutput(i).length),
        bytes(step.written.length)]), `${at} counts the bytes as ${now.sizes}`);
      check(main.at <= declared || now.caption === `myString, ${main.myString.length} element${
        main.myString.length === 1 ? "" : "s"}`, `${at} heads myString ${now.caption}`);
      const [nowLine, nowFrame, nowStream] = now.now;
      check(nowLine.startsWith(`${step.line}: `) && nowFrame === `#0 ${calls[0]}` &&
        nowStream === (text(shownOutput(i)) || "(nothing yet)"),
      `${at}'s dock says ${JSON.stringify(now.now)}`);
      // What the step says, whole, as the oracle has it from the run.
      const says = `Step ${i + 1} of ${run.length}, line ${step.line}: ${say[i]}`;
      check(now.say === says, `${at} says "${now.say}", not "${says}"`);
    };
  };

  // Stepping: the keys, the buttons, the deepest step and the last.
  async function checkStepping(url, page) {
    const shown = () => shownOn(page);
    // What the page shows is held to the independent run, not to the
    // recorder's steps.
    const run = truth.steps;
    const count = run.length;
    check(count >= 20, `${url}: ${count} steps, fewer than 20`);
    const source = readFileSync(new URL("../../main.cpp", import.meta.url), "utf8");
    const end = { status: truth.status };
    const checkFacts = factsOf(url, run, source, end);
    // The end of main is one step unless asked for line by line: first,
    // every step recorded.
    await page.click("#line-by-line");
    await page.keyboard.press("Home");
    let now = await shown();
    checkFacts(0, now);
    const views = [now.view];
    const cores = [now.core];
    for (let i = 1; i < count; i++) {
      await page.keyboard.press("ArrowRight");
      now = await shown();
      views.push(now.view);
      cores.push(now.core);
      checkFacts(i, now);
      if (run[i].frames.length === 11) {
        const want = [9, 8, 7, 6, 5, 4, 3, 2, 1, 0]
          .map((x) => `printArray(str = "Hi there!", x = ${x})`).concat("main()");
        check(JSON.stringify(now.frames) === JSON.stringify(want),
          `${url}: the deepest step shows ${now.frames}`);
      }
    }
    check(now.stream === expected && now.written === expected,
      `${url}: the last step shows ${now.stream} and ${now.written}`);
    // Back is exact: each step, reached coming back, looks as it did when
    // reached going forward.
    for (let i = count - 2; i >= 0; i--) {
      await page.keyboard.press("ArrowLeft");
      check((await shown()).view === views[i], `${url}: step ${i + 1}, reached by Back, differs`);
    }
    // The slider, and the address that names the step, with no history
    // entry for each.
    const before = await page.evaluate(() => history.length);
    await page.evaluate(() => {
      const slider = document.getElementById("slider");
      slider.value = "30";
      slider.dispatchEvent(new Event("input", { bubbles: true }));
    });
    check((await shown()).position === `step 30 of ${count}`, `${url}: the slider`);
    check(await page.evaluate(() => location.hash) === "#step=30",
      `${url}: the address does not name step 30`);
    check(await page.evaluate(() => history.length) === before,
      `${url}: stepping added history entries`);
    // By default, the end of main (from the first step back in main alone)
    // is one step, which says what it does.
    const { ending, endingSay } = sentences(run, source, end, (i) => run[i].output);
    check(ending > 0, `${url}: no end of main to take as one step`);
    await page.click("#line-by-line");
    await page.keyboard.press("End");
    now = await shown();
    check(now.position === `step ${ending + 1} of ${ending + 1}`,
      `${url}: with the end of main as one step, End gives ${now.position}`);
    const endingSays = `Step ${ending + 1} of ${ending + 1}, lines ${run[ending].line} to ${
      run.at(-1).line}: ${endingSay}`;
    check(now.say === endingSays, `${url}: the end of main says "${now.say}", not "${
      endingSays}"`);
    // Folded: the lines after main's last call and before its last line.
    const called = run.slice(0, ending).filter((step) => step.frames.length === 1).at(-1).line;
    const fold = await page.evaluate(() => ({
      label: document.querySelector("#source .fold .text")?.textContent ?? "",
      hidden: [...document.querySelectorAll("#source li[hidden] .number")]
        .map((number) => Number(number.textContent)) }));
    const folded = Array.from({ length: run.at(-1).line - called - 1 }, (_, n) => called + 1 + n);
    check(fold.label.startsWith(`Lines ${called + 1} to ${run.at(-1).line - 1}: `) &&
      JSON.stringify(fold.hidden) === JSON.stringify(folded),
    `${url}: folds ${JSON.stringify(fold)}, not lines ${called + 1} to ${run.at(-1).line - 1}`);
    check(now.written === expected, `${url}: after the end of main, ${now.written} written`);
    await page.keyboard.press("ArrowLeft");
    check((await shown()).core === cores[ending - 1],
      `${url}: Back from the end of main differs from step ${ending}`);
    await page.click("#line-by-line");
    await page.keyboard.press("Home");
    check((await shown()).position === `step 1 of ${count}`, `${url}: Home`);
    await page.click("#next");
    check((await shown()).position === `step 2 of ${count}`, `${url}: Next`);
    await page.click("#back");
    check((await shown()).position === `step 1 of ${count}`, `${url}: Back`);
    await page.keyboard.press("End");
    check((await shown()).position === `step ${count} of ${count}`, `${url}: End`);
    await page.click("#line-by-line"); // as the page starts
    check(await page.evaluate(() => document.getElementById("next").disabled),
      `${url}: Next is not disabled at the last step`);
    // A button that becomes disabled hands its focus to a neighbour: Last,
    // and Next at the step before the last, to Back; First, and Back at the
    // second step, to Next. Each pressed by its key, as from the keyboard.
    for (const [button, from, to] of [["last", ["Home"], "back"],
      ["next", ["End", "ArrowLeft"], "back"], ["first", ["End"], "next"],
      ["back", ["Home", "ArrowRight"], "next"]]) {
      for (const key of from) {
        await page.keyboard.press(key);
      }
      await page.focus(`#${button}`);
      await page.keyboard.press("Enter");
      const focused = await page.evaluate(() => document.activeElement.id);
      check(focused === to, `${url}: ${button}, disabled, left focus on ${focused || "the page"}`);
    }
    // PageDown and PageUp step only while the focus is in the step view:
    // elsewhere they scroll the page. The arrow keys do not step while the
    // exercise list, which takes them itself, has the focus.
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    const second = (await shown()).position;
    check(/^step 2 of /.test(second), `${url}: Home, then ArrowRight, showed ${second}`);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("PageDown");
    check((await shown()).position === second,
      `${url}: PageDown, the focus on no control, showed ${(await shown()).position}`);
    if (await page.$eval("#try", (row) => !row.hidden)) {
      await page.focus("#exercise");
      await page.keyboard.press("ArrowLeft"); // at the list's first choice, which it keeps
      check((await shown()).position === second,
        `${url}: ArrowLeft in the exercise list showed ${(await shown()).position}`);
    }
    // A link to a step opens at it.
    const linked = await open(`${url.replace(/#.*/, "")}#step=30`,
      url.startsWith("file:") ? url.replace(/[^/]*$/, "") : url.replace(/#.*/, ""));
    check(/^step 30 of /.test(await linked.page.$eval("#position", (e) => e.textContent)),
      `${url}#step=30 does not open at step 30`);
    await linked.page.close();
  }

  // After every tap on Next and Back, at a phone's sizes upright and
  // sideways and at a projector's and desktops': the buttons on screen,
  // and the marked line with a line on either side clear of the buttons'
  // dock (fixed at the bottom of a phone, else held at the top); on the
  // phone, the dock's copies of the line, the newest frame and the stream
  // too, and Next in one place at every step; on the projector and the
  // desktops, every frame of the stack. Each tap is made in the page itself,
  // which, unlike Puppeteer's click, does not scroll it into view first.
  // PageDown and PageUp step. Tabbing through the page, the focus is never
  // under the dock.
  async function checkInView(url, origin) {
    for (const size of [...phones, ...sideways, ...desktops]) {
      const { page } = await open(url, origin, size);
      const off = await page.evaluate((height, wide) => {
        const found = [];
        const dock = document.querySelector(".dock");
        const fixed = getComputedStyle(dock).position === "fixed";
        const shown = (item) => (item && !item.checkVisibility() ? null : item);
        const outside = () => {
          const copies = fixed || height < 480; // a phone's, upright or on its side
          const gone = [...(copies ? ["now-line", "now-frame", "now-stream"] : []), "next", "back"]
            .filter((id) => {
              const box = document.getElementById(id).getBoundingClientRect();
              return box.height === 0 || box.top < 0 || box.bottom > height;
            });
          const line = document.querySelector("#source .current");
          const top = (shown(line.previousElementSibling) ?? line).getBoundingClientRect().top;
          const bottom = (shown(line.nextElementSibling) ?? line).getBoundingClientRect().bottom;
          const docked = dock.getBoundingClientRect();
          const [from, to] = fixed ? [0, docked.top] : [Math.max(0, docked.bottom), height];
          if (top < from - 0.5 || bottom > to + 0.5) {
            gone.push(`the marked line ${line.querySelector(".number").textContent}`);
          }
          // On a projector or a desktop, the whole stack, beside the listing.
          const frames = [...document.querySelectorAll("#stack > li")];
          const cut = frames.filter((frame) => {
            const box = frame.getBoundingClientRect();
            return box.top < from - 0.5 || box.bottom > to + 0.5;
          });
          if (wide && cut.length > 0) {
            gone.push(`${cut.length} of the ${frames.length} frames`);
          }
          return gone;
        };
        // Where Next is, after each tap: the same place at every step.
        const places = new Set();
        for (const button of ["next", "back"]) {
          for (let i = 1; !document.getElementById(button).disabled; i++) {
            document.getElementById(button).click();
            const gone = outside();
            if (gone.length > 0) {
              found.push(`off screen after ${button === "next" ? "Next" : "Back"} ${i}: ${
                gone.join(", ")}`);
            }
            places.add(Math.round(document.getElementById("next").getBoundingClientRect().top));
          }
        }
        if (fixed && places.size > 1) {
          found.push(`Next moves, to ${[...places].join(", ")} px down`);
        }
        return found;
      }, size.height, desktops.includes(size));
      check(off.length === 0, `at ${size.width}×${size.height}: ${off.join("; ")}`);
      if (size.width >= 1600) {
        // A wide screen's width used: the page nearly as wide, the code larger.
        const [width, code] = await page.evaluate(() => [document.body.clientWidth,
          parseFloat(getComputedStyle(document.getElementById("source")).fontSize)]);
        check(width >= 0.9 * size.width && code >= 16,
          `at ${size.width}×${size.height}, the page is ${width} px wide, its code ${code} px`);
      }
      if (phones.includes(size)) {
        // At twice the root font size, nothing in the dock is clipped: it
        // scrolls where its content is taller than it, and after a step
        // (clicked as a script does, which scrolls nothing by itself) shows
        // Next and Back.
        const clipped = await page.evaluate(() => {
          document.documentElement.style.fontSize = "200%";
          document.getElementById("next").click();
          const dock = document.querySelector(".dock");
          const box = dock.getBoundingClientRect();
          const wide = [...dock.querySelectorAll("*")].filter((e) => e.getClientRects().length > 0 &&
            (e.getBoundingClientRect().right > box.right + 1 || e.getBoundingClientRect().left <
              box.left - 1)).map((e) => e.id || e.className || e.tagName);
          const tall = dock.scrollHeight > dock.clientHeight + 1 &&
            !["auto", "scroll"].includes(getComputedStyle(dock).overflowY);
          const hidden = ["next", "back"].filter((id) => {
            const button = document.getElementById(id).getBoundingClientRect();
            return button.top < Math.max(box.top, 0) - 1 ||
              button.bottom > Math.min(box.bottom, window.innerHeight) + 1;
          }).map((id) => `#${id}, out of the dock's view`);
          document.documentElement.style.fontSize = "";
          document.getElementById("back").click();
          return [...wide, ...(tall ? ["the dock, which does not scroll"] : []), ...hidden];
        });
        check(clipped.length === 0, `at ${size.width}×${size.height} and 200 %, clipped: ${
          clipped.join(", ")}`);
      }
      await page.focus("#next");
      const position = () => page.$eval("#position", (e) => e.textContent);
      await page.keyboard.press("PageDown");
      const down = await position();
      await page.keyboard.press("PageUp");
      check(down.startsWith("step 2 of") && (await position()).startsWith("step 1 of"),
        `at ${size.width}×${size.height}, PageDown then PageUp from step 1 show ${down}, ${
          await position()}`);
      const under = [];
      await page.evaluate(() => document.activeElement.blur());
      for (let i = 0; i < 80; i++) {
        await page.keyboard.press("Tab");
        const at = await page.evaluate(() => {
          const focused = document.activeElement;
          const dock = document.querySelector(".dock");
          if (focused === document.body || dock.contains(focused)) {
            return focused === document.body ? "end" : null;
          }
          const box = focused.getBoundingClientRect();
          const docked = dock.getBoundingClientRect();
          const covered = box.top < docked.bottom - 1 && box.bottom > docked.top + 1;
          return covered || box.bottom > window.innerHeight + 1 || box.top < -1
            ? `${focused.id || focused.tagName} at ${Math.round(box.top)}–${
              Math.round(box.bottom)}, the dock at ${Math.round(docked.top)}–${
              Math.round(docked.bottom)}` : null;
        });
        if (at === "end") {
          break;
        }
        if (at) {
          under.push(at);
        }
      }
      check(under.length === 0, `at ${size.width}×${size.height}, the focus is under the dock or ` +
        `off screen: ${under.join("; ")}`);
      await page.close();
    }
  }


  // The exercises' versions: each the lesson's edit, recorded from its own
  // build; its output and status those of a native run of the same source,
  // built here, and the lesson's answer; the one that must not build, the
  // compiler's refusal; the one without a base case, stopped past the end
  // with none of the bytes read there. #exercise=K&step=N opens at it, and
  // axe finds nothing at every size at the first and the deepest step.
  async function checkVersions(url, origin) {
    const listed = JSON.parse(readFileSync(process.env.EXERCISES, "utf8"));
    const exercises = listed.filter((exercise) => exercise.edits.length > 0);
    const { page, versions: all } = await open(url, origin);
    check(JSON.stringify(all.map((v) => v.exercise)) ===
      JSON.stringify(listed.map((e) => e.number)),
    `${url}: the exercises are ${all.map((v) => v.exercise)}`);
    // Those with a version of their own; the others are predictions about
    // the program as given (checkPredictions).
    const versions = all.filter((v) => v.source !== null);
    check(all.every((v) => v.available),
      `${url}: exercises ${all.filter((v) => !v.available).map((v) => v.exercise)
      } are not available for this main.cpp`);
    const keys = ["exercise", "title", "source", "steps", "status", "stdout", "stderr", "message"];
    const scratch = mkdtempSync(join(tmpdir(), "versions-"));
    try {
      for (const [i, version] of versions.entries()) {
        const answer = exercises[i].answer;
        check(keys.every((key) => key in version), `${version.exercise}: lacks some of ${keys}`);
        writeFileSync(join(scratch, "main.cpp"), version.source);
        const built = spawnSync(process.env.HOST_CXX, ["-std=c++17", "-O0", "-o", "program",
          "main.cpp"], { cwd: scratch, encoding: "utf8" });
        if (answer.builds === false) {
          check(built.status !== 0, `${version.exercise}: the version built here`);
          check(version.steps.length === 0 && typeof version.message === "string" &&
            Object.values(answer.messages).some((words) => version.message.includes(words)),
          `${version.exercise}: the page's message is ${JSON.stringify(version.message)}`);
          continue;
        }
        check(built.status === 0, `${version.exercise}: does not build here: ${built.stderr}`);
        const ran = spawnSync(join(scratch, "program"), [], { cwd: scratch });
        const status = ran.signal === "SIGSEGV" ? 139 : ran.status;
        check(status === version.status && status === answer.status,
          `${version.exercise}: the page says status ${version.status}, a native run ${status}`);
        if (answer.signal) {
          check(version.steps.every((step) => step.output.length <= 20),
            `${version.exercise}: shows bytes from past the end`);
        } else {
          check(text(version.stdout) === text(ran.stdout) && text(ran.stdout) === answer.stdout,
            `${version.exercise}: the page shows ${text(version.stdout)}, a native run ${
              text(ran.stdout)}, the answer ${answer.stdout}`);
        }
        await checkVersionSteps(page, url, version, answer, status);
      }
    } finally {
      rmSync(scratch, { recursive: true, force: true });
      await page.close();
    }
    const base = url.replace(/#.*/, "");
    const linked = await open(`${base}#exercise=1&step=5`, origin);
    const at = await linked.page.evaluate(() => ({
      position: document.getElementById("position").textContent,
      chosen: document.getElementById("exercise").value,
      changed: [...document.querySelectorAll("#source li.changed .number")]
        .map((number) => Number(number.textContent)) }));
    // Exercise 1 swaps two lines: those two, and no others, are marked.
    const given = readFileSync(new URL("../../main.cpp", import.meta.url), "utf8").split("\n");
    const swapped = versions[0].source.split("\n").flatMap((line, n) =>
      (line === given[n] ? [] : [n + 1]));
    check(/^step 5 of/.test(at.position) && at.chosen === "1" && swapped.length === 2 &&
      JSON.stringify(at.changed) === JSON.stringify(swapped),
    `${base}#exercise=1&step=5 shows ${JSON.stringify(at)}, not lines ${swapped} changed`);
    await linked.page.close();
    // Exercise 6 removes lines and writes none: one unnumbered marker
    // stands where they were, before the first line after them.
    const removedAt = given.findIndex((line, n) => line !== versions.find((v) =>
      v.exercise === "6").source.split("\n")[n]) + 1;
    const cut = await open(`${base}#exercise=6`, origin);
    const marker = await cut.page.evaluate(() => [...document.querySelectorAll("#source li")]
      .flatMap((item, n, all) => (item.classList.contains("removed")
        ? [[all[n - 1]?.querySelector(".number")?.textContent,
          all[n + 1]?.querySelector(".number")?.textContent, item.querySelector(".number")
            ?.textContent ?? ""]] : [])));
    check(JSON.stringify(marker) === JSON.stringify([[String(removedAt - 1),
      String(removedAt), ""]]),
    `${base}#exercise=6 marks removed lines at ${JSON.stringify(marker)}, not once between ${
      removedAt - 1} and ${removedAt}`);
    // The run below is of the program as given, and says so, with the
    // version's own outcome, once the exercise has shown it.
    check(await cut.page.$eval("#run-version", (note) => note.hidden),
      `${base}#exercise=6 shows the version's run before its question is answered`);
    await cut.page.evaluate(() => { location.hash = "#exercise=6&step=1"; });
    await cut.page.waitForFunction(() => !document.getElementById("run-version").hidden);
    const runNote = await cut.page.$eval("#run-version", (note) => note.textContent);
    const sixth = versions.find((v) => v.exercise === "6");
    check(runNote === "This runs the program as given, not exercise 6's version. That " +
      `version's run, as recorded: ${sixth.outcome}`,
    `${base}#exercise=6: the run says ${JSON.stringify(runNote)}`);
    // Every version's text is main.cpp with the list's edits, and its
    // listing marks the lines they wrote and where they removed some.
    for (const version of versions) {
      const { edits } = listed.find((e) => e.number === version.exercise);
      const made = editedLines(given.join("\n"), edits);
      await cut.page.evaluate((k) => { location.hash = `#exercise=${k}&step=1`; },
        version.exercise);
      await cut.page.waitForFunction((k) => document.getElementById("exercise").value === k &&
        !document.querySelector("#version-note .predict"), {}, version.exercise);
      const marks = await cut.page.evaluate(() => ({
        changed: [...document.querySelectorAll("#source li.changed .number")]
          .map((number) => Number(number.textContent)),
        removed: [...document.querySelectorAll("#source li.removed")]
          .map((item) => Number(item.nextElementSibling.querySelector(".number").textContent)),
        badges: [...document.querySelectorAll("#source .changed-badge")].length }));
      check(version.source === made.text && JSON.stringify(marks) === JSON.stringify({
        changed: made.changed, removed: made.removed,
        badges: made.changed.length + made.removed.length }),
      `${base}#exercise=${version.exercise} marks ${JSON.stringify(marks)}, not ${
        JSON.stringify({ changed: made.changed, removed: made.removed })}${
        version.source === made.text ? "" : ", and its text is not main.cpp with its edits"}`);
    }
    await cut.page.close();
    // A version that does not build has no steps: chosen from a step of
    // the program, it shows no step controls, and the keys throw nothing.
    const refused = await open(`${base}#step=10`, origin);
    const errors = [];
    refused.page.on("pageerror", (error) => errors.push(error.message));
    await refused.page.evaluate(() => { location.hash = "#exercise=5b&step=1"; });
    await refused.page.waitForFunction(() =>
      document.getElementById("exercise").value === "5b");
    for (const key of ["ArrowRight", "End", "ArrowLeft", "Home"]) {
      await refused.page.keyboard.press(key);
    }
    const note = await refused.page.evaluate(() => ({
      message: document.querySelector("#version-note pre.compiler")?.textContent,
      shown: ["first", "back", "next", "last", "slider", "position", "say"]
        .filter((id) => document.getElementById(id).checkVisibility()) }));
    check(note.message === versions.find((v) => v.exercise === "5b").message &&
      note.shown.length === 0 && errors.length === 0,
    `${base}#exercise=5b shows ${JSON.stringify(note)}, errors ${JSON.stringify(errors)}`);
    await refused.page.close();
    // Light at each size, and dark on the first phone.
    for (const [size, within, scheme] of [...[laptop, ...phones].map((s) => [s, browser, "light"]),
      [phones[0], darkBrowser, "dark"]]) {
      // One page for each, moved from version to version by its address.
      const { page } = await open(base, origin, size, undefined, within);
      for (const version of all) {
        // Its question (step 0), then its first step and its deepest, or,
        // without steps, what it shows once the question has been answered.
        const depth = Math.max(0, ...version.steps.map((step) => step.frames.length));
        const deepest = version.steps.findIndex((step) => step.frames.length === depth);
        const shownSteps = version.source === null ? [version.at + 1]
          : version.steps.length ? [1, deepest + 1] : [1];
        for (const step of [0, ...shownSteps]) {
          const hash = `#exercise=${version.exercise}${step ? `&step=${step}` : ""}`;
          await page.evaluate((h) => { location.hash = h; }, hash);
          await page.waitForFunction((k, n, stepping) =>
            document.getElementById("exercise").value === k && (n === 0
              ? document.querySelector("#version-note .predict") !== null
              : !stepping ? document.querySelector("#version-note .predict") === null
                : document.getElementById("position").textContent.startsWith(`step ${n} `)),
          {}, version.exercise, step, version.steps.length > 0 || version.source === null);
          const violations = await axeViolations(page);
          check(violations.length === 0, `axe at ${size.width}×${size.height}, ${scheme}, exercise ${
            version.exercise}, step ${step}: ${violations.join("; ")}`);
        }
      }
      await page.close();
    }
    await checkPredictions(url, origin, listed, all);
    console.log(`ok (web ${mode}): ${versions.length} exercises' versions at ${url}`);
  }

  // Each exercise asks first (its right choice is held to its answer by
  // exercise.predictions): its question, with its outcome and its run
  // hidden, no steps, and, where its edits are the answer or it has none,
  // the program as given. A wrong choice keeps asking; the right one shows
  // the outcome and the version's listing, names a step in the address and
  // moves the focus to Next. For a prediction about the program, the step
  // shown has the answer's frames. Each exercise chosen from the list is a
  // history entry: Back returns to the one before. A link to an exercise,
  // opened on a phone, has its question in view. (Opened before the list's
  // page, the phones' pages left Chromium 156 unable to open the page after
  // it: "Session with given id not found".)
  async function checkPredictions(url, origin, listed, all) {
    const base = url.replace(/#.*/, "");
    const given = readFileSync(new URL("../../main.cpp", import.meta.url), "utf8");
    const seen = (page) => page.evaluate(() => ({
      note: document.getElementById("version-note").textContent,
      heading: document.querySelector("#version-note p")?.textContent,
      asking: document.querySelector("#version-note .predict") !== null,
      verdict: document.querySelector("#version-note .predict .verdict")?.textContent ?? "",
      choices: [...document.querySelectorAll("#version-note .predict label")]
        .map((label) => label.textContent),
      run: document.getElementById("run-version").checkVisibility(),
      stepping: document.getElementById("next").checkVisibility(),
      // The output's and the stack's headings, shown only with a step.
      headings: [...document.querySelectorAll("#stepper h3")].filter((h) => h.checkVisibility())
        .length,
      position: document.getElementById("position").textContent,
      hash: location.hash,
      focus: document.activeElement.id,
      // Each line's own text, without the badges the page adds to it.
      listing: [...document.querySelectorAll("#source li:not(.removed) .text")]
        .map((line) => [...line.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE)
          .map((node) => node.textContent).join("").trimEnd()).join("\n") }));
    const choose = async (page, text) => {
      const n = (await seen(page)).choices.indexOf(text);
      check(n >= 0, `${page.url()}: no choice ${JSON.stringify(text)}`);
      await page.click(`#version-note .predict label:nth-of-type(${n + 1}) input`);
      await page.click("#version-note .predict .actions button:first-child");
    };
    for (const [i, exercise] of listed.entries()) {
      const version = all[i];
      const { choices, right, why } = exercise.predict;
      const at = `${base}#exercise=${exercise.number}`;
      const { page } = await open(at, origin);
      // The listing's lines, as the page shows them: an empty one as a space.
      const lines = (text) => text.replace(/\n$/, "").split("\n").map((line) => line.trimEnd())
        .join("\n");
      const own = lines(version.source ?? given);
      let shown = await seen(page);
      const before = exercise.solution || version.source === null ? lines(given) : own;
      check(shown.heading === `Exercise ${exercise.number}, ${exercise.title}: ${exercise.task}` &&
        shown.asking && JSON.stringify(shown.choices) === JSON.stringify(choices) &&
        !shown.note.includes(why) && (!version.outcome || !shown.note.includes(version.outcome)) &&
        !shown.run && !shown.stepping && shown.headings === 1 && shown.listing === before,
      `${at} shows, before its question is answered, ${JSON.stringify(shown)}`);
      await choose(page, choices[(right + 1) % choices.length]);
      shown = await seen(page);
      check(shown.asking && shown.verdict.startsWith("Not that one") && !shown.note.includes(why),
        `${at}: a wrong choice shows ${JSON.stringify(shown)}`);
      // The focus goes back to the choice, to think again from there.
      const focused = await page.evaluate(() => {
        const input = document.activeElement;
        return input.name === "prediction" && input.checked
          ? input.closest("label").textContent : `${input.tagName} ${input.textContent}`;
      });
      check(focused === choices[(right + 1) % choices.length],
        `${at}: after a wrong choice, the focus is on ${JSON.stringify(focused)}`);
      await choose(page, choices[right]);
      await page.waitForFunction(() => !document.querySelector("#version-note .predict"));
      shown = await seen(page);
      const first = version.source === null ? version.at + 1 : 1;
      const stepping = version.steps.length > 0 || version.source === null;
      check(shown.note.includes(`You predicted it: ${choices[right]}`) &&
        shown.note.includes(why) && shown.note.includes(version.outcome) &&
        shown.run === Boolean(version.outcome) && shown.listing === own &&
        shown.stepping === stepping && shown.headings === (stepping ? 3 : 1) &&
        shown.focus === (stepping ? "next" : "version-note") &&
        (!stepping || (shown.position.startsWith(`step ${first} of`) &&
          shown.hash === `#exercise=${exercise.number}&step=${first}`)),
      `${at}: the right choice shows ${JSON.stringify(shown)}`);
      if (exercise.answer.frames) {
        // The frames as the answer names them, "printArray x=4 line 45",
        // newest first: each frame's call, and the line it is at (the
        // newest's, the step's; each other's, where the one above returns).
        const frames = await page.evaluate(() => ({
          say: document.getElementById("say").textContent,
          stack: [...document.querySelectorAll("#stack > li")].map((item) => item.textContent) }));
        const wanted = exercise.answer.frames.map((frame) => frame.split(" "));
        check(frames.stack.length === wanted.length && wanted.every((words, n) => {
          const line = words.at(-1);
          const args = words.slice(1, -2).map((arg) => arg.replace("=", " = "));
          return frames.stack[n].startsWith(`#${n}${words[0]}(`) &&
            args.every((arg) => frames.stack[n].includes(arg)) &&
            (n === 0 ? frames.say.includes(`, line ${line}:`)
              : frames.stack[n - 1].includes(`returns to line ${line},`));
        }), `${at}: the step shown has ${JSON.stringify(frames)}, not ${exercise.answer.frames}`);
      }
      await page.close();
    }
    // Chosen from the list: focus on the first choice, and an entry each.
    const { page } = await open(base, origin);
    const numbers = listed.slice(0, 2).map((exercise) => exercise.number);
    for (const number of numbers) {
      await page.select("#exercise", number);
      const shown = await seen(page);
      // The task and its question in view, beside the list.
      const noteTop = await page.$eval("#version-note", (note) => note.getBoundingClientRect().top);
      check(shown.asking && shown.hash === `#exercise=${number}` && noteTop >= 0 &&
        noteTop < laptop.height / 2 &&
        (await page.evaluate(() => document.activeElement.name)) === "prediction",
      `${base}: choosing exercise ${number} shows ${JSON.stringify(shown)}, the task ${
        noteTop} px down`);
    }
    for (const number of [numbers[0], ""]) {
      await page.evaluate(() => history.back());
      await page.waitForFunction((k) => document.getElementById("exercise").value === k &&
        (k === "") === document.getElementById("version-note").hidden, {}, number);
    }
    await page.close();
    // A link to an exercise, opened on a phone, where its question comes
    // below the listing: the focus on its first choice, and the question's
    // heading and that choice in view.
    for (const size of phones) {
      const at = `${base}#exercise=${listed[0].number}`;
      const { page } = await open(at, origin, size);
      const question = await page.evaluate(() => {
        const box = (item) => {
          const { top, bottom } = item?.getBoundingClientRect() ?? { top: -1, bottom: -1 };
          return { top, bottom };
        };
        const focused = document.activeElement;
        return { focus: focused.name, heading: box(document.querySelector("#version-note legend")),
          choice: box(focused), first: focused === document.querySelector("#version-note input") };
      });
      check(question.focus === "prediction" && question.first && question.heading.top >= 0 &&
        question.choice.bottom <= size.height, `${at} at ${size.width}×${size.height}: ${
        JSON.stringify(question)}`);
      await page.close();
    }
  }

  // Every step of an exercise's version, line by line, held to an
  // independent run of its own Debug build (stopped after as many steps as
  // the page has, for the one that would run on past its array's end).
  async function checkVersionSteps(page, url, version, answer, status) {
    const program = join(process.env.RECORDS, version.exercise, "steps-host-debug");
    const at = `${url}#exercise=${version.exercise}`;
    let end = null;
    let truth = null;
    if (answer.signal) {
      // Stopped as the rule's last call past the array's end begins: the
      // first step whose str[x] is that far past it.
      const calls = Number(/^CALLS_PAST_END = (\d+)$/m.exec(readFileSync(
        new URL("../record/record_steps.py", import.meta.url), "utf8"))[1]);
      truth = await debuggerRun(process.env.GDB, program,
        { limit: version.steps.length + 5 });
      const size = truth.steps[0].frames.at(-1).myString.length;
      const stop = truth.steps.findIndex(({ frames: [top] }) =>
        top.points && top.points.str.index + top.args.x >= size + calls - 1);
      check(stop === version.steps.length - 1 && version.outcome.includes(`${calls} calls past`),
        `${at}: the steps stop at step ${version.steps.length}, where the rule of ${calls
        } calls past the end stops at ${stop + 1}; the note says ${version.outcome}`);
      truth.steps.length = Math.min(truth.steps.length, version.steps.length);
      check(/SIGSEGV|Segmentation fault/.test(version.ended) && status === 139,
        `${at}: a native run ends ${version.ended}, status ${status}`);
      end = { stopped: true, array: "myString", calls, ended: version.ended, status };
    } else {
      truth = await debuggerRun(process.env.GDB, program);
      check(text(truth.stdout) === text(version.stdout),
        `${at}: the page shows ${text(version.stdout)}, gdb's run wrote ${text(truth.stdout)}`);
      end = { status: truth.status };
    }
    check(truth.steps.length === version.steps.length,
      `${at}: ${version.steps.length} steps, where gdb steps ${truth.steps.length}`);
    await page.evaluate((k) => { location.hash = `#exercise=${k}&step=1`; }, version.exercise);
    await page.waitForFunction((k) => document.getElementById("exercise").value === k &&
      document.getElementById("position").textContent.startsWith("step 1 "),
    {}, version.exercise);
    const [visible, checked] = await page.$eval("#line-by-line",
      (box) => [!box.closest("p").hidden, box.checked]);
    if (visible && !checked) {
      await page.click("#line-by-line");
    }
    await page.keyboard.press("Home");
    const checkFacts = factsOf(at, truth.steps, version.source, end);
    for (let i = 0; i < truth.steps.length; i++) {
      if (i > 0) {
        await page.keyboard.press("ArrowRight");
      }
      checkFacts(i, await shownOn(page));
    }
  }

  // axe-core's findings on the page as it is, with every rule on.
  async function axeViolations(page) {
    return page.evaluate(async (source) => {
      // eslint-disable-next-line no-eval
      (0, eval)(source);
      const rules = window.axe.getRules().map((rule) => rule.ruleId);
      const result = await window.axe.run(document,
        { runOnly: { type: "rule", values: rules } });
      return result.violations.map((v) =>
        `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target).join(" ")}`);
    }, axe);
  }

  async function checkFailure(url, origin, what, state, shown) {
    const result = await open(url, origin);
    check(result.state === state, `${what}: the page is ${result.state}, not ${state}`);
    check(shown.test(result.shown), `${what}: the status box says ${result.shown}`);
    await result.page.close();
    return result;
  }

  // Printed on A4 with 1 cm margins, at its deepest step, the step view
  // is one page: the listing, the stack and the output, and (where the
  // browser can show the print layout) no controls.
  async function checkPrint(url) {
    const deepest = shape(steps).deepest;
    const { page } = await open(`${url}#step=${deepest + 1}`,
      url.slice(0, url.lastIndexOf("/") + 1));
    const margin = "1cm";
    const pdf = Buffer.from(await page.pdf({ width: "21cm", height: "29.7cm",
      margin: { top: margin, bottom: margin, left: margin, right: margin } }));
    check(pdfPages(pdf) === 1, `${url}#step=${deepest + 1} prints on ${pdfPages(pdf)} pages`);
    if (!firefox) {
      await page.emulateMediaType("print");
      const shown = await page.evaluate(() =>
        [...document.querySelectorAll("button, select, input, #source, #stack, #stream")]
          .filter((e) => e.checkVisibility()).map((e) => e.id || e.tagName));
      check(JSON.stringify(shown) === JSON.stringify(["source", "stream", "stack"]),
        `${url}: printed, it shows ${shown}`);
    }
    await page.close();
  }

  // PAGE in the colour SCHEME that its browser prefers (light text is a
  // dark page), and axe-core on it at the first step and the deepest.
  async function checkAxe(page, size, scheme) {
    const dark = await page.evaluate(() => {
      const [r, g, b] = getComputedStyle(document.body).color.match(/\d+/g).map(Number);
      return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 > 0.5;
    });
    check(dark === (scheme === "dark"), `at ${size.width}×${size.height}, asked for ${
      scheme}, the page is ${dark ? "dark" : "light"}`);
    const deepest = steps ? shape(steps).deepest : 0;
    for (const step of [0, deepest]) {
      await page.keyboard.press("Home");
      for (let i = 0; i < step; i++) {
        await page.keyboard.press("ArrowRight");
      }
      const violations = await axeViolations(page);
      check(violations.length === 0, `axe at ${size.width}×${size.height}, ${scheme}, step ${
        step + 1}: ${violations.join("; ")}`);
    }
  }

  // axe-core, every rule on, at a laptop's size and two phones', light and
  // dark, at the first step and the deepest.
  async function checkAccessible(url) {
    const origin = url.slice(0, url.lastIndexOf("/") + 1);
    for (const size of [laptop, ...phones]) {
      // Dark, as the browser that prefers it shows it, then light.
      const { page: darkPage } = await open(url, origin, size, undefined, darkBrowser);
      await checkAxe(darkPage, size, "dark");
      await darkPage.close();
      const { page } = await open(url, origin, size);
      await checkAxe(page, size, "light");
      if (steps && size === laptop) {
        const bottom = await page.evaluate(() => {
          const lines = [...document.querySelectorAll("#source li:not([hidden])")];
          const last = lines.findLast((li) => /^\}/.test(li.textContent.replace(/^\d+/, "")));
          return last.getBoundingClientRect().bottom;
        });
        check(bottom <= laptop.height, `at 1280×900, printArray ends ${bottom} px down`);
      }
      if (size !== laptop) {
        const small = await page.evaluate(() => [...document.querySelectorAll("button")]
          .filter((b) => b.offsetParent !== null)
          .map((b) => b.getBoundingClientRect())
          .filter((r) => r.width < 44 || r.height < 44).length);
        check(small === 0, `${small} buttons under 44 px on a phone`);
        const clipped = await page.evaluate(() => [...document.querySelectorAll("#source .text, pre")]
          .filter((e) => e.scrollWidth > e.clientWidth + 1).length);
        check(clipped === 0, `${clipped} lines clipped on a phone`);
      }
      await page.close();
    }
  }

  async function checkLighthouse(url) {
    const lighthouse = await load("lighthouse");
    const page = await browser.newPage();
    const result = await lighthouse(url, { output: "json", logLevel: "error",
      onlyCategories: ["accessibility", "best-practices", "seo"] }, undefined, page);
    await page.close();
    const scores = Object.values(result.lhr.categories)
      .map((c) => [c.id, Math.round(c.score * 100)]);
    // The audits that cost a category points, with what they found.
    const failing = Object.values(result.lhr.categories).flatMap((category) =>
      category.auditRefs.filter((ref) => ref.weight > 0)
        .map((ref) => result.lhr.audits[ref.id])
        .filter((audit) => audit.score !== null && audit.score < 1)
        .map((audit) => `${audit.id}: ${JSON.stringify(audit.details?.items ?? [])}`));
    check(scores.every(([, score]) => score === 100),
      `Lighthouse: ${scores.map((s) => s.join(" ")).join(", ")}; ${failing.join(", ")}`);
    console.log(`Lighthouse: ${scores.map((s) => s.join(" ")).join(", ")}`);
  }

  // The script blocked by the server's policy: the page says so within a few
  // seconds, and nowhere "loading". JavaScript off (Chromium, whose Puppeteer
  // can turn it off): the noscript message, and no "loading" either.
  async function checkScriptless(site, index) {
    const { server, url } = await serve(site, {},
      { "content-security-policy": "default-src 'self'" });
    try {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => {
        const blocked = document.getElementById("blocked");
        return blocked && blocked.checkVisibility({ visibilityProperty: true });
      }, { timeout: 15_000 });
      const shown = await page.evaluate(() => document.body.innerText);
      check(!/loading/i.test(shown), `with the script blocked, the page says: ${shown}`);
      await page.close();
      console.log(`ok (web ${mode}): the script blocked by the server's policy`);
    } finally {
      server.close();
    }
    if (!firefox) {
      const page = await browser.newPage();
      await page.setJavaScriptEnabled(false);
      await page.goto(single);
      await new Promise((done) => setTimeout(done, 1000));
      const shown = await page.evaluate(() => document.body.innerText);
      check(/needs JavaScript/.test(shown) && !/loading|did not run/i.test(shown),
        `with JavaScript off, the page says: ${shown}`);
      await page.close();
      console.log(`ok (web ${mode}): JavaScript off`);
    }
  }

  // A program that stops arriving is given up and said; the button below
  // the run then tries again, and with the program whole, the run is done.
  async function checkRetry(site, whole) {
    let stall = true;
    const { server, url } = await serve(site, { "/hi-there.wasm.gz": (response) => {
      response.write(whole.subarray(0, stall ? 1000 : whole.length));
      if (!stall) {
        response.end();
      }
    } });
    try {
      const { page, state } = await open(url, url);
      const button = await page.$eval("#again", (b) => [b.disabled, b.textContent]);
      check(state === "failed" && !button[0] && /load the program again/.test(button[1]),
        `${url}: a program that stops arriving gives ${state}, the button ${button}`);
      stall = false;
      await page.click("#again");
      await page.waitForFunction(() => document.documentElement.dataset.state === "done",
        { timeout: 30_000 });
      const after = await page.evaluate(() => ({ stdout: document.getElementById("stdout")
        .textContent, problem: document.getElementById("problem").hidden,
      button: document.getElementById("again").textContent }));
      check(after.stdout === expected && after.problem && after.button === "Run it again",
        `${url}: tried again, ${JSON.stringify(after)}`);
      await page.close();
    } finally {
      server.closeAllConnections();
      server.close();
    }
  }

  // The frame of PAGE whose address holds NAME, once it is there.
  async function frameOf(page, name) {
    for (let tries = 0; tries < 100; tries++) {
      const frame = page.frames().find((f) => f.url().includes(name));
      if (frame) {
        return frame;
      }
      await new Promise((done) => setTimeout(done, 100));
    }
    return fail(`the embedding page has no frame of ${name}`);
  }

  // The single file as a learning platform embeds it: in a sandboxed frame
  // (an opaque origin), opened at a step, it steps and ignores the address
  // it may not write. The served page there says to use the single file.
  async function checkEmbedded(folder) {
    const html = readFileSync(join(folder, "hi-there.html"));
    const wrapper = `<!doctype html><html lang="en"><title>embedded</title>
      <iframe sandbox="allow-scripts" title="hi-there" src="/hi-there.html#step=5"
        width="1200" height="800"></iframe></html>`;
    const { server, url } = await serve(join(folder, "site"),
      { "/embed.html": Buffer.from(wrapper), "/hi-there.html": html,
        "/embed-served.html": Buffer.from(wrapper.replace("/hi-there.html#step=5",
          "/index.html")) });
    try {
      const page = await browser.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(error.message));
      await page.goto(`${url}embed.html`);
      const frame = await frameOf(page, "hi-there.html");
      await frame.waitForFunction(() => document.documentElement.dataset.state === "done",
        { timeout: 30_000 });
      const position = () => frame.$eval("#position", (e) => e.textContent);
      check(/^step 5 of/.test(await position()), `embedded at #step=5, it shows ${await position()}`);
      await frame.click("#next");
      check(/^step 6 of/.test(await position()), `embedded, Next gave ${await position()}`);
      check(errors.length === 0, `embedded, the page threw: ${errors.join("; ")}`);
      await page.close();
      // The served page, in the same frame, cannot fetch its program: it
      // says to use the single file.
      const served = await browser.newPage();
      await served.goto(`${url}embed-served.html`);
      const inner = await frameOf(served, "index.html");
      await inner.waitForFunction(() => document.documentElement.dataset.state === "failed",
        { timeout: 30_000 });
      const said = await inner.$eval("#status", (e) => e.textContent);
      check(/single file, hi-there-.*\.html/.test(said) && !/Failed to fetch|TypeError/.test(said),
        `the served page in a sandboxed frame says ${said}`);
      await served.close();
      console.log(`ok (web ${mode}): embedded in a sandboxed frame`);
    } finally {
      server.close();
    }
  }

  // A page cut short, its download stopped part-way (in the steps, where
  // no script has run yet, or just before its end, where only the last has
  // not), says so once it has loaded, and fails, in place of loading for
  // ever.
  async function checkCutShort() {
    for (const [path, file] of [["/index.html", join(site, "index.html")],
      ["/hi-there.html", join(folder, "hi-there.html")]]) {
      const bytes = readFileSync(file);
      for (const cut of [12_000, bytes.length - 300]) {
        const { server, url } = await serve(site, { [path]: bytes.subarray(0, cut) });
        try {
          const page = await browser.newPage();
          await page.goto(`${url}${path.slice(1)}`);
          await page.waitForFunction(() => document.documentElement.dataset.state === "failed",
            { timeout: 20_000 }).catch(() => fail(`${path}, cut at byte ${cut}, does not fail`));
          const said = await page.evaluate(() => document.getElementById("problem")?.textContent);
          check(/arrived cut short/.test(said ?? ""),
            `${path}, cut at byte ${cut}, says ${JSON.stringify(said)}`);
          await page.close();
        } finally {
          server.close();
        }
      }
    }
    // Whole, but with the controls' script failing at its start (its hash
    // in the page's policy made that of the failing script, so that the
    // policy refuses nothing): the scripts after it run, and the page says
    // that it did not come whole.
    for (const [path, file] of [["/index.html", join(site, "index.html")],
      ["/hi-there.html", join(folder, "hi-there.html")]]) {
      const html = readFileSync(file, "utf8");
      let at = -1;
      for (let n = 0; n < 3; n++) { // the watch's, the step view's, then the controls'
        at = html.indexOf("<script>", at + 1);
      }
      check(at > 0, `${path} has no third classic script, the controls'`);
      const start = at + "<script>".length;
      const script = html.slice(start, html.indexOf("</script>", start));
      const failing = `throw new Error("damaged");${script}`;
      const hash = (text) => createHash("sha256").update(text, "utf8").digest("base64");
      check(html.includes(`'sha256-${hash(script)}'`), `${path}'s policy lacks the controls' hash`);
      const damaged = Buffer.from(html.slice(0, start).replace(`'sha256-${hash(script)}'`,
        `'sha256-${hash(failing)}'`) + failing + html.slice(start + script.length), "utf8");
      const { server, url } = await serve(site, { [path]: damaged });
      try {
        const page = await browser.newPage();
        await page.goto(`${url}${path.slice(1)}`);
        await page.waitForFunction(() => document.documentElement.dataset.state === "failed",
          { timeout: 20_000 }).catch(() => fail(`${path}, its controls' script failing, ` +
          "does not fail"));
        const said = await page.evaluate(() => document.getElementById("problem")?.textContent);
        check(/arrived cut short/.test(said ?? ""),
          `${path}, its controls' script failing, says ${JSON.stringify(said)}`);
        await page.close();
      } finally {
        server.close();
      }
    }
    console.log(`ok (web ${mode}): a page cut short, or one whose controls never ran, says so`);
  }

  // An exercise that is not available for the program (its edits do not
  // apply) cannot be chosen: the served page with one of its exercises made
  // so has that choice disabled in the list, and its address opens the
  // program as given, asking nothing.
  async function checkUnavailable() {
    const html = readFileSync(join(site, "index.html"), "utf8");
    const packed = /id="versions">([^<]*)</.exec(html)?.[1];
    check(packed, "the served page carries no exercises' versions");
    const versions = JSON.parse(gunzipSync(Buffer.from(packed, "base64")));
    const gone = versions.find((version) => version.available && version.source !== null);
    gone.available = false;
    const changed = html.replace(packed, gzipSync(JSON.stringify(versions)).toString("base64"));
    const { server, url } = await serve(site, { "/index.html": Buffer.from(changed) });
    try {
      const { page } = await open(`${url}#exercise=${gone.exercise}`, url);
      const shown = await page.evaluate((number) => ({
        disabled: [...document.querySelectorAll("#exercise option")]
          .find((option) => option.value === number)?.disabled,
        value: document.getElementById("exercise").value,
        asking: document.querySelector("#version-note .predict") !== null,
      }), gone.exercise);
      check(shown.disabled === true && shown.value === "" && !shown.asking,
        `#exercise=${gone.exercise}, not available: ${JSON.stringify(shown)}`);
      await page.close();
    } finally {
      server.close();
    }
    console.log(`ok (web ${mode}): an exercise not available cannot be chosen`);
  }

  // A slow but steady download, longer than the 10 s that a stall is given,
  // is never taken for a stall: the served page's program, sent over 14 s
  // (the run's wait starts again at each piece), and the single file's
  // program, whose text, one node of the page, grows over 12 s (the page's
  // watch counts a node's growth). Each page is done, with the program's
  // bytes, and never failed meanwhile.
  async function checkSteadyDownloads() {
    // A response sent in pieces every 250 ms: BYTES up to FROM at once, then
    // the bytes up to TO over SECONDS, then the rest.
    const slowly = (bytes, from, to, seconds) => (response) => {
      response.write(bytes.subarray(0, from));
      const size = Math.ceil((to - from) / (seconds * 4));
      let at = from;
      const timer = setInterval(() => {
        if (response.destroyed || at >= to) {
          clearInterval(timer);
          response.end(bytes.subarray(at));
          return;
        }
        const next = Math.min(at + size, to);
        response.write(bytes.subarray(at, next));
        at = next;
      }, 250);
    };
    const wasm = readFileSync(join(site, "hi-there.wasm.gz"));
    const single = readFileSync(join(folder, "hi-there.html"));
    const program = single.indexOf('id="program">') + 'id="program">'.length;
    const programEnd = single.indexOf("</script>", program);
    for (const [path, overrides] of [
      ["/index.html", { "/hi-there.wasm.gz": slowly(wasm, 0, wasm.length, 14) }],
      ["/hi-there.html", { "/hi-there.html": slowly(single, program + 1000, programEnd, 12) }]]) {
      const { server, url } = await serve(site, overrides);
      try {
        const page = await browser.newPage();
        const started = Date.now();
        page.goto(`${url}${path.slice(1)}`).catch(() => {});
        const seen = [];
        let now = {};
        while (Date.now() - started < 60_000 && now.state !== "done") {
          await new Promise((done) => setTimeout(done, 200));
          now = await page.evaluate(() => ({
            state: document.documentElement.dataset.state ?? "",
            problem: document.getElementById("problem")?.hidden === false
              ? document.getElementById("problem").textContent : "",
            stdout: document.getElementById("stdout")?.textContent ?? "" })).catch(() => ({}));
          if (now.problem && !seen.includes(now.problem)) {
            seen.push(now.problem);
          }
        }
        const took = Date.now() - started;
        check(now.state === "done" && seen.length === 0 && now.stdout === expected,
          `${path}, sent slowly but steadily, after ${took} ms: ${JSON.stringify(now)}; ` +
          `it said meanwhile: ${JSON.stringify(seen)}`);
        check(took > 11_000, `${path}, sent slowly, came in ${took} ms, too soon to show a stall`);
        console.log(`ok (web ${mode}): ${path}, sent slowly but steadily for ${took} ms, ` +
          "is never taken for a stall");
        await page.close();
      } finally {
        server.close();
      }
    }
  }

  // The first step needs no more than the page's first 21,000 bytes, which
  // a slow network (50 KB/s) brings 0.42 s after the first: each form of
  // the page is sent that far and held there, and must show its first step
  // with the rest still to come, say that it stalled, step once its
  // controls have come, and be done once the rest has come.
  async function checkFirstBytes() {
    const budget = 21_000;
    for (const [path, file] of [["/index.html", join(site, "index.html")],
      ["/hi-there.html", join(folder, "hi-there.html")]]) {
      const bytes = readFileSync(file);
      // Where it is held the second time: past the notice that its scripts
      // were blocked.
      const notice = bytes.indexOf("</p>", bytes.indexOf('id="blocked"')) + "</p>".length;
      let onward;
      let release;
      const sentOn = new Promise((resolve) => { onward = resolve; });
      const released = new Promise((resolve) => { release = resolve; });
      const { server, url } = await serve(site, { [path]: (response) => {
        response.write(bytes.subarray(0, budget));
        sentOn.then(() => response.write(bytes.subarray(budget, notice)));
        released.then(() => response.end(bytes.subarray(notice)));
      } });
      try {
        const page = await browser.newPage();
        const loaded = page.goto(`${url}${path.slice(1)}`);
        await page.waitForFunction(() =>
          /^step 1 of \d+$/.test(document.getElementById("position")?.textContent ?? ""),
        { timeout: 10_000 }).catch(() => fail(`${path}, sent as far as its first ${
          budget} bytes, shows no first step in 10 s`));
        const parsed = await page.evaluate(() => ({ state: document.readyState,
          line: document.querySelector("#source [aria-current=step]")?.textContent,
          frames: document.querySelectorAll("#stack > li").length }));
        check(parsed.state === "loading" && parsed.line && parsed.frames > 0,
          `${path}, sent as far as its first ${budget} bytes: ${JSON.stringify(parsed)}`);
        // Sent on past the blocked notice and held there, past the 8 s that
        // the notice waits: its scripts have run, so it does not say they
        // were blocked; but at 10 s with no byte, it says that the page
        // stopped arriving, and fails.
        onward();
        await page.waitForFunction(() => document.getElementById("blocked") !== null);
        const held = Date.now();
        await page.waitForFunction(() => document.documentElement.dataset.state === "failed",
          { timeout: 20_000 }).catch(() => fail(`${path}, held after its blocked notice, ` +
          "never says it stopped arriving"));
        const stalled = await page.evaluate(() => ({
          problem: document.getElementById("problem").textContent,
          blocked: document.getElementById("blocked").checkVisibility({ visibilityProperty: true }),
        }));
        check(/stopped arriving/.test(stalled.problem) && !stalled.blocked &&
          Date.now() - held >= 9_000, `${path}, held after its blocked notice, ` +
          `after ${Date.now() - held} ms: ${JSON.stringify(stalled)}`);
        // A step meanwhile changes the page, but is not the page coming.
        await page.click("#next");
        await new Promise((done) => setTimeout(done, 200));
        const stepped = await page.evaluate(() => ({
          position: document.getElementById("position").textContent,
          stalled: document.documentElement.dataset.state === "failed" &&
            /stopped arriving/.test(document.getElementById("problem").textContent) }));
        check(/^step 2 of/.test(stepped.position), `${path}, held after its blocked notice, ` +
          `Next shows ${stepped.position}`);
        check(stepped.stalled, `${path}, stalled, takes the stall back after a step`);
        // Once the rest comes, it takes that back, and is done.
        release();
        await loaded;
        await page.waitForFunction(() => document.documentElement.dataset.state === "done",
          { timeout: 30_000 }).catch(() => fail(`${path}, whole after a stall, is not done`));
        check(await page.$eval("#problem", (e) => e.hidden), `${path}, whole after a stall, ` +
          `still says ${await page.$eval("#problem", (e) => e.textContent)}`);
        await page.close();
      } finally {
        onward();
        release();
        server.close();
      }
      console.log(`ok (web ${mode}): ${path} shows its first step from its first ${budget} bytes, ` +
        "says when it stalls, and goes on");
    }
  }

  const index = readFileSync(join(site, "index.html"), "utf8");
  const program = (name) => gzipSync(readFileSync(process.env[name] ?? fail(`${name} is not set`)));
  try {
    const { server, url } = await serve(site, {});
    try {
      await (await checkRun(url, url)).close();
      if (steps) {
        await checkInView(url, url);
      }
      await checkAccessible(url);
      if (steps) {
        await checkPrint(url);
      }
      if (!firefox) {
        await checkLighthouse(url);
      }
      // A browser without DecompressionStream unpacks the page's data with
      // the inflate that the page brings: the steps show, and the run.
      for (const [what, at, origin] of [["the single file", single, single],
        ["the served page", url, url]]) {
        const bare = await open(`${at}#step=2`, origin, laptop, (page) =>
          page.evaluateOnNewDocument(() => { delete window.DecompressionStream; }));
        const position = await bare.page.$eval("#position", (e) => e.textContent);
        check(bare.state === "done" && text(bare.stdout) === "H,i, ,t,h,e,r,e,!," &&
          (!steps || position.startsWith("step 2 of")),
        `${what} without DecompressionStream: ${bare.state}, ${JSON.stringify(position)}, ${
          bare.problem}`);
        await bare.page.close();
      }
    } finally {
      server.close();
    }
    await (await checkRun(single, single)).close();
    console.log(`ok (web ${mode}): the served page and the single file`);
    if (steps && process.env.EXERCISES) {
      await checkVersions(single, single);
    }

    const disk = pathToFileURL(join(site, "index.html")).href;
    await checkFailure(disk, pathToFileURL(site).href, "the served page from disk",
      "failed", /single file, hi-there-.*\.html/);
    const whole = readFileSync(join(site, "hi-there.wasm.gz"));
    const cases = [
      ["no program", { "/hi-there.wasm.gz": null }, "failed", /HTTP 404/],
      ["a damaged program", { "/hi-there.wasm.gz": whole.subarray(0, whole.length >> 1) },
        "failed", /the program file is damaged/],
      ["a broken program", { "/hi-there.wasm.gz": gzipSync(Buffer.from("not a program")) },
        "failed", /could not be loaded/],
      ["no 'wasm-unsafe-eval'", { "/index.html": index.replace(" 'wasm-unsafe-eval'", "") },
        "failed", /forbids WebAssembly.*single file, hi-there-/],
      ["no fetch of the program", { "/index.html": index.replace("connect-src 'self'",
        "connect-src 'none'") }, "failed", /forbids it to fetch its program.*single file/],
      ["a program that stops arriving", { "/hi-there.wasm.gz": (response) => {
        response.write(whole.subarray(0, 1000)); // and no more, the connection open
      } }, "failed", /stopped arriving: no byte of it came for 10 seconds/],
      ["a program that traps", { "/hi-there.wasm.gz": program("WEB_TRAP") }, "done", /^134$/],
      ["a program that exits 1", { "/hi-there.wasm.gz": program("WEB_EXIT") }, "done", /^1$/],
    ];
    for (const [what, overrides, state, shown] of cases) {
      const { server, url } = await serve(site, overrides);
      try {
        const result = await checkFailure(url, url, what, state, shown);
        if (state === "failed") {
          check(result.problem === result.shown,
            `${what}: the step view says ${JSON.stringify(result.problem)}`);
          // In a learner's words, not a developer's.
          check(!/Failed to fetch|aborted|script-src|connect-src|wasm-eval|TypeError/i
            .test(result.shown), `${what}: the status box says ${result.shown}`);
        }
        if (what.includes("traps")) {
          check(/^hi-there: .+\n$/.test(text(result.stderr)),
            `${what}: standard error ${JSON.stringify(text(result.stderr))}`);
          check(/trapped.*SIGABRT/.test(result.meaning),
            `${what}: the status's meaning: ${JSON.stringify(result.meaning)}`);
        } else if (what.includes("exits")) {
          check(text(result.stderr) === "failing on purpose\n",
            `${what}: standard error ${JSON.stringify(text(result.stderr))}`);
        }
      } finally {
        server.close();
      }
      console.log(`ok (web ${mode}): ${what}: ${state}`);
    }
    await checkRetry(site, whole);
    await checkScriptless(site, index);
    if (steps) {
      await checkEmbedded(folder);
      await checkFirstBytes();
      await checkCutShort();
      await checkSteadyDownloads();
      await checkUnavailable();
    }
  } finally {
    await browser.close();
    await darkBrowser.close();
  }
  console.log(`ok (web ${mode})`);
}

try {
  if (mode === "size") {
    checkSize(paths[0]);
  } else if (mode === "chromium" || mode === "firefox") {
    await checkBrowser(resolve(paths[0]));
  } else {
    fail("usage: node page_test.mjs size|chromium|firefox PAGE");
  }
} catch (error) {
  console.error(`FAIL (web ${mode}): ${error instanceof Failure ? error.message : error.stack}`);
  process.exit(1); // each finally on the way has run
}
