// What an exercise's version does without the recorder, at build time, for
// the page: for a version that must not build, the compiler's message,
// compiled as main.cpp from its own folder so that no path of this machine
// is in it, with the compiler's name; for a run, how the program ends, run
// natively with its output thrown away (its bytes, read from other memory,
// would differ from run to run). Writes OUTPUT, JSON, with JSON.stringify.
//
//   usage: node exercise_outcome.mjs build CXX FOLDER OUTPUT
//          node exercise_outcome.mjs run PROGRAM OUTPUT
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { signalName } from "./signals.mjs";
const [mode, ...rest] = process.argv.slice(2);
let outcome;
if (mode === "build" && rest.length === 3) {
  const [cxx, folder] = rest;
  const version = spawnSync(cxx, ["--version"], { encoding: "utf8" }).stdout.split("\n")[0];
  const compiled = spawnSync(cxx, ["-std=c++17", "-fsyntax-only", "main.cpp"],
    { cwd: folder, encoding: "utf8", env: { ...process.env, LC_ALL: "C" } });
  if (compiled.status === 0) {
    console.error(`${folder}/main.cpp compiled, though its exercise says it does not`);
    process.exit(1);
  }
  outcome = { compiler: version, message: compiled.stdout + compiled.stderr };
} else if (mode === "run" && rest.length === 2) {
  const ran = spawnSync(rest[0], [], { stdio: "ignore" });
  outcome = { ended: ran.signal ? `${ran.signal}, ${signalName(ran.signal)}`
    : `exit status ${ran.status}` };
} else {
  console.error("usage: node exercise_outcome.mjs build CXX FOLDER OUTPUT, or run PROGRAM OUTPUT");
  process.exit(2);
}
writeFileSync(rest.at(-1), `${JSON.stringify(outcome)}\n`);
