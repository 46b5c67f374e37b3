// The page's first script, early in its head, before its styles: that it
// runs at all shows that the page's scripts are not blocked, so it takes
// away the notice that says they are and the source shown with it, which
// are for a page where none runs. It also says when the page itself stops
// coming: a download that stalls, no byte of it for 10 s, and one cut
// short, which never brings the scripts after the cut, so that the page
// fails in place of waiting for ever, wherever it stopped.
const root = document.documentElement;
const withoutScripts = () => {
  for (const id of ["blocked", "static-source"]) {
    document.getElementById(id)?.remove();
  }
};
// The reason shown where the step view shows its own, or, with REASON
// empty, that taken back; where the page has not come as far as that
// place, in a notice of its own at the top, until that place comes.
const say = (reason) => {
  root.dataset.state = reason ? "failed" : "loading";
  let problem = document.getElementById("problem");
  if (!problem && reason) {
    problem = document.createElement("p");
    problem.id = "problem";
    problem.className = "problem";
    problem.setAttribute("role", "alert");
    problem.dataset.early = "";
    // In the body, or, where the page stopped in its head, in its place.
    (document.body ?? root).prepend(problem);
  }
  if (problem && !reason && problem.dataset.early !== undefined) {
    problem.remove(); // the rest is coming, with the place of its own
  } else if (problem) {
    problem.textContent = reason;
    problem.hidden = !reason;
  }
};

// Every piece of the page that the parser adds, even part of a long
// script's text, is a mutation at the document's end: its last node, or
// that node's text grown. 10 s without one, while the page is still being
// read, is a stall, whatever the scripts change before the end (a learner
// may step meanwhile). When the rest comes, the page takes the stall back
// before any later script runs (a mutation's callback comes first), and
// goes on.
const atEnd = () => {
  let node = document;
  while (node.lastChild) {
    node = node.lastChild;
  }
  return [node, node.length];
};
let end = [];
let stalled = false;
let timer;
const watcher = new MutationObserver(() => {
  const now = atEnd();
  if (now[0] === end[0] && now[1] === end[1]) {
    return; // a script's change, not the page coming
  }
  end = now;
  withoutScripts();
  clearTimeout(timer);
  if (stalled) {
    stalled = false;
    say("");
  }
  timer = setTimeout(() => {
    if (root.dataset.state !== "failed") {
      stalled = true;
      say("This page stopped arriving: no part of it has come for 10 seconds. " +
        "Check the connection, then reload the page.");
      watcher.takeRecords(); // that change, which is not the page coming
    }
  }, 10_000);
});
watcher.observe(document, { childList: true, subtree: true, characterData: true });
addEventListener("DOMContentLoaded", () => {
  withoutScripts();
  watcher.disconnect();
  clearTimeout(timer);
});

addEventListener("load", () => {
  const ran = (root.dataset.ran ?? "").split(" ");
  if (["steps", "controls", "exercises", "run", "editor"].every((part) => ran.includes(part)) ||
      root.dataset.state === "failed") {
    return;
  }
  say("This page arrived cut short: its download stopped part-way. " +
    "Reload it, or download it again.");
});
