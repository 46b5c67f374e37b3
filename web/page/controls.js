// The step view's controls, in a small script of their own right after the
// step view's (steps.js), so that the first step shows without waiting for
// them: the buttons, the slider, the end of main line by line, the keys and
// the address move the step view; and after each step the page scrolls,
// where it must, to show the marked line, with a line on either side, clear
// of the buttons' dock: fixed at the bottom of a phone's screen, and
// elsewhere held at the top of the screen as the page scrolls.
import { byId, exerciseInAddress, hiThere, isShown, ran, whenFinished } from "./shared.js";

// A dock taller than its room, as with a large font, scrolls: to its
// buttons, which come below the copies of the line, the frame and the stream.
function buttonsInDock() {
  const dock = document.querySelector(".dock");
  const room = dock.getBoundingClientRect();
  const buttons = dock.querySelector(".controls").getBoundingClientRect();
  if (buttons.top < room.top || buttons.bottom > room.bottom) {
    dock.scrollTop += buttons.top - room.top;
  }
}

// The marked line and its neighbours, inside the part of the screen that
// the dock leaves; scrolled to a third of the way down it when they are not.
function keepInView() {
  const dock = document.querySelector(".dock");
  const line = byId("source").querySelector(".current");
  if (!line || dock.hidden) {
    return;
  }
  buttonsInDock();
  const shown = (item) => (item && isShown(item) ? item : null);
  const top = (shown(line.previousElementSibling) ?? line).getBoundingClientRect().top;
  const bottom = (shown(line.nextElementSibling) ?? line).getBoundingClientRect().bottom;
  const docked = dock.getBoundingClientRect();
  const fixed = getComputedStyle(dock).position === "fixed";
  const [from, to] = fixed ? [0, docked.top] : [Math.max(0, docked.bottom), window.innerHeight];
  if (top < from || bottom > to) {
    // Where the dock will be once scrolled: held at the top, if not fixed.
    const clear = fixed ? 0 : docked.height;
    window.scrollBy(0, top - clear - (to - clear - (bottom - top)) / 3);
  }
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
  const slider = byId("slider");
  const moves = { first: () => 0, back: () => view.current - 1,
    next: () => view.current + 1, last: () => view.count - 1 };
  for (const [id, to] of Object.entries(moves)) {
    byId(id).addEventListener("click", () => go(to()));
  }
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
  // Arrows, Home and End step anywhere but where a key is the element's
  // own; PageDown and PageUp, as a presentation remote sends them, while
  // the focus is in the step view, and not past either end, where they
  // scroll the page as ever.
  const steps = byId("steps-view");
  document.addEventListener("keydown", (event) => {
    const target = event.target;
    if (event.altKey || event.ctrlKey || event.metaKey || ownKeys(target) ||
        view.count === 0) {
      return;
    }
    const paged = { PageDown: view.current + 1, PageUp: view.current - 1 }[event.key];
    const to = paged !== undefined
      ? (steps.contains(target) && paged >= 0 && paged < view.count ? paged : undefined)
      : { ArrowRight: view.current + 1, ArrowLeft: view.current - 1, Home: 0,
        End: view.count - 1 }[event.key];
    if (to !== undefined) {
      event.preventDefault();
      go(to);
    }
  });
  buttonsInDock();
  window.addEventListener("resize", buttonsInDock);
  // On a phone the dock covers the foot of the screen: what the keyboard's
  // focus comes to under it, once the browser has scrolled to it, is
  // brought up above it.
  const dock = document.querySelector(".dock");
  document.addEventListener("focusin", (event) => {
    // Firefox brings a text box that takes the focus into view only as far
    // as its caret: one that fits comes whole, before Firefox scrolls (which
    // then has nothing to do).
    if (event.target.tagName === "TEXTAREA" && event.target.offsetHeight < innerHeight) {
      event.target.scrollIntoView({ block: "nearest" });
    }
    requestAnimationFrame(() => {
      if (getComputedStyle(dock).position !== "fixed" || dock.contains(event.target) ||
          document.activeElement !== event.target) {
        return;
      }
      const box = event.target.getBoundingClientRect();
      const below = box.bottom - dock.getBoundingClientRect().top;
      if (below > 0 && box.top - below - 16 >= 0) {
        window.scrollBy(0, below + 16);
      }
    });
  });
}

ran("controls");
whenFinished("steps").then(wire);
