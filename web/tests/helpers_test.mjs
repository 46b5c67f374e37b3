// Checks the helpers of the page's build (web/build/helpers.mjs) on tables
// of cases: escaped makes text safe in an element and in an attribute's
// double quotes; atFrame finds the step of an answer's frame only where the
// function, the line and every argument named agree.
//
//   usage: node helpers_test.mjs
import { atFrame, escaped } from "../build/helpers.mjs";

let failed = 0;
function check(condition, message) {
  if (!condition) {
    console.error(`FAIL (build helpers): ${message}`);
    failed++;
  }
}

for (const [text, html] of [
  ["plain", "plain"],
  ['say "hi"', "say &quot;hi&quot;"],
  ["a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"],
  ["&quot;", "&amp;quot;"],
]) {
  check(escaped(text) === html, `escaped(${JSON.stringify(text)}) is ${
    JSON.stringify(escaped(text))}, not ${JSON.stringify(html)}`);
}

// A step whose newest frame is FUNCTION(ARGS) at LINE.
const step = (fn, args, line) => ({ line, frames: [{ function: fn, args }, { function: "main" }] });
for (const [named, at, found] of [
  ["printArray x=4 line 45", step("printArray", { str: "Hi", x: 4 }, 45), true],
  ["printArray x=4 line 45", step("printArray", { str: "Hi", x: 3 }, 45), false],
  ["printArray x=4 line 45", step("printArray", { str: "Hi", x: 4 }, 48), false],
  ["printArray x=4 line 45", step("length", { str: "Hi", x: 4 }, 45), false],
  ["hanoi n=1 from=A line 9", step("hanoi", { n: 1, from: "A", to: "C" }, 9), true],
  ["hanoi n=1 from=A line 9", step("hanoi", { n: 1, from: "B", to: "C" }, 9), false],
  ["hanoi n=1 from=A line 9", step("hanoi", { n: 2, from: "A", to: "C" }, 9), false],
  ["main line 17", step("main", {}, 17), true],
]) {
  const test = atFrame(named);
  check(test?.(at) === found, `atFrame(${JSON.stringify(named)}) ${found ? "misses" : "finds"} ${
    at.frames[0].function}(${JSON.stringify(at.frames[0].args)}) at line ${at.line}`);
}
for (const named of [undefined, "", "printArray x=4", "printArray x=4 at 45"]) {
  check(atFrame(named) === null, `atFrame(${JSON.stringify(named)}) names a frame`);
}
if (failed) {
  process.exit(1);
}
console.log("ok (build helpers): escaped and atFrame");
