// The page's accessibility: axe-core at phones' and a laptop's sizes, light
// and dark, and Lighthouse's scores in Chromium.
// Each check takes the test's context (page_common.mjs's browserContext).
import { loadPackage as load } from "./browser.mjs";
import { check, shape } from "./page_common.mjs";

// PAGE in the colour SCHEME that its browser prefers (light text is a
// dark page), and axe-core on it at the first step and the deepest.
export async function checkAxe(ctx, page, size, scheme) {
  const { axe, steps, axeViolations } = ctx;
  const dark = await page.evaluate(() => {
    const [r, g, b] = getComputedStyle(document.body).color.match(/\d+/g).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255 > 0.5;
  });
  check(dark === (scheme === "dark"), `at ${size.width}×${size.height}, asked for ${
    scheme}, the page is ${dark ? "dark" : "light"}`);
  const deepest = steps ? shape(steps).deepest : 0;
  for (const step of [0, deepest]) {
    await page.keyboard.press("Home");
    for (let i = 0; i < step; i++) {
      await page.keyboard.press("ArrowRight");
    }
    const violations = await axeViolations(page);
    check(violations.length === 0, `axe at ${size.width}×${size.height}, ${scheme}, step ${
      step + 1}: ${violations.join("; ")}`);
  }
}

// axe-core, every rule on, at a laptop's size and two phones', light and
// dark, at the first step and the deepest.
export async function checkAccessible(ctx, url) {
  const { darkBrowser, steps, laptop, phones, open } = ctx;
  const origin = url.slice(0, url.lastIndexOf("/") + 1);
  for (const size of [laptop, ...phones]) {
    // Dark, as the browser that prefers it shows it, then light.
    const { page: darkPage } = await open(url, origin, size, undefined, darkBrowser);
    await checkAxe(ctx, darkPage, size, "dark");
    await darkPage.close();
    const { page } = await open(url, origin, size);
    await checkAxe(ctx, page, size, "light");
    if (steps && size === laptop) {
      const bottom = await page.evaluate(() => {
        const lines = [...document.querySelectorAll("#source li:not([hidden])")];
        const last = lines.findLast((li) => /^\}/.test(li.textContent.replace(/^\d+/, "")));
        return last.getBoundingClientRect().bottom;
      });
      check(bottom <= laptop.height, `at 1280×900, printArray ends ${bottom} px down`);
    }
    if (size !== laptop) {
      const small = await page.evaluate(() => [...document.querySelectorAll("button")]
        .filter((b) => b.offsetParent !== null)
        .map((b) => b.getBoundingClientRect())
        .filter((r) => r.width < 44 || r.height < 44).length);
      check(small === 0, `${small} buttons under 44 px on a phone`);
      const clipped = await page.evaluate(() => [...document.querySelectorAll("#source .text, pre")]
        .filter((e) => e.scrollWidth > e.clientWidth + 1).length);
      check(clipped === 0, `${clipped} lines clipped on a phone`);
    }
    await page.close();
  }
}

export async function checkLighthouse(ctx, url) {
  const { browser } = ctx;
  const lighthouse = await load("lighthouse");
  const page = await browser.newPage();
  const result = await lighthouse(url, { output: "json", logLevel: "error",
    onlyCategories: ["accessibility", "best-practices", "seo"] }, undefined, page);
  await page.close();
  const scores = Object.values(result.lhr.categories)
    .map((c) => [c.id, Math.round(c.score * 100)]);
  // The audits that cost a category points, with what they found.
  const failing = Object.values(result.lhr.categories).flatMap((category) =>
    category.auditRefs.filter((ref) => ref.weight > 0)
      .map((ref) => result.lhr.audits[ref.id])
      .filter((audit) => audit.score !== null && audit.score < 1)
      .map((audit) => `${audit.id}: ${JSON.stringify(audit.details?.items ?? [])}`));
  check(scores.every(([, score]) => score === 100),
    `Lighthouse: ${scores.map((s) => s.join(" ")).join(", ")}; ${failing.join(", ")}`);
  console.log(`Lighthouse: ${scores.map((s) => s.join(" ")).join(", ")}`);
}
