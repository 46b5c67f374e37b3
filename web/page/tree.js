// The calls of the run as a tree, for the controls' script (controls.js),
// which draws it under the step view: each call under the call that made
// it, in the order they were made, with its arguments and, once it has
// returned, what it returned; the current call marked, those still waiting
// for a call they made marked so, and the calls to come left out until the
// run reaches them. It is an ARIA tree: the arrow keys, Home and End move
// in it, and Enter, Space or a click goes to the step where a call begins.
import { byId, depth, element, hiThere } from "./shared.js";
import { valueText } from "./values.js";

// The calls of STEPS (the steps shown), in the order they begin: each as
// {label, level (main's 1), parent (an index, or -1), children, first (the
// step it begins at), end (the first step after it has returned, or null
// where the run ends first), value (the text of what it returned, where it
// returned one)}. A call is its frame's call number; it ends where the
// stack is less deep than it, or as deep with another call on top.
export function callsOf(steps) {
  const calls = [];
  const open = []; // the calls on the stack, the oldest first
  steps.forEach((step, i) => {
    const deep = depth(step);
    const top = step.frames[0];
    while (open.length > 0 && (open.length > deep ||
        (open.length === deep && calls[open.at(-1)].call !== top.call))) {
      const ended = calls[open.pop()];
      ended.end = i;
      const last = steps[i - 1];
      if (last.returns !== undefined && last.frames[0].call === ended.call) {
        ended.value = valueText(last.returns, step.frames);
      }
    }
    // The calls begun since the step before: the newest frames, as many as
    // the stack has grown by, the oldest of them first.
    for (let k = deep - open.length - 1; k >= 0; k--) {
      const frame = step.frames[k];
      const parent = open.length > 0 ? open.at(-1) : -1;
      const args = Object.entries(frame.args).map(([name, value]) =>
        `${name} = ${valueText(value, step.frames)}`);
      calls.push({ call: frame.call, label: `${frame.function}(${args.join(", ")})`,
        level: open.length + 1, parent, children: [], first: i, end: null, value: null });
      calls[parent]?.children.push(calls.length - 1);
      open.push(calls.length - 1);
    }
  });
  return calls;
}

// How far a call's row is indented, in levels, at most: deeper calls say
// their level.
const deepest = 12;

// Where the tree goes: under the step view, or, on a screen wide and tall
// enough, into it, as a pane beside the state (page-later.css lays it out).
const wide = matchMedia("screen and (min-width: 100rem) and (min-height: 40rem)");
function placeTree() {
  const box = byId("calls-box");
  if (wide.matches) {
    byId("steps-view").append(box);
  } else {
    byId("view-options").after(box);
  }
}

// The tree of the step view's calls in #calls, redrawn for each version
// and marked for each step. GO(I) shows step I.
export function callTree(go) {
  const { view } = hiThere;
  const tree = byId("calls");
  const box = byId("calls-box");
  placeTree();
  wide.addEventListener("change", placeTree);
  let calls = [];
  let roots = [];
  let rows = [];
  let drawnFor = {}; // the listing and the count of steps it was drawn for
  let closed = new Set(); // the calls the learner has folded
  let focused = 0; // the row that takes the focus in the tree
  let markedAt = -1; // the step marked
  // What each row shows now, so that only what changes is written.
  let was = [];

  const draw = () => {
    calls = callsOf(view.shownSteps());
    roots = calls.map((_, n) => n).filter((n) => calls[n].parent < 0);
    for (const siblings of [roots, ...calls.map((call) => call.children)]) {
      siblings.forEach((n, i) => { calls[n].position = i + 1; });
    }
    closed = new Set();
    was = calls.map(() => ({}));
    rows = calls.map((call, n) => {
      const row = element("li");
      row.setAttribute("role", "treeitem");
      row.id = `call-${n + 1}`;
      row.tabIndex = -1;
      row.setAttribute("aria-level", String(call.level));
      row.style.setProperty("--level", String(Math.min(call.level, deepest) - 1));
      const twisty = element("span", "twisty");
      twisty.setAttribute("aria-hidden", "true");
      row.append(twisty);
      if (call.level > deepest) {
        const level = element("span", "deep", `level ${call.level}: `);
        level.setAttribute("aria-hidden", "true");
        row.append(level);
      }
      row.append(element("span", "call", call.label), element("span", "state"));
      return row;
    });
    tree.replaceChildren(...rows);
    box.hidden = calls.length === 0;
  };

  // How many of the calls SIBLINGS (in the order they begin) have begun by
  // step AT.
  const begunOf = (siblings, at) => {
    let [low, high] = [0, siblings.length];
    while (low < high) {
      const middle = (low + high) >> 1;
      [low, high] = calls[siblings[middle]].first <= at ? [middle + 1, high] : [low, middle];
    }
    return low;
  };

  // The call that step AT runs in: the newest begun and not yet ended.
  const currentAt = (at) => {
    let found = -1;
    calls.forEach((call, n) => {
      if (call.first <= at && (call.end === null || call.end > at)) {
        found = n;
      }
    });
    return found;
  };

  const mark = () => {
    const at = view.current;
    const current = currentAt(at);
    // The current call shows at each step: the calls it is under unfold
    // (the learner may fold them again).
    if (at !== markedAt) {
      markedAt = at;
      for (let p = calls[current]?.parent ?? -1; p >= 0; p = calls[p].parent) {
        closed.delete(p);
      }
    }
    // Folded away: under a call folded, or under one folded away (each
    // call's parent comes before it).
    const under = [];
    calls.forEach((call, n) => {
      const row = rows[n];
      under[n] = call.parent >= 0 && (closed.has(call.parent) || under[call.parent]);
      const state = n === current ? "current"
        : call.end !== null && call.end <= at ? "returned"
          : call.first <= at ? "waiting" : "";
      const siblings = call.parent < 0 ? roots : calls[call.parent].children;
      const now = { hidden: under[n] || call.first > at, state,
        expanded: begunOf(call.children, at) > 0 ? String(!closed.has(n)) : null,
        size: begunOf(siblings, at), position: call.position };
      const then = was[n];
      if (now.hidden !== then.hidden) {
        row.hidden = now.hidden;
      }
      if (now.state !== then.state) {
        row.className = state;
        row.querySelector(".state").textContent = {
          current: "  \u2190 runs now", waiting: "  \u2190 waits for the call it made",
          returned: call.value === null ? "  returned" : `  returned ${call.value}`,
        }[state] ?? "";
        if (state === "current") {
          row.setAttribute("aria-current", "step");
        } else {
          row.removeAttribute("aria-current");
        }
      }
      if (now.expanded !== then.expanded) {
        row.querySelector(".twisty").textContent = now.expanded === null ? "\u2022"
          : now.expanded === "true" ? "\u25BE" : "\u25B8";
        if (now.expanded === null) {
          row.removeAttribute("aria-expanded");
        } else {
          row.setAttribute("aria-expanded", now.expanded);
        }
      }
      if (now.size !== then.size || now.position !== then.position) {
        row.setAttribute("aria-setsize", String(now.size));
        row.setAttribute("aria-posinset", String(now.position));
      }
      was[n] = now;
    });
    // The focus in the tree stays where the learner put it; else the
    // current call is where the tree takes it.
    if (!tree.contains(document.activeElement) || rows[focused]?.hidden) {
      focusRow(current, false);
    }
    // As a pane of the step view, it scrolls itself to show the current call.
    if (box.parentElement === byId("steps-view") && rows[current]) {
      const [room, row] = [box.getBoundingClientRect(), rows[current].getBoundingClientRect()];
      if (row.top < room.top || row.bottom > room.bottom) {
        box.scrollTop += row.top - room.top - (room.height - row.height) / 2;
      }
    }
  };

  const focusRow = (n, move = true) => {
    if (n < 0 || n >= rows.length) {
      return;
    }
    rows[focused]?.setAttribute("tabindex", "-1");
    focused = n;
    rows[n].tabIndex = 0;
    if (move) {
      rows[n].focus();
    }
  };
  const visible = () => rows.map((_, n) => n).filter((n) => !rows[n].hidden);
  const fold = (n, open) => {
    if (open) {
      closed.delete(n);
    } else {
      closed.add(n);
    }
    mark();
  };

  tree.addEventListener("click", (event) => {
    const row = event.target.closest("[role=treeitem]");
    if (!row) {
      return;
    }
    const n = rows.indexOf(row);
    focusRow(n);
    if (event.target.classList.contains("twisty") && row.hasAttribute("aria-expanded")) {
      fold(n, row.getAttribute("aria-expanded") !== "true");
    } else {
      go(calls[n].first);
    }
  });
  tree.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) {
      return;
    }
    const n = focused;
    const shown = visible();
    const at = shown.indexOf(n);
    const open = rows[n].getAttribute("aria-expanded");
    const moves = {
      ArrowDown: () => focusRow(shown[at + 1] ?? n),
      ArrowUp: () => focusRow(shown[at - 1] ?? n),
      Home: () => focusRow(shown[0]),
      End: () => focusRow(shown.at(-1)),
      ArrowRight: () => (open === "false" ? fold(n, true)
        : open === "true" ? focusRow(calls[n].children[0]) : null),
      ArrowLeft: () => (open === "true" ? fold(n, false) : focusRow(calls[n].parent)),
      Enter: () => go(calls[n].first),
      " ": () => go(calls[n].first),
    };
    if (moves[event.key]) {
      event.preventDefault();
      event.stopPropagation(); // the tree's, not the step view's
      moves[event.key]();
    }
  });

  // After each step: drawn anew for a new version (or a new grouping of
  // its end), then marked.
  return () => {
    if (view.listing !== drawnFor.listing || view.count !== drawnFor.count) {
      drawnFor = { listing: view.listing, count: view.count };
      focused = 0;
      markedAt = -1;
      draw();
    }
    if (calls.length > 0) {
      mark();
    }
  };
}
