// Helpers of build.mjs, apart so that their tests can call them:
// escaped(TEXT), TEXT for HTML, in an element or an attribute's double
// quotes; atFrame(NAMED), the test of a step for the frame that an
// exercise's answer names.

// TEXT with the characters that HTML reads as markup written as entities.
export const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;")
  .replace(/>/g, "&gt;").replace(/"/g, "&quot;");

// A test of a step for the frame that an answer names, "printArray x=4
// line 45": the newest frame's function, every one of the arguments named
// with its value, and its line; null for no frame.
export function atFrame(named) {
  const words = named?.split(" ") ?? [];
  if (words.length < 3 || words.at(-2) !== "line") {
    return null;
  }
  const line = Number(words.at(-1));
  const args = words.slice(1, -2).map((word) => word.split("="));
  return (step) => step.line === line && step.frames[0].function === words[0] &&
    args.every(([name, value]) => String(step.frames[0].args[name]) === value);
}
