// The page's first script, in its head: that it runs at all shows that the
// page's scripts are not blocked (the notice that says they are is for a
// page where none runs); and a page cut short, its download stopped part-way,
// never brings the scripts after the cut, so once the document has loaded,
// one that has not run says so, in place of waiting for ever.
const root = document.documentElement;
root.dataset.scripts = "run";
addEventListener("load", () => {
  const ran = (root.dataset.ran ?? "").split(" ");
  if (["steps", "exercises", "run"].every((part) => ran.includes(part)) ||
      root.dataset.state === "failed") {
    return;
  }
  root.dataset.state = "failed";
  const problem = document.getElementById("problem"); // cut before it: nothing to say
  if (problem) {
    problem.textContent = "This page arrived cut short: its download stopped part-way. " +
      "Reload it, or download it again.";
    problem.hidden = false;
  }
});
