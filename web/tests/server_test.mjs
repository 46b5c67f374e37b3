// Checks the step server (server/serve.mjs), started as a teacher starts
// it, on the page's site/ folder.
//
//   usage: node server_test.mjs requests SITE
//          node server_test.mjs sandbox SITE GDB RECORDS EXERCISES SOURCES
//
// requests: where the sandbox cannot run, the server does not start, and
// says why; then, started to run no program (HI_THERE_SERVER_RUNS=none), a
// table of requests that it refuses, each with its answer, the server still
// answering within 2 s after each: a body over 64 KB (a 10 MB one), bad
// JSON, a wrong content type, no program, a cross-origin POST, one with no
// origin at all, another host's name, a path outside the site; and on
// --listen, every request without the class code, which the join link
// gives.
//
// sandbox: main.cpp and each exercise's version, compiled and recorded by
// the server, give the very steps and sentences the build's record gives;
// an edit of main.cpp's gives the steps of an independent gdb run of it; a
// table of hostile programs, each with the answer it gets, the server
// still answering within 2 s after each; a client that leaves mid-run has
// its run ended; 50 clients at once are each answered or told busy, none
// lost, the server's memory bounded; SIGTERM ends it.
//
// Exit status: 0 passed, 1 failed, 77 skipped (sandbox: no sandbox here).
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync, mkdirSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { stepsData } from "../build/steps_data.mjs";
import { probe } from "../server/sandbox.mjs";
import { startServer } from "./step_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [mode, site, gdb, records, exercises, sources] = process.argv.slice(2);
let failed = 0;
const fail = (message) => {
  console.error(`FAIL (web server ${mode}): ${message}`);
  failed++;
};
const check = (condition, message) => condition || fail(message);

// ---- The server, as a process ---------------------------------------------

const start = (args, env) => startServer(site, args, env);

// ask(URL, {method, headers, body}): the answer, {status, headers, text,
// json}, or {error} where the connection failed.
function ask(url, { method = "GET", headers = {}, body = null, signal } = {}) {
  return new Promise((resolve) => {
    const sent = httpRequest(url, { method, headers, signal }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          // not JSON
        }
        resolve({ status: response.statusCode, headers: response.headers, text, json });
      });
      response.on("error", (error) => resolve({ error }));
    });
    sent.on("error", (error) => resolve({ error }));
    sent.end(body);
  });
}

// A run, as the page sends it.
const run = (server, source, extra = {}) => ask(`${server.url}/run`, { method: "POST",
  headers: { "content-type": "application/json", origin: server.url, ...extra.headers },
  body: extra.body ?? JSON.stringify({ source, input: extra.input ?? "" }),
  signal: extra.signal });

// The server answers its page within 2 s.
async function alive(server, after) {
  const began = Date.now();
  const page = await ask(`${server.url}/`, { headers: server.cookie ? { cookie: server.cookie }
    : {} });
  check(page.status === 200 && Date.now() - began < 2000,
    `after ${after}, the server did not answer its page within 2 s (${page.status ??
      page.error?.message})`);
}

// Resolves once TEST holds, or after 5 s.
async function until(test) {
  for (let i = 0; i < 50 && !test(); i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const stop = (server) => new Promise((resolve) => {
  server.process.on("exit", (status, signal) => resolve({ status, signal }));
  server.process.kill("SIGTERM");
});

// ---- requests ---------------------------------------------------------------

async function requests() {
  // Without a sandbox (bubblewrap that cannot make namespaces), no start.
  const fake = mkdtempSync(join(tmpdir(), "hi-there-server-"));
  try {
    writeFileSync(join(fake, "bwrap"), "#!/bin/sh\necho 'bwrap: No permissions to create a new " +
      "namespace' >&2\nexit 1\n");
    chmodSync(join(fake, "bwrap"), 0o755);
    const refused = await start([], { PATH: `${fake}:${process.env.PATH}` });
    check(refused.status === 2 && /sandbox cannot run here.*user namespaces/s.test(
      refused.output()), `with a bubblewrap that cannot run, the server did not refuse to ` +
      `start, saying why: status ${refused.status}, ${refused.output()}`);
  } finally {
    rmSync(fake, { recursive: true, force: true });
  }
  const bad = await start(["--port", "seventy"]);
  check(bad.status === 2 && /--port seventy is not a whole number/.test(bad.output()),
    `--port seventy: ${bad.status}, ${bad.output()}`);

  const server = await start([], { HI_THERE_SERVER_RUNS: "none" });
  if (!server.url) {
    fail(`the server did not start: ${server.output()}`);
    return;
  }
  const source = "int main() {}\n";
  const json = { "content-type": "application/json" };
  const cases = [
    ["a 10 MB body", { body: "x".repeat(10 << 20) }, 413],
    ["bad JSON", { body: "{\"source\": " }, 400],
    ["no program", { body: "{\"input\": \"\"}" }, 400],
    ["a program that is not text", { body: "{\"source\": 42}" }, 400],
    ["a wrong content type", { headers: { "content-type": "text/plain" } }, 415],
    ["a form's content type", { headers: { "content-type":
      "application/x-www-form-urlencoded" } }, 415],
    ["a cross-origin POST", { headers: { origin: "http://evil.example" } }, 403],
    ["a cross-site fetch", { headers: { origin: undefined, "sec-fetch-site": "cross-site" } },
      403],
    ["a POST with no origin", { headers: { origin: undefined } }, 403],
  ];
  for (const [what, extra, status] of cases) {
    const headers = Object.fromEntries(Object.entries({ ...json, origin: server.url,
      ...extra.headers }).filter(([, value]) => value !== undefined));
    const answer = await ask(`${server.url}/run`, { method: "POST", headers,
      body: extra.body ?? JSON.stringify({ source }) });
    // A body too big may be cut off before the client reads the answer.
    check(answer.status === status && typeof answer.json?.said === "string" ||
      (status === 413 && answer.error),
    `${what}: answered ${answer.status ?? answer.error?.message}, where ${status} was expected`);
    await alive(server, what);
  }
  const getRun = await ask(`${server.url}/run`);
  check(getRun.status === 405, `GET /run answered ${getRun.status}`);
  for (const path of ["/../serve.mjs", "/%2e%2e%2fserve.mjs", "/.hidden", "/nothing.html",
    "/%E0%A4%A", "/%"]) {
    const answer = await ask(`${server.url}${path}`);
    check(answer.status === 404, `${path} answered ${answer.status}, not 404`);
  }
  const rebound = await ask(`${server.url}/`, { headers: { host: "evil.example:80" } });
  check(rebound.status === 421, `a request by another host's name answered ${rebound.status}`);
  // A run that this server takes: its answer, in a learner's words.
  const taken = await run(server, source);
  check(taken.status === 200 && taken.json?.kind === "failed" &&
    /runs? none/.test(taken.json.said), `a run with no programs run: ${taken.text}`);
  // (Its log line comes through a pipe of its own, maybe after the answer.)
  await until(() => / run \d+ bytes failed \d+ ms/.test(server.output()));
  check(/ run \d+ bytes failed \d+ ms/.test(server.output()) && !server.output()
    .includes("int main"), `the log has no line for the run, or has its text: ${
    server.output()}`);
  const page = await ask(`${server.url}/`);
  check(page.status === 200 && page.text.includes("<html") &&
    /script-src[^;]*'self'/.test(page.text), "the server's page is not the site's index.html");
  const ended = await stop(server);
  check(ended.status === 0, `SIGTERM: the server exited ${JSON.stringify(ended)}`);

  // On a class's network, nothing without the class code.
  const shared = await start(["--listen", "0.0.0.0"], { HI_THERE_SERVER_RUNS: "none" });
  check(shared.joins !== null, `on --listen, no join link: ${shared.output()}`);
  if (shared.joins) {
    for (const path of ["/", "/run", "/join/wrong-code"]) {
      const answer = await ask(`${shared.url}${path}`, path === "/run" ? { method: "POST",
        headers: { ...json, origin: shared.url }, body: JSON.stringify({ source }) } : {});
      check(answer.status === 403 && /join link/.test(answer.text),
        `on --listen, ${path} without the class code answered ${answer.status}`);
    }
    // A Host that makes no address is refused, and the server goes on.
    const unmade = await ask(`${shared.url}/`, { headers: { host: "a b:1" } });
    check(unmade.status === 421 || unmade.status === 400,
      `on --listen, a Host "a b:1" answered ${unmade.status ?? unmade.error?.message}`);
    const joined = await ask(shared.joins);
    const cookie = joined.headers["set-cookie"]?.[0]?.split(";")[0];
    check(joined.status === 303 && /^class=/.test(cookie ?? ""),
      `the join link answered ${joined.status}, ${cookie}`);
    shared.cookie = cookie;
    await alive(shared, "joining");
    const withCode = await run(shared, source, { headers: { cookie } });
    check(withCode.json?.kind === "failed", `with the class code, a run: ${withCode.text}`);
  }
  await stop(shared);
}

// ---- sandbox ----------------------------------------------------------------

const mainSource = readFileSync(join(here, "../../main.cpp"), "utf8");
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));

// The server's answer for SOURCE is the build's record of it.
async function sameAsBuild(server, what, source, folder) {
  const answer = await run(server, source);
  if (answer.json?.kind !== "steps") {
    fail(`${what}: the server answered ${answer.text.slice(0, 300)}`);
    return;
  }
  const built = stepsData(readJson(join(folder, "steps.json")), source,
    readJson(join(folder, "run.json")));
  const { outcome, ...data } = answer.json.data;
  for (const field of ["source", "steps", "said", "ending", "endingSaid", "run"]) {
    const [a, b] = [JSON.stringify(data[field]), JSON.stringify(built[field])];
    if (a !== b) {
      const at = [...a].findIndex((c, i) => c !== b[i]);
      fail(`${what}: the server's ${field} differ from the build's at ${a.slice(at - 80,
        at + 80)}, where the build has ${b.slice(at - 80, at + 80)}`);
    }
  }
  check(typeof outcome === "string" && outcome.length > 0, `${what}: no outcome`);
}

// Hostile programs: each one's answer, by the words the page shows.
const hostile = [
  ["includes /etc/passwd", `#include "/etc/passwd"\nint main() {}\n`,
    (a) => a.kind === "compile" && /\/etc\/passwd: No such file/.test(a.message)],
  ["includes a device without end", `#include "/dev/zero"\nint main() {}\n`,
    (a) => a.kind === "compile" || (a.kind === "limit" && a.said.includes("Compiling"))],
  ["explodes templates", `template <int N, int M> struct E {
  static const long v = E<N - 1, M>::v + E<N - 1, M + 1>::v; };
template <int M> struct E<0, M> { static const long v = M; };
int main() { return E<60, 0>::v > 0; }\n`,
    (a) => a.kind === "compile" || (a.kind === "limit" && a.said.includes("Compiling"))],
  ["compiles without end", `#include <utility>
template <std::size_t... I> constexpr std::size_t sum(std::index_sequence<I...>) {
    return (I + ...);
}
int main() { return sum(std::make_index_sequence<100000000>{}) > 0; }\n`,
    (a) => a.kind === "limit" && a.said.includes("Compiling")],
  ["reads ~/.ssh, /etc/shadow, /etc/passwd and /home", `#include <fstream>
#include <iostream>
int main() {
    std::cout << bool(std::ifstream("/root/.ssh/id_rsa")) << bool(std::ifstream("/etc/shadow"))
              << bool(std::ifstream("/etc/passwd")) << bool(std::ifstream("/home"));
    return 0;
}\n`, (a) => a.kind === "steps" && output(a) === "0000"],
  ["writes outside its folder", `#include <fstream>
#include <iostream>
int main() {
    std::cout << bool(std::ofstream("/usr/evil")) << bool(std::ofstream("/evil"))
              << bool(std::ofstream("/dev/evil")) << bool(std::ofstream("/sandbox/evil"));
    return 0;
}\n`, (a) => a.kind === "steps" && output(a) === "0000"],
  ["connects to the server's own port", `#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <iostream>
int main() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(PORT);
    a.sin_addr.s_addr = htonl(0x7f000001);
    std::cout << connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return 0;
}\n`, (a) => a.kind === "steps" && output(a) === "-1"],
  ["forks without end", `#include <unistd.h>
int main() {
    while (true) {
        fork();
    }
}\n`, (a) => a.kind === "steps" || a.kind === "limit"],
  ["allocates without end", `#include <cstring>
int main() {
    while (true) {
        char *p = new char[1 << 24];
        std::memset(p, 1, 1 << 24);
    }
}\n`, (a) => a.kind === "steps" && a.data.run.signal === "SIGABRT" ||
    a.data?.run.then?.signal === "SIGABRT"],
  ["prints without end", `#include <cstdio>
int main() {
    static char b[1 << 16];
    while (true) {
        fwrite(b, 1, sizeof b, stdout);
    }
}\n`, (a) => a.kind === "steps" && (a.data.run.signal === "SIGXFSZ" ||
    a.data.run.then?.signal === "SIGXFSZ") && a.data.outcome.includes("a size limit") &&
    // Its 64 KB writes quoted by their first 40 bytes, not whole.
    [...a.data.said, a.data.outcome].every((words) => words.length < 1000)],
  ["writes a little at each step without end", `#include <cstdio>
int main() {
    static char b[200];
    while (true) {
        std::fwrite(b, 1, sizeof b, stdout);
    }
}\n`, // Its record outgrows the recorder's memory, or, on a busy machine, its
  // recording the wall clock: either is told as a limit, never the error.
  (a) => a.kind === "limit" && (a.said.includes("made a record larger than the step server") ||
    a.said.includes("took longer than 45 seconds to record"))],
  ["writes on its last line", `#include <iostream>
int main() { std::cout << 4 << 2; }\n`,
  (a) => a.kind === "steps" && a.data.outcome === 'Its output: "42" (2 bytes); its exit status: 0.'],
  ["sleeps", `#include <unistd.h>
int main() {
    sleep(1000);
    return 0;
}\n`, (a) => a.kind === "steps" && a.data.run.stopped === "line never ends"],
];
// What the run put into the stream by its last step (each step carries
// what it adds to the step before's).
const output = (answer) => Buffer.from(answer.data.steps.reduce((bytes, { output: { from,
  add } }) => [...bytes.slice(0, from), ...add], [])).toString("latin1");

async function sandboxed() {
  const why = probe();
  if (why !== null) {
    console.log(`skipped (web server sandbox): ${why}`);
    process.exit(77);
  }
  const server = await start(["--workers", "2", "--queue", "10"]);
  if (!server.url) {
    fail(`the server did not start: ${server.output()}`);
    return;
  }
  // The build's records, the same; for a version that must not build, the
  // compiler's message the build gave.
  await sameAsBuild(server, "main.cpp", mainSource, join(records, ".."));
  for (const exercise of readJson(exercises)) {
    if (!exercise.applies || exercise.edits.length === 0) {
      continue;
    }
    const source = readFileSync(join(sources, exercise.number, "main.cpp"), "utf8");
    if (exercise.answer.builds !== false) {
      await sameAsBuild(server, `exercise ${exercise.number}`, source,
        join(records, exercise.number));
      continue;
    }
    const built = readJson(join(records, exercise.number, "outcome.json"));
    const answer = (await run(server, source)).json;
    check(answer?.kind === "compile" && answer.message === built.message &&
      answer.errors.length > 0 && answer.said.includes(`at line ${answer.errors[0].line}:`),
    `exercise ${exercise.number}, which does not build: the server answered ${JSON.stringify(
      answer)?.slice(0, 300)}, where the build's message is ${built.message.slice(0, 200)}`);
  }
  // A compile that its processor time limit stops is told as that limit.
  const { limits, record } = await import("../server/sandbox.mjs");
  const given = limits.compile;
  limits.compile = given.replace(/--cpu=\d+/, "--cpu=1");
  const slow = await record({ source: hostile.find(([what]) => what ===
    "compiles without end")[1] });
  limits.compile = given;
  check(slow.kind === "limit" && slow.what === "compile",
    `a compile stopped at its processor time limit came as ${JSON.stringify(slow)}`);
  // An edit, against an independent gdb run of it.
  const { debuggerRun } = await import("./debugger_run.mjs");
  const edited = mainSource.replace("printArray(myString, 0);", "printArray(myString, 3);");
  check(edited !== mainSource, "main.cpp has no printArray(myString, 0); to edit");
  const folder = mkdtempSync(join(tmpdir(), "hi-there-edit-"));
  try {
    mkdirSync(join(folder, "e"));
    writeFileSync(join(folder, "e", "main.cpp"), edited);
    const compiled = spawnSync("g++", ["-std=c++17", "-g", "-O0", "-o",
      join(folder, "e", "program"), join(folder, "e", "main.cpp")], { stdio: "inherit" });
    check(compiled.status === 0, "the edit did not compile natively");
    const truth = await debuggerRun(gdb, join(folder, "e", "program"));
    const answer = await run(server, edited);
    const steps = answer.json?.data?.steps ?? [];
    check(steps.length === truth.steps.length && steps.every((step, i) =>
      step.line === truth.steps[i].line), `the edit's ${steps.length} steps are not gdb's ${
      truth.steps.length}, line by line`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  // Hostile programs.
  const port = new URL(server.url).port;
  for (const [what, source, expected] of hostile) {
    const began = Date.now();
    const answer = (await run(server, source.replace("PORT", port))).json;
    console.log(`a program that ${what}: ${answer?.kind}, in ${Date.now() - began} ms`);
    check(answer && expected(answer), `a program that ${what}: answered ${JSON.stringify(
      answer)?.slice(0, 400)}`);
    check(answer?.kind !== "steps" || typeof answer.data.outcome === "string",
      `a program that ${what}: no outcome said`);
    await alive(server, `a program that ${what}`);
  }
  // A client that leaves mid-run: its run ends, its worker is free.
  const leaving = new AbortController();
  const left = run(server, hostile.find(([what]) => what === "sleeps")[1],
    { signal: leaving.signal });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  leaving.abort();
  await left;
  await until(() => server.output().includes("cancelled"));
  check(server.output().includes("cancelled"), `a client that left: its run was not ` +
    `cancelled: ${server.output().slice(-300)}`);
  await alive(server, "a client that left");
  // 50 clients at once, each with its own cookie: 2 runs under way, 10
  // waiting, the others told to try again.
  const memoryBefore = rss(server.process.pid);
  const began = Date.now();
  const answers = await Promise.all(Array.from({ length: 50 }, (_, k) => run(server,
    mainSource.replace("Hi there!", `Hi ${k}!`), { headers: { cookie: `client=c${k}` } })));
  const kinds = answers.map((a) => a.json?.kind ?? a.error?.message ?? a.status);
  const steps = kinds.filter((k) => k === "steps").length;
  const busy = kinds.filter((k) => k === "busy").length;
  check(steps + busy === 50 && steps >= 12 && busy > 0,
    `50 clients at once: ${JSON.stringify(kinds)}`);
  check(answers.filter((a) => a.json?.kind === "busy").every((a) =>
    /try again in \d+ s/.test(a.json.said)), "a busy answer does not say when to try again");
  const memoryAfter = rss(server.process.pid);
  check(memoryAfter < memoryBefore + 300_000, `50 clients: the server grew from ${
    memoryBefore} to ${memoryAfter} KB`);
  console.log(`50 clients at once: ${steps} runs, ${busy} told busy, in ${Date.now() - began
  } ms; the server's memory ${
    memoryBefore} KB before, ${memoryAfter} KB after`);
  await alive(server, "50 clients at once");
  const ended = await stop(server);
  check(ended.status === 0, `SIGTERM: the server exited ${JSON.stringify(ended)}`);
}

const rss = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`,
  "utf8"))?.[1] ?? 0);

if (mode === "requests") {
  await requests();
} else if (mode === "sandbox") {
  await sandboxed();
} else {
  console.error("usage: node server_test.mjs requests|sandbox SITE ...");
  process.exit(2);
}
if (failed > 0) {
  console.error(`FAIL (web server ${mode}): ${failed} checks failed`);
  process.exit(1);
}
console.log(`ok (web server ${mode})`);
