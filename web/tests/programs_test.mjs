// Checks the recorder and the page on other programs than main.cpp: each
// small program of web/programs/, recorded and made a page by the build as a
// teacher's own program is, held to an independent gdb run of the same Debug
// build (stopped, as the record is, at its 2,000 steps) and to a native run.
//
//   usage: node programs_test.mjs steps|pages GDB FOLDER NAME...
//
// FOLDER holds, for each NAME, NAME-host-debug, NAME.json (the steps),
// NAME.run.json (how the run ended) and NAME/NAME.html (the page).
//
// steps: every recorded step, field by field, is the independent run's: the
// line; each frame's function, call number, arguments (pointers as the place
// they point at), the line it returns to, its locals (not set yet until
// their line has run), its char arrays and where its char pointers point;
// the value a call returns; an if's or a while's test; the stream and what
// reached standard output. The run ends as the native run does: its status,
// or the signal that killed it, and its output.
//
// pages: in Chromium, each page, at most 400 KB, carries the recorded steps,
// runs the program as a native run does, and at every step shows what the
// independent run has: the line, the frames, their arguments, locals,
// arrays (their indices, values and the pointers at them) and the lines they
// return to, the callers' lines, the stream and what reached standard
// output, and the step's sentence, whole, as the sentence oracle makes it.
//
// Exit status: 0 passed, 1 failed, 77 skipped (pages: no Chromium here).
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { constants } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startBrowser } from "./browser.mjs";
import { debuggerRun } from "./debugger_run.mjs";
import { treeRows } from "./page_common.mjs";
import { callsShown, cellText, sentences, shownValue } from "./sentence_oracle.mjs";

const [mode, gdb, folder, ...names] = process.argv.slice(2);
// The programs whose WebAssembly run ends otherwise than their Debug build's
// native run: past_end, whose read past its array's end the optimiser
// takes as leave to do anything.
const differing = new Set(["past_end"]);
// The most steps a run is recorded for.
const limit = 2000;
let failed = 0;
const fail = (message) => {
  console.error(`FAIL (web programs ${mode}): ${message}`);
  failed++;
};
const text = (bytes) => Buffer.from(bytes).toString("latin1");
const many = (n, word) => `${n} ${word}${n === 1 ? "" : "s"}`;

// What a program's native run did: its status (128 + N for signal N, as a
// shell says it), the signal's name, and its standard output.
function nativeRun(program, input) {
  const ran = spawnSync(program, [], { input, maxBuffer: 1 << 24 });
  return { status: ran.signal ? 128 + constants.signals[ran.signal] : ran.status,
    signal: ran.signal, stdout: text(ran.stdout) };
}

// ---- steps ---------------------------------------------------------------

const frameFacts = (frame) => JSON.stringify({ function: frame.function, call: frame.call,
  number: frame.number, args: frame.args, line: frame.line, locals: frame.locals,
  arrays: frame.arrays,
  points: frame.points });
const stepFacts = (step) => JSON.stringify({ line: step.line, returns: step.returns,
  condition: step.condition, output: step.output, written: step.written,
  globals: step.globals, heap: step.heap, deleted: step.deleted, read: step.read,
  ended: step["input ended"], folded: step.folded, outside: step["out of bounds"],
  frames: step.frames.map(frameFacts) });

function checkSteps(name, recorded, ended, truth, native) {
  if (recorded.length !== truth.steps.length) {
    fail(`${name}: ${recorded.length} steps recorded, where gdb steps ${truth.steps.length}`);
  }
  const differs = recorded.findIndex((step, i) =>
    !truth.steps[i] || stepFacts(step) !== stepFacts(truth.steps[i]));
  if (differs >= 0) {
    fail(`${name}: step ${differs + 1} is recorded as ${stepFacts(recorded[differs])}, ` +
      `where gdb has ${truth.steps[differs] && stepFacts(truth.steps[differs])}`);
  }
  const last = recorded.at(-1);
  if (ended.stopped === "step limit") {
    // Stopped short: what it had put into the stream is how the native
    // run's output starts.
    // And run on past it, unrecorded, it ends as a native run does.
    // (What a signal kills leaves in the stream never reaches the output.)
    const then = ended.then ?? {};
    if (recorded.length !== limit || ended.steps !== limit ||
        !native.stdout.startsWith(text(then.signal ? last.written : last.output)) ||
        then.status !== native.status ||
        (then.signal ?? null) !== native.signal) {
      fail(`${name}: stopped at ${ended.steps} steps, ${recorded.length} recorded, having ` +
        `put ${JSON.stringify(text(last.output))} into the stream, then ${JSON.stringify(then)}, ` +
        `where a native run ends with ${native.status} (${native.signal})`);
    }
    return;
  }
  if (JSON.stringify(ended.input) !== JSON.stringify(truth.input)) {
    fail(`${name}: recorded ${JSON.stringify(ended.input)} as its input, where it reads ` +
      `${JSON.stringify(truth.input)}`);
  }
  if (ended["never deleted"] !== truth.neverDeleted) {
    fail(`${name}: recorded ${ended["never deleted"]} objects made with new as never ` +
      `deleted, where gdb's run has ${truth.neverDeleted}`);
  }
  // What reached standard output by the run's end, as the recorder read it
  // then.
  const out = ended.stdout ? text(ended.stdout) : null;
  if (ended.status !== native.status || (ended.signal ?? null) !== native.signal ||
      (truth.signal ?? null) !== native.signal ||
      (!native.signal && truth.status !== native.status) || out !== native.stdout) {
    fail(`${name}: recorded ${JSON.stringify(ended)} and output ${JSON.stringify(out)}; ` +
      `gdb's run ${truth.status} (${truth.signal}), a native run ${native.status} ` +
      `(${native.signal}) and ${JSON.stringify(native.stdout)}`);
  }
}

// ---- pages ---------------------------------------------------------------

// What the step view shows at each of COUNT steps, from the one shown now,
// Next clicked between them: taken in the page, a batch at a time; with
// the rows of its tree of the calls at those of TREES (from 0, in the batch).
const shownOn = (page, count, trees = []) => page.evaluate(`(${(steps, withTree, rowsOf) => {
  const cellsOf = (table) => ({
    caption: table.querySelector("caption").textContent,
    rows: [...table.querySelectorAll("tr")]
      .map((tr) => [...tr.querySelectorAll("th, td")].map((cell) => cell.textContent)),
    marked: table.querySelector("tr:nth-of-type(2) td.marked")?.getAttribute("aria-label")
      ?? null,
  });
  // A variable, a member or an object as drawn: its table, its members, or
  // its text.
  const described = (view) => {
    const table = view.querySelector(":scope > .array table");
    if (table) {
      return cellsOf(table);
    }
    const struct = view.querySelector(":scope > .struct");
    return struct ? { struct: struct.textContent,
      members: [...view.querySelectorAll(":scope > .member")].map(described) }
      : view.textContent;
  };
  const boxed = (id) => (document.getElementById(`${id}-box`).hidden ? null
    : [...document.getElementById(id).children].map(described));
  const shown = () => {
    const frames = [...document.querySelectorAll("#stack > li:not(.folded)")];
    return {
      position: document.getElementById("position").textContent,
      say: document.getElementById("say").textContent,
      current: document.querySelector("#source [aria-current=step] .number")?.textContent,
      numbers: frames.map((li) => li.dataset.frame),
      folded: document.querySelector("#stack > li.folded")?.textContent ?? null,
      calls: frames.map((li) => li.querySelector(".call").textContent),
      returns: frames.map((li) => li.querySelector(".returns").textContent),
      locals: frames.map((li) => [...li.querySelectorAll(":scope > .local")].map(described)),
      globals: boxed("globals"),
      heap: boxed("heap"),
      arrays: frames.map((li) => [...li.querySelectorAll(":scope > .array")].map((array) =>
        (array.querySelector("table") ? cellsOf(array.querySelector("table"))
          : array.textContent))),
      points: frames.map((li) => [...li.querySelectorAll(".points")].map((p) => p.textContent)),
      waiting: [...document.querySelectorAll("#source li.waiting .number")]
        .map((number) => number.textContent),
      stream: document.getElementById("stream").textContent,
      written: document.getElementById("written").textContent,
      sizes: ["stream-size", "written-size"]
        .map((id) => document.getElementById(id).textContent),
    };
  };
  const taken = [];
  for (let i = 0; i < steps; i++) {
    if (i > 0) {
      document.getElementById("next").click();
    }
    taken.push({ ...shown(), ...(withTree.includes(i) ? { tree: rowsOf() } : {}) });
  }
  return taken;
}})(${count}, ${JSON.stringify(trees)}, ${treeRows})`);

// What step I of RUN must show, from the independent run alone.
function expectedAt(run, i, say) {
  const step = run[i];
  const { frames } = step;
  // The element the newest frame reads: its one char pointer P, into an
  // array, at its one integer argument I, P[I].
  const top = frames[0];
  const pointers = Object.entries(top.points ?? {});
  const integers = Object.entries(top.args).filter(([, v]) => Number.isInteger(v));
  const reads = pointers.length === 1 && integers.length === 1 ? {
    array: pointers[0][1].array, at: pointers[0][1].index + integers[0][1],
    as: `${pointers[0][0]}[${integers[0][0]}]` } : null;
  // What an array's caption says after its name.
  const sized = (value, count) => {
    const size = many(value?.of ?? count, "element");
    const part = value?.of ? `, the first ${count} shown` : "";
    return value?.type ? `a ${value.type} of ${size}${part}` : `${size}${part}`;
  };
  const table = (name, cells, arrows, marked, value = null) => ({
    caption: `${name}, ${sized(value, cells.length)}`,
    rows: [["index", ...cells.map((_, n) => String(n))],
      [arrows ? "value" : "char", ...cells],
      ...(arrows?.size ? [["pointers", ...cells.map((_, n) => arrows.get(n) ?? "")]] : [])],
    marked,
  });
  // The pointers of any frame at the elements of frame K's array NAME.
  const arrowsAt = (k, name) => {
    const arrows = new Map();
    frames.forEach((frame, n) => {
      for (const [from, value] of [...Object.entries(frame.args),
        ...Object.entries(frame.locals ?? {})]) {
        const to = value?.pointer;
        if (to?.array === name && to.frame === k) {
          const was = arrows.get(to.index);
          arrows.set(to.index, `${was ? `${was} ` : ""}\u2191 ${from} in #${n}`);
        }
      }
    });
    return arrows;
  };
  // A variable (of frame K, or null), a member or an object, as drawn: an
  // array as its table (a 2-D one by rows), a struct as its members, each
  // drawn so, anything else as its text.
  const drawn = (name, value, k, kind = "local") => {
    if (value === null) {
      return `${name}: not set yet`;
    }
    const cells = value.array;
    if (Array.isArray(cells) && cells.length > 0 && cells.every((cell) => cell?.array)) {
      return { caption: `${name}, ${sized(value, cells.length)} (rows)`,
        rows: [["index", ...cells[0].array.map((_, n) => String(n))],
          ...cells.map((row, r) => [String(r), ...row.array.map((v) => shownValue(v, frames))])],
        marked: null };
    }
    if (Array.isArray(cells)) {
      return table(name, cells.map((v) => shownValue(v, frames)),
        k === null ? new Map() : arrowsAt(k, name), null, value);
    }
    if (value.members) {
      return { struct: kind === "object" ? `${name}:` : `${name}, a ${value.struct}:`,
        members: Object.entries(value.members).map(([member, v]) =>
          drawn(member, v, null, "member")) };
    }
    return `${name} = ${shownValue(value, frames)}`;
  };
  const bytes = (n) => many(n, "byte");
  return {
    position: `step ${i + 1} of ${run.length}`,
    say: `Step ${i + 1} of ${run.length}, line ${step.line}, which runs next: ${say[i]}`,
    current: String(step.line),
    numbers: frames.map((frame, n) => String(frame.number ?? n)),
    folded: step.folded ? `${many(step.folded.frames, "more frame")} like these, #${
      step.folded.at} to #${step.folded.at + step.folded.frames - 1}, folded here` : null,
    calls: frames.map((frame) => `${frame.function}(${Object.entries(frame.args)
      .map(([name, value]) => `${name} = ${shownValue(value, frames)}`).join(", ")})`),
    returns: frames.map((frame) => (frame.line === null
      ? "called by the C library's start-up code" : `returns to line ${frame.line}, in its caller`)),
    locals: frames.map((frame, k) => Object.entries(frame.locals ?? {})
      .map(([name, value]) => drawn(name, value, k))),
    globals: step.globals ? Object.entries(step.globals)
      .map(([name, value]) => drawn(name, value, null)) : null,
    heap: step.heap ? [...step.heap.map(({ name, value }) => drawn(name, value, null, "object")),
      ...(step["heap cut"] ? [`The first ${step.heap.length} objects reached are shown; ` +
        "there are more."] : [])] : null,
    arrays: frames.map((frame) => Object.entries(frame.arrays ?? {}).map(([name, codes]) => {
      if (codes === null) {
        return `${name}: not set yet`;
      }
      const chars = codes.map(cellText);
      const marked = reads?.array === name && reads.at < codes.length
        ? `${chars[reads.at]}, ${reads.as}` : null;
      return table(name, chars, null, marked);
    })),
    points: frames.map((frame) => Object.entries(frame.points ?? {}).map(([name, to]) => {
      const where = `${name} \u2192 ${to.array}${to.index ? `[${to.index}]` : ""}`;
      const own = Object.entries(frame.points);
      const ints = Object.entries(frame.args).filter(([, v]) => Number.isInteger(v));
      if (own.length !== 1 || ints.length !== 1) {
        return where;
      }
      const at = to.index + ints[0][1];
      const size = frames.find((f) => f.arrays?.[to.array])?.arrays[to.array]?.length;
      return `${where}: ${name}[${ints[0][0]}] ${size !== undefined && at >= size
        ? `is past the end of ${to.array}, which has ${many(size, "element")}`
        : `is ${to.array}[${at}]`}`;
    })),
    waiting: [...new Set(frames.map((f) => f.line).filter((l) => l !== null))]
      .sort((a, b) => a - b).map(String),
    stream: text(step.output),
    written: text(step.written),
    sizes: [bytes(step.output.length), bytes(step.written.length)],
  };
}

async function checkPage(browser, name, recorded, ended, truth, native) {
  const file = join(folder, name, `${name}.html`);
  const size = statSync(file).size;
  if (size > 400_000) {
    fail(`${name}: its page is ${size} bytes, over 400 KB`);
  }
  const page = await browser.newPage();
  try {
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(
      () => ["done", "failed"].includes(document.documentElement.dataset.state),
      { timeout: 60_000 });
    const state = await page.evaluate(() => ({
      state: document.documentElement.dataset.state,
      problem: document.getElementById("problem").textContent,
      steps: JSON.stringify(window.hiThere.steps),
      stdout: window.hiThere.stdout, status: window.hiThere.status }));
    if (state.state !== "done") {
      fail(`${name}: the page ${state.state}: ${state.problem}`);
      return;
    }
    if (state.steps !== JSON.stringify(recorded)) {
      fail(`${name}: window.hiThere.steps are not the recorded steps`);
    }
    // The page's run, of the WebAssembly build, is the native run's, and
    // the page says nothing of a difference; but where the program's end
    // depends on the stack's size (a deep recursion), it differs, and the
    // page says so.
    const differs = text(state.stdout) !== native.stdout || state.status !== native.status;
    const note = await page.$eval("#run-differs", (p) => (p.hidden ? null : p.textContent));
    if (differs !== differing.has(name) || (note !== null) !== differs ||
        (note !== null && !note.includes(`ended with status ${native.status}; this one`))) {
      fail(`${name}: the page's run wrote ${JSON.stringify(text(state.stdout).slice(0, 80))} ` +
        `with status ${state.status}; a native run ${JSON.stringify(native.stdout.slice(0, 80))} ` +
        `with ${native.status}; the page says ${JSON.stringify(note)}`);
    }
    const source = readFileSync(new URL(`../programs/${name}.cpp`, import.meta.url), "utf8");
    const end = ended.stopped === "step limit" ? ended
      : { ...(native.signal ? { signal: native.signal } : {}), status: native.status,
        ...(truth.neverDeleted === undefined ? {} : { "never deleted": truth.neverDeleted }),
        ...(truth.input ? { input: truth.input } : {}) };
    const { say, ending, endingSay } = sentences(truth.steps, source, end,
      (i) => truth.steps[i].output);
    // The end of main, from the first step back in main alone, is one step
    // where the independent run has one: the last, saying what it does.
    const offered = await page.$eval("#line-by-line-row", (row) => !row.hidden);
    if (offered !== ending >= 0) {
      fail(`${name}: the end of main is ${offered ? "" : "not "}offered as one step, where ` +
        `the run's ${ending >= 0 ? `begins at step ${ending + 1}` : "is not there"}`);
      return;
    }
    if (ending >= 0) {
      await page.keyboard.press("End");
      const [last] = await shownOn(page, 1);
      const endingSays = `Step ${ending + 1} of ${ending + 1}, lines ${
        truth.steps[ending].line} to ${truth.steps.at(-1).line}, which run next: ${endingSay}`;
      if (last.position !== `step ${ending + 1} of ${ending + 1}` || last.say !== endingSays) {
        fail(`${name}: with the end of main as one step, its last shows ${last.position}: ` +
          `${last.say}\nwhere the run has step ${ending + 1} of ${ending + 1}: ${endingSays}`);
        return;
      }
    }
    // Every step recorded, the end of main line by line too.
    if (offered) {
      await page.click("#line-by-line");
    }
    await page.keyboard.press("Home");
    // The tree of the calls at every step, or, in a run of hundreds of
    // calls, at every hundredth and the last.
    const calls = new Set(truth.steps.flatMap((step) => step.frames.map((f) => f.call))).size;
    const treeAt = (i) => calls <= 100 || i % 100 === 0 || i === truth.steps.length - 1;
    const batch = 200;
    let last = null;
    for (let from = 0; from < truth.steps.length; from += batch) {
      if (from > 0) {
        await page.click("#next");
      }
      const count = Math.min(batch, truth.steps.length - from);
      const shots = await shownOn(page, count, Array.from({ length: count }, (_, n) => n)
        .filter((n) => treeAt(from + n)));
      for (const [n, shot] of shots.entries()) {
        const now = JSON.stringify(shot);
        const want = JSON.stringify({ ...expectedAt(truth.steps, from + n, say),
          ...(treeAt(from + n) ? { tree: callsShown(truth.steps, from + n) } : {}) });
        if (now !== want) {
          fail(`${name}: step ${from + n + 1} shows\n  ${now}\nwhere the run has\n  ${want}`);
          return;
        }
        last = shot;
      }
    }
    // Two recursions' trees, as their programs are written: fibonacci(4)'s
    // nine calls under main, four levels of them; move's fifteen, for three
    // discs and a base case of none.
    const shape = { fibonacci: [10, 5], hanoi: [16, 5] }[name];
    const levels = last.tree.map((row) => row.level);
    if (shape && (levels.length !== shape[0] || Math.max(...levels) !== shape[1])) {
      fail(`${name}: its tree has ${levels.length} calls, ${Math.max(...levels)} levels deep`);
    }
    console.log(`ok (web programs pages): ${name}, ${truth.steps.length} steps, ${size} bytes`);
  } finally {
    await page.close();
  }
}

// ---- main ----------------------------------------------------------------

if (!["steps", "pages"].includes(mode) || !gdb || !folder || names.length === 0) {
  console.error("usage: node programs_test.mjs steps|pages GDB FOLDER NAME...");
  process.exit(2);
}
let browser = null;
if (mode === "pages") {
  browser = await startBrowser("chromium");
  if (!browser) {
    console.log("SKIP (web programs pages): no chromium here");
    process.exit(77);
  }
}
try {
  for (const name of names) {
    const program = join(folder, `${name}-host-debug`);
    const recorded = JSON.parse(readFileSync(join(folder, `${name}.json`), "utf8"));
    const ended = JSON.parse(readFileSync(join(folder, `${name}.run.json`), "utf8"));
    // NAME.input, beside NAME.cpp, where there is one, is its standard input.
    const inputFile = fileURLToPath(new URL(`../programs/${name}.input`, import.meta.url));
    const input = existsSync(inputFile) ? readFileSync(inputFile) : Buffer.alloc(0);
    const truth = await debuggerRun(gdb, program, { limit,
      ...(existsSync(inputFile) ? { input: inputFile } : {}) });
    truth.input = existsSync(inputFile) ? [...input] : undefined;
    const native = nativeRun(program, input);
    if (mode === "steps") {
      checkSteps(name, recorded, ended, truth, native);
      console.log(`ok (web programs steps): ${name}, ${recorded.length} steps`);
    } else {
      await checkPage(browser, name, recorded, ended, truth, native);
    }
  }
} finally {
  await browser?.close();
}
process.exit(failed ? 1 : 0);
