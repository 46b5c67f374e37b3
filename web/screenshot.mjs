// Makes web/step-view.png, the README's picture of the step view: the single
// file opened in headless Chromium at the deepest step (#step=N), 900 px wide.
//
//   usage: NODE_PATH=BUILD/web-build/tools/node_modules \
//            node web/screenshot.mjs BUILD/web/hi-there.html web/step-view.png
//
// BUILD is a WASI build with tests (cmake --preset wasi), whose npm packages
// hold Puppeteer; Chromium is found on PATH or named by CHROMIUM.
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { startBrowser } from "./browser.mjs";

const [page, out] = process.argv.slice(2);
if (!page || !out) {
  console.error("usage: node web/screenshot.mjs PAGE.html OUT.png");
  process.exit(2);
}
const browser = await startBrowser("chromium", { args: ["--hide-scrollbars"] });
if (!browser) {
  console.error("screenshot.mjs: no Chromium here: install it, or name it by CHROMIUM");
  process.exit(1);
}
try {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 900, height: 1200 });
  await tab.goto(pathToFileURL(resolve(page)).href);
  await tab.waitForFunction(() => document.documentElement.dataset.state === "done");
  // The deepest step: the most frames.
  const deepest = await tab.evaluate(() => {
    const { steps } = window.hiThere;
    const depth = Math.max(...steps.map((step) => step.frames.length));
    return steps.findIndex((step) => step.frames.length === depth) + 1;
  });
  await tab.evaluate((n) => { location.hash = `#step=${n}`; }, deepest);
  await tab.waitForFunction((n) => document.getElementById("position").textContent
    .startsWith(`step ${n} `), {}, deepest);
  const view = await tab.$("#stepper");
  await view.screenshot({ path: out });
  console.log(`${out}: the step view at step ${deepest}`);
} finally {
  await browser.close();
}
