// The page's editor, loaded after the step view: the program shown, to
// change and run. The step server (server/serve.mjs), where the page came
// from one, compiles the version typed and records its run with the
// build's own recorder; the step view then steps through it. Without one,
// the editor is there to read and edit, and Run says where to read how to
// start one. The version edited rides in the address, #program=TEXT (its
// text deflated, in base64url), so that a link opens it, and a reload keeps
// it; a version that is one of the exercises' is shown as that exercise.
import { createEditor } from "prism-code-editor";
import "prism-code-editor/prism/languages/cpp";
import "prism-code-editor/languages/clike";
import { defaultCommands, editHistory, setIgnoreTab } from "prism-code-editor/commands";
import { matchBrackets } from "prism-code-editor/match-brackets";
import layout from "prism-code-editor/layout.css";
import { deflateSync, inflateSync, strFromU8, strToU8 } from "fflate";
import { byId, element, fail, finished, hiThere, ran, setAddress, unpackSteps,
  whenFinished } from "./shared.js";

// The editor's styles, and the page's own for it, as a constructed sheet:
// the page's security policy allows only its own inline styles.
// Its colours, light and dark as the page's, each at least 7:1 against its
// background, as the page's own are; on paper, the step view's listing is
// the program, and the editor is left out.
const own = `#edit .prism-code-editor{border:1px solid #888;border-radius:4px;
max-height:60vh;font-size:max(16px,1em);overflow:auto;scroll-margin:1em 0;
--pce-bg:#fff;--pce-line-number:#555;--pce-cursor:#1a1a1a;--pce-selection:#b3d4fc;
--pce-border-highlight:1px solid #bbb;color:#1a1a1a}
#edit .token.comment{color:#545454}#edit .token.keyword,#edit .token.directive{color:#6b1a9e}
#edit .token.string,#edit .token.char{color:#0b5a0b}
#edit .token.number,#edit .token.boolean{color:#0a4f8a}#edit .token.function{color:#7a3300}
@media screen and (prefers-color-scheme:dark){#edit .prism-code-editor{--pce-bg:#1a1a1a;
--pce-line-number:#b0b0b0;--pce-cursor:#e8e8e8;--pce-selection:#264f78;
--pce-border-highlight:1px solid #555;color:#e8e8e8}#edit .token.comment{color:#b8b8b8}
#edit .token.keyword,#edit .token.directive{color:#d9b3ff}
#edit .token.string,#edit .token.char{color:#a8e6a1}
#edit .token.number,#edit .token.boolean{color:#9ccfff}#edit .token.function{color:#ffc99e}}
#edit textarea{scroll-margin:1em 0}
#edit .edit-error{outline:2px solid #b00020;outline-offset:-2px}
#edit .actions{display:flex;flex-wrap:wrap;gap:.5em}
@media print{#edit{display:none}}
#edit-messages button{text-align:left;font:inherit}`;
try {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(layout + own);
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
} catch {
  // An older browser: the editor works unstyled, a plain text box.
}

// The program's text as the address carries it, and back.
const packed = (text) => btoa(String.fromCharCode(...deflateSync(strToU8(text), { level: 9 })))
  .replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
function unpacked(text) {
  try {
    const bytes = Uint8Array.from(atob(text.replace(/-/g, "+").replace(/_/g, "/")),
      (c) => c.charCodeAt(0));
    return strFromU8(inflateSync(bytes));
  } catch {
    return null;
  }
}
// The address as the page came with it: the step view's script names its
// own step in it before this script runs.
const programInAddress = () => /(?:^#|&)program=([\w-]+)/.exec(hiThere.linked ??
  location.hash)?.[1] ?? null;

let editor = null;
let shownSource = ""; // the source of the version the step view shows
// Whether the learner has changed the text since.
const edited = () => editor.value !== shownSource;
const said = () => byId("edit-said");

// The section, before the page's own run of the program.
function section() {
  const part = element("section");
  part.id = "edit";
  part.setAttribute("aria-labelledby", "edit-title");
  const title = element("h2", "", "Edit and run");
  title.id = "edit-title";
  const about = element("p", "", "Change the program, then run your version: the step " +
    "server compiles it and records its run, and the step view above steps through it. " +
    "The address then holds your version: send it, and it opens as you typed it.");
  const keys = element("p", "keys", "In the editor, Tab moves on to the next control, as " +
    "elsewhere on the page; Ctrl+M (⌘M on a Mac) makes Tab indent the line instead, and " +
    "back.");
  const box = element("div");
  box.id = "editor";
  const actions = element("p", "actions");
  const run = element("button", "", "Run my version");
  run.id = "edit-run";
  const reset = element("button", "", "Put back the version shown");
  reset.id = "edit-reset";
  run.type = reset.type = "button";
  actions.append(run, reset);
  const status = element("p");
  status.id = "edit-said";
  status.setAttribute("role", "status");
  const messages = element("ul");
  messages.id = "edit-messages";
  const compiler = element("pre", "compiler");
  compiler.id = "edit-compiler";
  compiler.hidden = true;
  compiler.tabIndex = 0;
  compiler.setAttribute("aria-label", "the compiler's messages");
  part.append(title, about, keys, box, actions, status, messages, compiler);
  byId("run").before(part);
  return { box, run, reset };
}

// The compiler's messages, cleared, or shown with its errors (the server's
// [{line, words}]) marked at their lines: each a button that takes the
// cursor to its line.
function showMessages(message = null, errors = []) {
  const list = byId("edit-messages");
  list.replaceChildren();
  for (const line of editor.wrapper.querySelectorAll(".edit-error")) {
    line.classList.remove("edit-error");
  }
  byId("edit-compiler").hidden = message === null;
  byId("edit-compiler").textContent = message ?? "";
  for (const { line: number, words } of errors) {
    editor.lines[number]?.classList.add("edit-error");
    const item = element("li");
    const go = element("button", "", `Line ${number}: ${words}`);
    go.type = "button";
    go.addEventListener("click", () => {
      const lines = editor.value.split("\n");
      const at = lines.slice(0, number - 1).reduce((sum, text) => sum + text.length + 1, 0);
      editor.textarea.focus();
      editor.textarea.setSelectionRange(at, at + (lines[number - 1]?.length ?? 0));
    });
    item.append(go);
    list.append(item);
  }
}

// The note above the steps, for a version run by the step server.
function note(words) {
  const shown = byId("version-note");
  shown.replaceChildren(element("p", "", words));
  shown.hidden = false;
  const run = byId("run-version");
  run.hidden = false;
  run.textContent = "This runs the program as given, not your version: your version's " +
    "run, as the step server recorded it, is in the step view above.";
}

// An exercise whose version is TEXT, if one is.
const exerciseOf = (text) => (hiThere.versions ?? []).find((version) => version.available &&
  version.source?.replace(/\s+$/, "") === text.replace(/\s+$/, ""));

const noServer = "Running your version needs the step server, which this page was not " +
  "opened from: it compiles and records a version on the machine that serves the page. " +
  "Anyone can start one on their own machine with one command, as the README's " +
  "\"Edit and run\" says. Until then, read and change the program here, and step through " +
  "the program as given and the exercises above.";

// Run: the text in the editor, by the step server; ADDRESS false where the
// address names it already.
async function runVersion(button, address = true) {
  const source = editor.value;
  const exercise = exerciseOf(source);
  if (exercise) {
    said().textContent = `Your version is exercise ${exercise.exercise}'s: the step view ` +
      "shows that exercise.";
    location.hash = `#exercise=${exercise.exercise}`;
    return;
  }
  const named = `#program=${packed(source)}`;
  if (address) {
    setAddress(named, true);
  }
  if (location.protocol === "file:") {
    said().textContent = noServer;
    return;
  }
  button.disabled = true;
  button.textContent = "Running…";
  said().textContent = "Compiling your version and recording its run…";
  showMessages();
  try {
    const response = await fetch("run", { method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ source, input: byId("stdin")?.value ?? "" }) });
    const type = response.headers.get("content-type") ?? "";
    if (!type.startsWith("application/json")) {
      said().textContent = noServer;
      return;
    }
    const came = await response.json();
    if (came.kind === "steps") {
      const { data } = came;
      const version = { exercise: "", source: data.source, steps: unpackSteps(data.steps),
        said: data.said, ending: data.ending, endingSaid: data.endingSaid, address: named };
      shownSource = source;
      document.dispatchEvent(new CustomEvent("hi-there:version", { detail: version }));
      note(`Your version, compiled and recorded by the step server. ${data.outcome}`);
      said().textContent = `Your version ran: the step view shows its ${version.steps.length
      } steps. ${data.outcome}`;
      return;
    }
    said().textContent = came.said;
    if (came.kind === "compile") {
      showMessages(came.message, came.errors);
    }
  } catch {
    said().textContent = noServer;
  } finally {
    button.disabled = false;
    button.textContent = "Run my version";
  }
}

async function start() {
  await whenFinished("exercises");
  if (!hiThere.program) {
    return; // no steps, nothing to edit
  }
  const { box, run, reset } = section();
  shownSource = hiThere.program.source;
  const fromAddress = programInAddress();
  const linked = fromAddress === null ? null : unpacked(fromAddress);
  editor = createEditor(box, { language: "cpp", value: linked ?? shownSource, tabSize: 4,
    lineNumbers: true, wordWrap: false }, defaultCommands(), editHistory(), matchBrackets());
  // Tab leaves the editor unless the learner asks it to indent (Ctrl+M).
  setIgnoreTab(true);
  editor.textarea.setAttribute("aria-label", "The program, to edit");
  editor.textarea.id = "edit-text";
  // Its frame scrolls, which Firefox would make a stop of its own for Tab:
  // the text box in it is the one.
  editor.container.tabIndex = -1;
  // Focused, the frame comes whole into view (it is at most 60 % of the
  // screen's height), as the text box in it may be taller than the screen:
  // at once, and again once the browser has scrolled for the focus.
  const frameInView = () => {
    if (editor.container.contains(document.activeElement)) {
      editor.container.scrollIntoView({ block: "nearest" });
    }
  };
  editor.container.addEventListener("focusin", () => {
    frameInView();
    requestAnimationFrame(frameInView);
  });
  // The editor follows the version the step view shows, until it is edited.
  document.addEventListener("hi-there:version", (event) => {
    const source = event.detail?.source ?? hiThere.program.source;
    if (!edited() && source !== editor.value) {
      shownSource = source;
      editor.setOptions({ value: source });
      showMessages();
    }
  });
  reset.addEventListener("click", () => {
    editor.setOptions({ value: shownSource });
    showMessages();
    said().textContent = "The editor holds the version shown again.";
  });
  run.addEventListener("click", () => runVersion(run));
  if (fromAddress !== null) {
    if (linked === null) {
      said().textContent = "The address holds a program that could not be read: the " +
        "editor holds the program as given.";
    } else {
      setAddress(hiThere.linked); // its step, for the step view once the run has come
      await runVersion(run, false);
    }
  }
}

ran("editor");
start().then(() => finished("editor"),
  (error) => fail(`The editor could not be shown: ${error.message}`));
