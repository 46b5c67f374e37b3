// The page's run and its steps: the program run in the page, and every step
// reached by the keys and the buttons held to the independent gdb run.
// Each check takes the test's context (page_common.mjs's browserContext).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync, gzipSync } from "node:zlib";
import { expected, text, check, serve, treeRows } from "./page_common.mjs";
import { sentences } from "./sentence_oracle.mjs";

export async function checkRun(ctx, url, origin) {
  const { native, steps, truth, open } = ctx;
  const result = await open(url, origin);
  check(result.state === "done", `${url}: ${result.state}: ${result.shown}`);
  check(text(result.stdout) === expected, `${url}: standard output ${text(result.stdout)}`);
  check(result.displayed === (truth ? text(truth.stdout) : expected),
    `${url}: shows the run's output as ${result.displayed}`);
  check(result.stderr.length === 0, `${url}: standard error ${text(result.stderr)}`);
  check(result.status === 0 && result.shown === "0",
    `${url}: status ${result.status}, shown as ${result.shown}`);
  check(await result.page.$eval("#run-differs", (note) => note.hidden),
    `${url}: says its run differs from the recorded one`);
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
    await checkStepping(ctx, url, result.page);
    await checkControls(ctx, url, result.page);
    await checkTree(ctx, url, result.page);
  }
  return result.page;
}

// Each control by its own path, as a learner uses it: a click on each
// button (Puppeteer's, a pointer's), each key, the slider by its own keys,
// and the text size; where each goes is held to the independent run's
// frames (with every step recorded shown, one a line): Over, the next step
// in this call or an older one; Over back, the step before in this call or
// an older one; Out, the first step after this call has returned; Its
// call, the caller's step that made it.
export async function checkControls(ctx, url, page) {
  const { truth } = ctx;
  const run = truth.steps;
  const depth = run.map((step) => step.frames.length);
  const find = (from, by, fits) => {
    for (let i = from; i >= 0 && i < run.length; i += by) {
      if (fits(depth[i])) {
        return i;
      }
    }
    return null;
  };
  const goes = {
    first: () => 0, back: (i) => (i > 0 ? i - 1 : null),
    next: (i) => (i < run.length - 1 ? i + 1 : null), last: () => run.length - 1,
    over: (i) => find(i + 1, 1, (d) => d <= depth[i]),
    "over-back": (i) => find(i - 1, -1, (d) => d <= depth[i]),
    out: (i) => find(i + 1, 1, (d) => d < depth[i]),
    call: (i) => find(i - 1, -1, (d) => d < depth[i]),
  };
  const keys = { first: "Home", back: "ArrowLeft", next: "ArrowRight", last: "End",
    over: "ArrowDown", "over-back": "ArrowUp", out: "o", call: "c" };
  await page.click("#line-by-line");
  const at = () => page.$eval("#position", (e) => Number(/step (\d+)/.exec(e.textContent)[1]) - 1);
  const goTo = async (i) => {
    await page.evaluate((to) => { location.hash = `#step=${to}`; }, i + 1);
    await page.waitForFunction((to) => document.getElementById("position").textContent
      .startsWith(`step ${to} of`), {}, i + 1);
  };
  // From the first step, the deepest, one in the middle of the chain, the
  // first back in main and the last: the steps where a fault in any rule
  // shows.
  const deepest = depth.indexOf(Math.max(...depth));
  const middle = depth.findIndex((d) => d === 4);
  const back = depth.findIndex((d, i) => i > deepest && d === 1);
  for (const from of [0, middle, deepest, deepest + 1, back, run.length - 1]) {
    for (const [id, rule] of Object.entries(goes)) {
      const want = rule(from);
      await goTo(from);
      const disabled = await page.$eval(`#${id}`, (button) => button.disabled);
      check(disabled === (want === null || want === from),
        `${url}: at step ${from + 1}, ${id} is ${disabled ? "disabled" : "enabled"}`);
      if (disabled) {
        continue;
      }
      await page.click(`#${id}`);
      check(await at() === want, `${url}: ${id}, clicked at step ${from + 1}, goes to step ${
        await at() + 1}, not ${want + 1}`);
      // The same by its key, with the focus in the step view.
      await goTo(from);
      await page.focus("#stack");
      await page.keyboard.press(keys[id]);
      check(await at() === want, `${url}: ${id}'s key (${keys[id]}) at step ${from + 1} ` +
        `goes to step ${await at() + 1}, not ${want + 1}`);
    }
  }
  // The slider, by its own keys.
  await goTo(middle);
  await page.focus("#slider");
  await page.keyboard.press("ArrowRight");
  check(await at() === middle + 1, `${url}: the slider's ArrowRight at step ${middle + 1
  } goes to step ${await at() + 1}`);
  // The text size: A+ scales the step view, kept across a reload; A-
  // gives it back.
  const size = () => page.$eval("#source", (e) => parseFloat(getComputedStyle(e).fontSize));
  const before = await size();
  await page.click("#larger");
  const larger = await size();
  await page.reload();
  await page.waitForFunction(() => document.documentElement.dataset.state === "done");
  const kept = await size();
  const said = await page.$eval("#scale", (e) => e.textContent);
  await page.click("#smaller");
  check(Math.abs(larger / before - 1.15) < 0.01 && kept === larger && said === "115 %" &&
    await size() === before, `${url}: the text size ${before} px, ${larger} px after A+, ${
    kept} px (${said}) after a reload, ${await size()} px after A-`);
}

// The tree of the calls, by its own paths, every step recorded shown: at
// the last step, main's chain of ten calls of printArray, each returned; a
// click on a call shows the step where it begins, as the independent run
// has it, and leaves the page on the tree with the focus on it; in the
// tree, the arrow keys, Home and End move the focus and never the step,
// the left arrow folds a call's calls and goes from a call to the one that
// made it, the right arrow unfolds them and goes to the first; Enter and
// Space show the step where the focused call begins; one row at a time is
// in the order of Tab.
export async function checkTree(ctx, url, page) {
  const run = ctx.truth.steps;
  if (!await page.$eval("#line-by-line", (box) => box.checked)) {
    await page.click("#line-by-line");
  }
  const begins = (x) => run.findIndex((step) => step.frames[0].args.x === x);
  const state = () => page.evaluate(() => {
    const focused = document.activeElement;
    const box = focused.getBoundingClientRect();
    return { position: document.getElementById("position").textContent,
      focused: focused.closest("#calls") ? focused.querySelector(".call").textContent : null,
      inView: box.top >= 0 && box.bottom <= innerHeight,
      expanded: focused.getAttribute("aria-expanded"),
      order: document.querySelectorAll("#calls [tabindex='0']").length };
  });
  const rows = () => page.evaluate(`(${treeRows})()`);
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press("End");
  const chain = await rows();
  const want = [{ level: 1, text: "main()  ← runs now", expanded: "true" },
    ...Array.from({ length: 10 }, (_, x) => ({ level: x + 2,
      text: `printArray(str = "Hi there!", x = ${x})  returned`, expanded: x < 9 ? "true" : null }))];
  check(JSON.stringify(chain) === JSON.stringify(want),
    `${url}: at the last step the tree shows ${JSON.stringify(chain)}`);
  const call = (x) => `printArray(str = "Hi there!", x = ${x})`;
  const steps = (i) => `step ${i + 1} of ${run.length}`;
  await page.click("#calls > li:nth-child(6) .call");
  let now = await state();
  check(now.position === steps(begins(4)) && now.focused === call(4) && now.inView &&
    now.order === 1, `${url}: a click on ${call(4)} shows ${now.position} (it begins at ${
    steps(begins(4))}), focus on ${now.focused}, in view ${now.inView}, ${now.order} in Tab's order`);
  check((await rows()).length === 6, `${url}: at ${call(4)}'s first step, the tree shows ${
    (await rows()).length} calls, not main and five`);
  // Each key, where the focus goes, and whether the call there is unfolded.
  for (const [key, focused, expanded] of [["ArrowUp", call(3), "true"],
    ["Home", "main()", "true"], ["End", call(4), null], ["ArrowLeft", call(3), "true"],
    ["ArrowLeft", call(3), "false"], ["ArrowDown", call(3), "false"],
    ["ArrowRight", call(3), "true"], ["ArrowRight", call(4), null]]) {
    await page.keyboard.press(key);
    now = await state();
    check(now.position === steps(begins(4)) && now.focused === focused &&
      now.expanded === expanded, `${url}: ${key} in the tree: ${now.position}, focus on ${
      now.focused} (${now.expanded}), not on ${focused} (${expanded}) at ${steps(begins(4))}`);
  }
  check((await rows()).length === 6, `${url}: folded and unfolded, the tree shows ${
    (await rows()).length} calls`);
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("Enter");
  now = await state();
  check(now.position === steps(begins(3)) && now.focused === call(3),
    `${url}: Enter on ${call(3)} shows ${now.position}, not ${steps(begins(3))}`);
  await page.keyboard.press("Home");
  await page.keyboard.press(" ");
  now = await state();
  check(now.position === steps(0) && now.focused === "main()",
    `${url}: Space on main() shows ${now.position}, not the first step`);
}

// Stepping: the keys, the buttons, the deepest step and the last.
export async function checkStepping(ctx, url, page) {
  const { steps, truth, open, shownOn, factsOf } = ctx;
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
    run.at(-1).line}, which run next: ${endingSay}`;
  check(now.say === endingSays, `${url}: the end of main says "${now.say}", not "${
    endingSays}"`);
  // Folded: the lines after main's last call and before its last line.
  const called = run.slice(0, ending).filter((step) => step.frames.length === 1).at(-1).line;
  const fold = await page.evaluate(() => ({
    label: document.querySelector("#source .fold .text")?.textContent ?? "",
    hidden: [...document.querySelectorAll("#source li[hidden] .number")]
      .map((number) => Number(number.textContent)) }));
  const folded = Array.from({ length: run.at(-1).line - called - 1 }, (_, n) => called + 1 + n);
  check(fold.label.startsWith(`Lines ${called + 1} to ${run.at(-1).line - 1}, `) &&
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

// Where the page's run ends otherwise than the recorded one, the page says
// both and why that can be: the served page, its record made to say that
// the run ended with status 3, says so; its own, as built, says nothing
// (checkRun's page has the note hidden); nor does a run with another input.
export async function checkRunDiffers(ctx) {
  const { mode, site, open } = ctx;
  const html = readFileSync(join(site, "index.html"), "utf8");
  const packed = /id="steps">([^<]*)</.exec(html)?.[1];
  check(packed, "the served page carries no steps");
  const recorded = JSON.parse(gunzipSync(Buffer.from(packed, "base64")));
  recorded.run = { ...recorded.run, status: 3 };
  const changed = html.replace(packed, gzipSync(JSON.stringify(recorded)).toString("base64"));
  const { server, url } = await serve(site, { "/index.html": Buffer.from(changed) });
  try {
    const { page } = await open(url, url);
    const note = () => page.$eval("#run-differs", (p) => (p.hidden ? null : p.textContent));
    const said = await note();
    check(said?.startsWith(`This run ends otherwise than the recorded one, of a Debug build run ` +
      `natively: that one wrote "${expected}" and ended with status 3; this one, the ` +
      `WebAssembly build, optimised, wrote "${expected}" and ended with status 0.`) &&
      said.includes("undefined"), `a run that differs from its record says ${JSON.stringify(said)}`);
    await page.evaluate(() => {
      document.getElementById("stdin").value = "other";
      document.documentElement.dataset.state = "clicked";
      document.getElementById("again").click();
    });
    await page.waitForFunction(() => document.documentElement.dataset.state === "done");
    check(await note() === null, "a run with another input than the record's is compared");
    await page.close();
  } finally {
    server.close();
  }
  console.log(`ok (web ${mode}): a run that ends otherwise than its record says so`);
}
