// The step server: serves the page that the build made (its site/ folder),
// and compiles and records the versions of the program that learners edit
// on it, each in a sandbox (sandbox.mjs), with the recorder and the
// sentences that the build uses, for the page to step through.
//
//   usage: node serve.mjs [--site FOLDER] [--port N] [--listen ADDRESS]
//                         [--workers N] [--queue N]
//
// FOLDER is the page's site/ (build-wasi/web/site of the checkout by
// default). It listens on 127.0.0.1 unless --listen names another address
// (0.0.0.0 for every one), on port N (8000 by default; 0 for any free one),
// and prints the address to open. Listening beyond this machine, it makes
// a class code at each start (or takes HI_THERE_CLASS_CODE's) and prints
// the join link that carries it: a request without it is refused. Runs
// wait in a queue of N (64 by default) for one of the workers (one for each
// processor by default); a full queue is answered at once, "busy". It
// keeps no state between runs, and no program on disk; it logs a line for
// each run, never its text.
//
// POST /run, JSON {source, input}, from the page's own origin: answers
// JSON {kind: "steps", data} (data as the page's recorded steps are, with
// outcome) or {kind, said} for a version that did not compile (with
// message and errors, [{line, words}]), ran into a limit, or found the
// server busy (with seconds).
import { createServer } from "node:http";
import { randomBytes, timingSafeEqual } from "node:crypto";
import { existsSync, readFileSync, statSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { gzipSync } from "node:zlib";
import { outcome, stepsData } from "../build/steps_data.mjs";
import { runOutput } from "../page/values.js";
import { signalName } from "../build/signals.mjs";
import { limits, probe, record } from "./sandbox.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const say = (words) => console.log(`serve.mjs: ${words}`);
const refuse = (words) => {
  console.error(`serve.mjs: ${words}`);
  process.exit(2);
};

let options;
try {
  ({ values: options } = parseArgs({ options: {
    site: { type: "string", default: join(here, "../../build-wasi/web/site") },
    port: { type: "string", default: "8000" }, listen: { type: "string", default: "127.0.0.1" },
    workers: { type: "string", default: String(availableParallelism()) },
    queue: { type: "string", default: "64" }, help: { type: "boolean" } } }));
} catch (error) {
  refuse(`${error.message}; see --help`);
}
if (options.help) {
  // This file's opening comment.
  console.log(/^(?:\/\/.*\n)+/.exec(readFileSync(fileURLToPath(import.meta.url), "utf8"))[0]
    .replace(/^\/\/ ?/gm, "").trimEnd());
  process.exit(0);
}
const number = (name, least) => {
  const value = Number(options[name]);
  if (!Number.isInteger(value) || value < least || value > 65535) {
    refuse(`--${name} ${options[name]} is not a whole number from ${least} to 65535`);
  }
  return value;
};
const port = number("port", 0);
const workers = number("workers", 1);
const queueSize = number("queue", 0);
const site = resolve(options.site);
if (!existsSync(join(site, "index.html"))) {
  refuse(`${site} has no index.html: build the page first (README.md, "Edit and run"), ` +
    "or name its site/ folder with --site");
}
// HI_THERE_SERVER_RUNS=none, for the test of its requests on a machine
// without the sandbox: the server starts, and runs no program at all.
const runsNone = process.env.HI_THERE_SERVER_RUNS === "none";
const why = runsNone ? null : probe();
if (why !== null) {
  refuse(`the sandbox cannot run here, so the server does not start: ${why}`);
}

// Beyond this machine, every request carries the class code: the join link
// sets it as a cookie, which the page's own requests then send.
const local = ["127.0.0.1", "::1", "localhost"].includes(options.listen);
// HI_THERE_CLASS_CODE gives it, for instances behind one load balancer.
const givenCode = process.env.HI_THERE_CLASS_CODE;
if (givenCode !== undefined && !/^[\w-]{12,}$/.test(givenCode)) {
  refuse("HI_THERE_CLASS_CODE is not a code of 12 or more letters, digits, - or _");
}
const classCode = local ? null : givenCode ?? randomBytes(9).toString("base64url");
const cookie = (request, name) => request.headers.cookie?.split(/;\s*/)
  .find((part) => part.startsWith(`${name}=`))?.slice(name.length + 1) ?? null;
const sameText = (a, b) => a !== null && a.length === b.length &&
  timingSafeEqual(Buffer.from(a), Buffer.from(b));

// The site's files, read once: the page, its program and its editor.
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".gz": "application/gzip", ".json": "application/json", ".png": "image/png" };
const files = new Map();
function siteFile(path) {
  let name;
  try {
    name = path === "/" ? "index.html" : decodeURIComponent(path.slice(1));
  } catch {
    return null; // a % that names no character
  }
  if (!/^[\w.-]+$/.test(name) || name.startsWith(".")) {
    return null;
  }
  if (!files.has(name)) {
    const full = join(site, name);
    if (!existsSync(full) || !statSync(full).isFile()) {
      return null;
    }
    files.set(name, { bytes: readFileSync(full), type: types[extname(name)] ??
      "application/octet-stream" });
  }
  return files.get(name);
}

// ---- Answers --------------------------------------------------------------

const headers = { "cache-control": "no-store", "x-content-type-options": "nosniff",
  "referrer-policy": "no-referrer", "cross-origin-resource-policy": "same-origin" };
function answer(response, status, body, type = "application/json", request = null) {
  if (response.headersSent || response.destroyed) {
    return;
  }
  let bytes = Buffer.isBuffer(body) ? body : Buffer.from(
    type === "application/json" ? JSON.stringify(body) : body);
  const extra = {};
  if (request && bytes.length > 1024 && /\bgzip\b/.test(request.headers["accept-encoding"] ??
      "") && type !== "application/gzip") {
    bytes = gzipSync(bytes, { level: 6 });
    extra["content-encoding"] = "gzip";
  }
  response.writeHead(status, { ...headers, ...extra, "content-type": type,
    "content-length": bytes.length });
  response.end(bytes);
}
const refused = (response, status, said) => answer(response, status, { kind: "refused", said });

// What came of a run, as the page shows it.
function result(came, source) {
  switch (came.kind) {
  case "steps": {
    const { steps, run } = came;
    const then = run.then ?? {};
    const version = { message: null, status: run.status ?? then.status ?? null,
      stdout: runOutput(steps, run),
      ended: then.signal ? `${then.signal}, ${signalName(then.signal)}`
        : then.status !== undefined ? `exit status ${then.status}` : null };
    return { kind: "steps", data: { ...stepsData(steps, source, run),
      outcome: outcome(version, run) } };
  }
  case "compile": {
    // Its errors, each with its line, for the page to mark.
    const errors = [...came.message.matchAll(
      /^main\.cpp:(\d+):(?:\d+:)? (?:fatal )?error: (.*)$/gm)].map(([, line, words]) =>
      ({ line: Number(line), words }));
    const [first] = errors;
    return { kind: "compile", message: came.message, compiler: came.compiler, errors,
      said: first ? `Your version does not compile: the compiler stops at line ${first.line}: ${
        first.words.replace(/[^.]$/, "$&.")} Its messages are below, and marked at their lines.`
        : "Your version does not compile. The compiler's messages are below." };
  }
  case "limit":
    return { kind: "limit", said: {
      compile: "Compiling your version took more time or memory than the step server " +
        "gives it, and it was stopped: a template or a constant that the compiler works " +
        "out without end does that.",
      record: `Your version's run took longer than ${came.seconds ?? limits.seconds} seconds ` +
        "to record, and the step server stopped it.",
      output: "Your version's run wrote more than the step server takes, and it was " +
        "stopped.",
      size: "Your version's run made a record larger than the step server takes, as a run " +
        "that writes or holds a great deal at each of its steps does, and it was stopped.",
    }[came.what] };
  default:
    return { kind: "failed", said: `Your version's run could not be recorded: ${came.words}.` };
  }
}

// ---- The queue --------------------------------------------------------------

const waiting = []; // runs not yet started: {source, input, cancel, done, finished}
let busyWorkers = 0;
const runningByClient = new Map(); // a client's one run, waiting or under way
let recentMs = 2000; // how long a run takes, as the last runs went
let stopping = false;

function next() {
  while (busyWorkers < workers && waiting.length > 0) {
    const run = waiting.shift();
    busyWorkers++;
    const began = Date.now();
    const recorded = runsNone ? Promise.resolve({ kind: "failed",
      words: "this server was started to run none (HI_THERE_SERVER_RUNS=none)" })
      : record({ source: run.source, input: run.input, cancel: run.cancel.signal });
    recorded.then((came) => {
      busyWorkers--;
      // Its answer, with the sentences, made here, where a run is answered;
      // a record they cannot be written for is answered as a failure.
      let answered = null;
      try {
        answered = came.kind === "cancelled" ? null : result(came, run.source);
      } catch (error) {
        console.error(`serve.mjs: the sentences failed: ${error.stack}`);
        answered = { kind: "failed", said: "Your version ran, but the step server could " +
          "not write its steps' sentences." };
      }
      const ms = Date.now() - began;
      recentMs = Math.round(0.8 * recentMs + 0.2 * ms);
      const parts = came.ms?.record ? ` (compile ${came.ms.compile}, record ${
        came.ms.record}, sentences ${Date.now() - began - (came.ms.compile + came.ms.record)
      })` : "";
      console.log(`${new Date().toISOString()} run ${Buffer.byteLength(run.source)} bytes ${
        came.kind}${came.what ? ` ${came.what}` : ""} ${ms} ms${parts}`);
      run.done(came, answered);
      next();
    });
  }
}

// How long a run that joins the queue now waits, in whole seconds.
const waitSeconds = () => Math.max(1, Math.ceil((waiting.length / workers + 1) * recentMs / 1000));

// enqueue(CLIENT, SOURCE, INPUT): the run, waiting; run.finished resolves
// to {came, answered} once it has been answered or cancelled.
function enqueue(client, source, input) {
  // One run for each client: a new one ends the one before.
  runningByClient.get(client)?.cancel.abort();
  const run = { source, input, cancel: new AbortController() };
  run.finished = new Promise((resolveRun) => {
    run.done = (came, answered = null) => {
      if (runningByClient.get(client) === run) {
        runningByClient.delete(client);
      }
      resolveRun({ came, answered });
    };
  });
  run.cancel.signal.addEventListener("abort", () => {
    const at = waiting.indexOf(run);
    if (at >= 0) {
      waiting.splice(at, 1);
      run.done({ kind: "cancelled" });
    }
  });
  runningByClient.set(client, run);
  waiting.push(run);
  next();
  return run;
}

// ---- Requests ---------------------------------------------------------------

// The page's own origin: the Host it was asked by, which must be one that
// names this server (on 127.0.0.1, only itself: no other site's page gets
// here by a name of its own that resolves to it).
function ownOrigin(request) {
  const host = request.headers.host ?? "";
  if (local && !/^(127\.0\.0\.1|localhost|\[::1\]):\d+$/.test(host)) {
    return null;
  }
  return `http://${host}`;
}

async function runRequest(request, response, origin) {
  // From the page itself: its Origin, or the browser's word that it is.
  const from = request.headers.origin;
  const site_ = request.headers["sec-fetch-site"];
  if ((from !== undefined && from !== origin) || (site_ !== undefined && site_ !== "same-origin")
      || (from === undefined && site_ === undefined)) {
    refused(response, 403, "A run is taken only from the step server's own page.");
    request.resume();
    return;
  }
  if (!/^application\/json(;|$)/.test(request.headers["content-type"] ?? "")) {
    refused(response, 415, "A run is sent as JSON.");
    request.resume();
    return;
  }
  // A body over 64 KB is refused, and its connection closed once the
  // answer is out, the rest of it unread.
  const most = 64 * 1024;
  const tooBig = () => {
    response.setHeader("connection", "close");
    response.on("finish", () => request.socket.destroySoon());
    refused(response, 413, "The program and its input come to more than 64 KB.");
  };
  if (Number(request.headers["content-length"] ?? 0) > most) {
    tooBig();
    return;
  }
  const chunks = [];
  let size = 0;
  for await (const chunk of request) {
    size += chunk.length;
    if (size > most) {
      tooBig();
      return;
    }
    chunks.push(chunk);
  }
  let body;
  try {
    body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
  } catch {
    refused(response, 400, "The run's request is not JSON.");
    return;
  }
  if (typeof body?.source !== "string" || body.source.trim() === "" ||
      (body.input !== undefined && typeof body.input !== "string")) {
    refused(response, 400, "The run's request has no program (source) to run.");
    return;
  }
  if (stopping) {
    refused(response, 503, "The step server is stopping.");
    return;
  }
  if (waiting.length >= queueSize && busyWorkers >= workers) {
    const seconds = waitSeconds();
    answer(response, 503, { kind: "busy", seconds, said: `The step server is busy with ` +
      `its class's runs: try again in ${seconds} s.` });
    return;
  }
  const client = cookie(request, "client") ?? request.socket.remoteAddress;
  const source = body.source.replace(/\r\n/g, "\n");
  const run = enqueue(client, source, body.input ?? "");
  // A client that leaves before its answer has its run cancelled.
  const left = () => run.cancel.abort();
  response.on("close", left);
  const { came, answered } = await run.finished;
  response.off("close", left);
  if (came.kind === "cancelled") {
    refused(response, 409, "This run was replaced by a newer one, or the server is stopping.");
    return;
  }
  answer(response, 200, answered, "application/json", request);
}

const server = createServer({ requestTimeout: 120000, headersTimeout: 10000 },
  (request, response) => {
    const origin = ownOrigin(request);
    let url = null;
    try {
      url = origin === null ? null : new URL(request.url, origin);
    } catch {
      // a Host or a path that makes no address
    }
    if (url === null) {
      refused(response, 421, "This step server answers only to its own address.");
      request.resume();
      return;
    }
    if (classCode !== null) {
      const joining = url.pathname === `/join/${classCode}`;
      if (joining) {
        response.writeHead(303, { ...headers, location: "/",
          "set-cookie": `class=${classCode}; Path=/; HttpOnly; SameSite=Strict` });
        response.end();
        request.resume();
        return;
      }
      if (!sameText(cookie(request, "class"), classCode)) {
        answer(response, 403, "This step server is for a class: open it by the join link " +
          "that its teacher gives.\n", "text/plain; charset=utf-8");
        request.resume();
        return;
      }
    }
    if (url.pathname === "/run") {
      if (request.method !== "POST") {
        refused(response, 405, "A run is sent by POST.");
        request.resume();
        return;
      }
      runRequest(request, response, origin).catch(() => request.destroy());
      return;
    }
    request.resume();
    if (request.method !== "GET" && request.method !== "HEAD") {
      refused(response, 405, "The step server's pages are read by GET.");
      return;
    }
    const file = siteFile(url.pathname);
    if (file === null) {
      answer(response, 404, "Not found.\n", "text/plain; charset=utf-8");
      return;
    }
    // Each browser a client of its own, for one run at a time.
    if (cookie(request, "client") === null) {
      response.setHeader("set-cookie", `client=${randomBytes(12).toString("base64url")
      }; Path=/; HttpOnly; SameSite=Strict`);
    }
    answer(response, 200, file.bytes, file.type, file.type.startsWith("text/") ? request : null);
  });

server.on("clientError", (_, socket) => socket.destroy());
server.listen(port, options.listen, () => {
  const { port: bound } = server.address();
  const host = options.listen.includes(":") ? `[${options.listen}]` : options.listen;
  say(`the step server, ${workers} worker${workers === 1 ? "" : "s"}, serving ${site}`);
  if (classCode === null) {
    say(`open http://${host}:${bound}/`);
  } else {
    const shown = ["0.0.0.0", "::"].includes(options.listen) ? "THIS-MACHINE" : host;
    say(`the class joins at http://${shown}:${bound}/join/${classCode}` +
      (shown === "THIS-MACHINE" ? " (THIS-MACHINE: its address on the class's network)" : ""));
  }
});
server.on("error", (error) => refuse(`cannot listen on ${options.listen}:${port}: ${
  error.message}`));

// SIGTERM (and Ctrl-C): no new runs; those waiting and under way end; exit.
for (const name of ["SIGTERM", "SIGINT"]) {
  process.on(name, () => {
    stopping = true;
    say(`${name}: stopping`);
    server.close(() => process.exit(0));
    for (const run of [...waiting, ...runningByClient.values()]) {
      run.cancel.abort();
    }
    server.closeIdleConnections?.();
    setTimeout(() => process.exit(0), 5000).unref();
  });
}
