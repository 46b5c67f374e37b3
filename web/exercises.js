// The page's exercises: each exercise of the lesson whose answer is a run, as its
// own version of main.cpp, built and recorded as the program is (the element
// #variants, just before this script). Lists them, shows the task and the
// outcome of the one chosen, by the list or by the address (#exercise=K),
// and has the step view (steps.js) step through it.
import { byId, element, exerciseInAddress, fail, finished, hiThere, ran, unpackJson,
  unpackSteps, whenFinished } from "./shared.js";

let chosen = ""; // the exercise shown, or "" for the program as given

// What an exercise's version does, under its task: its output and status,
// or how it really ends, or the compiler's refusal (build.mjs says which).
function showTask(variant) {
  // The run below is of the program as given: with a version chosen, it
  // says so, and what that version's own run did.
  const run = byId("run-version");
  run.hidden = !variant;
  if (variant) {
    run.textContent = `This runs the program as given, not exercise ${variant.exercise}'s ` +
      `version. ${variant.message === null ? `That version's run, as recorded: ${
        variant.outcome}` : "That version does not build: its compiler's message is above."}`;
  }
  const note = byId("variant-note");
  note.replaceChildren();
  note.hidden = !variant;
  if (!variant) {
    return;
  }
  note.append(element("p", "", `Exercise ${variant.exercise}, ${variant.title}: ${
    variant.task}`), element("p", "", variant.outcome));
  if (variant.message !== null) {
    const message = element("pre", "compiler", variant.message);
    message.tabIndex = 0; // it may scroll sideways on a phone
    message.setAttribute("aria-label", "the compiler's message");
    note.append(message);
  }
}

// The exercise that the address names (#exercise=K), if the page has it.
function inAddress() {
  const wanted = exerciseInAddress();
  return hiThere.variants.some((v) => v.exercise === wanted && v.available) ? wanted : "";
}

// choose(K): the version of exercise K ("" for the program as given).
function choose(wanted) {
  chosen = wanted;
  const variant = hiThere.variants.find((v) => v.exercise === wanted) ?? null;
  byId("exercise").value = wanted;
  showTask(variant);
  document.dispatchEvent(new CustomEvent("hi-there:version", { detail: variant }));
  if (variant) {
    markChanges(variant);
  }
}

// The lines of the listing, just shown, that the exercise's edits changed,
// and an unnumbered marker before each line where they removed lines.
function markChanges({ changed, removed }) {
  const items = [...byId("source").children];
  for (const line of changed) {
    items[line - 1].classList.add("changed");
    items[line - 1].querySelector(".text").append(
      element("span", "changed-badge", "  (changed)"));
  }
  for (const line of removed) {
    const marker = element("li", "removed");
    marker.append(element("span"), element("span", "changed-badge", "(lines removed here)"));
    items[line - 1].before(marker);
  }
}

async function start() {
  await whenFinished("steps");
  if (hiThere.steps === null) {
    return; // no step view
  }
  hiThere.variants = (await unpackJson("variants")) ?? [];
  const select = byId("exercise");
  for (const variant of hiThere.variants) {
    unpackSteps(variant.steps);
    // An exercise whose edits do not apply to the main.cpp the page was
    // built from (a teacher's or a learner's own) is listed, but not offered.
    const option = element("option", "", variant.available
      ? `${variant.exercise}. ${variant.title}`
      : `${variant.exercise}. ${variant.title} (not available for this ${variant.program})`);
    option.value = variant.exercise;
    option.disabled = !variant.available;
    select.append(option);
  }
  byId("try").hidden = hiThere.variants.length === 0;
  select.addEventListener("change", () => {
    // A new version starts at its first step.
    try {
      history.replaceState(null, "", select.value ? `#exercise=${select.value}` : "#");
    } catch {
      // not writable here (a sandboxed frame)
    }
    choose(select.value);
  });
  window.addEventListener("hashchange", () => {
    if (inAddress() !== chosen) {
      choose(inAddress());
    }
  });
  // The step view shows the program as given unless the address names an
  // exercise: that one, or the program if the page lacks it.
  if (exerciseInAddress()) {
    choose(inAddress());
  }
}

ran("exercises");
start().then(() => finished("exercises"),
  (error) => fail(`The exercises could not be shown: ${error.message}`));
