"use strict";
// What the replay page and the grading's pages share: the room's size and
// the move limit, the settings line's limits and a sortable table's order,
// the score report's rules, how a square is drawn, and the player that steps
// through a walk. It runs before each page's own script, which uses these
// names as its own.

const numrows = 20;
const numcols = 20;
const squares = numrows * numcols;
const moveLimit = 2147483647;

const byId = (id) => document.getElementById(id);

// ---- The grading's pages ----

// The limits each room ran under, as the pages' settings line says them.
const limitsText = (timeLimit, memoryLimit, maxMoves) =>
  timeLimit + " s, " + memoryLimit + " MiB and " + maxMoves + " move requests at most";

// A file beside the page, as a link relative to it.
const href = (path) => path.split("/").map(encodeURIComponent).join("/");

// A sortable table's fields: numbers by value, other text in a natural order.
const isNumber = (text) => text.trim() !== "" && Number.isFinite(Number(text));
function compareFields(x, y) {
  if (isNumber(x) && isNumber(y)) return Number(x) - Number(y);
  return x.localeCompare(y, "en", { numeric: true });
}

// Orders two cells of a table sorted ascending (sign 1) or descending (-1)
// as compareFields does, an empty cell after any other either way.
function compareCells(x, y, sign) {
  if (x === "" || y === "") return (x === "") - (y === "");
  return sign * compareFields(x, y);
}

// ---- Figures ----

const dash = "\u2014";
const show = (value) => (value === null || value === undefined ? dash : String(value));

// The score report's rules over a room's figures.
const scoreOf = (garbageLeft, obstaclesRunOver) =>
  Math.trunc((100 * (squares - garbageLeft - obstaclesRunOver)) / squares);
const efficiencyOf = (swept, moves) => (moves > 0 ? Math.trunc((swept * 100) / moves) : null);

// ---- Drawing ----

// The class of a square's cell, from the symbol drawn on it and the symbol
// the room was generated with: the robot, garbage, an obstacle, an obstacle
// run over, or a swept square.
function squareKind(symbol, generated) {
  if (symbol === "V") return "robot";
  if (symbol === ".") return "garbage";
  if (symbol === "*") return "obstacle";
  if (generated === "*") return "hit";
  return "swept";
}

// The centre of the square (row, col) as a point of the trail, whose view box
// is the room with one unit a square.
const centre = (row, col) => col + 0.5 + "," + (row + 0.5);

// ---- The player ----

// Returns the player's moves over state.step, from 0 to steps(), the last
// step, or null while nothing is chosen: each change calls render(); playing
// advances at the speed chosen in #speed, in steps a second, and pauses at
// the last step; #play says what a click would do. state holds step,
// playing, frame (the animation frame asked for), last (its time) and carry
// (the part of a step played but not yet shown).
function makePlayer(state, steps, render) {
  function goTo(step) {
    const last = steps();
    if (last === null) return;
    state.step = Math.max(0, Math.min(last, step));
    render();
    if (state.step === last) pause();
  }

  function tick(now) {
    if (!state.playing) return;
    const speed = Number(byId("speed").value);
    state.carry += ((now - state.last) / 1000) * speed;
    state.last = now;
    const whole = Math.floor(state.carry);
    if (whole > 0) {
      state.carry -= whole;
      goTo(state.step + whole);
    }
    if (state.playing) state.frame = requestAnimationFrame(tick);
  }

  function play() {
    const last = steps();
    if (state.playing || last === null) return;
    if (state.step >= last) state.step = 0;
    state.playing = true;
    state.carry = 0;
    state.last = performance.now();
    byId("play").textContent = "pause";
    render();
    state.frame = requestAnimationFrame(tick);
  }

  function pause() {
    state.playing = false;
    cancelAnimationFrame(state.frame);
    byId("play").textContent = "play";
  }

  const togglePlay = () => (state.playing ? pause() : play());
  const stepBy = (delta) => {
    pause();
    goTo(state.step + delta);
  };

  // Connects the buttons #play, #back, #forward, #home and #end, the slider
  // and the speed, and the keys: space plays or pauses, the arrows step one,
  // Home and End go to the first and the last step. A key goes to the player
  // unless a modifier is held, nothing is chosen, or the element it is typed
  // into is a select or one that takesKeys(element) says keeps its keys.
  function connect(takesKeys) {
    byId("play").addEventListener("click", togglePlay);
    byId("back").addEventListener("click", () => stepBy(-1));
    byId("forward").addEventListener("click", () => stepBy(1));
    byId("home").addEventListener("click", () => stepBy(-Infinity));
    byId("end").addEventListener("click", () => stepBy(Infinity));
    byId("slider").addEventListener("input", (event) => {
      pause();
      goTo(Number(event.target.value));
    });
    // Once a speed is chosen the keys drive the player again.
    byId("speed").addEventListener("change", (event) => event.target.blur());
    document.addEventListener("keydown", (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey || steps() === null) return;
      if (event.target.tagName === "SELECT" || takesKeys(event.target)) return;
      // A Map, so that no key's name finds anything but these.
      const actions = new Map([
        [" ", togglePlay],
        ["ArrowLeft", () => stepBy(-1)],
        ["ArrowRight", () => stepBy(1)],
        ["Home", () => stepBy(-Infinity)],
        ["End", () => stepBy(Infinity)],
      ]);
      const action = actions.get(event.key);
      if (!action) return;
      // Space on a row or a button would also click it.
      event.preventDefault();
      action();
    });
  }
  return { goTo, play, pause, togglePlay, stepBy, connect };
}
