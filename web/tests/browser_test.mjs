// Checks that every browser a page test starts ends with the test, however
// the test ends, and leaves nothing in TMPDIR: the page test run on a folder
// with no page (it fails before its checks begin); a program that starts
// both browsers and then throws; one that waits, sent SIGTERM, and one
// killed outright (SIGKILL, where no handler of its own runs: its browsers
// are ended by their parent-death signal, and only their folders are left).
//
//   usage: node browser_test.mjs chromium|firefox
//
// Exit status: 0 passed, 1 failed, 77 skipped (no such browser here).
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startBrowser } from "./browser.mjs";

const [kind] = process.argv.slice(2);
if (!["chromium", "firefox"].includes(kind)) {
  console.error("usage: node browser_test.mjs chromium|firefox");
  process.exit(2);
}
const probe = await startBrowser(kind);
if (!probe) {
  console.log(`SKIP (browser ends): no ${kind} here`);
  process.exit(77);
}
await probe.close();

const here = fileURLToPath(new URL(".", import.meta.url));
const browserModule = join(here, "browser.mjs");
let failed = false;
function fail(message) {
  console.error(`FAIL (browser ends, ${kind}): ${message}`);
  failed = true;
}

// The processes whose command line names FOLDER: the browsers started with
// their profiles in it.
function processesIn(folder) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const line = readFileSync(`/proc/${pid}/cmdline`, "latin1");
      if (line.includes(folder)) {
        found.push(`${pid}: ${line.replaceAll("\0", " ").slice(0, 120)}`);
      }
    } catch {
      // ended meanwhile
    }
  }
  return found;
}
// Waits up to 10 s for no process in FOLDER, as a killed browser's
// children take a moment to go; the processes still there.
async function settled(folder) {
  let left = processesIn(folder);
  for (let tries = 0; left.length > 0 && tries < 100; tries++) {
    await new Promise((done) => setTimeout(done, 100));
    left = processesIn(folder);
  }
  return left;
}

// A program that starts both schemes' browsers, says so, then does WHAT.
const program = (what) => `
  import { startBrowser } from ${JSON.stringify(browserModule)};
  await startBrowser(${JSON.stringify(kind)});
  await startBrowser(${JSON.stringify(kind)}, { scheme: "dark" });
  console.log("started");
  ${what}`;

// run(NAME, ARGS, END): runs node with ARGS in a TMPDIR of its own; END, if
// given, is the signal sent once it says "started". Then no browser of its
// may be left, nor anything in its TMPDIR unless LEAVES.
async function run(name, args, end, leaves = false) {
  // In /tmp, not in a TMPDIR that may be long already: Chromium's socket,
  // in a folder of its own in its profile's folder in this one, must have a
  // path of at most 107 bytes.
  const folder = mkdtempSync(join(existsSync("/tmp") ? "/tmp" : tmpdir(), "browser-ends-"));
  try {
    const child = spawn(process.execPath, args, { cwd: here,
      env: { ...process.env, TMPDIR: folder }, stdio: ["ignore", "pipe", "pipe"] });
    let said = "";
    child.stdout.on("data", (bytes) => {
      said += bytes;
      if (end && said.includes("started")) {
        child.kill(end);
      }
    });
    child.stderr.on("data", (bytes) => { said += bytes; });
    // Given 60 s to end, as starting two browsers on a busy machine can take
    // a while; then killed, and failed.
    const limit = setTimeout(() => child.kill("SIGKILL"), 60_000);
    const status = await new Promise((done) => child.on("exit", (code, signal) =>
      done(signal ?? code)));
    clearTimeout(limit);
    const problems = [];
    const check = (condition, message) => {
      if (!condition) {
        problems.push(message);
        fail(message);
      }
    };
    check(status !== 0, `${name}: ended with status 0, where it must fail`);
    check(said.includes("started") || !end, `${name}: did not start its browsers:\n${said}`);
    check(status !== "SIGKILL" || end === "SIGKILL",
      `${name}: had not ended 60 s after it was sent ${end}; it said:\n${said}`);
    const left = await settled(folder);
    check(left.length === 0, `${name}: browsers still running:\n${left.join("\n")}`);
    const files = readdirSync(folder);
    check(leaves || files.length === 0, `${name}: left in TMPDIR: ${files.join(", ")}`);
    if (problems.length === 0) {
      console.log(`ok (browser ends, ${kind}): ${name}: ended by ${status}, ${
        files.length} files left`);
    }
  } finally {
    // What a failure left running is ended here, so that the test leaves
    // nothing behind either.
    for (const line of processesIn(folder)) {
      try {
        process.kill(Number(line.split(":")[0]), "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
    rmSync(folder, { recursive: true, force: true });
  }
}

// The cases at once, each in a folder of its own: most of their time is the
// browsers' start.
const missing = mkdtempSync(join(tmpdir(), "no-page-"));
const waits = "await new Promise(() => setInterval(() => {}, 1000));";
try {
  await Promise.all([
    run("the page test on a folder with no page", ["page_test.mjs", kind, missing]),
    run("a program that throws", ["--input-type=module", "-e",
      program("throw new Error('on purpose');")]),
    run("a program sent SIGTERM", ["--input-type=module", "-e", program(waits)], "SIGTERM"),
    ...(spawnSync("sh", ["-c", "command -v setpriv"]).status === 0
      ? [run("a program killed outright", ["--input-type=module", "-e", program(waits)],
        "SIGKILL", true)] : []),
  ]);
} finally {
  rmSync(missing, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
