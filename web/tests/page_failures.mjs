// The page's failures, each said in a learner's words: a page with its
// scripts off or blocked, embedded in a sandboxed frame, cut short, stalled,
// or slow but steady; a program missing, damaged, refused or stalled.
// Each check takes the test's context (page_common.mjs's browserContext).
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expected, text, fail, check, serve } from "./page_common.mjs";

export async function checkFailure(ctx, url, origin, what, state, shown) {
  const { open } = ctx;
  const result = await open(url, origin);
  check(result.state === state, `${what}: the page is ${result.state}, not ${state}`);
  check(shown.test(result.shown), `${what}: the status box says ${result.shown}`);
  await result.page.close();
  return result;
}

// The script blocked by the server's policy: the page says so within a few
// seconds, and nowhere "loading". JavaScript off (Chromium, whose Puppeteer
// can turn it off): the noscript message, and no "loading" either.
export async function checkScriptless(ctx, site, index) {
  const { mode, firefox, browser, single } = ctx;
  // The source, which the page shows where no script runs: a line of it.
  const source = "void printArray(char* str, int x)";
  const { server, url } = await serve(site, {},
    { "content-security-policy": "default-src 'self'" });
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => {
      const blocked = document.getElementById("blocked");
      return blocked && blocked.checkVisibility({ visibilityProperty: true });
    }, { timeout: 15_000 });
    const shown = await page.evaluate(() => document.body.innerText);
    check(!/loading/i.test(shown) && shown.includes(source) &&
      /open the single file hi-there\.html, beside this page's folder, from disk/.test(shown),
    `with the script blocked, the page says: ${shown}`);
    await page.close();
    console.log(`ok (web ${mode}): the script blocked by the server's policy`);
  } finally {
    server.close();
  }
  // Its styles refused, by a policy that lets its scripts run: the page
  // works, says nothing of scripts blocked, and numbers its lines once.
  {
    const { server: styleless, url: at } = await serve(site, {},
      { "content-security-policy": "style-src 'none'" });
    try {
      const page = await browser.newPage();
      await page.goto(at);
      await page.waitForFunction(() => document.documentElement.dataset.state === "done",
        { timeout: 30_000 });
      await new Promise((done) => setTimeout(done, 9_000)); // past the notice's 8 s
      const seen = await page.evaluate(() => ({ text: document.body.innerText,
        static: document.getElementById("static-source") !== null,
        lists: ["source", "stack"].map((id) =>
          getComputedStyle(document.getElementById(id)).listStyleType) }));
      check(!/did not run|needs JavaScript/.test(seen.text) && !seen.static &&
        seen.lists.every((type) => type === "none"),
      `with its styles refused, the page says: ${seen.text.slice(0, 400)}; lists ${seen.lists}`);
      await page.close();
      console.log(`ok (web ${mode}): its styles refused by the server's policy`);
    } finally {
      styleless.close();
    }
  }
  if (!firefox) {
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(single);
    await new Promise((done) => setTimeout(done, 1000));
    const shown = await page.evaluate(() => document.body.innerText);
    check(/needs JavaScript/.test(shown) && !/loading|did not run/i.test(shown) &&
      shown.includes(source), `with JavaScript off, the page says: ${shown}`);
    await page.close();
    console.log(`ok (web ${mode}): JavaScript off`);
  }
}

// A program that stops arriving is given up and said; the button below
// the run then tries again, and with the program whole, the run is done.
export async function checkRetry(ctx, site, whole) {
  const { open } = ctx;
  let stall = true;
  const { server, url } = await serve(site, { "/hi-there.wasm.gz": (response) => {
    response.write(whole.subarray(0, stall ? 1000 : whole.length));
    if (!stall) {
      response.end();
    }
  } });
  try {
    const { page, state } = await open(url, url);
    const button = await page.$eval("#again", (b) => [b.disabled, b.textContent]);
    check(state === "failed" && !button[0] && /load the program again/.test(button[1]),
      `${url}: a program that stops arriving gives ${state}, the button ${button}`);
    stall = false;
    await page.click("#again");
    await page.waitForFunction(() => document.documentElement.dataset.state === "done",
      { timeout: 30_000 });
    const after = await page.evaluate(() => ({ stdout: document.getElementById("stdout")
      .textContent, problem: document.getElementById("problem").hidden,
    button: document.getElementById("again").textContent }));
    check(after.stdout === expected && after.problem && after.button === "Run it again",
      `${url}: tried again, ${JSON.stringify(after)}`);
    await page.close();
  } finally {
    server.closeAllConnections();
    server.close();
  }
}

// The single file as a learning platform embeds it: in a sandboxed frame
// (an opaque origin), opened at a step, it steps and ignores the address
// it may not write. The served page there says to use the single file.
export async function checkEmbedded(ctx, folder) {
  const { mode, browser, site, single, frameOf } = ctx;
  const html = readFileSync(join(folder, "hi-there.html"));
  const wrapper = `<!doctype html><html lang="en"><title>embedded</title>
    <iframe sandbox="allow-scripts" title="hi-there" src="/hi-there.html#step=5"
      width="1200" height="800"></iframe></html>`;
  const { server, url } = await serve(join(folder, "site"),
    { "/embed.html": Buffer.from(wrapper), "/hi-there.html": html,
      "/embed-served.html": Buffer.from(wrapper.replace("/hi-there.html#step=5",
        "/index.html")) });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${url}embed.html`);
    const frame = await frameOf(page, "hi-there.html");
    await frame.waitForFunction(() => document.documentElement.dataset.state === "done",
      { timeout: 30_000 });
    const position = () => frame.$eval("#position", (e) => e.textContent);
    check(/^step 5 of/.test(await position()), `embedded at #step=5, it shows ${await position()}`);
    await frame.click("#next");
    check(/^step 6 of/.test(await position()), `embedded, Next gave ${await position()}`);
    check(errors.length === 0, `embedded, the page threw: ${errors.join("; ")}`);
    await page.close();
    // The served page, in the same frame, cannot fetch its program: it
    // says to use the single file.
    const served = await browser.newPage();
    await served.goto(`${url}embed-served.html`);
    const inner = await frameOf(served, "index.html");
    await inner.waitForFunction(() => document.documentElement.dataset.state === "failed",
      { timeout: 30_000 });
    // Only what is true there: that the frame forbids the fetch, and what
    // does work; no button to try again, which cannot mend it.
    const said = await inner.$eval("#status", (e) => e.textContent);
    const again = await inner.$eval("#again", (b) => [b.disabled, b.textContent]);
    const truth = new RegExp("is in a sandboxed frame, which lets it show the steps but " +
      "not fetch its program.*tab of its own, http://127\\.0\\.0\\.1:\\d+/index\\.html, " +
      "or use the single file, hi-there\\.html,");
    check(truth.test(said) && !/Failed to fetch|TypeError|try again/i.test(said) && again[0] &&
      again[1] === "Run it again", `the served page in a sandboxed frame says ${said}, ` +
      `its button ${again}`);
    await served.close();
    console.log(`ok (web ${mode}): embedded in a sandboxed frame`);
  } finally {
    server.close();
  }
}

// A page cut short, its download stopped part-way (in the steps, where
// no script has run yet, or just before its end, where only the last has
// not), says so once it has loaded, and fails, in place of loading for
// ever.
export async function checkCutShort(ctx) {
  const { mode, browser, site, folder } = ctx;
  for (const [path, file] of [["/index.html", join(site, "index.html")],
    ["/hi-there.html", join(folder, "hi-there.html")]]) {
    const bytes = readFileSync(file);
    // Just past the first script, in the styles, in the header, in the
    // steps, and just before the end.
    const first = bytes.indexOf("</script>") + "</script>".length;
    const header = bytes.indexOf("<header>") + 100;
    for (const cut of [first, first + 2000, header, 12_000, bytes.length - 300]) {
      const { server, url } = await serve(site, { [path]: bytes.subarray(0, cut) });
      try {
        const page = await browser.newPage();
        await page.goto(`${url}${path.slice(1)}`);
        await page.waitForFunction(() => document.documentElement.dataset.state === "failed",
          { timeout: 20_000 }).catch(() => fail(`${path}, cut at byte ${cut}, does not fail`));
        const said = await page.evaluate(() => {
          const problem = document.getElementById("problem");
          return problem?.checkVisibility() ? problem.textContent : null;
        });
        check(/arrived cut short/.test(said ?? ""),
          `${path}, cut at byte ${cut}, says ${JSON.stringify(said)}`);
        await page.close();
      } finally {
        server.close();
      }
    }
  }
  // Whole, but with the controls' script failing at its start (its hash
  // in the page's policy made that of the failing script, so that the
  // policy refuses nothing): the scripts after it run, and the page says
  // that it did not come whole.
  for (const [path, file] of [["/index.html", join(site, "index.html")],
    ["/hi-there.html", join(folder, "hi-there.html")]]) {
    const html = readFileSync(file, "utf8");
    let at = -1;
    for (let n = 0; n < 3; n++) { // the watch's, the step view's, then the controls'
      at = html.indexOf("<script>", at + 1);
    }
    check(at > 0, `${path} has no third classic script, the controls'`);
    const start = at + "<script>".length;
    const script = html.slice(start, html.indexOf("</script>", start));
    const failing = `throw new Error("damaged");${script}`;
    const hash = (text) => createHash("sha256").update(text, "utf8").digest("base64");
    check(html.includes(`'sha256-${hash(script)}'`), `${path}'s policy lacks the controls' hash`);
    const damaged = Buffer.from(html.slice(0, start).replace(`'sha256-${hash(script)}'`,
      `'sha256-${hash(failing)}'`) + failing + html.slice(start + script.length), "utf8");
    const { server, url } = await serve(site, { [path]: damaged });
    try {
      const page = await browser.newPage();
      await page.goto(`${url}${path.slice(1)}`);
      await page.waitForFunction(() => document.documentElement.dataset.state === "failed",
        { timeout: 20_000 }).catch(() => fail(`${path}, its controls' script failing, ` +
        "does not fail"));
      const said = await page.evaluate(() => document.getElementById("problem")?.textContent);
      check(/arrived cut short/.test(said ?? ""),
        `${path}, its controls' script failing, says ${JSON.stringify(said)}`);
      await page.close();
    } finally {
      server.close();
    }
  }
  console.log(`ok (web ${mode}): a page cut short, or one whose controls never ran, says so`);
}

// A slow but steady download, longer than the 10 s that a stall is given,
// is never taken for a stall: the served page's program, sent over 14 s
// (the run's wait starts again at each piece), and the single file's
// program, whose text, one node of the page, grows over 12 s (the page's
// watch counts a node's growth). Each page is done, with the program's
// bytes, and never failed meanwhile.
export async function checkSteadyDownloads(ctx) {
  const { mode, browser, darkBrowser, site, folder } = ctx;
  // A response sent in pieces every 250 ms: BYTES up to FROM at once, then
  // the bytes up to TO over SECONDS, then the rest.
  const slowly = (bytes, from, to, seconds) => (response) => {
    response.write(bytes.subarray(0, from));
    const size = Math.ceil((to - from) / (seconds * 4));
    let at = from;
    const timer = setInterval(() => {
      if (response.destroyed || at >= to) {
        clearInterval(timer);
        response.end(bytes.subarray(at));
        return;
      }
      const next = Math.min(at + size, to);
      response.write(bytes.subarray(at, next));
      at = next;
    }, 250);
  };
  const wasm = readFileSync(join(site, "hi-there.wasm.gz"));
  const single = readFileSync(join(folder, "hi-there.html"));
  const program = single.indexOf('id="program">') + 'id="program">'.length;
  const programEnd = single.indexOf("</script>", program);
  // Both at once, most of their time being waits, each in a browser of its
  // own, where it is the page in front.
  await Promise.all([
    ["/index.html", { "/hi-there.wasm.gz": slowly(wasm, 0, wasm.length, 14) }, browser],
    ["/hi-there.html", { "/hi-there.html": slowly(single, program + 1000, programEnd, 12) },
      darkBrowser],
  ].map(async ([path, overrides, within]) => {
    const { server, url } = await serve(site, overrides);
    try {
      const page = await within.newPage();
      const started = Date.now();
      page.goto(`${url}${path.slice(1)}`).catch(() => {});
      const seen = [];
      let now = {};
      while (Date.now() - started < 60_000 && now.state !== "done") {
        await new Promise((done) => setTimeout(done, 200));
        now = await page.evaluate(() => ({
          state: document.documentElement.dataset.state ?? "",
          problem: document.getElementById("problem")?.hidden === false
            ? document.getElementById("problem").textContent : "",
          stdout: document.getElementById("stdout")?.textContent ?? "" })).catch(() => ({}));
        if (now.problem && !seen.includes(now.problem)) {
          seen.push(now.problem);
        }
      }
      const took = Date.now() - started;
      check(now.state === "done" && seen.length === 0 && now.stdout === expected,
        `${path}, sent slowly but steadily, after ${took} ms: ${JSON.stringify(now)}; ` +
        `it said meanwhile: ${JSON.stringify(seen)}`);
      check(took > 11_000, `${path}, sent slowly, came in ${took} ms, too soon to show a stall`);
      console.log(`ok (web ${mode}): ${path}, sent slowly but steadily for ${took} ms, ` +
        "is never taken for a stall");
      await page.close();
    } finally {
      server.close();
    }
  }));
}

// The first step needs no more than the page's first 23,000 bytes (its
// first script, the steps and the step view's script, which draws every
// kind of value: structs, tables, the globals and the heap), which a slow
// network (50 KB/s) brings 0.46 s after the first: each form of
// the page is sent that far and held there, and must show its first step
// with the rest still to come, say that it stalled, step once its
// controls have come, and be done once the rest has come.
export async function checkFirstBytes(ctx) {
  const { mode, browser, darkBrowser, site, folder } = ctx;
  const budget = 23_000;
  // Both forms at once, most of their time being the stall's 10 s, each in a
  // browser of its own, where it is the page in front (a browser slows its
  // pages behind, and their timers).
  await Promise.all([["/index.html", join(site, "index.html"), browser],
    ["/hi-there.html", join(folder, "hi-there.html"), darkBrowser]].map(async ([path, file,
    within]) => {
    const bytes = readFileSync(file);
    // Where it is held the second time: past the notice that its scripts
    // were blocked.
    const notice = bytes.indexOf("</p>", bytes.indexOf('id="blocked"')) + "</p>".length;
    let onward;
    let release;
    const sentOn = new Promise((resolve) => { onward = resolve; });
    const released = new Promise((resolve) => { release = resolve; });
    const { server, url } = await serve(site, { [path]: (response) => {
      response.write(bytes.subarray(0, budget));
      sentOn.then(() => response.write(bytes.subarray(budget, notice)));
      released.then(() => response.end(bytes.subarray(notice)));
    } });
    try {
      const page = await within.newPage();
      const loaded = page.goto(`${url}${path.slice(1)}`);
      await page.waitForFunction(() =>
        /^step 1 of \d+$/.test(document.getElementById("position")?.textContent ?? ""),
      { timeout: 10_000 }).catch(() => fail(`${path}, sent as far as its first ${
        budget} bytes, shows no first step in 10 s`));
      const parsed = await page.evaluate(() => ({ state: document.readyState,
        line: document.querySelector("#source [aria-current=step]")?.textContent,
        frames: document.querySelectorAll("#stack > li").length }));
      check(parsed.state === "loading" && parsed.line && parsed.frames > 0,
        `${path}, sent as far as its first ${budget} bytes: ${JSON.stringify(parsed)}`);
      // Sent on past the blocked notice and held there, past the 8 s that
      // the notice waits: its scripts have run, so it does not say they
      // were blocked; but at 10 s with no byte, it says that the page
      // stopped arriving, and fails.
      onward();
      // (The notice itself its first script takes away as it comes; the
      // noscript element comes just before it.)
      await page.waitForFunction(() => document.querySelector("noscript") !== null);
      const held = Date.now();
      await page.waitForFunction(() => document.documentElement.dataset.state === "failed",
        { timeout: 20_000 }).catch(() => fail(`${path}, held after its blocked notice, ` +
        "never says it stopped arriving"));
      const stalled = await page.evaluate(() => ({
        problem: document.getElementById("problem").textContent,
        blocked: /did not run/.test(document.body.innerText),
      }));
      check(/stopped arriving/.test(stalled.problem) && !stalled.blocked &&
        Date.now() - held >= 9_000, `${path}, held after its blocked notice, ` +
        `after ${Date.now() - held} ms: ${JSON.stringify(stalled)}`);
      // A step meanwhile changes the page, but is not the page coming.
      await page.click("#next");
      await new Promise((done) => setTimeout(done, 200));
      const stepped = await page.evaluate(() => ({
        position: document.getElementById("position").textContent,
        stalled: document.documentElement.dataset.state === "failed" &&
          /stopped arriving/.test(document.getElementById("problem").textContent) }));
      check(/^step 2 of/.test(stepped.position), `${path}, held after its blocked notice, ` +
        `Next shows ${stepped.position}`);
      check(stepped.stalled, `${path}, stalled, takes the stall back after a step`);
      // Once the rest comes, it takes that back, and is done.
      release();
      await loaded;
      await page.waitForFunction(() => document.documentElement.dataset.state === "done",
        { timeout: 30_000 }).catch(() => fail(`${path}, whole after a stall, is not done`));
      check(await page.$eval("#problem", (e) => e.hidden), `${path}, whole after a stall, ` +
        `still says ${await page.$eval("#problem", (e) => e.textContent)}`);
      await page.close();
    } finally {
      onward();
      release();
      server.close();
    }
    console.log(`ok (web ${mode}): ${path} shows its first step from its first ${budget} bytes, ` +
      "says when it stalls, and goes on");
  }));
}
