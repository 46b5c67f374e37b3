// Measures the step server (web/server/serve.mjs) on this machine: how long
// from Run to the answer that holds the first new step, for one learner
// alone and for 8 and 30 pressing Run at once; runs per second per
// worker; and where a run's time goes (compiling, recording, sentences), as
// the server's log says it. Each learner's version is main.cpp with its own
// text, so that nothing is shared between runs.
//
//   usage: node bench/step-server.mjs SITE [WORKERS] [ROUNDS]
//
// SITE is the page's site/ folder (build-wasi/web/site); WORKERS the
// server's (default 2, a small machine's processors); ROUNDS how many
// times the one learner runs (default 5). Needs the server's sandbox.
import { readFileSync } from "node:fs";
import { request } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "../web/tests/step_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [site, workers = "2", rounds = "5"] = process.argv.slice(2);
if (!site) {
  console.error("usage: node bench/step-server.mjs SITE [WORKERS] [ROUNDS]");
  process.exit(2);
}
const source = readFileSync(join(here, "../main.cpp"), "utf8");
const server = await startServer(site, ["--workers", workers, "--queue", "64"]);
if (!server.url) {
  console.error(`the step server did not start: ${server.output()}`);
  process.exit(1);
}
const origin = server.url;

// One learner's Run: milliseconds to the whole answer, and its kind.
const run = (k) => new Promise((resolve) => {
  const began = performance.now();
  const body = JSON.stringify({ source: source.replace("Hi there!", `Hi ${k}!`) });
  const sent = request(`${origin}/run`, { method: "POST", headers: { origin,
    "content-type": "application/json", cookie: `client=bench${k}` } }, (response) => {
    const chunks = [];
    response.on("data", (chunk) => chunks.push(chunk));
    response.on("end", () => resolve({ ms: performance.now() - began,
      kind: JSON.parse(Buffer.concat(chunks).toString()).kind }));
  });
  sent.end(body);
});
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${Math.round(value)} ms`;

await run(-1); // the system's caches warm
const alone = [];
for (let i = 0; i < Number(rounds); i++) {
  alone.push((await run(i)).ms);
}
console.log(`one learner alone: median ${ms(median(alone))} from Run to the answer ` +
  `(${alone.map(ms).join(", ")})`);
for (const learners of [8, 30]) {
  const began = performance.now();
  const answers = await Promise.all(Array.from({ length: learners }, (_, k) => run(100 + k)));
  const total = performance.now() - began;
  const kinds = answers.map((a) => a.kind);
  console.log(`${learners} learners at once: all answered in ${ms(total)}; the first in ${
    ms(Math.min(...answers.map((a) => a.ms)))}, the median in ${ms(median(answers.map((a) =>
    a.ms)))}; ${kinds.filter((k) => k === "steps").length} runs, ${
    kinds.filter((k) => k === "busy").length} told busy; ${(learners / (total / 1000) /
    Number(workers)).toFixed(2)} runs a second for each worker`);
}
// Where the time went, by the server's own log.
const parts = [...server.output().matchAll(/compile (\d+), record (\d+), sentences (\d+)/g)]
  .map((m) => m.slice(1).map(Number));
const each = ["compile", "record", "sentences"].map((name, i) =>
  `${name} ${ms(median(parts.map((p) => p[i])))}`);
console.log(`a run's parts, median of ${parts.length}: ${each.join(", ")}`);
server.process.kill("SIGTERM");
