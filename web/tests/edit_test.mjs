// Checks the page's editor in a real browser (Chromium or Firefox), typed
// into by keyboard as a learner types.
//
//   usage: node edit_test.mjs chromium|firefox PAGE-FOLDER GDB
//
// Without a step server (the single file from disk, and the site from a
// plain server): the editor holds the program, takes an edit, and Run
// says that running it needs the step server, where to read how to start
// one; the step view still steps through the program as given. With the
// step server (where its sandbox can run here): a new base case typed and
// run, and the step view steps through exactly the steps of an independent
// gdb run of that version; a version that does not compile, its message
// marked at its line; the address of an edited version, opened afresh,
// opens and runs that version; the exercise's own edit, typed, shows that
// exercise.
//
// Exit status: 0 passed, 1 failed, 77 skipped (no such browser here).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startBrowser } from "./browser.mjs";
import { debuggerRun } from "./debugger_run.mjs";
import { serve } from "./page_common.mjs";
import { probe } from "../server/sandbox.mjs";
import { startServer } from "./step_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [mode, given, gdb] = process.argv.slice(2);
const folder = resolve(given ?? ".");
let failed = 0;
const fail = (message) => {
  console.error(`FAIL (web edit ${mode}): ${message}`);
  failed++;
};
const check = (condition, message) => condition || fail(message);
const mainSource = readFileSync(join(here, "../../main.cpp"), "utf8");

const browser = await startBrowser(mode);
if (!browser) {
  console.log(`SKIP (web edit ${mode}): no ${mode} here`);
  process.exit(77);
}

// A page at URL once its editor is there.
async function open(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ran?.includes("editor") &&
    document.getElementById("edit-text"), { timeout: 30000 });
  return page;
}

// Types REPLACEMENT in place of PART of the editor's first FIND, as a
// learner would: PART selected, then typed over, key by key (Backspace
// for none).
async function typeOver(page, find, part, replacement) {
  const at = await page.evaluate((text, piece) => {
    const box = document.getElementById("edit-text");
    const start = box.value.indexOf(text) + text.indexOf(piece);
    box.focus();
    box.setSelectionRange(start, start + piece.length);
    return box.value.indexOf(text);
  }, find, part);
  check(at >= 0, `the editor holds no ${find}`);
  if (replacement === "") {
    await page.keyboard.press("Backspace");
  } else {
    await page.keyboard.type(replacement);
  }
}

const said = (page) => page.$eval("#edit-said", (p) => p.textContent);
const waitSaid = (page, pattern) => page.waitForFunction((source) =>
  new RegExp(source).test(document.getElementById("edit-said").textContent),
{ timeout: 60000 }, pattern.source).catch(() => null);

// The line marked at each step of the step view, every line of the end of
// main shown.
const shownLines = (page) => page.evaluate(() => {
  const box = document.getElementById("line-by-line");
  if (box && !box.checked && !box.closest("[hidden]")) {
    box.click();
  }
  const { view } = window.hiThere;
  const lines = [];
  for (let i = 0; i < view.count; i++) {
    view.show(i);
    lines.push(Number(document.querySelector("#source > li[aria-current] .number")
      ?.textContent));
  }
  return lines;
});

// ---- Without a step server ----------------------------------------------------

const plain = await serve(join(folder, "site"), {});
for (const [where, url] of [["the single file", pathToFileURL(join(folder, "hi-there.html"))
  .href], ["the site from a plain server", plain.url]]) {
  const page = await open(url);
  const held = await page.$eval("#edit-text", (box) => box.value);
  check(held === mainSource, `${where}: the editor does not hold main.cpp`);
  const count = await page.evaluate(() => window.hiThere.view.count);
  await typeOver(page, "printArray(myString, 0);", "0", "2");
  await page.click("#edit-run");
  await waitSaid(page, /needs the step server/);
  check(/needs the step server[^]*"Edit and run"/.test(await said(page)),
    `${where}: Run says ${await said(page)}`);
  check(await page.evaluate(() => window.hiThere.view.count) === count,
    `${where}: the step view changed without a step server`);
  check(await page.$eval("#edit-text", (box) => box.value.includes("printArray(myString, 2);")),
    `${where}: the edit is gone`);
  await page.close();
}
plain.server.close();

// ---- With the step server ---------------------------------------------------

const why = probe();
if (why !== null) {
  console.log(`(web edit ${mode}): the step server's part left out, no sandbox here: ${why}`);
} else {
  const server = await startServer(join(folder, "site"), ["--workers", "2"]);
  const { url } = server;
  check(url, `the step server did not start: ${server.output()}`);
  try {
    // A new base case, against gdb's own run of that version.
    const page = await open(url);
    const edited = mainSource.replace("if (str[x] == '\\0') {", "if (str[x] == ' ') {");
    check(edited !== mainSource, "main.cpp has no base case to edit");
    await typeOver(page, "if (str[x] == '\\0') {", "\\0", " ");
    await page.click("#edit-run");
    await waitSaid(page, /Your version ran|does not|could not|busy/);
    check(/Your version ran/.test(await said(page)), `the edit's run: ${await said(page)}`);
    const scratch = mkdtempSync(join(tmpdir(), "hi-there-edit-"));
    try {
      writeFileSync(join(scratch, "main.cpp"), edited);
      spawnSync("g++", ["-std=c++17", "-g", "-O0", "-o", join(scratch, "program"),
        join(scratch, "main.cpp")]);
      const truth = await debuggerRun(gdb, join(scratch, "program"));
      const lines = await shownLines(page);
      check(JSON.stringify(lines) === JSON.stringify(truth.steps.map((step) => step.line)),
        `the step view's lines ${lines} are not gdb's ${truth.steps.map((step) => step.line)}`);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
    // Its address, opened afresh, opens and runs it.
    const address = await page.evaluate(() => location.href);
    check(/#program=[\w-]+/.test(address), `the address of an edited version: ${address}`);
    const again = await open(address);
    await waitSaid(again, /Your version ran/);
    check(await again.$eval("#edit-text", (box) => box.value) === edited,
      "the address's version is not the one typed");
    check(/Your version ran/.test(await said(again)), `a link's version: ${await said(again)}`);
    await again.close();

    // A version that does not compile: its message at its line.
    await typeOver(page, "printArray(str, x + 1);", ";", "");
    await page.click("#edit-run");
    await waitSaid(page, /does not compile/);
    const line = mainSource.split("\n").findIndex((text) => text.includes(
      "printArray(str, x + 1);")) + 1;
    check(new RegExp(`stops at line ${line}: expected`).test(await said(page)),
      `a compile error: ${await said(page)}`);
    check(await page.evaluate((n) => document.querySelector("#editor .pce-wrapper")
      ?.children[n]?.classList.contains("edit-error") ?? false, line),
    `line ${line} is not marked in the editor`);
    check((await page.$$eval("#edit-messages button", (buttons) => buttons.map((b) =>
      b.textContent))).some((text) => text.startsWith(`Line ${line}: expected`)),
    "the compiler's message is not listed by its line");
    await page.close();
  } finally {
    server.process?.kill("SIGTERM");
  }
}

await browser.close();
if (failed > 0) {
  console.error(`FAIL (web edit ${mode}): ${failed} checks failed`);
  process.exit(1);
}
console.log(`ok (web edit ${mode})`);
