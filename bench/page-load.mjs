// Measures how soon the web page shows its first step and finishes its run
// on a slow network: the page of a WASI build, served by the README's
// python3 -m http.server on 127.0.0.1, loaded in headless Chromium with
// DevTools' network profiles (CDP's network emulation). Prints a table of the
// median of RUNS loads for each profile.
//
//   usage: node bench/page-load.mjs BUILD [RUNS]     (default 5 runs)
//
// BUILD is a WASI build folder with the page built (build-ci/wasi after
// `cmake --workflow --preset wasi`); Puppeteer comes from its npm packages.
// Chromium is found on PATH or named by CHROMIUM.
import { execFileSync, spawn } from "node:child_process";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [build, runsText = "5"] = process.argv.slice(2);
if (!build) {
  console.error("usage: node bench/page-load.mjs BUILD [RUNS]");
  process.exit(2);
}
const runs = Number(runsText);
const modules = createRequire(resolve(build, "web-build/tools/node_modules", "_"));
const puppeteer = (await import(pathToFileURL(modules.resolve("puppeteer-core")).href)).default;
const chromium = process.env.CHROMIUM ??
  execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();

// The README's server, on a port it picks and names.
const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1",
  "--directory", join(build, "web/site"), "0"], { stdio: ["ignore", "pipe", "ignore"] });
const port = await new Promise((found, failed) => {
  server.stdout.on("data", (data) => {
    const match = /port (\d+)/.exec(data.toString());
    if (match) {
      found(match[1]);
    }
  });
  server.on("exit", () => failed(new Error("python3 -m http.server stopped")));
});
const url = `http://127.0.0.1:${port}/`;

const browser = await puppeteer.launch({ executablePath: chromium, headless: true,
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])] });
const profiles = { "Slow 3G": puppeteer.PredefinedNetworkConditions["Slow 3G"],
  "Fast 3G": puppeteer.PredefinedNetworkConditions["Fast 3G"], "no throttling": null };

// One load, with an empty cache: milliseconds from navigation to the first
// step shown, and to the run done.
async function load(conditions) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  await page.emulateNetworkConditions(conditions);
  const started = Date.now();
  await page.goto(url, { waitUntil: "domcontentloaded", timeout: 60_000 });
  await page.waitForFunction(
    () => document.getElementById("position")?.textContent !== "",
    { polling: 10, timeout: 60_000 });
  const first = Date.now() - started;
  await page.waitForFunction(
    () => document.documentElement.dataset.state === "done",
    { polling: 10, timeout: 60_000 });
  const done = Date.now() - started;
  await context.close();
  return { first, done };
}

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rows = [];
try {
  for (const [name, conditions] of Object.entries(profiles)) {
    const loads = [];
    for (let i = 0; i < runs; i++) {
      loads.push(await load(conditions));
    }
    rows.push([name, conditions ? `${conditions.latency} ms, ${
      Math.round(conditions.download / 1000)} KB/s down` : "loopback",
    median(loads.map((l) => l.first)), median(loads.map((l) => l.done))]);
  }
} finally {
  await browser.close();
  server.kill();
}
console.log(`| profile | network | first step shown, ms | run done, ms |`);
console.log(`| --- | --- | --- | --- |`);
for (const row of rows) {
  console.log(`| ${row.join(" | ")} |`);
}
