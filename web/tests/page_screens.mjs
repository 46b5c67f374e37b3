// The page on every screen: the marked line, what the step does, the
// output, the buttons and the stack in view at phones', projectors' and
// desktops' sizes and text sizes, and the deepest step printed on one A4
// page.
// Each check takes the test's context (page_common.mjs's browserContext).
import { startBrowser } from "./browser.mjs";
import { check, pdfPages, shape } from "./page_common.mjs";

// After every tap on Next and Back, at a phone's sizes upright and
// sideways and at a projector's and desktops', with the browser's text at
// its default size and at twice it (a default font of 32 px): the step
// view fills the screen, and in it, each inside the screen and inside the
// pane that scrolls it, the marked line with a line on either side, what
// the step does (#say), the newest frame's call, the stream, what has
// reached standard output, and Next and Back, Next in one place at every
// step. At twice the size on a phone's screen, where they cannot all be
// whole, Next and Back are, and the marked line, what the step does and the
// stream each show at least a line of themselves. On a projector and the desktops, at the
// default size, every frame of the stack too; on a screen wide enough for
// the tree of the calls to be a pane of the step view, its current call. Each tap is made in the page
// itself, which, unlike Puppeteer's click, does not scroll it into view
// first. PageDown and PageUp step. Tabbing through the page, the focus is
// never off screen.
export async function checkInView(ctx, url, origin) {
  const { mode, phones, sideways, desktops } = ctx;
  const large = await startBrowser(mode, { fontSize: 32 });
  try {
    for (const [within, font] of [[ctx.browser, 16], [large, 32]]) {
      for (const size of [...phones, ...sideways, ...desktops]) {
        await checkSize(ctx, url, origin, size, within, font);
      }
    }
  } finally {
    await large.close();
  }
}

async function checkSize(ctx, url, origin, size, within, font) {
  const { desktops, open } = ctx;
  const at = `at ${size.width}×${size.height} and ${font} px`;
  const { page } = await open(url, origin, size, undefined, within);
  const whole = font === 16 || size.width >= 1000;
  const off = await page.evaluate((all, stack) => {
    const found = [];
    const height = window.innerHeight;
    // Of ITEM, how much is in view: its box cut to the screen and to every
    // pane that scrolls it.
    const seen = (item) => {
      const box = item.getBoundingClientRect();
      let [top, bottom] = [Math.max(box.top, 0), Math.min(box.bottom, height)];
      for (let pane = item.parentElement; pane && pane !== document.body;
        pane = pane.parentElement) {
        if (/auto|scroll|hidden/.test(getComputedStyle(pane).overflowY)) {
          const room = pane.getBoundingClientRect();
          [top, bottom] = [Math.max(top, room.top), Math.min(bottom, room.bottom)];
        }
      }
      return { box, shown: Math.max(0, bottom - top) };
    };
    const outside = () => {
      const line = document.querySelector("#source .current");
      const near = [line.previousElementSibling, line.nextElementSibling]
        .filter((item) => item?.checkVisibility());
      const wanted = [["the marked line", line, all], ...(all ? near.map((item) =>
        [`line ${item.querySelector(".number")?.textContent ?? "folded"}`, item, all]) : []),
      ["#say", document.getElementById("say"), all],
      ...(all ? [["the newest frame's call", document.querySelector("#stack > li .call"),
        all]] : []),
      ["#stream", document.getElementById("stream"), all],
      ...(all ? [["#written", document.getElementById("written"), all]] : []),
      ["#next", document.getElementById("next"), true],
      ["#back", document.getElementById("back"), true],
      ...(stack ? [...document.querySelectorAll("#stack > li")]
        .map((frame, n) => [`frame #${n}`, frame, true]) : []),
      // Where the tree of the calls is a pane of the step view, its
      // current call.
      ...(document.querySelector("#steps-view > .calls-box")
        ? [["the current call in the tree", document.querySelector("#calls .current"), true]]
        : [])];
      return wanted.filter(([, item, whole]) => {
        const { box, shown } = seen(item);
        return box.height === 0 ||
          (whole ? shown < box.height - 0.5 : shown < Math.min(box.height, 12));
      }).map(([name]) => name);
    };
    // Where Next is, after each tap: the same place at every step.
    const places = new Set();
    for (const button of ["next", "back"]) {
      for (let i = 1; !document.getElementById(button).disabled; i++) {
        document.getElementById(button).click();
        const gone = outside();
        if (gone.length > 0) {
          found.push(`off screen after ${button === "next" ? "Next" : "Back"} ${i}: ${
            gone.join(", ")}`);
        }
        places.add(Math.round(document.getElementById("next").getBoundingClientRect().top));
      }
    }
    if (places.size > 1) {
      found.push(`Next moves, to ${[...places].join(", ")} px down`);
    }
    const view = document.getElementById("steps-view").getBoundingClientRect();
    if (Math.abs(view.top) > 1 || Math.abs(view.height - height) > 1) {
      found.push(`the step view is at ${Math.round(view.top)}, ${Math.round(view.height)
      } px high`);
    }
    return found;
  }, whole, font === 16 && desktops.includes(size));
  check(off.length === 0, `${at}: ${off.join("; ")}`);
  // The tree a pane of the step view where the screen is at least 1600 px
  // across and 640 px high at the page's text size, else under it.
  const beside = await page.evaluate(() =>
    document.getElementById("calls-box").parentElement.id === "steps-view");
  check(beside === (font === 16 && size.width >= 1600 && size.height >= 640),
    `${at}, the tree of the calls is ${beside ? "beside" : "under"} the state`);
  if (size.width >= 1000 && font === 16) {
    // From 1024 px across, the code at least 16 px; on a wide screen, the
    // page nearly as wide as it.
    const [width, code] = await page.evaluate(() => [document.body.clientWidth,
      parseFloat(getComputedStyle(document.getElementById("source")).fontSize)]);
    check(code >= 16 && (size.width < 1600 || width >= 0.9 * size.width),
      `${at}, the page is ${width} px wide, its code ${code} px`);
  }
  await page.focus("#next");
  const position = () => page.$eval("#position", (e) => e.textContent);
  await page.keyboard.press("PageDown");
  const down = await position();
  await page.keyboard.press("PageUp");
  check(down.startsWith("step 2 of") && (await position()).startsWith("step 1 of"),
    `${at}, PageDown then PageUp from step 1 show ${down}, ${await position()}`);
  const gone = [];
  await page.evaluate(() => document.activeElement.blur());
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press("Tab");
    const where = await page.evaluate(async () => {
      // Once the browser has scrolled to it.
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const focused = document.activeElement;
      if (focused === document.body) {
        return "end";
      }
      // Of it, at least 48 px (all of it, if less) in view: inside the
      // screen and inside the panes that scroll it, such as the editor's
      // frame round its text box, which is as tall as the program.
      const box = focused.getBoundingClientRect();
      let [top, bottom] = [Math.max(box.top, 0), Math.min(box.bottom, window.innerHeight)];
      for (let pane = focused.parentElement; pane && pane !== document.body;
        pane = pane.parentElement) {
        if (/auto|scroll|hidden/.test(getComputedStyle(pane).overflowY)) {
          const room = pane.getBoundingClientRect();
          [top, bottom] = [Math.max(top, room.top), Math.min(bottom, room.bottom)];
        }
      }
      return bottom - top < Math.min(box.height - 0.5, 48)
        ? `${focused.id || focused.tagName} at ${Math.round(box.top)}–${
          Math.round(box.bottom)}, ${Math.round(Math.max(0, bottom - top))} px in view` : null;
    });
    if (where === "end") {
      break;
    }
    if (where) {
      gone.push(where);
    }
  }
  check(gone.length === 0, `${at}, the focus is off screen: ${gone.join("; ")}`);
  await page.close();
}

// Printed on A4 with 1 cm margins, at its deepest step, the step view
// is one page: the listing, the stack and the output, and (where the
// browser can show the print layout) no controls.
export async function checkPrint(ctx, url) {
  const { firefox, steps, open } = ctx;
  const deepest = shape(steps).deepest;
  const origin = url.slice(0, url.lastIndexOf("/") + 1);
  const margin = "1cm";
  const pages = async (page) => pdfPages(Buffer.from(await page.pdf({ width: "21cm",
    height: "29.7cm", margin: { top: margin, bottom: margin, left: margin, right: margin } })));
  const { page, versions } = await open(`${url}#step=${deepest + 1}`, origin);
  check(await pages(page) === 1, `${url}#step=${deepest + 1} prints on ${await pages(page)} pages`);
  if (!firefox) {
    await page.emulateMediaType("print");
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll("button, select, input, #source, #stack, #stream")]
        .filter((e) => e.checkVisibility()).map((e) => e.id || e.tagName));
    check(JSON.stringify(shown) === JSON.stringify(["source", "stream", "stack"]),
      `${url}: printed, it shows ${shown}`);
  }
  await page.close();
  // Each exercise: at its deepest step once shown, and, still asking, as a
  // worksheet: its task, the code, the question and every choice, with
  // room to write and no buttons, on one page.
  for (const version of versions.filter((v) => v.available)) {
    const exercise = `#exercise=${version.exercise}`;
    const deep = version.steps.length === 0 ? 0
      : version.steps.reduce((at, step, i) => (step.frames.length >
        version.steps[at].frames.length ? i : at), 0);
    const links = [`${exercise}&step=${deep + 1}`,
      ...version.predict ? [exercise] : []];
    for (const link of links) {
      const { page: at } = await open(`${url}${link}`, origin);
      check(await pages(at) === 1, `${url}${link} prints on ${await pages(at)} pages`);
      if (!firefox && link === exercise) {
        await at.emulateMediaType("print");
        const sheet = await at.evaluate(() => ({
          text: document.getElementById("version-note").innerText,
          buttons: [...document.querySelectorAll("button")].filter((b) => b.checkVisibility())
            .length,
          source: document.getElementById("source").checkVisibility(),
          room: getComputedStyle(document.querySelector(".predict"), "::after").minHeight }));
        const { question, choices } = version.predict;
        check(sheet.text.includes(question) && choices.every((c) => sheet.text.includes(c)) &&
          sheet.buttons === 0 && sheet.source && parseFloat(sheet.room) > 40,
        `${url}${link}, printed as a worksheet: ${JSON.stringify(sheet)}`);
      }
      await at.close();
    }
  }
}
