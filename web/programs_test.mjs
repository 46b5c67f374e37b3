// Checks the recorder on other programs than main.cpp: for each small
// recursive program of web/programs/, its recorded steps (made by the
// build, as main.cpp's are) against an independent gdb run of the same
// Debug build, field by field at every step: the line; each frame's
// function, call number, arguments (pointers as the place they point at),
// the line it returns to, its locals (not set yet until their line has run)
// and char arrays; the value a call returns; an if's or a while's test; the
// stream and what reached standard output; and how the run ended, which a
// native run of the program must match. Each step's sentence must come out
// of the sentence oracle whole.
//
//   usage: node programs_test.mjs GDB FOLDER NAME...
//
// FOLDER holds, for each NAME, NAME-host-debug, NAME.json (the steps) and
// NAME.run.json (how the run ended).
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { debuggerRun } from "./debugger_run.mjs";
import { sentences } from "./sentence_oracle.mjs";

const [gdb, folder, ...names] = process.argv.slice(2);
let failed = 0;
const fail = (message) => {
  console.error(`FAIL (web programs): ${message}`);
  failed++;
};
const frameFacts = (frame) => JSON.stringify({ function: frame.function, call: frame.call,
  args: frame.args, line: frame.line, locals: frame.locals, arrays: frame.arrays });
const stepFacts = (step) => JSON.stringify({ line: step.line, returns: step.returns,
  condition: step.condition, output: step.output, written: step.written,
  frames: step.frames.map(frameFacts) });

for (const name of names) {
  const program = join(folder, `${name}-host-debug`);
  const recorded = JSON.parse(readFileSync(join(folder, `${name}.json`), "utf8"));
  const ended = JSON.parse(readFileSync(join(folder, `${name}.run.json`), "utf8"));
  const truth = await debuggerRun(gdb, program);
  if (recorded.length !== truth.steps.length) {
    fail(`${name}: ${recorded.length} steps recorded, where gdb steps ${truth.steps.length}`);
  }
  const differs = recorded.findIndex((step, i) =>
    !truth.steps[i] || stepFacts(step) !== stepFacts(truth.steps[i]));
  if (differs >= 0) {
    fail(`${name}: step ${differs + 1} is recorded as ${stepFacts(recorded[differs])}, ` +
      `where gdb has ${truth.steps[differs] && stepFacts(truth.steps[differs])}`);
  }
  const native = spawnSync(program, [], { input: "" });
  // What the run put into the stream reaches standard output by its end
  // (at exit, for a program that does not flush it itself).
  const written = Buffer.from(recorded.at(-1).output).toString("latin1");
  if (ended.status !== truth.status || ended.status !== native.status ||
      written !== native.stdout.toString("latin1")) {
    fail(`${name}: recorded status ${ended.status} and output ${JSON.stringify(written)}; ` +
      `gdb's run ${truth.status}, a native run ${native.status} and ` +
      `${JSON.stringify(native.stdout.toString("latin1"))}`);
  }
  const source = readFileSync(new URL(`programs/${name}.cpp`, import.meta.url), "utf8");
  const { say } = sentences(truth.steps, source, { status: truth.status },
    (i) => truth.steps[i].output);
  const odd = say.findIndex((sentence) => /undefined|NaN|\[object/.test(sentence));
  if (odd >= 0) {
    fail(`${name}: step ${odd + 1} would say ${say[odd]}`);
  }
  console.log(`ok (web programs): ${name}, ${recorded.length} steps`);
}
process.exit(failed ? 1 : 0);
