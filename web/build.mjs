// Builds the web page from the program built for WASI and the steps that gdb
// recorded, in two forms that share one page:
//
//   OUT/site/index.html, OUT/site/hi-there.wasm.gz   the page to serve
//   OUT/hi-there.html                               the same page in one
//                                                   file, the program in it
//
//   usage: node build.mjs --wasm PROGRAM.wasm --steps STEPS.json|none [--run RUN.json]
//                         [--exercises VERSIONS.json --sources FOLDER
//                          --variants FOLDER]
//                         --version VERSION --out OUT
//
// The page's three scripts (the run's bundled with the WASI shim) and its
// styles are inlined, and allowed by their sha256 in the page's
// Content-Security-Policy; nothing is loaded from elsewhere. The step view
// and its script come first, so that on a slow network the first step shows
// once the first few kilobytes have come; the exercises' versions and their
// script, the single file's program and the run's script follow. The steps
// are a data element of gzipped JSON in base64 (plain JSON null without
// them), and so are the exercises' versions: each from the list with its
// changed lines (VERSIONS.json, made when configuring), its main.cpp in the
// --sources FOLDER/NUMBER/, and in the --variants FOLDER/NUMBER/ steps.json
// with run.json, or outcome.json (the compiler's message, or how a native
// run ended); the single file's program is a base64 one of the gzipped
// .wasm. The page unpacks them with DecompressionStream.
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { gzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
// The npm packages are in the build folder, which NODE_PATH names.
const modules = process.env.NODE_PATH ?? join(here, "node_modules");
const { build, transform } = await import(pathToFileURL(
  createRequire(join(modules, "_")).resolve("esbuild")).href);
const { values: options } = parseArgs({ options: {
  wasm: { type: "string" }, steps: { type: "string" }, run: { type: "string" },
  exercises: { type: "string" }, sources: { type: "string" },
  variants: { type: "string" },
  version: { type: "string" }, out: { type: "string" } } });
for (const name of ["wasm", "steps", "version", "out"]) {
  if (!options[name]) {
    console.error(`build.mjs: --${name} is missing`);
    process.exit(2);
  }
}
const single = `hi-there-${options.version}.html`;

// Three classic scripts (not modules, which run only once the whole page has
// been read): the step view's, right after the steps; the exercises', after
// their versions; and the run's, last.
async function bundle(entry) {
  const bundled = await build({
    entryPoints: [join(here, entry)], bundle: true, minify: true,
    format: "iife", target: "es2022", write: false,
    logLevel: "warning", legalComments: "none", nodePaths: [modules],
    define: { HI_THERE_SINGLE_FILE: JSON.stringify(single) },
  });
  // Inline, a script must not hold "</script"; JSON must not hold "<" at all.
  return bundled.outputFiles[0].text.replace(/<\/script/gi, "<\\/script");
}
const stepsScript = await bundle("steps.js");
const exercisesScript = await bundle("exercises.js");
const runScript = await bundle("run.js");
const style = (await transform(readFileSync(join(here, "page.css"), "utf8"),
  { loader: "css", minify: true, legalComments: "none" })).code;
const packJson = (value) => gzipSync(JSON.stringify(value), { level: 9 }).toString("base64");
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
// Line ends as the recorder and the exercises' versions have them, whatever
// the checkout made of them.
const source = readFileSync(join(here, "../main.cpp"), "utf8").replace(/\r\n/g, "\n");
// The steps come with the source they step through, and how its run ended.
const steps = options.steps === "none" ? null
  : { source, steps: readJson(options.steps), run: readJson(options.run) };

// What a version does, as the page says it under the exercise's task.
function outcome(variant) {
  if (variant.message !== null) {
    return `This version does not build. The compiler (${variant.compiler}) says:`;
  }
  if (variant.ended !== null) {
    const { array, calls } = variant.run;
    return "Without its base case, nothing stops the calls at the NUL: x " +
      `passes the end of ${array}, and each call puts into the stream a byte ` +
      `of whatever memory follows the array. The steps go ${calls} calls past ` +
      "the end and stop there, and leave those bytes out: they are other memory, main's frame " +
      "and then the environment's strings, and differ from run to run. Run " +
      "natively, the program goes on until a read falls off the top of the " +
      `stack: "${variant.ended}", as the system kills it with SIGSEGV, and the ` +
      `shell reports status ${variant.status}. How many calls it makes, and ` +
      "how many bytes reach the output, vary from run to run, as the stack's " +
      "place in memory is random.";
  }
  const stdout = Buffer.from(variant.stdout).toString("utf8");
  const bytes = variant.stdout.length;
  return `Its output: ${JSON.stringify(stdout)} (${bytes} byte${bytes === 1 ? "" : "s"}); ` +
    `its exit status: ${variant.status}.`;
}

// The exercises' versions, as the page and its tests take them.
const variants = [];
if (options.exercises) {
  for (const exercise of readJson(options.exercises)) {
    if (exercise.edits.length === 0) {
      continue; // a prediction, with no version of its own
    }
    const variant = { exercise: exercise.number, title: exercise.title,
      task: exercise.task, available: exercise.applies, source: null, changed: [],
      removed: [], steps: [], run: null, status: null, stdout: null, stderr: [],
      message: null, ended: null };
    if (!exercise.applies) {
      variants.push(variant); // listed, as not available for this main.cpp
      continue;
    }
    const folder = join(options.variants, exercise.number);
    variant.source = readFileSync(join(options.sources, exercise.number, "main.cpp"), "utf8");
    variant.changed = exercise.changed;
    variant.removed = exercise.removed;
    if (exercise.answer.builds === false) {
      const outcome = readJson(join(folder, "outcome.json"));
      variant.message = outcome.message;
      variant.compiler = outcome.compiler;
    } else {
      variant.steps = readJson(join(folder, "steps.json"));
      variant.run = readJson(join(folder, "run.json"));
      if ("status" in variant.run) {
        variant.status = variant.run.status;
        variant.stdout = variant.steps.at(-1).written;
      } else {
        // Stopped past its array's end; a native run says how it ends.
        variant.ended = readJson(join(folder, "outcome.json")).ended;
        variant.status = exercise.answer.status;
        Object.assign(variant.run, { ended: variant.ended, status: variant.status });
      }
    }
    variant.outcome = outcome(variant);
    variants.push(variant);
  }
}
const packed = gzipSync(readFileSync(options.wasm), { level: 9 });

const hash = (text) =>
  `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
const template = readFileSync(join(here, "page.html"), "utf8");

function page({ connect, preload, program }) {
  const csp = [`default-src 'none'`,
    `script-src ${[stepsScript, exercisesScript, runScript].map(hash).join(" ")}` +
      ` 'wasm-unsafe-eval'`,
    `style-src ${hash(style)}`, `img-src data:`, `connect-src ${connect}`,
    `base-uri 'none'`, `form-action 'none'`].join("; ");
  const values = { CSP: csp, PRELOAD: preload, STYLE: style, VERSION: options.version,
    STEPS: steps === null ? `<script type="application/json" id="steps">null</script>`
      : `<script type="application/gzip;base64" id="steps">${packJson(steps)}</script>`,
    STEPSCRIPT: stepsScript, EXERCISESCRIPT: exercisesScript, RUNSCRIPT: runScript,
    VARIANTS: `<script type="application/gzip;base64" id="variants">${packJson(variants)}</script>`,
    PROGRAM: program };
  return template.replace(/@([A-Z]+)@/g, (_, name) => {
    if (!(name in values)) {
      throw new Error(`page.html names @${name}@, which build.mjs lacks`);
    }
    return values[name];
  });
}

const site = join(options.out, "site");
mkdirSync(site, { recursive: true });
writeFileSync(join(site, "index.html"), page({ connect: "'self'",
  preload: `<link rel="preload" href="hi-there.wasm.gz" as="fetch" crossorigin="anonymous">`,
  program: "" }));
writeFileSync(join(site, "hi-there.wasm.gz"), packed);
writeFileSync(join(options.out, "hi-there.html"), page({ connect: "'none'",
  preload: "", program: `<script type="application/gzip;base64" id="program">${
    packed.toString("base64")}</script>` }));
