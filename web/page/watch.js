// The page's first script, in its head: that it runs at all shows that the
// page's scripts are not blocked (the notice that says they are is for a
// page where none runs). It also says when the page itself stops coming:
// a download that stalls, no byte of it for 10 s, and one cut short, which
// never brings the scripts after the cut, so that the page fails in place of
// waiting for ever.
const root = document.documentElement;
root.dataset.scripts = "run";
// The reason shown where the step view shows its own, or, with REASON
// empty, that taken back; a page cut before that place has nothing to show.
const say = (reason) => {
  root.dataset.state = reason ? "failed" : "loading";
  const problem = document.getElementById("problem");
  if (problem) {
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
