// The step view's controls, in a small script of their own right after the
// step view's (steps.js), so that the first step shows without waiting for
// them: the buttons, the slider, the end of main line by line, the keys and
// the address move the step view, and the text size scales it; and after
// each step the page scrolls, where it must, to put the whole view on the
// screen, and each pane, to show the marked line with a line on either
// side, the newest frame and the output.
import { byId, depth, element, exerciseInAddress, hiThere, isShown, ran, setAddress,
  whenFinished } from "./shared.js";
import { callTree } from "./tree.js";
import { bytesText } from "./values.js";

// Scrolls PANE, as little as it must, to show the part of it from TOP to
// BOTTOM (in the screen's coordinates), or, with THIRD, to put it a third of
// the way down the pane.
function reveal(pane, top, bottom, third = false) {
  const room = pane.getBoundingClientRect();
  const from = room.top + pane.clientTop;
  const to = from + pane.clientHeight;
  if (top >= from && bottom <= to) {
    return;
  }
  pane.scrollTop += third && bottom - top < to - from
    ? top - from - (to - from - (bottom - top)) / 3
    : (top < from || bottom - top > to - from ? top - from : bottom - to);
}

// The whole step view on the screen, where it fits, and in it the marked
// line with its neighbours, the newest frame and the output.
function keepInView() {
  const view = byId("steps-view");
  const box = view.getBoundingClientRect();
  if (!view.hidden && Math.abs(box.top) > 1 && box.height <= window.innerHeight + 1) {
    window.scrollBy(0, box.top);
  }
  keepPanes();
}

// In the step view's panes, the marked line with its neighbours, the
// newest frame and the output, after each step however it was reached.
function keepPanes() {
  const line = byId("source").querySelector(".current");
  if (!line || byId("steps-view").hidden) {
    return;
  }
  const shown = (item) => (item && isShown(item) ? item : null);
  const top = (shown(line.previousElementSibling) ?? line).getBoundingClientRect().top;
  const bottom = (shown(line.nextElementSibling) ?? line).getBoundingClientRect().bottom;
  const pane = byId("source-pane");
  if (bottom - top <= pane.clientHeight) {
    reveal(pane, top, bottom, true);
  } else {
    // Too little room for its neighbours whole: the line in the middle,
    // with what room is left shared between them.
    const marked = line.getBoundingClientRect();
    const room = pane.getBoundingClientRect().top + pane.clientTop;
    pane.scrollTop += marked.top - room - Math.max(0, pane.clientHeight - marked.height) / 2;
  }
  // The state: the output and, under it, the newest frame's call, as much
  // of them as the pane has room for.
  const state = byId("step-state");
  const call = byId("stack").querySelector("li .call");
  const from = byId("stream").getBoundingClientRect().top;
  const to = (call ?? byId("written")).getBoundingClientRect().bottom;
  reveal(state, from, Math.min(to, from + state.clientHeight));
}

// The fold of LISTING's lines (from steps.js: its items, and its fold, the
// first and the last folded, or null): a row that says they are folded,
// with a button to show them; opened by hand, they stay open; opened for a
// step there, they fold again once the steps no longer need them, so that
// a step looks the same whichever way it is reached. Returns open(LINE),
// for each step shown.
function foldLines({ items, fold }) {
  if (!fold) {
    return () => {};
  }
  const [first, last] = fold;
  const folded = items.slice(first, last + 1);
  const row = element("li", "fold");
  const button = element("button");
  button.type = "button";
  const label = element("span", "text", `Lines ${first + 1} to ${last + 1}, the rest ` +
    "of main after its last call, folded:");
  row.append(element("span"), label);
  label.append(" ", button);
  items[first].before(row);
  const toggle = (open) => {
    folded.forEach((line) => { line.hidden = !open; });
    button.setAttribute("aria-expanded", String(open));
    button.textContent = open ? "fold them" : "show them";
  };
  let byHand = false;
  let needed = false;
  button.addEventListener("click", () => {
    byHand = button.getAttribute("aria-expanded") !== "true";
    toggle(byHand || needed);
  });
  return (line) => {
    needed = line - 1 >= first && line - 1 <= last;
    toggle(byHand || needed);
  };
}

// What changed since the step before (BEFORE) in the step shown (STEP,
// number NUMBER + 1, its listing's lines LINES), marked: the line just
// run, a call made since, the locals given a new value, the bytes just put
// into the stream or just written.
function markChanges(step, before, number, lines) {
  if (!before) {
    return;
  }
  byId("when").textContent = byId("when").textContent
    .replace(/\.$/, `; marked, what changed since step ${number}.`);
  const ran = lines[before.line - 1];
  if (ran && before.line !== step.line) {
    ran.classList.add("ran");
    ran.querySelector(".text").append(element("span", "note", "  \u2190 just ran"));
  }
  const items = byId("stack").querySelectorAll(":scope > li:not(.folded)");
  if (depth(step) > depth(before)) {
    items[0].classList.add("fresh");
    items[0].querySelector(".call").after(element("span", "note", "a new call"));
  }
  // The same frame in the step before is the one as many frames from the
  // oldest, where neither step has frames folded away.
  step.frames.forEach((frame, n) => {
    const then = before.folded || step.folded ? null
      : before.frames[before.frames.length - step.frames.length + n];
    if (then?.function !== frame.function) {
      return;
    }
    const views = items[n].querySelectorAll(":scope > .local");
    Object.keys(frame.locals ?? {}).forEach((name, i) => {
      if (JSON.stringify(frame.locals[name]) !== JSON.stringify(then.locals?.[name])) {
        views[i].classList.add("fresh");
      }
    });
  });
  for (const [id, field] of [["stream", "output"], ["written", "written"]]) {
    const [bytes, kept] = [step[field], before[field]];
    if (kept.length < bytes.length && kept.every((byte, i) => bytes[i] === byte)) {
      byId(id).replaceChildren(bytesText(kept),
        element("mark", "fresh", bytesText(bytes.slice(kept.length))));
    }
  }
}

// The learner's text size for the step view, as a factor of the page's,
// kept for the next visit where the browser lets the page keep it.
const scales = [0.75, 0.85, 1, 1.15, 1.3, 1.5, 1.75, 2, 2.5];
const kept = "hi-there:text-size";
function textSize() {
  const view = byId("steps-view");
  let at = scales.indexOf(1);
  try {
    at = Math.max(0, scales.indexOf(Number(localStorage.getItem(kept) ?? 1)));
  } catch {
    // no storage here: the page's own size
  }
  const set = (to) => {
    at = Math.max(0, Math.min(scales.length - 1, to));
    view.style.setProperty("--scale", String(scales[at]));
    byId("scale").textContent = `${Math.round(scales[at] * 100)} %`;
    byId("smaller").disabled = at === 0;
    byId("larger").disabled = at === scales.length - 1;
    try {
      localStorage.setItem(kept, String(scales[at]));
    } catch {
      // kept for this visit only
    }
  };
  set(at);
  byId("smaller").addEventListener("click", () => { set(at - 1); keepInView(); });
  byId("larger").addEventListener("click", () => { set(at + 1); keepInView(); });
}

// Stepping by calls, from step CURRENT of steps as deep as DEPTHS, by the
// id of each one's button: the step it goes to, or null where there is
// none. Over, the next step in this call or an older one; over-back, the
// step before in this call or an older one; out, the step where this call
// has returned to its caller; call, the caller's step that made this call.
function byCalls(depths, current) {
  const here = depths[current];
  const find = (from, by, fits) => {
    for (let i = from; i >= 0 && i < depths.length; i += by) {
      if (fits(depths[i])) {
        return i;
      }
    }
    return null;
  };
  return { over: find(current + 1, 1, (d) => d <= here),
    "over-back": find(current - 1, -1, (d) => d <= here),
    out: find(current + 1, 1, (d) => d < here),
    call: find(current - 1, -1, (d) => d < here) };
}

// The buttons, in two groups, each as its id, its sign, its name (which
// takes the sign's place where room is short) and its key, which a screen
// reader names with it: made here, with the keys that they share, so that
// the first step, which they cannot move before this script, comes sooner.
const groups = [["Step", [["first", "\u21E4", "First", "Home"],
  ["back", "\u2190", "Back", "ArrowLeft"], ["next", "\u2192", "Next", "ArrowRight"],
  ["last", "\u21E5", "Last", "End"]]],
["Step by calls", [["over-back", "\u21B6", "Over back", "ArrowUp"],
  ["over", "\u21B7", "Over", "ArrowDown"], ["call", "\u2934", "Its call", "C"],
  ["out", "\u2935", "Out", "O"]]]];

// The buttons that go on through the run; the others go back.
const onward = ["next", "last", "over", "out"];

// The groups of buttons, at the head of the dock: the signs of those that
// go on after their names, the others' before.
function makeButtons() {
  byId("steps-view").querySelector(".dock").prepend(...groups.map(([label, buttons]) => {
    const group = element("div", "controls");
    group.setAttribute("role", "group");
    group.setAttribute("aria-label", label);
    group.append(...buttons.map(([id, sign, name, key]) => {
      const button = element("button");
      button.id = id;
      button.setAttribute("aria-keyshortcuts", key);
      const signed = element("span", "", sign);
      signed.setAttribute("aria-hidden", "true");
      const on = onward.includes(id);
      const word = element("span", "word", on ? `${name} ` : ` ${name}`);
      button.append(...on ? [word, signed] : [signed, word]);
      return button;
    }));
    return group;
  }));
}

// Whether a key pressed on TARGET is its own: a text field's, a select's or
// the slider's.
const ownKeys = (target) => target.isContentEditable ||
  ["TEXTAREA", "SELECT"].includes(target.tagName) ||
  (target.tagName === "INPUT" && !["checkbox", "button"].includes(target.type));

function wire() {
  const { view } = hiThere;
  if (!view) {
    return; // no step view
  }
  const go = (to) => {
    view.show(to);
    keepInView();
  };
  const calls = () => byCalls(view.shownSteps().map(depth), view.current);
  makeButtons();
  // Where a policy refuses the page's styles, its lists still do not number
  // the lines and the frames twice (a script's own styles it allows).
  for (const list of [byId("source"), byId("stack")]) {
    list.style.listStyle = "none";
  }
  const moves = { first: () => 0, back: () => view.current - 1,
    next: () => view.current + 1, last: () => view.count - 1,
    ...Object.fromEntries(["over", "over-back", "out", "call"]
      .map((id) => [id, () => calls()[id]])) };
  for (const [id, to] of Object.entries(moves)) {
    byId(id).addEventListener("click", () => go(to()));
  }
  // After each step: the end of main folded unless the step is there (and
  // a fold for each version's listing); a button with nowhere to go
  // disabled, handing its focus to a neighbour, one that goes the other way
  // where none goes its way.
  let listing = null;
  let open = () => {};
  let marked = null;
  // The tree of the calls shows a step without scrolling the page, which
  // stays on the tree.
  const markTree = callTree((to) => view.show(to));
  const afterStep = () => {
    if (listing !== view.listing) {
      listing = view.listing;
      open = listing ? foldLines(listing) : () => {};
    }
    open(view.step?.line ?? 0);
    if (listing) {
      setAddress(view.address); // no history entry for each step
    }
    // Once for each step drawn, whose frames are drawn anew.
    const top = byId("stack").firstElementChild;
    if (view.step && top !== marked) {
      marked = top;
      markChanges(view.step, view.before, view.current, listing.items);
    }
    keepPanes();
    markTree();
    const focused = document.activeElement;
    // Each button's move, the one its click makes: nowhere, or to the step
    // shown, or past either end, and it is disabled.
    for (const [id, to] of Object.entries(moves)) {
      const at = view.count === 0 ? null : to();
      byId(id).disabled = at === null || at === view.current || at < 0 || at >= view.count;
    }
    if (focused?.disabled && document.querySelector(".dock").contains(focused)) {
      (onward.includes(focused.id) ? ["back", "next"] : ["next", "back"]).map(byId)
        .find((button) => !button.disabled)?.focus();
    }
  };
  document.addEventListener("hi-there:shown", afterStep);
  afterStep();
  if (view.listing) {
    view.showOptions(); // shown before they had come
  }
  const slider = byId("slider");
  slider.addEventListener("input", () => go(Number(slider.value) - 1));
  byId("line-by-line").addEventListener("change", () => view.regroup());
  window.addEventListener("hashchange", () => {
    if (exerciseInAddress() !== view.exercise) {
      return; // another version, which the exercises' script shows
    }
    const named = view.named();
    if (named !== null && named !== view.current && view.count > 0) {
      view.show(named);
    }
  });
  // Left and right arrows, Home and End step anywhere but where a key is
  // the element's own, and so do O (out) and C (to the call); PageDown and
  // PageUp, as a presentation remote sends them, and the up and down arrows
  // (over, back and forth), while the focus is in the step view and not
  // past either end, where they scroll the page as ever.
  const steps = byId("steps-view");
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (event.altKey || event.ctrlKey || event.metaKey || ownKeys(target) ||
        view.count === 0) {
      return;
    }
    const by = calls();
    const inView = { PageDown: view.current + 1, PageUp: view.current - 1,
      ArrowDown: by.over, ArrowUp: by["over-back"] }[event.key];
    const to = inView !== undefined
      ? (steps.contains(target) && inView !== null && inView >= 0 && inView < view.count
        ? inView : undefined)
      : { ArrowRight: view.current + 1, ArrowLeft: view.current - 1, Home: 0,
        End: view.count - 1, o: by.out, O: by.out, c: by.call, C: by.call }[event.key];
    if (to !== undefined && to !== null) {
      event.preventDefault();
      go(to);
    }
  });
  textSize();
  // Firefox brings what takes the focus into view only in part (a text
  // box only as far as its caret): what fits comes whole, before Firefox
  // scrolls (which then has nothing to do).
  document.addEventListener("focusin", (event) => {
    const box = event.target.getBoundingClientRect?.();
    if (box && box.height < innerHeight && (box.top < 0 || box.bottom > innerHeight)) {
      event.target.scrollIntoView({ block: "nearest" });
    }
  });
}

ran("controls");
whenFinished("steps").then(wire);
