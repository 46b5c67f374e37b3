// Checks the built web page.
//
//   usage: node page_test.mjs size FOLDER
//          node page_test.mjs browser FOLDER
//
// size: the page's files come to at most 250 KB, and 80 KB gzipped.
// browser: the page, served on 127.0.0.1 and loaded in headless Chromium
// driven by chromedriver, shows exactly the program's 18 bytes, nothing on
// standard error and status 0. The test waits for the page's own "done"
// marker, not for a fixed time. Chromium and chromedriver are found on PATH,
// or named by CHROMIUM and CHROMEDRIVER.
//
// Exit status: 0 passed, 1 failed, 77 skipped (no Chromium here).
import { spawn, execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { gzipSync } from "node:zlib";

const [mode, folder] = process.argv.slice(2);
const expected = "H,i, ,t,h,e,r,e,!,";

function fail(message) {
  console.error(`FAIL (web ${mode}): ${message}`);
  process.exit(1);
}

function checkSize() {
  let size = 0;
  let gzipped = 0;
  for (const name of readdirSync(folder)) {
    const bytes = readFileSync(join(folder, name));
    size += bytes.length;
    gzipped += gzipSync(bytes, { level: 9 }).length;
    console.log(`${name}: ${bytes.length} bytes`);
  }
  console.log(`in all: ${size} bytes, ${gzipped} gzipped`);
  if (size > 250_000 || gzipped > 80_000) {
    fail(`${size} bytes and ${gzipped} gzipped, over 250 KB or 80 KB`);
  }
}

function find(variable, names) {
  if (process.env[variable]) {
    return process.env[variable];
  }
  for (const name of names) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  console.log(`SKIP (web browser): no ${names[0]} here`);
  process.exit(77);
}

// The page's folder over HTTP on 127.0.0.1, at a port the system picks.
async function serve() {
  const types = { ".html": "text/html", ".js": "text/javascript",
    ".wasm": "application/wasm" };
  const server = createServer((request, response) => {
    const path = join(folder, new URL(request.url, "http://x").pathname
      .replace(/\/$/, "/index.html"));
    if (!path.startsWith(folder) || !statSync(path, { throwIfNoEntry: false })) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[extname(path)] ?? "" });
    response.end(readFileSync(path));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function checkBrowser() {
  const chromium = find("CHROMIUM", ["chromium", "chromium-browser",
    "google-chrome"]);
  const chromedriver = find("CHROMEDRIVER", ["chromedriver"]);
  const server = await serve();
  const port = await freePort();
  const driver = spawn(chromedriver, [`--port=${port}`], { stdio: "ignore" });
  const webdriver = `http://127.0.0.1:${port}`;
  async function call(method, path, body) {
    const response = await fetch(webdriver + path, {
      method, body: body && JSON.stringify(body),
      headers: { "content-type": "application/json" } });
    const { value } = await response.json();
    if (!response.ok) {
      fail(`WebDriver ${method} ${path}: ${JSON.stringify(value)}`);
    }
    return value;
  }
  try {
    for (let tries = 0; ; tries++) {
      try {
        if ((await (await fetch(`${webdriver}/status`)).json()).value.ready) {
          break;
        }
      } catch {
        // not listening yet
      }
      if (tries === 100) {
        fail("chromedriver did not start");
      }
      await sleep(100);
    }
    // Chromium's background connections are cut off here; as root it needs
    // its sandbox off, which users, who are not root, keep.
    const args = ["--headless", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update",
      "--disable-sync"];
    if (process.getuid?.() === 0) {
      args.push("--no-sandbox");
    }
    const { sessionId } = await call("POST", "/session", { capabilities: {
      alwaysMatch: { "goog:chromeOptions": { binary: chromium, args } } } });
    const session = `/session/${sessionId}`;
    const { port: pagePort } = server.address();
    await call("POST", `${session}/url`, { url: `http://127.0.0.1:${pagePort}/` });
    let result = null;
    for (let tries = 0; result === null; tries++) {
      if (tries === 300) {
        fail("the page did not finish its run in 30 s");
      }
      result = await call("POST", `${session}/execute/sync`, {
        script: `return document.documentElement.dataset.state === "done"
          ? { ...window.hiThere,
              shown: document.getElementById("stdout").textContent,
              shownStatus: document.getElementById("status").textContent }
          : null;`,
        args: [] });
      if (result === null) {
        await sleep(100);
      }
    }
    await call("DELETE", session);
    const stdout = Buffer.from(result.stdout).toString("latin1");
    if (stdout !== expected) {
      fail(`standard output ${JSON.stringify(stdout)}`);
    }
    if (result.shown !== expected) {
      fail(`the page shows ${JSON.stringify(result.shown)}`);
    }
    if (result.stderr.length !== 0) {
      fail(`standard error ${Buffer.from(result.stderr)}`);
    }
    if (result.status !== 0 || result.shownStatus !== "0") {
      fail(`exit status ${result.status}, shown as ${result.shownStatus}`);
    }
    console.log(`ok (web browser): ${JSON.stringify(stdout)}, status 0`);
  } finally {
    driver.kill();
    server.close();
  }
}

if (mode === "size") {
  checkSize();
} else if (mode === "browser") {
  await checkBrowser();
} else {
  fail("usage: node page_test.mjs size|browser FOLDER");
}
