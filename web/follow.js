// What the step view does that its first step does not need, brought by the
// exercises' script (exercises.js), which runs after it. PageDown and PageUp
// step, while the focus is in the step view; and after each step the page
// scrolls, where it must, to show the marked line, with a line on either
// side, clear of the buttons' dock: fixed at the bottom of a phone's screen,
// and elsewhere held at the top of the screen as the page scrolls.
import { byId, isShown } from "./shared.js";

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

export function follow() {
  const view = byId("steps-view");
  buttonsInDock();
  window.addEventListener("resize", buttonsInDock);
  // After the step view's own handlers, which were added first.
  for (const id of ["first", "back", "next", "last"]) {
    byId(id).addEventListener("click", keepInView);
  }
  byId("slider").addEventListener("input", keepInView);
  document.addEventListener("keydown", (event) => {
    const step = { PageDown: "next", PageUp: "back" }[event.key];
    if (step && view.contains(event.target) && event.target.id !== "slider" &&
        !["SELECT", "TEXTAREA"].includes(event.target.tagName) && !byId(step).disabled &&
        !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      byId(step).click();
    } else if (event.defaultPrevented) {
      keepInView(); // a key the step view stepped by, before this handler
    }
  });
}
