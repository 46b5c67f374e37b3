// Makes web/picture/step-view.png, the README's picture of the step view:
// the single file opened in headless Chromium at the deepest step
// (#step=N), 900 px wide.
// The picture carries the text that its step view showed (a PNG text chunk),
// so that --check can tell whether the page as built now shows the same: its
// step's sentence, its notes, its folds, its frames.
//
//   usage: NODE_PATH=BUILD/web-build/tools/node_modules \
//            node web/picture/screenshot.mjs BUILD/web/hi-there.html web/picture/step-view.png
//          node web/picture/screenshot.mjs --check BUILD/web/hi-there.html web/picture/step-view.png
//
// BUILD is a WASI build with tests (cmake --preset wasi), whose npm packages
// hold Puppeteer; Chromium is found on PATH or named by CHROMIUM. --check
// exits 0 when the picture's text is the page's, 1 when it is not, and 77
// without Chromium.
import { readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { startBrowser } from "../tests/browser.mjs";

const keyword = "hi-there:shows";

// crc32(BYTES): the CRC that ends each PNG chunk.
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) {
      crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
    }
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// withText(PNG, TEXT): PNG with a tEXt chunk of TEXT (ASCII) after its header.
function withText(png, text) {
  const data = Buffer.from(`${keyword}\0${text}`, "latin1");
  const chunk = Buffer.alloc(12 + data.length);
  chunk.writeUInt32BE(data.length, 0);
  chunk.write("tEXt", 4, "latin1");
  data.copy(chunk, 8);
  chunk.writeUInt32BE(crc32(chunk.subarray(4, 8 + data.length)), 8 + data.length);
  const afterHeader = 8 + 12 + png.readUInt32BE(8); // the signature, then IHDR
  return Buffer.concat([png.subarray(0, afterHeader), chunk, png.subarray(afterHeader)]);
}

// textOf(PNG): the text that withText put in, or null.
function textOf(png) {
  for (let at = 8; at + 12 <= png.length;) {
    const length = png.readUInt32BE(at);
    const data = png.subarray(at + 8, at + 8 + length);
    if (png.toString("latin1", at + 4, at + 8) === "tEXt" &&
        data.toString("latin1").startsWith(`${keyword}\0`)) {
      return data.toString("latin1").slice(keyword.length + 1);
    }
    at += 12 + length;
  }
  return null;
}

// As JSON in ASCII, each other character escaped, as a tEXt chunk needs.
const ascii = (value) => JSON.stringify(value)
  .replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);

// pictured(BROWSER, PAGE): a tab with PAGE at its deepest step, as the
// picture shows it, the step's number, and the step view's text.
async function pictured(browser, page) {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 900, height: 1000 });
  await tab.goto(pathToFileURL(resolve(page)).href);
  await tab.waitForFunction(() => document.documentElement.dataset.state === "done");
  // The deepest step: the most frames.
  const step = await tab.evaluate(() => {
    const { steps } = window.hiThere;
    const depth = Math.max(...steps.map((at) => at.frames.length));
    return steps.findIndex((at) => at.frames.length === depth) + 1;
  });
  await tab.evaluate((n) => { location.hash = `#step=${n}`; }, step);
  await tab.waitForFunction((n) => document.getElementById("position").textContent
    .startsWith(`step ${n} `), {}, step);
  // Its text, less the choices of a list that the picture shows closed.
  const shows = await tab.evaluate(() => {
    const view = document.getElementById("stepper");
    const hidden = new Set([...view.querySelectorAll("option")]
      .filter((option) => !option.selected).map((option) => option.text));
    return view.innerText.split("\n").filter((line) => !hidden.has(line)).join("\n");
  });
  return { tab, step, shows };
}

const [first, ...rest] = process.argv.slice(2);
const checking = first === "--check";
const [page, out] = checking ? rest : [first, ...rest];
if (!page || !out) {
  console.error("usage: node web/picture/screenshot.mjs [--check] PAGE.html PICTURE.png");
  process.exit(2);
}
const browser = await startBrowser("chromium", { args: ["--hide-scrollbars"] });
if (!browser) {
  console.error("screenshot.mjs: no Chromium here: install it, or name it by CHROMIUM");
  process.exit(checking ? 77 : 1);
}
try {
  const { tab, step, shows } = await pictured(browser, page);
  const text = ascii({ step, shows });
  if (checking) {
    const held = textOf(readFileSync(out));
    if (held !== text) {
      const was = held === null ? { step: null, shows: "" } : JSON.parse(held);
      // The lines of each that the other lacks.
      const lines = (a, b) => a.split("\n").filter((line) => !b.split("\n").includes(line))
        .map((line) => `  ${line}`).join("\n");
      console.error(`FAIL: ${out} is not the page as built.\n${held === null
        ? "The picture carries no text of the page it shows."
        : `The picture shows step ${was.step}, with\n${lines(was.shows, shows)}`
      }\nThe page shows step ${step}, with\n${lines(shows, was.shows)}\n` +
        "Make the picture anew: HACKING.md's command for web/picture/step-view.png.");
      process.exitCode = 1;
    } else {
      console.log(`ok: ${out} shows the page as built, at step ${step}`);
    }
  } else {
    // The step view, which fills the tab's screen.
    const view = await tab.$("#steps-view");
    writeFileSync(out, withText(Buffer.from(await view.screenshot()), text));
    console.log(`${out}: the step view at step ${step}`);
  }
} finally {
  await browser.close();
}
