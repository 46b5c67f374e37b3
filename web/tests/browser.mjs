// A headless browser for the page's tests and tools, driven by Puppeteer
// (Chromium over CDP, Firefox over WebDriver BiDi), found on PATH or named by
// CHROMIUM or FIREFOX. Its profile, and the home, configuration and cache
// folders it writes to, are in a temporary folder of its own, removed when it
// closes or the program exits, however the program was started: a test run
// leaves the user's HOME and TMPDIR as they were. Every browser started ends
// with the program, however it ends: on an error, at exit, on SIGINT,
// SIGTERM or SIGHUP (after which the program exits), and, where util-linux's
// setpriv is, when the program is killed outright (its parent-death signal).
//
//   const browser = await startBrowser("chromium" | "firefox",
//     { scheme: "light" | "dark", fontSize: PX, args: [MORE, CHROMIUM, ARGUMENTS],
//       modules: FOLDER });
//
// browser is null where there is no such browser here. scheme is the colour
// scheme the browser's pages prefer (light unless asked); fontSize, the
// default font's size, as a reader who asks for larger text sets it (16
// unless asked). The npm packages
// are in FOLDER, or else in the one NODE_PATH names (the build's);
// loadPackage(NAME, FOLDER) loads another of them, and packagePath(NAME,
// FOLDER) names one of their files.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const names = { chromium: ["chromium", "chromium-browser", "google-chrome"],
  firefox: ["firefox-esr", "firefox"] };

// The path of the command NAME, or null where it is not on PATH.
function onPath(name) {
  try {
    return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
  } catch {
    return null;
  }
}

function find(kind) {
  const named = process.env[kind.toUpperCase()];
  if (named) {
    return named;
  }
  for (const name of names[kind]) {
    const path = onPath(name);
    if (path !== null) {
      return path;
    }
  }
  return null;
}

// The browsers started and not yet closed, each with its folder: at exit,
// each is killed and its folder removed. A signal that would end the program
// without its exit handlers ends it through them.
const running = new Set();
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
process.on("exit", () => {
  for (const { browser } of running) {
    // Its process group (Puppeteer starts it in one of its own), so that
    // its renderers and helpers end with it.
    const pid = browser.process()?.pid;
    for (const target of pid ? [-pid, pid] : []) {
      try {
        process.kill(target, "SIGKILL");
      } catch {
        // already gone
      }
    }
  }
  // A dying browser's helpers may still write into its folder for a moment:
  // the removal is tried again, for up to 5 s.
  for (const { remove, home } of running) {
    for (let tries = 0; tries < 100; tries++) {
      try {
        remove();
      } catch {
        // written to while being removed
      }
      if (!existsSync(home)) {
        break;
      }
      pause(50);
    }
  }
});
for (const [signal, number] of [["SIGHUP", 1], ["SIGINT", 2], ["SIGTERM", 15]]) {
  process.on(signal, () => process.exit(128 + number));
}
const setpriv = onPath("setpriv");

export const packagePath = (name, modules = process.env.NODE_PATH ?? ".") =>
  createRequire(resolve(modules, "_")).resolve(name);

export async function loadPackage(name, modules) {
  return (await import(pathToFileURL(packagePath(name, modules)).href)).default;
}

export async function startBrowser(kind, { scheme = "light", fontSize = 16, args: more = [],
  modules } = {}) {
  const executablePath = find(kind);
  if (!executablePath) {
    return null;
  }
  const puppeteer = await loadPackage("puppeteer-core", modules);
  const home = mkdtempSync(join(tmpdir(), `${kind}-`));
  const remove = () => rmSync(home, { recursive: true, force: true });
  const firefox = kind === "firefox";
  // Started by a script that has the browser killed when this program dies.
  let started = executablePath;
  if (setpriv) {
    started = join(home, "browser");
    writeFileSync(started, `#!/bin/sh\nexec '${setpriv}' --pdeathsig KILL -- '${
      executablePath.replaceAll("'", "'\\''")}' "$@"\n`);
    chmodSync(started, 0o755);
  }
  // The colour scheme, as Chromium's preferredColorScheme and Firefox's
  // override each take it.
  const colours = { dark: 0, light: 1 }[scheme];
  // Chromium's background connections are cut off here; as root it needs its
  // sandbox off, which users, who are not root, keep.
  const args = firefox ? [] : ["--disable-gpu", "--no-first-run",
    "--disable-background-networking", "--disable-component-update",
    "--disable-sync",
    `--blink-settings=preferredColorScheme=${colours},defaultFontSize=${fontSize}`,
    ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), ...more];
  const env = { ...process.env, HOME: home, TMPDIR: home, XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"), XDG_DATA_HOME: join(home, "data") };
  let browser;
  try {
    browser = await puppeteer.launch({ browser: firefox ? "firefox" : "chrome",
      executablePath: started, headless: true, args, env,
      handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false,
      userDataDir: join(home, "profile"),
      ...(firefox ? { extraPrefsFirefox: { "network.proxy.type": 0,
        "layout.css.prefers-color-scheme.content-override": colours,
        "font.size.variable.x-western": fontSize } } : {}) });
  } catch (error) {
    remove();
    throw error;
  }
  const entry = { browser, remove, home };
  running.add(entry);
  const close = browser.close.bind(browser);
  browser.close = async () => {
    running.delete(entry);
    await close();
    remove();
  };
  return browser;
}
