// Builds the web page from the program built for WASI and the steps that gdb
// recorded, in two forms that share one page:
//
//   OUT/site/index.html, OUT/site/NAME.wasm.gz   the page to serve
//   OUT/NAME.html                               the same page in one
//                                               file, the program in it
//
// NAME is hi-there, for main.cpp's page; for another program's (--source
// FILE), its file's name less .cpp, and the page's title and opening words
// come from its first comment. With --input, the Run section's box holds
// FILE's text, the standard input the program runs with.
//
//   usage: node build.mjs --wasm PROGRAM.wasm --steps STEPS.json|none [--run RUN.json]
//                         [--source FILE.cpp] [--input FILE]
//                         [--exercises VERSIONS.json --sources FOLDER
//                          --records FOLDER]
//                         --version VERSION --out OUT
//
// The page's scripts (the run's bundled with the WASI shim) and its styles
// are inlined, and allowed by their sha256 in the page's
// Content-Security-Policy; nothing is loaded from elsewhere. The step view
// and its script come first, so that on a slow network the first step shows
// once the first few kilobytes have come, and its controls' script right
// after; the exercises' versions and their script, the single file's
// program and the run's script follow. The steps, with the sentence that
// the step view says for each (sentences.mjs), are a data element of gzipped
// JSON in base64 (plain JSON null without them), and so are the exercises'
// versions: each from the list with its changed lines (VERSIONS.json, made
// when configuring), its main.cpp in the --sources FOLDER/NUMBER/, and in
// the --records FOLDER/NUMBER/ steps.json with run.json and their
// sentences, or outcome.json (the compiler's message, or how a native run
// ended); the single file's program is a base64 one of the gzipped .wasm.
// The page unpacks them with DecompressionStream, or fflate's inflate.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { basename, dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { atFrame, escaped } from "./helpers.mjs";
import { sentences } from "./sentences.mjs";
import { runOutput } from "../page/values.js";
import { outcome, packSteps, stepsData } from "./steps_data.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// What the browser runs: the page's scripts, its markup and its styles.
const pageFolder = join(here, "../page");
// The npm packages are in the build folder, which NODE_PATH names.
const modules = process.env.NODE_PATH ?? join(here, "../node_modules");
const npmPackage = (name) => import(pathToFileURL(
  createRequire(join(modules, "_")).resolve(name)).href);
const { build, transform } = await npmPackage("esbuild");
// gzip's format, made by zopfli, which packs the program some 6 % smaller
// than zlib's best (57 KB, not 61), for any gzip to unpack.
const { gzipAsync } = (await npmPackage("@gfx/zopfli")).default;
const gzipped = async (bytes) => Buffer.from(await gzipAsync(bytes, { numiterations: 5 }));
const { values: options } = parseArgs({ options: {
  wasm: { type: "string" }, steps: { type: "string" }, run: { type: "string" },
  exercises: { type: "string" }, sources: { type: "string" },
  records: { type: "string" }, input: { type: "string" },
  version: { type: "string" }, out: { type: "string" }, source: { type: "string" } } });
for (const name of ["wasm", "steps", "version", "out"]) {
  if (!options[name]) {
    console.error(`build.mjs: --${name} is missing`);
    process.exit(2);
  }
}
// The program the page is of: main.cpp, or another one-file program.
const sourcePath = options.source ?? join(here, "../../main.cpp");
const own = options.source !== undefined;
const file = basename(sourcePath);
const name = own ? file.replace(/\.[^.]*$/, "") : "hi-there";
// The single file as the build names it, beside the folder site/ that the
// served page is in (a release names its copy by its version; the single
// file names itself as it is called).
const single = `${name}.html`;
const wasmName = `${name}.wasm.gz`;

// Classic scripts (not modules, which run only once the whole page has been
// read): the watch's, in the head; the step view's, right after the steps,
// and its controls'; the exercises', after their versions; and the run's,
// last.
async function bundle(entry) {
  const bundled = await build({
    entryPoints: [join(pageFolder, entry)], bundle: true, minify: true,
    format: "iife", target: "es2022", write: false,
    logLevel: "warning", legalComments: "none", nodePaths: [modules],
    loader: { ".css": "text" },
    define: { HI_THERE_SINGLE_FILE: JSON.stringify(single),
      HI_THERE_PROGRAM: JSON.stringify(wasmName) },
  });
  // Inline, a script must not hold "</script"; JSON must not hold "<" at all.
  return bundled.outputFiles[0].text.replace(/<\/script/gi, "<\\/script");
}
const watchScript = await bundle("watch.js");
const stepsScript = await bundle("steps.js");
const controlsScript = await bundle("controls.js");
const exercisesScript = await bundle("exercises.js");
const runScript = await bundle("run.js");
// The editor's, with the editor and its styles: loaded after the rest.
const editorScript = await bundle("editor.js");
const css = async (name) => (await transform(readFileSync(join(pageFolder, name), "utf8"),
  { loader: "css", minify: true, legalComments: "none" })).code;
// The styles of the first step, in the head; those it does not need, after
// the step view's script, so that they do not delay it.
const style = await css("page.css");
const laterStyle = await css("page-later.css");
const packJson = async (value) => (await gzipped(JSON.stringify(value))).toString("base64");
const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
// Line ends as the recorder and the exercises' versions have them, whatever
// the checkout made of them.
const source = readFileSync(sourcePath, "utf8").replace(/\r\n/g, "\n");
// The page's words: main.cpp's own, or, for another program, from its first
// comment (its // lines or its /* */ block, before any code), or its name.
const comment = /^\s*((?:\/\/[^\n]*\n\s*)+|\/\*[\s\S]*?\*\/)/.exec(source)?.[1]
  .replace(/^\s*(\/\/|\/\*+|\*+\/?)\s?/gm, "").replace(/\s+/g, " ").trim();
const words = own ? {
  TITLE: escaped(comment ? comment.split(/(?<=\.)\s|:\s/)[0].replace(/\.$/, "") : file),
  DESCRIPTION: escaped(`Step through ${file}, a small C++ program: the line about to run, ` +
    "the call stack and the output, from a real run, then run it, compiled to WebAssembly."),
  ABOUT: `<code>${escaped(file)}</code>${comment ? `: ${escaped(comment)}` : "."} Step ` +
    "through a real run of it, recorded by a debugger, then run the program itself, " +
    "compiled to WebAssembly, below.",
} : {
  TITLE: "hi-there: recursion, step by step",
  DESCRIPTION: "Step through a small C++ program that prints &quot;Hi there!&quot; by " +
    "recursion: the line about to run, the call stack, and the output, from a real run, " +
    "then run the program itself, compiled to WebAssembly.",
  ABOUT: "<code>main.cpp</code> prints &ldquo;Hi there!&rdquo; one character and a\n" +
    "comma at a time: <code>printArray</code> puts the character at its index into\n" +
    "the stream, then calls itself with the next index, until it meets the NUL at\n" +
    "the end of the text. Step through a real run of it, recorded by a debugger,\n" +
    "then run the program itself, compiled to WebAssembly, below.",
};
// What the program reads as its standard input, recorded and run: the
// Run section's box holds it, for the learner to change.
const input = options.input === undefined ? "" : escaped(readFileSync(options.input, "utf8"));
// The steps come with the source they step through, and their sentences,
// which say how its run ended.
const recordedSteps = options.steps === "none" ? null : readJson(options.steps);
const recordedRun = recordedSteps === null ? null : readJson(options.run);
const steps = recordedSteps === null ? null : stepsData(recordedSteps, source, recordedRun);

// The exercises' versions, as the page and its tests take them.
const versions = [];
if (options.exercises) {
  for (const exercise of readJson(options.exercises)) {
    // What the page asks before it shows the outcome, and whether the
    // edits are the task's own solution, shown only once it has asked.
    const version = { exercise: exercise.number, title: exercise.title,
      task: exercise.task, available: exercise.applies, source: null, changed: [],
      removed: [], steps: [], status: null, stdout: null, stderr: [],
      message: null, ended: null, predict: exercise.predict ?? null,
      solution: exercise.solution === true };
    if (exercise.edits.length === 0) {
      // A prediction about the program as given, with no version of its
      // own: seen at the step where the newest frame is the answer's first;
      // one that names no frame has nothing to show.
      const at = atFrame(exercise.answer.frames?.[0]);
      if (at === null) {
        continue;
      }
      version.at = recordedSteps?.findIndex(at) ?? -1;
      version.available = version.at >= 0;
      if (!version.available) {
        version.program = file;
      }
      version.outcome = "";
      versions.push(version);
      continue;
    }
    if (!exercise.applies) {
      version.program = file;
      versions.push(version); // listed, as not available for this program
      continue;
    }
    const folder = join(options.records, exercise.number);
    version.source = readFileSync(join(options.sources, exercise.number, "main.cpp"), "utf8");
    version.changed = exercise.changed;
    version.removed = exercise.removed;
    let run = null; // how its recorded run ended, for its outcome and sentences
    if (exercise.answer.builds === false) {
      const outcome = readJson(join(folder, "outcome.json"));
      // The compiler's message names the version's file as the page does.
      version.message = outcome.message.replace(/^main\.cpp(?=:)/gm, file);
      version.compiler = outcome.compiler;
    } else {
      version.steps = readJson(join(folder, "steps.json"));
      run = readJson(join(folder, "run.json"));
      if ("status" in run) {
        version.status = run.status;
        version.stdout = runOutput(version.steps, run);
      } else {
        // Stopped short; a native run, where its answer names a signal,
        // says how it ends.
        const native = join(folder, "outcome.json");
        version.ended = existsSync(native) ? readJson(native).ended : null;
        version.status = exercise.answer.status ?? null;
        Object.assign(run, { ended: version.ended, status: version.status });
      }
    }
    version.outcome = outcome(version, run);
    if (run !== null) {
      Object.assign(version, sentences(version.steps, version.source, run));
    }
    version.steps = packSteps(version.steps);
    versions.push(version);
  }
}
const packed = await gzipped(readFileSync(options.wasm));
const packedSteps = steps === null ? null : await packJson(steps);
const packedVersions = await packJson(versions);

const hash = (text) =>
  `'sha256-${createHash("sha256").update(text, "utf8").digest("base64")}'`;
const template = readFileSync(join(pageFolder, "page.html"), "utf8");

// PAGE({...}): the served page, or, with SELF, the single file.
function page({ connect, preload, program, editor, self = false }) {
  const inline = [watchScript, stepsScript, controlsScript, exercisesScript, runScript];
  const csp = [`default-src 'none'`,
    `script-src ${[...inline, ...editor.inline ? [editorScript] : []].map(hash).join(" ")}` +
      `${editor.inline ? "" : " 'self'"} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)} ${hash(laterStyle)}`, `img-src data:`,
    `connect-src ${connect}`,
    `base-uri 'none'`, `form-action 'none'`].join("; ");
  const values = { ...words, FILE: escaped(file), INPUT: input, SOURCE: escaped(source),
    // Where scripts are blocked, the way round it: for the single file, by
    // a server or an extension, open it from disk; for the served page, the
    // single file.
    OPENSINGLE: self ? "open this file from disk, where no server's policy reaches it"
      : `open the single file <code>${escaped(single)}</code>, beside this page's folder, ` +
        "from disk",
    CSP: csp, PRELOAD: preload, STYLE: style, LATERSTYLE: laterStyle, VERSION: options.version,
    // Without steps, in their place, the notice that says why.
    STEPS: steps === null ? `<p id="no-steps" class="problem">This page was built without ` +
      "the recorded steps (the build found no gdb); the run below works all the same.</p>"
      : `<script type="application/gzip;base64" id="steps">${packedSteps}</script>`,
    WATCHSCRIPT: watchScript, STEPSCRIPT: stepsScript, CONTROLSCRIPT: controlsScript,
    EXERCISESCRIPT: exercisesScript,
    RUNSCRIPT: runScript,
    EDITOR: editor.inline ? `<script>${editorScript}</script>`
      : `<script src="${editor.file}" async></script>`,
    VERSIONS: `<script type="application/gzip;base64" id="versions">${packedVersions}</script>`,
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
// The served page's editor is a file of its own, named by its content so
// that a cache never keeps an old one.
const editorFile = `editor-${createHash("sha256").update(editorScript).digest("hex")
  .slice(0, 12)}.js`;
writeFileSync(join(site, "index.html"), page({ connect: "'self'",
  preload: `<link rel="preload" href="${wasmName}" as="fetch" crossorigin="anonymous">`,
  program: "", editor: { inline: false, file: editorFile } }));
writeFileSync(join(site, wasmName), packed);
for (const old of readdirSync(site).filter((file) => /^editor-[0-9a-f]{12}\.js$/.test(file))) {
  rmSync(join(site, old)); // an earlier build's
}
writeFileSync(join(site, editorFile), editorScript);
writeFileSync(join(options.out, single), page({ connect: "'none'", self: true,
  preload: "", program: `<script type="application/gzip;base64" id="program">${
    packed.toString("base64")}</script>`, editor: { inline: true } }));
