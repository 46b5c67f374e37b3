// The page's exercises: each exercise of the lesson, as its own version of
// main.cpp, built and recorded as the program is (the element #versions,
// just before this script), or, for a prediction about the program itself,
// the step it names. Lists them; for the one chosen, by the list or by the
// address (#exercise=K), asks its question first, then shows its outcome,
// and has the step view (steps.js) step through it.
import { gunzipSync } from "fflate";
import { byId, element, exerciseInAddress, fail, finished, hiThere, isShown, ran,
  setAddress, unpackJson, unpackSteps, whenFinished } from "./shared.js";

// For a browser without DecompressionStream, the page's data unpacked by
// fflate's inflate, for every script (gunzip in shared.js); not one of the
// fields that tests read.
Object.defineProperty(hiThere, "gunzipSync", { value: gunzipSync });
document.dispatchEvent(new Event("hi-there:inflate"));

let chosen = ""; // the exercise shown, or "" for the program as given
let program = null; // the program as given: its source, steps and sentences, from steps.js
const revealed = new Set(); // the exercises whose outcome has been shown

// The exercises whose outcome the learner has shown (by the right choice
// or "Show me"), kept for the next visit where the browser lets the page
// keep them: shown at once, until the learner asks to be asked again. An
// outcome shown by a link to one of its steps is not kept.
const keptName = "hi-there:predicted";
function kept() {
  try {
    const list = JSON.parse(localStorage.getItem(keptName) ?? "[]");
    return new Set(Array.isArray(list) ? list.filter((k) => typeof k === "string") : []);
  } catch {
    return new Set(); // no storage here, or not ours
  }
}
function keep(exercise, done) {
  const list = kept();
  if (done) {
    list.add(exercise);
  } else {
    list.delete(exercise);
  }
  try {
    localStorage.setItem(keptName, JSON.stringify([...list]));
  } catch {
    // kept for this visit only
  }
  listKept();
}
// The list's exercises, each by its number and title: an exercise whose
// edits do not apply to the main.cpp the page was built from (a teacher's
// or a learner's own) as not available, and those whose outcome the
// learner has shown marked so.
function listKept() {
  const done = kept();
  for (const option of byId("exercise").options) {
    const version = hiThere.versions.find((v) => v.exercise === option.value);
    if (version) {
      option.textContent = `${version.exercise}. ${version.title}${!version.available
        ? ` (not available for this ${version.program})`
        : done.has(version.exercise) ? " (outcome shown)" : ""}`;
    }
  }
}

// The address names an exercise shown with its outcome by a step,
// #exercise=K&step=N; #exercise=K alone asks first.
const addressNamesStep = () => /(?:^#|&)step=/.test(location.hash);

// What an exercise's version does, under its task: its output and status,
// or how it really ends, or the compiler's refusal (build.mjs says which);
// or, while the exercise asks for a prediction, the question alone.
function showTask(version, asking) {
  // The run below is of the program as given: with a version shown, it
  // says so, and what that version's own run did.
  const run = byId("run-version");
  run.hidden = !version || asking || !version.outcome;
  if (!run.hidden) {
    run.textContent = `This runs the program as given, not exercise ${version.exercise}'s ` +
      `version. ${version.message === null ? `That version's run, as recorded: ${
        version.outcome}` : "That version does not build: its compiler's message is above."}`;
  }
  const note = byId("version-note");
  note.replaceChildren();
  note.hidden = !version;
  note.tabIndex = -1; // focus comes here where there are no steps
  if (!version) {
    return;
  }
  const task = element("p", "", `Exercise ${version.exercise}, ${version.title}: ${
    version.task}`);
  task.id = "task";
  note.append(task);
  if (asking) {
    // The question's group heard with the task it is about.
    note.append(question(version));
    note.querySelector(".predict").setAttribute("aria-describedby", "task");
    return;
  }
  if (version.predict) {
    note.append(element("p", "", version.predict.why));
    // To predict it again: its question, and the outcome out of sight.
    const again = element("button", "again", "Ask me again");
    again.type = "button";
    again.addEventListener("click", () => {
      revealed.delete(version.exercise);
      keep(version.exercise, false);
      setAddress(`#exercise=${version.exercise}`);
      choose(version.exercise, true);
    });
    note.append(again);
  }
  if (version.outcome) {
    note.append(element("p", "", version.outcome));
  }
  if (version.message !== null) {
    const message = element("pre", "compiler", version.message);
    message.setAttribute("aria-label", "the compiler's message");
    note.append(message);
  }
}

// The exercise's question, its choices, and two buttons: one checks the
// choice, the other shows the outcome without one. A right choice shows it;
// a wrong one says why it is wrong, where the list says.
function question(version) {
  const { question: asked, choices, right } = version.predict;
  const form = element("fieldset", "predict");
  form.append(element("legend", "", `Predict first: ${asked}`));
  const inputs = choices.map((choice, n) => {
    const label = element("label");
    const input = element("input");
    input.type = "radio";
    input.name = "prediction";
    input.value = String(n);
    label.append(input, element("span", "", choice));
    form.append(label);
    return input;
  });
  const verdict = element("p", "verdict");
  verdict.setAttribute("aria-live", "polite");
  const actions = element("div", "actions");
  const check = element("button", "", "Check my prediction");
  const see = element("button", "", "Show me without checking");
  check.type = see.type = "button";
  actions.append(check, see);
  form.append(actions, verdict);
  check.addEventListener("click", () => {
    const picked = inputs.findIndex((input) => input.checked);
    if (picked < 0) {
      verdict.textContent = "Choose one of the answers first.";
    } else if (picked === right) {
      reveal(version, `You predicted it: ${choices[right]}`);
    } else {
      // Why that choice is wrong, where the list says.
      const why = version.predict.wrong?.[picked];
      verdict.textContent = `Not that one${why ? `: ${why}` : "."} Think again, or show the ` +
        "outcome.";
      inputs[picked].focus();
    }
  });
  see.addEventListener("click", () => reveal(version, `The answer: ${choices[right]}`));
  return form;
}

// The exercise that the address names (#exercise=K), if the page has it.
function inAddress() {
  const wanted = exerciseInAddress();
  return hiThere.versions.some((v) => v.exercise === wanted && v.available) ? wanted : "";
}

// The version that the step view shows for an exercise: its own, once its
// outcome is shown; while it asks, its listing without steps, or, where
// its edits are the answer or it has none, the program as given.
function viewOf(version, asking) {
  if (version.source === null) {
    // Its steps and their sentences are the program's.
    const { source, steps, said, ending, endingSaid } = program;
    return { ...version, source, steps: asking ? [] : steps, said, ending, endingSaid };
  }
  if (!asking) {
    return version;
  }
  return { ...version, steps: [], source: version.solution ? program.source : version.source };
}

// choose(K): the version of exercise K ("" for the program as given),
// asking first for its prediction, unless its outcome has been shown in
// this page or the address names a step of it.
function choose(wanted, moveFocus = false) {
  chosen = wanted;
  const version = hiThere.versions.find((v) => v.exercise === wanted) ?? null;
  if (version && addressNamesStep()) {
    revealed.add(wanted);
  }
  const asking = version !== null && version.predict !== null && !revealed.has(wanted);
  byId("exercise").value = wanted;
  showTask(version, asking);
  const shown = version && viewOf(version, asking);
  document.dispatchEvent(new CustomEvent("hi-there:version", { detail: shown }));
  if (version && (!asking || !version.solution) && version.source !== null) {
    markChanges(version);
  }
  if (version && !asking && version.message !== null) {
    markError(version.message);
  }
  if (moveFocus && asking) {
    // Away from the list, whose arrow keys would choose another exercise,
    // to the first choice; and the task above it in view with the
    // question, where the screen has room for both.
    const first = byId("version-note").querySelector("input");
    first.focus();
    const top = byId("task").getBoundingClientRect().top;
    const bottom = first.getBoundingClientRect().bottom;
    if (bottom - top <= innerHeight - 8 && (top < 0 || bottom > innerHeight)) {
      window.scrollBy(0, top - 4);
    }
  } else if (moveFocus) {
    stepFocus()?.focus();
  }
}

// Where the focus goes once an exercise shows its outcome: Next, or where
// there are no steps, the note.
const stepFocus = () => [byId("next"), byId("version-note")].find(isShown);

// reveal(VERSION, VERDICT): the exercise's outcome, its version's steps
// (for a prediction about the program as given, from the step it names),
// and what the learner predicted.
function reveal(version, verdict) {
  revealed.add(version.exercise);
  keep(version.exercise, true);
  if (version.at !== undefined) {
    setAddress(`#exercise=${version.exercise}&step=${version.at + 1}`);
  }
  choose(version.exercise);
  byId("version-note").firstChild.after(element("p", "verdict", verdict));
  stepFocus().focus();
  // The step it shows, in view, where the question was.
  byId("steps-view").scrollIntoView({ block: "start" });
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

// The line of the listing that the compiler's MESSAGE names in its first
// error, marked.
function markError(message) {
  const line = Number(/:(\d+):\d+: error/.exec(message)?.[1] ?? 0);
  const item = hiThere.view.listing?.items[line - 1];
  if (item) {
    item.classList.add("error-line");
    item.querySelector(".text").append(element("span", "error-badge",
      "  \u2190 the compiler's error"));
  }
}

async function start() {
  await whenFinished("steps");
  if (hiThere.steps === null) {
    return; // no step view
  }
  // The list, the exercise's note and the keys' help come after the step
  // view's script, so that its first step need not wait for them: put in
  // their places.
  byId("steps-view").before(byId("try"), byId("version-note"));
  byId("view-options").append(byId("keys"));
  byId("keys").hidden = false;
  program = hiThere.program;
  hiThere.versions = (await unpackJson("versions")) ?? [];
  const select = byId("exercise");
  for (const version of hiThere.versions) {
    unpackSteps(version.steps);
    // Listed, but not offered where it is not available; named by listKept.
    const option = element("option");
    option.value = version.exercise;
    option.disabled = !version.available;
    select.append(option);
  }
  byId("try").hidden = hiThere.versions.length === 0;
  for (const exercise of kept()) {
    revealed.add(exercise);
  }
  listKept();
  const chooseListed = () => {
    // Each exercise chosen is an entry in the history, so that the
    // browser's Back returns to the one before; it starts at its question,
    // or at its first step.
    setAddress(select.value ? `#exercise=${select.value}` : "#", true);
    choose(select.value, true);
  };
  // The list's keys (arrows, letters) browse it without choosing: Enter
  // chooses the one browsed to, and leaving the list puts back the one
  // shown. A click in the list's menu chooses at once.
  let browsing = false;
  select.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && browsing) {
      browsing = false;
      chooseListed();
    } else if (event.key === "Escape" && browsing) {
      browsing = false;
      select.value = chosen;
    } else if (event.altKey || event.key === " ") {
      browsing = false; // opens the menu, whose choice is a choice
    } else if (!["Tab", "Shift", "Enter", "Escape"].includes(event.key)) {
      browsing = true;
    }
  });
  select.addEventListener("blur", () => {
    if (browsing) {
      browsing = false;
      select.value = chosen;
    }
  });
  select.addEventListener("change", () => {
    if (!browsing) {
      chooseListed();
    }
  });
  window.addEventListener("hashchange", () => {
    const named = exerciseInAddress();
    if (inAddress() !== chosen || (chosen && addressNamesStep() && !revealed.has(chosen))) {
      choose(inAddress());
    }
    if (named) {
      absent(named);
    }
  });
  // The step view shows the program as given unless the address names an
  // exercise: that one, or the program if the page lacks it. A link to an
  // exercise, as a teacher hands it out, moves the focus as a choice from
  // the list does: on a phone its question comes below the listing, and the
  // focus on its first choice brings it into view.
  // (Read first: showing the program as given names its step instead.)
  const wanted = exerciseInAddress();
  if (wanted) {
    choose(inAddress(), true);
    absent(wanted);
  }
}

// Where the address names an exercise the page does not offer, WANTED, the
// note says so above the program as given.
function absent(wanted) {
  if (inAddress() === wanted) {
    return;
  }
  const version = hiThere.versions.find((v) => v.exercise === wanted);
  const note = byId("version-note");
  note.replaceChildren(element("p", "", version
    ? `Exercise ${wanted}, ${version.title}, is not available for this ${version.program
    }: its edits do not apply to it. The page shows the program as given.`
    : `This page has no exercise ${wanted}${hiThere.versions.length ? `; its exercises are ${
      hiThere.versions.map((v) => v.exercise).join(", ")}` : ""}. The page shows the ` +
      "program as given."));
  note.hidden = false;
}

ran("exercises");
start().then(() => finished("exercises"),
  (error) => fail(`The exercises could not be shown: ${error.message}`));
