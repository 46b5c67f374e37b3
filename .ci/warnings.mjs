// Checks that warnings fail the build wherever CI or a release builds, so
// that a warning which one compiler gives fails everywhere rather than only
// at a tag's release: every configure preset that a user can pick sets
// CMAKE_COMPILE_WARNING_AS_ERROR, through the hidden preset they inherit;
// every configure command of the release scripts passes it; and every
// hosted job that runs a README command passes it to .ci/readme.
//
//   usage: node .ci/warnings.mjs
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const top = fileURLToPath(new URL("..", import.meta.url));
const flag = "-DCMAKE_COMPILE_WARNING_AS_ERROR=ON";
const problems = [];

// The presets: a preset's cache variables, its own over those it inherits,
// the earlier of those it inherits first, as CMake resolves them.
const presets = JSON.parse(readFileSync(join(top, "CMakePresets.json"), "utf8"));
const byName = new Map(presets.configurePresets.map((p) => [p.name, p]));
function cacheVariable(preset, name) {
  if (preset.cacheVariables && name in preset.cacheVariables) {
    return preset.cacheVariables[name];
  }
  for (const parent of [preset.inherits ?? []].flat()) {
    const value = cacheVariable(byName.get(parent), name);
    if (value !== undefined) return value;
  }
  return undefined;
}
let checked = 0;
for (const preset of presets.configurePresets.filter((p) => !p.hidden)) {
  const value = cacheVariable(preset, "CMAKE_COMPILE_WARNING_AS_ERROR");
  if (value !== true && value !== "ON") {
    problems.push(`CMakePresets.json: ${preset.name} does not set warnings as errors`);
  }
  checked++;
}

// The release scripts: each configure command, its continued lines joined.
for (const script of ["release/make-release.sh", "release/apple-archive.sh"]) {
  const text = readFileSync(join(top, script), "utf8").replace(/\\\n/g, " ");
  const commands = text.split("\n").filter((line) => /^\s*cmake -S /.test(line));
  if (commands.length === 0) problems.push(`${script}: no configure command found`);
  for (const command of commands) {
    if (!command.includes(flag)) problems.push(`${script}: configures without ${flag}`);
    checked++;
  }
}

// The hosted jobs: each run of a README command that builds.
const folder = join(top, ".github/workflows");
for (const name of readdirSync(folder).filter((n) => /\.ya?ml$/.test(n))) {
  const lines = readFileSync(join(folder, name), "utf8").split("\n");
  lines.forEach((line, index) => {
    if (/\.ci\/readme (build|test)\b/.test(line)) {
      if (!line.includes(flag)) {
        problems.push(`.github/workflows/${name}:${index + 1}: ${line.trim()} lacks ${flag}`);
      }
      checked++;
    }
  });
}

for (const problem of problems) console.log(problem);
console.log(`warnings: ${checked} configurations checked, ${problems.length} without warnings as errors`);
process.exit(problems.length === 0 && checked > 0 ? 0 : 1);
