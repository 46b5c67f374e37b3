// How the page writes what the record holds, for the step view (steps.js)
// and for its sentences, which the page is built with (../build/sentences.mjs): a
// count, a char, bytes as text, and any recorded value; and what a recorded
// run put out, for the build, the step server and the run's script alike.

// counted(3, "byte") is "3 bytes"; counted(1, "byte") is "1 byte".
export const counted = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

// A char as C writes it, with a word for those that do not show.
export function charName(code) {
  const named = { 0: "'\\0'", 9: "'\\t' (a tab)", 10: "'\\n' (a new line)", 32: "' ' (a space)" };
  return named[code] ?? `'${String.fromCharCode(code)}'`;
}

// Bytes (an array or a typed array) as the text they spell in UTF-8.
export const bytesText = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));

// A recorded value as the page writes it, FRAMES the step's frames (for
// the arrays a pointer points into): a number, true or false, a C string or
// a std::string in quotes, a char, an enum's name, an array's or a
// vector's elements in braces (? for one never written), a struct's
// members, or a pointer or a reference as the place it points at, never an
// address.
export function valueText(value, frames) {
  if (typeof value === "string") {
    return JSON.stringify(value);
  }
  if (typeof value !== "object" || value === null) {
    return String(value);
  }
  if ("char" in value) {
    return charName(value.char);
  }
  if ("string" in value) {
    return JSON.stringify(value.string);
  }
  if ("enum" in value) {
    return value.enum;
  }
  if ("unknown" in value) {
    return "?";
  }
  if ("array" in value) {
    const more = value.of ? `, \u2026 ${value.of - value.array.length} more` : "";
    return `{${value.array.map((element) => valueText(element, frames)).join(", ")}${more}}`;
  }
  if ("struct" in value) {
    return `{${Object.entries(value.members)
      .map(([name, member]) => `${name} = ${valueText(member, frames)}`).join(", ")}}`;
  }
  if ("type" in value) {
    return `${value.type}: not shown`;
  }
  return placeText("ref" in value ? value.ref : value.pointer, frames);
}

// Where a pointer or a reference points, TO as recorded.
export function placeText(to, frames) {
  if (to === null) {
    return "null";
  }
  if (to === "outside") {
    return "points outside the program's variables";
  }
  if (to === "dangling") {
    return "dangling: its object was deleted";
  }
  if ("heap" in to) {
    return `\u2192 ${to.heap}`;
  }
  if ("global" in to) {
    return `\u2192 ${to.global}${to.member ?? ""}`;
  }
  // A frame by gdb's number for it: past a fold, its own.
  const number = frames[to.frame]?.number ?? to.frame;
  if ("variable" in to) {
    return `\u2192 ${to.variable}${to.member ?? ""} in #${number}`;
  }
  const holder = frames[to.frame];
  const size = holder?.locals?.[to.array]?.array?.length ?? holder?.arrays?.[to.array]?.length;
  return size !== undefined && to.index >= size
    ? `\u2192 past the end of ${to.array} (index ${to.index}) in #${number}`
    : `\u2192 ${to.array}[${to.index}] in #${number}`;
}

// The bytes that reached standard output by the end of a recorded run
// that exited or was killed: the recorder's, or, in a record without them,
// what its last step had put into the stream (all of it reaches the output
// at exit) or, killed, what it had written.
export const runOutput = (steps, run) => run.stdout ??
  (run.signal ? steps.at(-1).written : steps.at(-1).output);
