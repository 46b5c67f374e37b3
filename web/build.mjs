// Builds the web page from the program built for WASI and the steps that gdb
// recorded, in two forms that share one page:
//
//   OUT/site/index.html, OUT/site/hi-there.wasm.gz   the page to serve
//   OUT/hi-there.html                               the same page in one
//                                                   file, the program in it
//
//   usage: node build.mjs --wasm PROGRAM.wasm --steps STEPS.json|none
//                         --version VERSION --out OUT
//
// The script (main.js bundled with the WASI shim and main.cpp's source) and
// the styles are inlined, so that the first step shows as soon as the page
// has come, and allowed by their sha256 in the page's Content-Security-Policy;
// nothing is loaded from elsewhere. The steps are a JSON data element, the
// single file's program a base64 one of the gzipped .wasm, which the page
// unpacks with DecompressionStream.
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
const steps = options.steps === "none" ? "null"
  : JSON.stringify(JSON.parse(readFileSync(options.steps, "utf8")));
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
    DATA: `<script type="application/json" id="steps">${
      steps.replace(/</g, "\\u003c")}</script>${data}` };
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
