// What the page's tests share: the failure that a check throws, the text
// they expect, a small server of the site with any path overridden, and the
// context of one browser's checks (browserContext).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:http";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gunzipSync, gzipSync, inflateSync } from "node:zlib";
import { packagePath, startBrowser } from "./browser.mjs";
import { debuggerRun } from "./debugger_run.mjs";
import { callsShown, cellText, sentences, shownValue } from "./sentence_oracle.mjs";

export const expected = "H,i, ,t,h,e,r,e,!,";
export const text = (array) => Buffer.from(array).toString("latin1");

// The rows that the tree of the calls shows, run in the page: each as
// {level, text (the call and what it says of it), expanded}.
export function treeRows() {
  return [...document.querySelectorAll("#calls > li")].filter((row) => !row.hidden)
    .map((row) => ({ level: Number(row.getAttribute("aria-level")),
      text: row.querySelector(".call").textContent + row.querySelector(".state").textContent,
      expanded: row.getAttribute("aria-expanded") }));
}

// A failed check throws, so that every finally on the way (the browser's
// close, a temporary folder's removal) runs before the test ends.
export class Failure extends Error {}
export function fail(message) {
  throw new Failure(message);
}
export function check(condition, message) {
  if (!condition) {
    fail(message);
  }
}

// The version of GIVEN that the list's EDITS make, and the lines that the
// page marks in it: of each edit's text, those between the lines it shares
// at its start and its end with the text it replaced (changed), and, for an
// edit that removes lines and writes none there, the line after them
// (removed); an earlier edit's lines that a later one replaces are its own.
export function editedLines(given, edits) {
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
export function pdfPages(pdf) {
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

// ---- steps ---------------------------------------------------------------

// The step at which the output first grows, and the deepest frame count.
export function shape(steps) {
  const depth = Math.max(...steps.map((step) => step.frames.length));
  const deepest = steps.findIndex((step) => step.frames.length === depth);
  const first = steps.findIndex((step) => step.output.length > 0);
  return { depth, deepest, first, output: text(steps.at(-1).output) };
}

// ---- browsers ------------------------------------------------------------

// The site over HTTP on 127.0.0.1, at a port the system picks, with any
// path's bytes overridden (null: not found; a function: it sends them, given
// the response with its head written).
export async function serve(folder, overrides, headers = {}) {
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

// The context that every check of one browser takes: its light and dark
// browsers, the page's folder and files, the independent run the steps are
// held to, the screens tried, and open(), which opens a page. Exits 77,
// skipped, where there is no such browser here.
export async function browserContext(mode, folder) {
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

  // What the step view shows now, as the checks below take it.
  const shownOn = async (page) => ({ tree: await page.evaluate(`(${treeRows})()`),
    ...await page.evaluate(() => ({
    position: document.getElementById("position").textContent,
    say: document.getElementById("say").textContent,
    current: document.querySelector("#source [aria-current=step] .number")?.textContent,
    frames: [...document.querySelectorAll("#stack > li")]
      .map((li) => li.querySelector(".call").textContent),
    numbers: [...document.querySelectorAll("#stack > li")].map((li) => li.dataset.frame),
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
    // What the step view shows, and its tree, each row's attributes in one
    // order whatever order they were set in; an emptied class list is no
    // class.
    view: document.getElementById("steps-view").innerHTML.replace(/ class=""/g, "") +
      [...document.querySelectorAll("#calls > li")].map((row) => [...row.attributes]
        .map(({ name, value }) => `${name}=${value}`).filter((a) => a !== "class=")
        .sort().join(" ") + row.innerHTML).join("\n"),
    // The source and the stack alone, which do not count the steps.
    core: ["source", "stack"].map((id) => document.getElementById(id).innerHTML)
      .join("").replace(/ class=""/g, ""),
    stream: document.getElementById("stream").textContent,
    sizes: ["stream-size", "written-size"].map((id) => document.getElementById(id).textContent),
    caption: document.querySelector("#stack .array caption")?.textContent ?? null,
    written: document.getElementById("written").textContent,
    // What is marked as changed since the step before.
    when: document.getElementById("when").textContent,
    ran: [...document.querySelectorAll("#source li.ran")].map((li) =>
      `${li.querySelector(".number").textContent}${li.querySelector(".note")?.textContent}`),
    newCall: [...document.querySelectorAll("#stack > li.fresh")].map((li) =>
      li.querySelector(".note")?.textContent ?? ""),
    freshLocals: [...document.querySelectorAll("#stack > li")].map((li) =>
      [...li.querySelectorAll(":scope > .local.fresh")].map((local) => local.textContent)),
    freshBytes: ["stream", "written"].map((id) =>
      [...document.querySelectorAll(`#${id} mark.fresh`)].map((mark) => mark.textContent)) })) });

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
      // The stream, and what has reached standard output.
      check(now.stream === text(shownOutput(i)), `${at}'s stream is ${now.stream}`);
      check(now.written === text(step.written), `${at} has written ${now.written}`);
      const bytes = (n) => `${n} byte${n === 1 ? "" : "s"}`;
      check(JSON.stringify(now.sizes) === JSON.stringify([bytes(shownOutput(i).length),
        bytes(step.written.length)]), `${at} counts the bytes as ${now.sizes}`);
      check(main.at <= declared || now.caption === `myString, ${main.myString.length} element${
        main.myString.length === 1 ? "" : "s"}`, `${at} heads myString ${now.caption}`);
      // What changed since the step before, and only that, marked: the
      // line just run, a call made since, the locals given new values,
      // the bytes added to the stream and to standard output.
      const then = run[i - 1];
      check(now.when === `Shown: the state before line ${step.line} runs${
        then ? `; marked, what changed since step ${i}` : ""}.`, `${at} says "${now.when}"`);
      const ran = then && then.line !== step.line ? [`${then.line}  \u2190 just ran`] : [];
      check(JSON.stringify(now.ran) === JSON.stringify(ran),
        `${at} marks ${JSON.stringify(now.ran)} as just run, not ${JSON.stringify(ran)}`);
      const made = then && step.frames.length > then.frames.length ? ["a new call"] : [];
      check(JSON.stringify(now.newCall) === JSON.stringify(made),
        `${at} marks ${JSON.stringify(now.newCall)} as new calls, not ${JSON.stringify(made)}`);
      const changed = step.frames.map((frame, n) => {
        const old = then?.frames[then.frames.length - step.frames.length + n];
        return old?.function !== frame.function ? [] : locals[n].filter((_, k) => {
          const name = Object.keys(frame.locals ?? {})[k];
          return JSON.stringify(frame.locals[name]) !== JSON.stringify(old.locals?.[name]);
        });
      });
      check(JSON.stringify(now.freshLocals) === JSON.stringify(changed),
        `${at} marks the locals ${JSON.stringify(now.freshLocals)} as changed, not ${
          JSON.stringify(changed)}`);
      const added = [[shownOutput(i), then && shownOutput(i - 1)],
        [step.written, then?.written]].map(([bytes, old]) => (old && bytes.length > old.length &&
          old.every((byte, k) => bytes[k] === byte) ? [text(bytes.slice(old.length))] : []));
      check(JSON.stringify(now.freshBytes) === JSON.stringify(added),
        `${at} marks ${JSON.stringify(now.freshBytes)} as just added, not ${
          JSON.stringify(added)}`);
      // The tree of the calls, as the run went to this step.
      const tree = callsShown(run, i);
      check(JSON.stringify(now.tree) === JSON.stringify(tree),
        `${at}'s tree of the calls shows ${JSON.stringify(now.tree)}, not ${
          JSON.stringify(tree)}`);
      // What the step says, whole, as the oracle has it from the run.
      const says = `Step ${i + 1} of ${run.length}, line ${step.line}, which runs next: ${
        say[i]}`;
      check(now.say === says, `${at} says "${now.say}", not "${says}"`);
    };
  };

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

  const index = readFileSync(join(site, "index.html"), "utf8");
  const program = (name) => gzipSync(readFileSync(process.env[name] ?? fail(`${name} is not set`)));
  return { mode, firefox, browser, darkBrowser, site, folder, native, single, axe, steps, truth,
    laptop, phones, sideways, desktops, open, shownOn, factsOf, axeViolations, frameOf, index,
    program };
}
