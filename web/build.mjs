// Builds the web page from the program built for WASI and the steps that gdb
// recorded, in two forms that share one page:
//
//   OUT/site/index.html, OUT/site/hi-there.wasm.gz   the page to serve
//   OUT/hi-there.html                               the same page in one
//                                                   file, the program in it
//
//   usage: node build.mjs --wasm PROGRAM.wasm --steps STEPS.json|none
//                         [--exercises EXERCISES.json --variants FOLDER]
//                         --version VERSION --out OUT
//
// The script (main.js bundled with the WASI shim and main.cpp's source) and
// the styles are inlined, so that the first step shows as soon as the page
// has come, and allowed by their sha256 in the page's Content-Security-Policy;
// nothing is loaded from elsewhere. The steps are a data element of gzipped
// JSON in base64 (plain JSON null without them), and so are the exercises'
// versions, each made from FOLDER/NUMBER/ (main.cpp, and steps.json with
// run.json, or outcome.json: the compiler's message, or how a native run
// ended); the single file's program is a base64 one of the gzipped .wasm.
// The page unpacks them with DecompressionStream.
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
const { build } = await import(pathToFileURL(
  createRequire(join(modules, "_")).resolve("esbuild")).href);
const { values: options } = parseArgs({ options: {
  wasm: { type: "string" }, steps: { type: "string" },
  exercises: { type: "string" }, variants: { type: "string" },
  version: { type: "string" }, out: { type: "string" } } });
for (const name of ["wasm", "steps", "version", "out"]) {
  if (!options[name]) {
    console.error(`build.mjs: --${name} is missing`);
    process.exit(2);
  }
}
const single = `hi-there-${options.version}.html`;

const bundled = await build({
  entryPoints: [join(here, "main.js")], bundle: true, minify: true,
  format: "esm", target: "es2022", loader: { ".cpp": "text" }, write: false,
  logLevel: "warning", legalComments: "none", nodePaths: [modules],
  define: { HI_THERE_SINGLE_FILE: JSON.stringify(single) },
});
// Inline, a script must not hold "</script"; JSON must not hold "<" at all.
const script = bundled.outputFiles[0].text.replace(/<\/script/gi, "<\\/script");
const style = readFileSync(join(here, "page.css"), "utf8");
const packJson = (value) => gzipSync(JSON.stringify(value), { level: 9 }).toString("base64");
const steps = options.steps === "none" ? null
  : JSON.parse(readFileSync(options.steps, "utf8"));

// The exercises' versions, as the page and its tests take them.
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
const variants = [];
if (options.exercises) {
  for (const exercise of readJson(options.exercises)) {
    if (exercise.edits.length === 0) {
      continue; // a prediction, with no version of its own
    }
    const folder = join(options.variants, exercise.number);
    const variant = { exercise: exercise.number, title: exercise.title,
      task: exercise.task, source: readFileSync(join(folder, "main.cpp"), "utf8"),
      steps: [], status: null, stdout: null, stderr: [], message: null, ended: null };
    if (exercise.answer.builds === false) {
      const outcome = readJson(join(folder, "outcome.json"));
      variant.message = outcome.message;
      variant.compiler = outcome.compiler;
    } else {
      variant.steps = readJson(join(folder, "steps.json"));
      const run = readJson(join(folder, "run.json"));
      if ("status" in run) {
        variant.status = run.status;
        variant.stdout = variant.steps.at(-1).written;
      } else {
        // Stopped past its array's end; a native run says how it ends.
        variant.ended = readJson(join(folder, "outcome.json")).ended;
        variant.status = exercise.answer.status;
      }
    }
    variants.push(variant);
  }
}
const packed = gzipSync(readFileSync(options.wasm), { level: 9 });

const hash = (text) =>
  `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
const template = readFileSync(join(here, "page.html"), "utf8");

function page({ connect, preload, data }) {
  const csp = [`default-src 'none'`,
    `script-src ${hash(script)} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)}`, `img-src data:`, `connect-src ${connect}`,
    `base-uri 'none'`, `form-action 'none'`].join("; ");
  const values = { CSP: csp, PRELOAD: preload, STYLE: style, SCRIPT: script,
    VERSION: options.version,
    DATA: (steps === null ? `<script type="application/json" id="steps">null</script>`
      : `<script type="application/gzip;base64" id="steps">${packJson(steps)}</script>`) +
      `\n<script type="application/gzip;base64" id="variants">${packJson(variants)}</script>${
        data}` };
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
  data: "" }));
writeFileSync(join(site, "hi-there.wasm.gz"), packed);
writeFileSync(join(options.out, "hi-there.html"), page({ connect: "'none'",
  preload: "", data: `\n<script type="application/gzip;base64" id="program">${
    packed.toString("base64")}</script>` }));
