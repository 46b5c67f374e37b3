// Measures how soon the web page shows its first step and finishes its run
// on a slow network and on a slow device: both forms of the page of a WASI
// build (the served page, whose program is a file of its own, and the single
// file, with the program in it), served by the README's python3 -m
// http.server on 127.0.0.1 (no compression) and loaded in headless Chromium
// with DevTools' network profiles (CDP's network emulation); then the single
// file opened from disk with the CPU slowed 6 times (DevTools' low-end
// device). Prints a table of the median of RUNS loads of each.
//
//   usage: node bench/page-load.mjs BUILD [RUNS]     (default 5 runs)
//
// BUILD is a WASI build folder with the page built (build-ci/wasi after
// `cmake --workflow --preset wasi`); Puppeteer comes from its npm packages.
// Chromium is found on PATH or named by CHROMIUM.
import { spawn } from "node:child_process";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { loadPackage, startBrowser } from "../web/tests/browser.mjs";

const [build, runsText = "5"] = process.argv.slice(2);
if (!build) {
  console.error("usage: node bench/page-load.mjs BUILD [RUNS]");
  process.exit(2);
}
const runs = Number(runsText);
const modules = resolve(build, "web-build/tools/node_modules");
const puppeteer = await loadPackage("puppeteer-core", modules);

// The README's server, on a port it picks and names.
const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1",
  "--directory", join(build, "web"), "0"], { stdio: ["ignore", "pipe", "ignore"] });
const port = await new Promise((found, failed) => {
  server.stdout.on("data", (data) => {
    const match = /port (\d+)/.exec(data.toString());
    if (match) {
      found(match[1]);
    }
  });
  server.on("exit", () => failed(new Error("python3 -m http.server stopped")));
});
const pages = { "served page": `http://127.0.0.1:${port}/site/`,
  "single file": `http://127.0.0.1:${port}/hi-there.html` };
const fromDisk = pathToFileURL(resolve(build, "web/hi-there.html")).href;

const browser = await startBrowser("chromium", { modules });
if (!browser) {
  server.kill();
  console.error("page-load.mjs: no Chromium here: install it, or name it by CHROMIUM");
  process.exit(1);
}
const profiles = { "Slow 3G": puppeteer.PredefinedNetworkConditions["Slow 3G"],
  "Fast 3G": puppeteer.PredefinedNetworkConditions["Fast 3G"], "no throttling": null };

// One load of URL, with an empty cache: milliseconds from the start of the
// navigation to the first step shown, and to the run done, as the page's own
// clock (performance.now) sees them.
async function load(url, { network = null, cpu = 1 } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  await page.emulateNetworkConditions(network);
  await page.emulateCPUThrottling(cpu);
  await page.evaluateOnNewDocument(() => {
    const seen = (window.hiThereTimes = {});
    new MutationObserver(() => {
      if (seen.first === undefined && document.getElementById("position")?.textContent) {
        seen.first = performance.now();
      }
      if (seen.done === undefined && document.documentElement.dataset.state === "done") {
        seen.done = performance.now();
      }
    }).observe(document, { subtree: true, childList: true, characterData: true,
      attributes: true });
  });
  await page.goto(url, { waitUntil: "load", timeout: 60_000 });
  await page.waitForFunction(() => window.hiThereTimes.done !== undefined,
    { polling: 50, timeout: 60_000 });
  const times = await page.evaluate(() => window.hiThereTimes);
  await context.close();
  return { first: Math.round(times.first), done: Math.round(times.done) };
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const cases = [];
for (const [profile, network] of Object.entries(profiles)) {
  for (const [form, url] of Object.entries(pages)) {
    cases.push([form, profile, network ? `${network.latency} ms a request, ${
      Math.round(network.download / 1000)} KB/s` : "loopback", url, { network }]);
  }
}
cases.push(["single file", "from disk", "CPU 6 times slower", fromDisk, { cpu: 6 }]);
const rows = [];
try {
  for (const [form, profile, conditions, url, emulated] of cases) {
    const loads = [];
    for (let i = 0; i < runs; i++) {
      loads.push(await load(url, emulated));
    }
    rows.push([form, profile, conditions, median(loads.map((l) => l.first)),
      median(loads.map((l) => l.done))]);
  }
} finally {
  await browser.close();
  server.kill();
}
console.log(`| page | profile | conditions | first step shown, ms | run done, ms |`);
console.log(`| --- | --- | --- | --- | --- |`);
for (const row of rows) {
  console.log(`| ${row.join(" | ")} |`);
}
