// The page on every screen: the marked line, the buttons and the stack in
// view at phones', projectors' and desktops' sizes, and the deepest step
// printed on one A4 page.
// Each check takes the test's context (page_common.mjs's browserContext).
import { check, pdfPages, shape } from "./page_common.mjs";

// After every tap on Next and Back, at a phone's sizes upright and
// sideways and at a projector's and desktops': the buttons on screen,
// and the marked line with a line on either side clear of the buttons'
// dock (fixed at the bottom of a phone, else held at the top); on the
// phone, the dock's copies of the line, the newest frame and the stream
// too, and Next in one place at every step; on the projector and the
// desktops, every frame of the stack. Each tap is made in the page itself,
// which, unlike Puppeteer's click, does not scroll it into view first.
// PageDown and PageUp step. Tabbing through the page, the focus is never
// under the dock.
export async function checkInView(ctx, url, origin) {
  const { phones, sideways, desktops, open } = ctx;
  for (const size of [...phones, ...sideways, ...desktops]) {
    const { page } = await open(url, origin, size);
    const off = await page.evaluate((height, wide) => {
      const found = [];
      const dock = document.querySelector(".dock");
      const fixed = getComputedStyle(dock).position === "fixed";
      const shown = (item) => (item && !item.checkVisibility() ? null : item);
      const outside = () => {
        const copies = fixed || height < 480; // a phone's, upright or on its side
        const gone = [...(copies ? ["now-line", "now-frame", "now-stream"] : []), "next", "back"]
          .filter((id) => {
            const box = document.getElementById(id).getBoundingClientRect();
            return box.height === 0 || box.top < 0 || box.bottom > height;
          });
        const line = document.querySelector("#source .current");
        const top = (shown(line.previousElementSibling) ?? line).getBoundingClientRect().top;
        const bottom = (shown(line.nextElementSibling) ?? line).getBoundingClientRect().bottom;
        const docked = dock.getBoundingClientRect();
        const [from, to] = fixed ? [0, docked.top] : [Math.max(0, docked.bottom), height];
        if (top < from - 0.5 || bottom > to + 0.5) {
          gone.push(`the marked line ${line.querySelector(".number").textContent}`);
        }
        // On a projector or a desktop, the whole stack, beside the listing.
        const frames = [...document.querySelectorAll("#stack > li")];
        const cut = frames.filter((frame) => {
          const box = frame.getBoundingClientRect();
          return box.top < from - 0.5 || box.bottom > to + 0.5;
        });
        if (wide && cut.length > 0) {
          gone.push(`${cut.length} of the ${frames.length} frames`);
        }
        return gone;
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
      if (fixed && places.size > 1) {
        found.push(`Next moves, to ${[...places].join(", ")} px down`);
      }
      return found;
    }, size.height, desktops.includes(size));
    check(off.length === 0, `at ${size.width}×${size.height}: ${off.join("; ")}`);
    if (size.width >= 1600) {
      // A wide screen's width used: the page nearly as wide, the code larger.
      const [width, code] = await page.evaluate(() => [document.body.clientWidth,
        parseFloat(getComputedStyle(document.getElementById("source")).fontSize)]);
      check(width >= 0.9 * size.width && code >= 16,
        `at ${size.width}×${size.height}, the page is ${width} px wide, its code ${code} px`);
    }
    if (phones.includes(size)) {
      // At twice the root font size, nothing in the dock is clipped: it
      // scrolls where its content is taller than it, and after a step
      // (clicked as a script does, which scrolls nothing by itself) shows
      // Next and Back.
      const clipped = await page.evaluate(() => {
        document.documentElement.style.fontSize = "200%";
        document.getElementById("next").click();
        const dock = document.querySelector(".dock");
        const box = dock.getBoundingClientRect();
        const wide = [...dock.querySelectorAll("*")].filter((e) => e.getClientRects().length > 0 &&
          (e.getBoundingClientRect().right > box.right + 1 || e.getBoundingClientRect().left <
            box.left - 1)).map((e) => e.id || e.className || e.tagName);
        const tall = dock.scrollHeight > dock.clientHeight + 1 &&
          !["auto", "scroll"].includes(getComputedStyle(dock).overflowY);
        const hidden = ["next", "back"].filter((id) => {
          const button = document.getElementById(id).getBoundingClientRect();
          return button.top < Math.max(box.top, 0) - 1 ||
            button.bottom > Math.min(box.bottom, window.innerHeight) + 1;
        }).map((id) => `#${id}, out of the dock's view`);
        document.documentElement.style.fontSize = "";
        document.getElementById("back").click();
        return [...wide, ...(tall ? ["the dock, which does not scroll"] : []), ...hidden];
      });
      check(clipped.length === 0, `at ${size.width}×${size.height} and 200 %, clipped: ${
        clipped.join(", ")}`);
    }
    await page.focus("#next");
    const position = () => page.$eval("#position", (e) => e.textContent);
    await page.keyboard.press("PageDown");
    const down = await position();
    await page.keyboard.press("PageUp");
    check(down.startsWith("step 2 of") && (await position()).startsWith("step 1 of"),
      `at ${size.width}×${size.height}, PageDown then PageUp from step 1 show ${down}, ${
        await position()}`);
    const under = [];
    await page.evaluate(() => document.activeElement.blur());
    for (let i = 0; i < 80; i++) {
      await page.keyboard.press("Tab");
      const at = await page.evaluate(() => {
        const focused = document.activeElement;
        const dock = document.querySelector(".dock");
        if (focused === document.body || dock.contains(focused)) {
          return focused === document.body ? "end" : null;
        }
        const box = focused.getBoundingClientRect();
        const docked = dock.getBoundingClientRect();
        const shown = getComputedStyle(dock).visibility === "visible";
        const covered = shown && box.top < docked.bottom - 1 && box.bottom > docked.top + 1;
        // The editor's text box, as tall as the program, scrolls inside a
        // frame: of it, three lines in view at least, none under the dock.
        const frame = focused.closest(".prism-code-editor")?.getBoundingClientRect();
        if (frame) {
          const top = Math.max(box.top, frame.top, 0);
          const bottom = Math.min(box.bottom, frame.bottom, window.innerHeight,
            shown ? docked.top : Infinity);
          return bottom - top < 48 ? `${focused.id} with ${Math.round(bottom - top)} px in ` +
            "view" : null;
        }
        return covered || box.bottom > window.innerHeight + 1 || box.top < -1
          ? `${focused.id || focused.tagName} at ${Math.round(box.top)}–${
            Math.round(box.bottom)}, the dock at ${Math.round(docked.top)}–${
            Math.round(docked.bottom)}` : null;
      });
      if (at === "end") {
        break;
      }
      if (at) {
        under.push(at);
      }
    }
    check(under.length === 0, `at ${size.width}×${size.height}, the focus is under the dock or ` +
      `off screen: ${under.join("; ")}`);
    await page.close();
  }
}

// Printed on A4 with 1 cm margins, at its deepest step, the step view
// is one page: the listing, the stack and the output, and (where the
// browser can show the print layout) no controls.
export async function checkPrint(ctx, url) {
  const { firefox, steps, open } = ctx;
  const deepest = shape(steps).deepest;
  const { page } = await open(`${url}#step=${deepest + 1}`,
    url.slice(0, url.lastIndexOf("/") + 1));
  const margin = "1cm";
  const pdf = Buffer.from(await page.pdf({ width: "21cm", height: "29.7cm",
    margin: { top: margin, bottom: margin, left: margin, right: margin } }));
  check(pdfPages(pdf) === 1, `${url}#step=${deepest + 1} prints on ${pdfPages(pdf)} pages`);
  if (!firefox) {
    await page.emulateMediaType("print");
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll("button, select, input, #source, #stack, #stream")]
        .filter((e) => e.checkVisibility()).map((e) => e.id || e.tagName));
    check(JSON.stringify(shown) === JSON.stringify(["source", "stream", "stack"]),
      `${url}: printed, it shows ${shown}`);
  }
  await page.close();
}
