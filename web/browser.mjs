// A headless browser for the page's tests, driven by Puppeteer (Chromium
// over CDP, Firefox over WebDriver BiDi), found on PATH or named by CHROMIUM
// or FIREFOX. Its profile, and the home, configuration and cache folders it
// writes to, are in a temporary folder of its own, removed when it closes or
// the test exits, however the test was started: a test run leaves the
// user's HOME and TMPDIR as they were.
//
//   const browser = await startBrowser(puppeteer, "chromium" | "firefox");
//
// browser is null where there is no such browser here.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const names = { chromium: ["chromium", "chromium-browser", "google-chrome"],
  firefox: ["firefox-esr", "firefox"] };

function find(kind) {
  const named = process.env[kind.toUpperCase()];
  if (named) {
    return named;
  }
  for (const name of names[kind]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  return null;
}

export async function startBrowser(puppeteer, kind) {
  const executablePath = find(kind);
  if (!executablePath) {
    return null;
  }
  const home = mkdtempSync(join(tmpdir(), `${kind}-`));
  const remove = () => rmSync(home, { recursive: true, force: true });
  process.on("exit", remove); // a failing test exits at once
  const firefox = kind === "firefox";
  // Chromium's background connections are cut off here; as root it needs its
  // sandbox off, which users, who are not root, keep.
  const args = firefox ? [] : ["--disable-gpu", "--no-first-run",
    "--disable-background-networking", "--disable-component-update",
    "--disable-sync", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])];
  const env = { ...process.env, HOME: home, TMPDIR: home, XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"), XDG_DATA_HOME: join(home, "data") };
  const browser = await puppeteer.launch({ browser: firefox ? "firefox" : "chrome",
    executablePath, headless: true, args, env,
    ...(firefox ? { extraPrefsFirefox: { "network.proxy.type": 0 } }
      : { userDataDir: join(home, "profile") }) });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    remove();
  };
  return browser;
}
