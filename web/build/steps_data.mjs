// What the page steps through, as the build (build.mjs) and the step server
// (server/serve.mjs) both make it from one record: the source, its steps
// packed, their sentences (sentences.mjs) and how the run ended; and the
// words that say what a version does under its exercise's task.
//
//   stepsData(STEPS, SOURCE, RUN)   the page's {source, steps, said,
//                                   ending, endingSaid, run}
//   outcome(VERSION, RUN)           the sentence for a version's outcome
import { quoted, sentences } from "./sentences.mjs";
import { signalWords } from "./signals.mjs";

// The steps, each as what changed since the step before, which the page's
// unpackSteps (shared.js) makes whole again: its stream and written bytes as
// {from: K, add: BYTES}, the first K bytes of the step before's, then BYTES;
// its frames as {keep: K, top: FRAMES}, FRAMES above the step before's K
// oldest.
export const packSteps = (recorded) => recorded.map((step, i) => {
  const packed = { ...step };
  for (const field of ["output", "written"]) {
    const before = i > 0 ? recorded[i - 1][field] : [];
    let from = 0;
    while (from < before.length && from < step[field].length &&
        before[from] === step[field][from]) {
      from++;
    }
    packed[field] = { from, add: step[field].slice(from) };
  }
  const below = i > 0 ? recorded[i - 1].frames : [];
  const same = (k) => JSON.stringify(below.at(-1 - k)) === JSON.stringify(step.frames.at(-1 - k));
  let keep = 0;
  while (keep < below.length && keep < step.frames.length && same(keep)) {
    keep++;
  }
  packed.frames = { keep, top: step.frames.slice(0, step.frames.length - keep) };
  return packed;
});

// The steps of SOURCE's run as recorded (STEPS, RUN), with their sentences.
export const stepsData = (recorded, source, run) => ({ source, steps: packSteps(recorded),
  ...sentences(recorded, source, run), run });

// What a version does, as the page says it under the exercise's task, from
// how its recorded run ended (RUN) and, where the record stopped short or
// a signal killed it, how a native run ends (version.ended). VERSION has
// message (the compiler's, or null), compiler, ended, status and stdout
// (the bytes that reached standard output).
export function outcome(version, run) {
  if (version.message !== null) {
    return `This version does not build. The compiler (${version.compiler}) says:`;
  }
  const natively = version.ended === null ? "" : ` Run natively, the program ends with ${
    version.ended}${version.status === null ? "" : `: the shell reports status ${
    version.status}`}.`;
  if (run.stopped === "past the end") {
    return `Nothing stops the calls: each reads one element further, past the end of ${
      run.array}, and what it puts into the stream comes from whatever memory follows ` +
      `the array. The steps go ${run.calls} calls past the end and stop there, and leave ` +
      `those bytes out: they are other memory, and differ from run to run.${natively} ` +
      "How many calls it makes, and how many bytes reach the output, may vary from run " +
      "to run.";
  }
  if (run.stopped === "step limit") {
    return `The steps stop at step ${run.steps}, with the run still going.${natively}`;
  }
  if (run.stopped === "line never ends") {
    return `The steps stop where a line runs on for ${run.seconds} seconds: the run would ` +
      `go on for ever.${natively}`;
  }
  const bytes = version.stdout.length;
  const output = `${quoted(version.stdout)} (${bytes} byte${bytes === 1 ? "" : "s"})`;
  if (run.signal) {
    return `The system kills it with ${run.signal}, ${signalWords[run.signal] ?? "a signal"}: ` +
      `the shell reports status ${run.status}. What reached standard output: ${output}.`;
  }
  return `Its output: ${output}; its exit status: ${version.status}.`;
}
