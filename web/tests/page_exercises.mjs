// The exercises on the page: each exercise's version held to its own build and
// its answer, each prediction asked first, and one not available left out.
// Each check takes the test's context (page_common.mjs's browserContext).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync, gzipSync } from "node:zlib";
import { debuggerRun } from "./debugger_run.mjs";
import { text, check, editedLines, serve } from "./page_common.mjs";

// The exercises' versions: each the lesson's edit, recorded from its own
// build; its output and status those of a native run of the same source,
// built here, and the lesson's answer; the one that must not build, the
// compiler's refusal; the one without a base case, stopped past the end
// with none of the bytes read there. #exercise=K&step=N opens at it, and
// axe finds nothing at every size at the first and the deepest step.
export async function checkVersions(ctx, url, origin) {
  const { mode, browser, darkBrowser, native, axe, steps, laptop, phones, open,
    axeViolations } = ctx;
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
      await checkVersionSteps(ctx, page, url, version, answer, status);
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
  // Its compiler's message, wrapped, on a phone too, and the line of its
  // first error marked in the listing.
  const refusal = versions.find((v) => v.exercise === "5b").message;
  const errorLine = /:(\d+):\d+: error/.exec(refusal)?.[1];
  const noteOf = (page) => page.evaluate(() => {
    const pre = document.querySelector("#version-note pre.compiler");
    return { message: pre?.textContent, wraps: pre && pre.scrollWidth <= pre.clientWidth,
      marked: [...document.querySelectorAll("#source li.error-line")]
        .map((li) => li.querySelector(".number").textContent),
      shown: ["first", "back", "next", "last", "slider", "position", "say"]
        .filter((id) => document.getElementById(id).checkVisibility()) };
  });
  const note = await noteOf(refused.page);
  check(note.message === refusal && note.wraps && errorLine &&
    JSON.stringify(note.marked) === JSON.stringify([errorLine]) &&
    note.shown.length === 0 && errors.length === 0,
  `${base}#exercise=5b shows ${JSON.stringify(note)}, errors ${JSON.stringify(errors)}`);
  await refused.page.close();
  const onPhone = await open(`${base}#exercise=5b&step=1`, origin, phones[1]);
  const phoneNote = await noteOf(onPhone.page);
  check(phoneNote.wraps && JSON.stringify(phoneNote.marked) === JSON.stringify([errorLine]),
    `${base}#exercise=5b at ${phones[1].width} px shows ${JSON.stringify(phoneNote)}`);
  await onPhone.page.close();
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
  await checkPredictions(ctx, url, origin, listed, all);
  console.log(`ok (web ${mode}): ${versions.length} exercises' versions at ${url}`);
}

// Each exercise asks first (its right choice is held to its answer by
// exercise.predictions): its question, with its outcome and its run
// hidden, no steps, and, where its edits are the answer or it has none,
// the program as given. A wrong choice says why, as the list has it, and
// keeps asking; the right one shows
// the outcome and the version's listing, names a step in the address and
// moves the focus to Next. For a prediction about the program, the step
// shown has the answer's frames. Each exercise chosen from the list is a
// history entry: Back returns to the one before. An outcome shown is kept
// for the next visit, and "Ask me again" asks again. A link to an exercise,
// opened on a phone, has its question in view. (Opened before the list's
// page, the phones' pages left Chromium 156 unable to open the page after
// it: "Session with given id not found".)
export async function checkPredictions(ctx, url, origin, listed, all) {
  const { laptop, phones, sideways, open } = ctx;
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
    // The output's, the stack's and the tree's headings, shown only with a
    // step.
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
    // Each wrong choice says why it is wrong, where the list says, and
    // keeps asking; the last one checked keeps the focus.
    for (const [n, choice] of choices.entries()) {
      if (n === right) {
        continue;
      }
      await choose(page, choice);
      shown = await seen(page);
      const wrong = exercise.predict.wrong?.[n];
      const says = `Not that one${wrong ? `: ${wrong}` : "."} Think again, or show the outcome.`;
      check(shown.asking && shown.verdict === says && !shown.note.includes(why),
        `${at}: the wrong choice ${JSON.stringify(choice)} says ${JSON.stringify(shown.verdict)
        }, not ${JSON.stringify(says)}`);
    }
    await choose(page, choices[(right + 1) % choices.length]);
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
      shown.stepping === stepping && shown.headings === (stepping ? 4 : 1) &&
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
          (n === 0 ? frames.say.includes(`, line ${line}, which runs next:`)
            : frames.stack[n - 1].includes(`returns to line ${line},`));
      }), `${at}: the step shown has ${JSON.stringify(frames)}, not ${exercise.answer.frames}`);
    }
    // The outcome shown is kept: the exercise's link, opened anew, shows
    // it, and the list marks it (checked for the first; the lesson's list
    // is the same for each). "Ask me again" asks again, with the focus on
    // the first choice, and that is kept too, for the checks after these.
    const option = (on) => on.$eval(`#exercise option[value="${exercise.number}"]`,
      (item) => item.textContent);
    if (i === 0) {
      const later = await open(at, origin);
      const then = await seen(later.page);
      check(!then.asking && then.note.includes(why) &&
        await option(later.page) === `${exercise.number}. ${exercise.title} (outcome shown)`,
      `${at}, opened again after its outcome was shown: ${JSON.stringify(then)}, listed as ${
        await option(later.page)}`);
      await later.page.close();
    }
    await page.click("#version-note .again");
    shown = await seen(page);
    check(shown.asking && !shown.note.includes(why) && !shown.stepping &&
      shown.hash === `#exercise=${exercise.number}` &&
      await page.evaluate(() => document.activeElement.name) === "prediction" &&
      await option(page) === `${exercise.number}. ${exercise.title}`,
    `${at}: "Ask me again" shows ${JSON.stringify(shown)}, listed as ${await option(page)}`);
    await page.close();
    if (i === 0) {
      const later = await open(at, origin);
      check((await seen(later.page)).asking, `${at}, asked again, then opened again, ` +
        `shows ${JSON.stringify(await seen(later.page))}`);
      await later.page.close();
    }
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
    // The question's group is heard with its task.
    const described = await page.$eval(".predict", (group) =>
      document.getElementById(group.getAttribute("aria-describedby") ?? "")?.textContent);
    check(described?.startsWith(`Exercise ${number}, `),
      `${base}: exercise ${number}'s question is described by ${JSON.stringify(described)}`);
  }
  for (const number of [numbers[0], ""]) {
    await page.evaluate(() => history.back());
    await page.waitForFunction((k) => document.getElementById("exercise").value === k &&
      (k === "") === document.getElementById("version-note").hidden, {}, number);
  }
  // By its keys: the arrows browse the list without choosing (no entry,
  // the focus kept, the program as given still shown), Escape puts back
  // the one shown, and Enter chooses the one browsed to.
  const listState = () => page.evaluate(() => ({
    value: document.getElementById("exercise").value, hash: location.hash,
    entries: history.length, focus: document.activeElement.id,
    shown: !document.getElementById("version-note").hidden }));
  await page.focus("#exercise");
  const unbrowsed = await listState();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  const browsed = await listState();
  check(browsed.value === numbers[1] && browsed.hash === unbrowsed.hash &&
    browsed.entries === unbrowsed.entries && browsed.focus === "exercise" && !browsed.shown,
  `${base}: the list's arrow keys choose: ${JSON.stringify([unbrowsed, browsed])}`);
  await page.keyboard.press("Escape");
  const escaped = await listState();
  check(escaped.value === "" && !escaped.shown, `${base}: Escape in the list leaves ${
    JSON.stringify(escaped)}`);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  const entered = await seen(page);
  check(entered.asking && entered.hash === `#exercise=${numbers[0]}` &&
    (await page.evaluate(() => document.activeElement.name)) === "prediction",
  `${base}: Enter in the list shows ${JSON.stringify(entered)}`);
  await page.close();
  // Its outcome shown without a prediction, the last exercise's step is in
  // view: the marked line and the newest frame, inside the window.
  const last = listed.at(-1).number;
  const { page: shownPage } = await open(`${base}#exercise=${last}`, origin);
  await shownPage.evaluate(() => [...document.querySelectorAll("#version-note button")]
    .find((b) => /without checking/.test(b.textContent)).click());
  await shownPage.waitForFunction(() => document.querySelector("#source .current") !== null);
  const boxes = await shownPage.evaluate(() => ["#source .current", "#stack > li"].map((s) => {
    const { top, bottom } = document.querySelector(s).getBoundingClientRect();
    return [Math.round(top), Math.round(bottom)];
  }));
  check(boxes.every(([top, bottom]) => top >= 0 && bottom <= laptop.height),
    `${base}#exercise=${last}, shown without checking, puts the marked line and the newest ` +
    `frame at ${JSON.stringify(boxes)}, in a window ${laptop.height} px high`);
  await shownPage.click("#version-note .again"); // asked again, on the next visit too
  await shownPage.close();
  // A link to each exercise, opened on a phone, upright or sideways, where
  // its question comes below the listing: the focus on its first choice,
  // and the task, the question's heading and that choice in view.
  for (const [size, exercise] of [...phones, ...sideways].flatMap((one) =>
    listed.map((item) => [one, item]))) {
    const at = `${base}#exercise=${exercise.number}`;
    const { page } = await open(at, origin, size);
    const question = await page.evaluate(() => {
      const box = (item) => {
        const { top, bottom } = item?.getBoundingClientRect() ?? { top: -1, bottom: -1 };
        return { top, bottom };
      };
      const focused = document.activeElement;
      return { focus: focused.name, heading: box(document.querySelector("#version-note legend")),
        task: box(document.getElementById("task")),
        choice: box(focused), first: focused === document.querySelector("#version-note input") };
    });
    check(question.focus === "prediction" && question.first && question.task.top >= 0 &&
      question.heading.top >= 0 &&
      question.choice.bottom <= size.height, `${at} at ${size.width}×${size.height}: ${
      JSON.stringify(question)}`);
    await page.close();
  }
}

// Every step of an exercise's version, line by line, held to an
// independent run of its own Debug build (stopped after as many steps as
// the page has, for the one that would run on past its array's end).
export async function checkVersionSteps(ctx, page, url, version, answer, status) {
  const { native, steps, shownOn, factsOf } = ctx;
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

// An exercise that is not available for the program (its edits do not
// apply) cannot be chosen: the served page with one of its exercises made
// so has that choice disabled in the list, named as not available, and its
// address opens the program as given, asking nothing, and saying so; the
// address of an exercise the page lacks says that too.
export async function checkUnavailable(ctx) {
  const { mode, site, open } = ctx;
  const html = readFileSync(join(site, "index.html"), "utf8");
  const packed = /id="versions">([^<]*)</.exec(html)?.[1];
  check(packed, "the served page carries no exercises' versions");
  const versions = JSON.parse(gunzipSync(Buffer.from(packed, "base64")));
  const gone = versions.find((version) => version.available && version.source !== null);
  // As the build makes one whose edits do not apply: named with the file.
  gone.available = false;
  gone.program = "main.cpp";
  const changed = html.replace(packed, gzipSync(JSON.stringify(versions)).toString("base64"));
  const { server, url } = await serve(site, { "/index.html": Buffer.from(changed) });
  try {
    const { page } = await open(`${url}#exercise=${gone.exercise}`, url);
    const shownOf = (number) => page.evaluate((wanted) => ({
      disabled: [...document.querySelectorAll("#exercise option")]
        .find((option) => option.value === wanted)?.disabled,
      label: [...document.querySelectorAll("#exercise option")]
        .find((option) => option.value === wanted)?.textContent,
      value: document.getElementById("exercise").value,
      asking: document.querySelector("#version-note .predict") !== null,
      note: document.getElementById("version-note").hidden ? null
        : document.getElementById("version-note").textContent,
    }), number);
    const shown = await shownOf(gone.exercise);
    check(shown.disabled === true && shown.value === "" && !shown.asking &&
      shown.label === `${gone.exercise}. ${gone.title} (not available for this ${gone.program})` &&
      shown.note?.startsWith(`Exercise ${gone.exercise}, ${gone.title}, is not available ` +
        "for this main.cpp: its edits do not apply to it."),
    `#exercise=${gone.exercise}, not available: ${JSON.stringify(shown)}`);
    await page.evaluate(() => { location.hash = "#exercise=99"; });
    await page.waitForFunction(() => /no exercise 99/.test(
      document.getElementById("version-note").textContent));
    const lacking = await shownOf("99");
    check(lacking.value === "" && !lacking.asking && lacking.note.startsWith(
      `This page has no exercise 99; its exercises are ${versions.map((v) => v.exercise)
        .join(", ")}.`), `#exercise=99: ${JSON.stringify(lacking)}`);
    await page.close();
  } finally {
    server.close();
  }
  console.log(`ok (web ${mode}): an exercise not available cannot be chosen, and one not ` +
    "available or not there is said");
}
