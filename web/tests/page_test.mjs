// Checks the built web page.
//
//   usage: node page_test.mjs size PAGE
//          node page_test.mjs chromium|firefox PAGE
//
// PAGE is the build's web/ folder: site/ and hi-there.html. The checks are
// in the modules beside this one, by what they hold: page_steps.mjs, the run
// and the steps; page_screens.mjs, every screen and print; page_exercises.mjs,
// the exercises; page_failures.mjs, the failures and how they are said;
// page_access.mjs, accessibility. page_common.mjs holds what they share.
//
// size: the single file comes to at most 250 KB; the site, gzipped as a
// server sends it, to 97.5 KB, its program to 59 KB, its editor to 20 KB.
//
// chromium, firefox: the page in that browser, headless, driven by Puppeteer
// (Chromium over CDP, Firefox over WebDriver BiDi). The served page and the
// single file opened from disk each show the recorded steps (Next, Back and
// the keys step through them; the deepest shows ten printArray frames above
// main; the last, the 18 bytes) and run the program (its 18 bytes, no standard
// error, status 0), with no request outside themselves. The served page opened
// from disk, a missing or broken program, and a Content-Security-Policy
// without 'wasm-unsafe-eval' each fail, with the reason shown; a program that
// traps shows 134 and its message, one that exits 1 shows 1 and its standard
// error (WEB_TRAP and WEB_EXIT name these tiny programs). A policy that
// forbids WebAssembly or the program's fetch, and the served page in a
// sandboxed frame, say so in a learner's words and name the single file; a
// program that stops arriving is given up after 10 seconds, and tried again by
// the button, which then runs it. A damaged (truncated) program says so, in
// the status box and by the step view, never in the browser's words. A page
// cut short, or whose controls' script fails, says so once it has loaded;
// one that stalls 10 seconds says it stopped arriving, and takes that back
// when the rest comes; one that comes slowly but steadily for longer, and
// its program so, are never taken for a stall. Stepping numbers
// the frames as gdb does and marks the callers' lines; each step reached by
// Back is the same as reached going forward; the slider, #step=N and the focus
// of each button that becomes disabled, PageDown only in the step view and
// the arrows not in the exercise list are checked; the tree of the calls,
// at every step held to the independent run's calls, is main's chain of
// ten printArray calls at the last, and its rows go by a click, Enter and
// Space to the step where their call begins, the arrow keys, Home and End
// moving and folding in it and never stepping; at phones' sizes upright and
// sideways, a projector's and desktops', at the browser's default text size
// and at twice it, after every Next and Back, the step view fills the screen
// and shows the marked line with its neighbours, what the step does, the
// newest frame's call, the stream, standard output, and Next (in one place)
// and Back (on a phone at twice the size, a part of each); on a projector or
// a desktop, the whole stack; PageDown and PageUp step; tabbing, the focus is
// never off screen. Every button, its key, the slider and the text size are
// used as a learner uses them, each step they go to held to the independent
// run's frames. The script blocked by a server's policy, and
// JavaScript off (Chromium), say so, with no "loading"; embedded in a
// sandboxed frame, the single file opens at #step=N and steps. The exercises'
// versions (window.hiThere.versions) each match a native run of their source,
// built here with HOST_CXX, and the answers of EXERCISES; each exercise asks
// its prediction first, its outcome hidden until the right choice or "Show
// me", a wrong choice keeping the focus, and each one chosen from the list is
// a history entry; one not available cannot be chosen. Printed on A4,
// the deepest step is one page. Without DecompressionStream, both forms still
// show their steps and run. axe-core finds nothing at a laptop's size and
// phones', in light and in dark colours (the page following the scheme its
// browser prefers), at the first step and the deepest, and in each exercise's
// question; on the phone the buttons are 44 px or more and no line of the
// source is clipped. In Chromium, Lighthouse scores the served page 100 for
// accessibility, best practices and SEO. The browser is found on PATH or named
// by CHROMIUM or FIREFOX.
//
// Exit status: 0 passed, 1 failed, 77 skipped (no such browser here).
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import { text, Failure, fail, check, serve, browserContext } from "./page_common.mjs";
import { checkAccessible, checkLighthouse } from "./page_access.mjs";
import { checkVersions, checkUnavailable } from "./page_exercises.mjs";
import { checkFailure, checkScriptless, checkRetry, checkEmbedded, checkCutShort,
  checkSteadyDownloads, checkFirstBytes } from "./page_failures.mjs";
import { checkInView, checkPrint } from "./page_screens.mjs";
import { checkRun, checkRunDiffers } from "./page_steps.mjs";

const [mode, ...paths] = process.argv.slice(2);

// ---- size ----------------------------------------------------------------

// The single file, with its editor, within 250 KB; served, the page as a
// server gzips it (gzip -9) and the program, gzipped as it is, within 97.5
// KB (Debian 13's clang and libc++ make the program 0.5 KB bigger than
// Debian 12's), the program within 59 KB, and the editor, which comes after
// the rest, within 20 KB.
function checkSize(folder) {
  const single = statSync(join(folder, "hi-there.html")).size;
  const editors = readdirSync(join(folder, "site")).filter((name) => /^editor-/.test(name));
  check(editors.length === 1, `the site has ${editors.length} editor scripts`);
  const editor = gzipSync(readFileSync(join(folder, "site", editors[0])), { level: 9 }).length;
  check(editor <= 20_000, `the editor is ${editor} bytes gzipped, over 20 KB`);
  const page = gzipSync(readFileSync(join(folder, "site", "index.html")), { level: 9 }).length;
  const program = statSync(join(folder, "site", "hi-there.wasm.gz")).size;
  console.log(`hi-there.html: ${single} bytes; site, gzipped: ${page} + ${program} bytes, ` +
    `and the editor ${editor}`);
  check(single <= 250_000, `the single file is ${single} bytes, over 250 KB`);
  check(program <= 59_000, `the program is ${program} bytes gzipped, over 59 KB`);
  check(page + program <= 97_500,
    `the site is ${page + program} bytes gzipped, over 97.5 KB`);
  console.log("ok (web size)");
}

// ---- browsers ----------------------------------------------------------

async function checkBrowser(folder) {
  const ctx = await browserContext(mode, folder);
  const { firefox, browser, darkBrowser, site, single, steps, laptop, open, index, program } = ctx;
  try {
    const { server, url } = await serve(site, {});
    try {
      await (await checkRun(ctx, url, url)).close();
      if (steps) {
        await checkInView(ctx, url, url);
      }
      await checkAccessible(ctx, url);
      if (steps) {
        await checkPrint(ctx, url);
      }
      if (!firefox) {
        await checkLighthouse(ctx, url);
      }
      // A browser without DecompressionStream unpacks the page's data with
      // the inflate that the page brings: the steps show, and the run.
      for (const [what, at, origin] of [["the single file", single, single],
        ["the served page", url, url]]) {
        const bare = await open(`${at}#step=2`, origin, laptop, (page) =>
          page.evaluateOnNewDocument(() => { delete window.DecompressionStream; }));
        const position = await bare.page.$eval("#position", (e) => e.textContent);
        check(bare.state === "done" && text(bare.stdout) === "H,i, ,t,h,e,r,e,!," &&
          (!steps || position.startsWith("step 2 of")),
        `${what} without DecompressionStream: ${bare.state}, ${JSON.stringify(position)}, ${
          bare.problem}`);
        await bare.page.close();
      }
    } finally {
      server.close();
    }
    await (await checkRun(ctx, single, single)).close();
    console.log(`ok (web ${mode}): the served page and the single file`);
    if (steps && process.env.EXERCISES) {
      await checkVersions(ctx, single, single);
    }

    const disk = pathToFileURL(join(site, "index.html")).href;
    await checkFailure(ctx, disk, pathToFileURL(site).href, "the served page from disk",
      "failed", /single file, hi-there\.html, instead/);
    const whole = readFileSync(join(site, "hi-there.wasm.gz"));
    const cases = [
      ["no program", { "/hi-there.wasm.gz": null }, "failed",
        new RegExp("the server has no hi-there\\.wasm\\.gz, the program, beside this page " +
          "\\(HTTP 404\\): .*single file, hi-there\\.html,")],
      ["a damaged program", { "/hi-there.wasm.gz": whole.subarray(0, whole.length >> 1) },
        "failed", /the program file is damaged/],
      ["a broken program", { "/hi-there.wasm.gz": gzipSync(Buffer.from("not a program")) },
        "failed", /hi-there\.wasm\.gz is not a program this page can run, damaged or another/],
      ["no 'wasm-unsafe-eval'", { "/index.html": index.replace(" 'wasm-unsafe-eval'", "") },
        "failed", /forbids WebAssembly.*single file, hi-there\.html, from disk/],
      ["no fetch of the program", { "/index.html": index.replace("connect-src 'self'",
        "connect-src 'none'") }, "failed", /forbids it to fetch its program.*single file/],
      ["a program that stops arriving", { "/hi-there.wasm.gz": (response) => {
        response.write(whole.subarray(0, 1000)); // and no more, the connection open
      } }, "failed", /stopped arriving: no byte of it came for 10 seconds/],
      ["a program that traps", { "/hi-there.wasm.gz": program("WEB_TRAP") }, "done", /^134$/],
      ["a program that exits 1", { "/hi-there.wasm.gz": program("WEB_EXIT") }, "done", /^1$/],
    ];
    // The retry, in the dark browser, beside the cases, most of the time of
    // either being the 10 s that a stalled program is given.
    const retried = checkRetry({ ...ctx, open: (url, origin, size, prepare) =>
      open(url, origin, size, prepare, darkBrowser) }, site, whole);
    retried.catch(() => {}); // said where it is awaited, below
    for (const [what, overrides, state, shown] of cases) {
      const { server, url } = await serve(site, overrides);
      try {
        const result = await checkFailure(ctx, url, url, what, state, shown);
        if (state === "failed") {
          check(result.problem === result.shown,
            `${what}: the step view says ${JSON.stringify(result.problem)}`);
          // In a learner's words, not a developer's.
          check(!/Failed to fetch|aborted|script-src|connect-src|wasm-eval|TypeError|magic/i
            .test(result.shown), `${what}: the status box says ${result.shown}`);
        }
        if (what.includes("traps")) {
          check(/^hi-there: .+\n$/.test(text(result.stderr)),
            `${what}: standard error ${JSON.stringify(text(result.stderr))}`);
          check(/trapped.*SIGABRT/.test(result.meaning),
            `${what}: the status's meaning: ${JSON.stringify(result.meaning)}`);
        } else if (what.includes("exits")) {
          check(text(result.stderr) === "failing on purpose\n",
            `${what}: standard error ${JSON.stringify(text(result.stderr))}`);
        }
      } finally {
        server.close();
      }
      console.log(`ok (web ${mode}): ${what}: ${state}`);
    }
    await retried;
    await checkScriptless(ctx, site, index);
    if (steps) {
      await checkEmbedded(ctx, folder);
      await checkFirstBytes(ctx);
      await checkCutShort(ctx);
      await checkSteadyDownloads(ctx);
      await checkUnavailable(ctx);
      await checkRunDiffers(ctx);
    }
  } finally {
    await browser.close();
    await darkBrowser.close();
  }
  console.log(`ok (web ${mode})`);
}

try {
  if (mode === "size") {
    checkSize(paths[0]);
  } else if (mode === "chromium" || mode === "firefox") {
    await checkBrowser(resolve(paths[0]));
  } else {
    fail("usage: node page_test.mjs size|chromium|firefox PAGE");
  }
} catch (error) {
  console.error(`FAIL (web ${mode}): ${error instanceof Failure ? error.message : error.stack}`);
  process.exit(1); // each finally on the way has run
}
