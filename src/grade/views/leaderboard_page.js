"use strict";
// The leaderboard page: the table of the submissions, and two of their walks
// on one room side by side, stepping together. Everything comes from the JSON
// object in the element #vacuum-leaderboard. The room's size, the score
// report's rules, the drawing of a square and the player come from the
// script both pages share (src/eval/shared_page.js), which runs first.

// Positions drawn in a trail at most; older ones drop off a long walk.
const trailLength = 3000;
const stepLetters = "abcdefghi";

const data = JSON.parse(document.getElementById("vacuum-leaderboard").textContent);
// Each built submission's walks, by its name: a Map, so that any name, even
// "constructor" or "__proto__", is only a name.
const walksOf = new Map(Object.entries(data.walks));

// ---- One walk ----

// Returns the entries written in a walk's compact moves, each as
// {step, r, c, count}: the square (r, c), or for a step letter (step true)
// the step (r, c) from the robot's square at that moment; count is the
// requests the entry stands for, more than one for a refused run ("*N", or
// "+N" for one that also asked for other squares).
function parseMoves(text) {
  const requests = [];
  let at = 0;
  while (at < text.length) {
    const letter = stepLetters.indexOf(text[at]);
    let request;
    if (letter >= 0) {
      request = { step: true, r: Math.floor(letter / 3) - 1, c: (letter % 3) - 1, count: 1 };
      at++;
    } else {
      const close = text.indexOf(")", at);
      const pair = text[at] === "(" && close > at ? text.slice(at + 1, close).split(",") : [];
      if (pair.length !== 2 || !pair.every((part) => /^-?[0-9]+$/.test(part)))
        throw new Error("unreadable move request at character " + at + " of a walk");
      request = { step: false, r: Number(pair[0]), c: Number(pair[1]), count: 1 };
      at = close + 1;
    }
    const run = /^[*+]([0-9]+)/.exec(text.slice(at, at + 12));
    if (run !== null) {
      request.count = Number(run[1]);
      at += run[0].length;
    }
    requests.push(request);
  }
  return requests;
}

// Replays a walk on its room by the move rule: for every step k (the first k
// entries done) where the robot stands, the figures so far and the requests
// refused, and when each square is first swept.
function prepare(room, walk) {
  const requests = parseMoves(walk.moves);
  const n = requests.length;
  const track = {
    rows: new Int32Array(n + 1),
    cols: new Int32Array(n + 1),
    moves: new Int32Array(n + 1),
    swept: new Int32Array(n + 1),
    runOver: new Int32Array(n + 1),
    refused: new Float64Array(n + 1),
  };
  const firstSweep = new Float64Array(squares).fill(Infinity);
  let garbageTotal = 0;
  for (const line of room.room) for (const symbol of line) if (symbol === ".") garbageTotal++;
  let [row, col] = room.start;
  let kept = 0;
  track.rows[0] = row;
  track.cols[0] = col;
  for (let i = 0; i < n; i++) {
    const request = requests[i];
    const r = request.step ? row + request.r : request.r;
    const c = request.step ? col + request.c : request.c;
    const inside = r >= 0 && r < numrows && c >= 0 && c < numcols;
    const near = Math.abs(r - row) <= 1 && Math.abs(c - col) <= 1;
    let moves = track.moves[i];
    let swept = track.swept[i];
    let runOver = track.runOver[i];
    let refused = track.refused[i];
    kept += request.count;
    if (inside && near && moves < moveLimit) {
      row = r;
      col = c;
      moves++;
      const square = r * numcols + c;
      if (firstSweep[square] === Infinity) {
        firstSweep[square] = i + 1;
        if (room.room[r][c] === ".") swept++;
        else runOver++;
      }
    } else {
      refused += request.count;
    }
    track.rows[i + 1] = row;
    track.cols[i + 1] = col;
    track.moves[i + 1] = moves;
    track.swept[i + 1] = swept;
    track.runOver[i + 1] = runOver;
    track.refused[i + 1] = refused;
  }
  return { room, walk, n, kept, garbageTotal, firstSweep, ...track };
}

// Returns the walk's figures after its first `step` requests.
function figuresAt(replay, step) {
  const k = Math.min(step, replay.n);
  const swept = replay.swept[k];
  const runOver = replay.runOver[k];
  const moves = replay.moves[k];
  return {
    swept,
    runOver,
    moves,
    refused: replay.refused[k],
    efficiency: efficiencyOf(swept, moves),
    score: scoreOf(replay.garbageTotal - swept, runOver),
  };
}

// The walk's figures as the room's CSV has them, or nulls for a room not ok.
function finalFigures(walk) {
  const f = walk.figures;
  if (f === null) {
    return { swept: null, missed: null, runOver: null, moves: null, efficiency: null, score: null };
  }
  return {
    swept: f.garbageSweptUp,
    missed: f.garbageMissed,
    runOver: f.obstaclesMissing,
    moves: f.totalMoves,
    efficiency: f.efficiency,
    score: f.score,
  };
}

// ---- The figures side by side ----

// Each figure: its label, and whether more of it is better.
const nowRows = [
  { key: "swept", label: "garbage swept", higherIsBetter: true },
  { key: "runOver", label: "obstacles run over", higherIsBetter: false },
  { key: "moves", label: "moves", higherIsBetter: false },
  { key: "refused", label: "refused requests", higherIsBetter: false },
  { key: "efficiency", label: "efficiency %", higherIsBetter: true },
  { key: "score", label: "score", higherIsBetter: true },
];
const finalRows = [
  { key: "swept", label: "garbage swept", higherIsBetter: true },
  { key: "missed", label: "garbage missed", higherIsBetter: false },
  { key: "runOver", label: "obstacles run over", higherIsBetter: false },
  { key: "moves", label: "moves", higherIsBetter: false },
  { key: "efficiency", label: "efficiency %", higherIsBetter: true },
  { key: "score", label: "score", higherIsBetter: true },
];

// Builds the rows of a figures table, each cell with the id table-side-key.
function buildFigures(tableId, rows) {
  const body = byId(tableId).tBodies[0];
  for (const figure of rows) {
    const line = document.createElement("tr");
    const head = document.createElement("th");
    head.scope = "row";
    head.textContent = figure.label;
    line.appendChild(head);
    for (const side of ["a", "b", "difference"]) {
      const cell = document.createElement("td");
      cell.id = tableId + "-" + side + "-" + figure.key;
      if (side === "difference") cell.className = "difference";
      line.appendChild(cell);
    }
    body.appendChild(line);
  }
}

const signed = (value) => (value > 0 ? "+" + value : String(value));

// Shows both walks' figures and their difference, and marks the better one.
// A walk whose room is not ok (okA, okB false) is never marked: its room
// scores 0 whatever its figures so far.
function showFigures(tableId, rows, a, b, okA, okB) {
  for (const figure of rows) {
    const x = a[figure.key];
    const y = b[figure.key];
    const known = x !== null && y !== null;
    const better = known && x !== y && x > y === figure.higherIsBetter && okA;
    const worse = known && x !== y && x > y !== figure.higherIsBetter && okB;
    const cellA = byId(tableId + "-a-" + figure.key);
    const cellB = byId(tableId + "-b-" + figure.key);
    cellA.textContent = show(x);
    cellB.textContent = show(y);
    cellA.classList.toggle("ahead", better);
    cellB.classList.toggle("ahead", worse);
    byId(tableId + "-difference-" + figure.key).textContent = known ? signed(x - y) : dash;
  }
}

// ---- Drawing a walk ----

function buildGrid(panel) {
  const cells = [];
  for (let square = 0; square < squares; square++) {
    const cell = document.createElement("div");
    cell.className = "cell";
    cells.push(cell);
  }
  panel.querySelector(".grid").replaceChildren(...cells);
  return cells;
}

const panels = {
  a: { element: byId("walk-a"), cells: buildGrid(byId("walk-a")) },
  b: { element: byId("walk-b"), cells: buildGrid(byId("walk-b")) },
};

function drawWalk(panel, replay, step) {
  const k = Math.min(step, replay.n);
  const robot = replay.rows[k] * numcols + replay.cols[k];
  for (let square = 0; square < squares; square++) {
    const generated = replay.room.room[Math.floor(square / numcols)][square % numcols];
    const clean = replay.firstSweep[square] <= k;
    const symbol = square === robot ? "V" : clean ? " " : generated;
    const cell = panel.cells[square];
    if (cell.textContent !== symbol) cell.textContent = symbol;
    cell.className = "cell " + squareKind(symbol, generated);
  }
  const points = [];
  for (let i = Math.max(0, k - trailLength); i <= k; i++) {
    if (i > 0 && replay.moves[i] === replay.moves[i - 1]) continue;
    points.push(centre(replay.rows[i], replay.cols[i]));
  }
  panel.element.querySelector(".trail polyline").setAttribute("points", points.join(" "));
  panel.element.querySelector(".grid").dataset.step = String(k);
}

const walkOk = (walk) => walk.outcome === "ok";

// Returns what the walk's panel says of how its room ended: nothing for a
// room ok, else the outcome and what ended it, as the evaluator said.
function outcomeText(walk) {
  if (walkOk(walk)) return "";
  const detail = walk.detail || "";
  return "outcome: " + walk.outcome + (detail === "" ? "" : ": " + detail);
}

function describeWalk(panel, name, replay) {
  const walk = replay.walk;
  panel.element.querySelector(".walk-name").textContent = name;
  panel.element.querySelector(".outcome").textContent = outcomeText(walk);
  const cut = panel.element.querySelector(".cut");
  cut.hidden = !walk.movesCut;
  cut.textContent = walk.movesCut
    ? "The log was cut: the page replays the first " +
      replay.kept +
      " of the " +
      walk.movesRequested +
      " requests; the figures at the end count them all."
    : "";
}

// ---- The pair over all rooms ----

// Gaps listed at most, the largest first.
const gapsShown = 5;

const roomScore = (walk) => (walk.figures === null ? 0 : walk.figures.score);

// Counts the rooms where each of the two scores more, and shows the rooms of
// the largest gaps, each a button that chooses it.
function showPair(nameA, nameB) {
  const walksA = walksOf.get(nameA);
  const walksB = walksOf.get(nameB);
  const gaps = data.rooms.map((room, index) => ({
    index,
    difference: roomScore(walksA[index]) - roomScore(walksB[index]),
  }));
  byId("pair-rooms").textContent = String(data.rooms.length);
  byId("ahead-a").textContent = String(gaps.filter((gap) => gap.difference > 0).length);
  byId("ahead-b").textContent = String(gaps.filter((gap) => gap.difference < 0).length);
  byId("level").textContent = String(gaps.filter((gap) => gap.difference === 0).length);
  const largest = gaps
    .filter((gap) => gap.difference !== 0)
    .sort((x, y) => Math.abs(y.difference) - Math.abs(x.difference) || x.index - y.index)
    .slice(0, gapsShown);
  const buttons = largest.map((gap) => {
    const button = document.createElement("button");
    button.type = "button";
    button.className = "gap";
    button.dataset.index = String(gap.index);
    const ahead = (gap.difference > 0 ? "A" : "B") + " +" + Math.abs(gap.difference);
    button.textContent = roomWord + " " + data.rooms[gap.index].number + " (" + ahead + ")";
    button.addEventListener("click", () => chooseRoom(gap.index));
    return button;
  });
  if (buttons.length === 0) buttons.push(document.createTextNode("none"));
  byId("gaps").replaceChildren(...buttons);
}

// ---- The two walks in step ----

const roomIndex = new Map(data.rooms.map((room, index) => [room.number, index]));
const roomWord = data.numbering === "file" ? "room" : "seed";
const walking = data.submissions.filter((submission) => walksOf.has(submission.name));
const state = { a: null, b: null, index: -1, step: 0, playing: false, frame: 0, last: 0, carry: 0 };
const steps = () => Math.max(state.a.n, state.b.n);

function render() {
  drawWalk(panels.a, state.a, state.step);
  drawWalk(panels.b, state.b, state.step);
  showFigures(
    "now",
    nowRows,
    figuresAt(state.a, state.step),
    figuresAt(state.b, state.step),
    walkOk(state.a.walk),
    walkOk(state.b.walk),
  );
  byId("step").textContent = String(state.step);
  const slider = byId("slider");
  if (slider.value !== String(state.step)) slider.value = String(state.step);
}

const { pause, connect } = makePlayer(
  state,
  () => (state.a === null ? null : steps()),
  render,
);

// Shows the walks of the chosen submissions on the chosen room, from the start.
function choose() {
  pause();
  const nameA = byId("pick-a").value;
  const nameB = byId("pick-b").value;
  const room = data.rooms[state.index];
  state.a = prepare(room, walksOf.get(nameA)[state.index]);
  state.b = prepare(room, walksOf.get(nameB)[state.index]);
  state.step = 0;
  describeWalk(panels.a, nameA, state.a);
  describeWalk(panels.b, nameB, state.b);
  byId("room-number").value = String(room.number);
  byId("room-note").textContent = "";
  byId("slider").max = String(steps());
  byId("steps").textContent = String(steps());
  showFigures(
    "final",
    finalRows,
    finalFigures(state.a.walk),
    finalFigures(state.b.walk),
    walkOk(state.a.walk),
    walkOk(state.b.walk),
  );
  markChosen(nameA, nameB);
  showPair(nameA, nameB);
  render();
}

function chooseRoom(index) {
  if (index < 0 || index >= data.rooms.length) return;
  state.index = index;
  choose();
}

function roomTyped() {
  const input = byId("room-number");
  const index = roomIndex.get(Number(input.value));
  if (index === undefined) {
    const first = data.rooms[0].number;
    const last = data.rooms[data.rooms.length - 1].number;
    byId("room-note").textContent =
      "no " + roomWord + " " + input.value + " here: the rooms shown are " + first + " to " + last;
    return;
  }
  chooseRoom(index);
  input.blur();
}

// ---- The leaderboard ----

const table = {
  order: data.submissions.map((submission, index) => index), // submission indices, in table order
  column: -1, // the column sorted by, or -1 for the ranking's order
  descending: false,
};

function link(path, text, kind) {
  const anchor = document.createElement("a");
  anchor.href = href(path);
  anchor.textContent = text;
  anchor.className = kind;
  return anchor;
}

function pickButton(name, side) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = side.toUpperCase();
  button.title = "show " + name + " as " + side.toUpperCase();
  button.className = "pick-" + side;
  button.addEventListener("click", () => {
    byId("pick-" + side).value = name;
    choose();
  });
  return button;
}

// The columns the table shows: all but the figures only leaderboard.csv
// holds, which vsNext says in words.
const csvOnly = new Set(data.csvOnly || []);
const shownColumns = data.columns
  .map((name, column) => column)
  .filter((column) => !csvOnly.has(data.columns[column]));

// Fills the cell of the column in a submission's row: the name as a link to
// its page, the warnings as a link to the build log that holds them, a count
// of rooms not ok marked; any other as its text.
function fillCell(cell, submission, name, text) {
  if (name === "name" && submission.page) {
    cell.appendChild(link(submission.page, text, "submission"));
  } else if (name === "warnings" && isNumber(text) && Number(text) > 0 && submission.buildLog) {
    const anchor = link(submission.buildLog, text, "warnings");
    anchor.title = "the build log, which holds the warnings";
    cell.appendChild(anchor);
  } else {
    cell.textContent = text;
  }
  if (name === "name") cell.className = "name";
  if (name === "notOk" && isNumber(text) && Number(text) > 0) cell.className = "not-ok";
}

function submissionRow(submission) {
  const row = document.createElement("tr");
  row.dataset.name = submission.name;
  if (submission.status === "did-not-build") row.className = "failed";
  for (const column of shownColumns) {
    const cell = document.createElement("td");
    fillCell(cell, submission, data.columns[column], submission.row[column]);
    row.appendChild(cell);
  }
  const links = document.createElement("td");
  links.className = "links";
  const files = [
    [submission.replay, "replay", "replay"],
    [submission.summary, "summary", "summary"],
    [submission.evaluationLog, "evaluation log", "evaluation-log"],
    [submission.buildLog, "build log", "build-log"],
  ];
  for (const [path, text, kind] of files)
    if (path !== null && path !== undefined) links.appendChild(link(path, text, kind));
  if (walksOf.has(submission.name)) {
    links.appendChild(pickButton(submission.name, "a"));
    links.appendChild(pickButton(submission.name, "b"));
  }
  row.appendChild(links);
  return row;
}

const rowsByName = new Map(
  data.submissions.map((submission) => [submission.name, submissionRow(submission)]),
);

function renderTable() {
  const body = byId("leaderboard-body");
  body.replaceChildren(...table.order.map((index) => rowsByName.get(data.submissions[index].name)));
}

// Sorts by the column, ascending first, reversed by a second click. Empty
// fields go last either way; equal ones keep the ranking's order.
function sortBy(column) {
  table.descending = table.column === column ? !table.descending : false;
  table.column = column;
  const sign = table.descending ? -1 : 1;
  const field = (index) => data.submissions[index].row[column];
  table.order.sort((i, j) => compareCells(field(i), field(j), sign) || i - j);
  for (const head of byId("leaderboard-head").children) {
    if (Number(head.dataset.column) === column)
      head.setAttribute("aria-sort", table.descending ? "descending" : "ascending");
    else head.removeAttribute("aria-sort");
  }
  renderTable();
}

// Returns what the column means, as the legend under the table says, or "".
function legendOf(name) {
  const meanings = data.meanings || {};
  return Object.hasOwn(meanings, name) ? meanings[name] : "";
}

// Fills the legend under the table: each column the table shows, then the
// column of each row's files, with what it means.
function buildLegend() {
  const legend = byId("columns-legend");
  for (const name of [...shownColumns.map((column) => data.columns[column]), "links"]) {
    const term = document.createElement("dt");
    term.dataset.columns = name;
    term.textContent = name;
    const meaning = document.createElement("dd");
    const text = legendOf(name);
    meaning.textContent = text.charAt(0).toUpperCase() + text.slice(1) + ".";
    legend.append(term, meaning);
  }
}

function buildTable() {
  const head = byId("leaderboard-head");
  shownColumns.forEach((column) => {
    const name = data.columns[column];
    const cell = document.createElement("th");
    cell.dataset.column = String(column);
    cell.dataset.key = name;
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = name;
    button.title = legendOf(name);
    button.addEventListener("click", () => sortBy(column));
    cell.appendChild(button);
    head.appendChild(cell);
  });
  const links = document.createElement("th");
  links.textContent = "links";
  links.title = legendOf("links");
  links.style.padding = "5px 8px";
  head.appendChild(links);
  renderTable();
}

function markChosen(nameA, nameB) {
  for (const [name, row] of rowsByName) {
    row.classList.toggle("chosen-a", name === nameA);
    row.classList.toggle("chosen-b", name === nameB);
  }
}

// ---- Copies: each flagged row with its source twin and its walk twin ----

const sourcesByName = new Map((data.sources || []).map((source) => [source.name, source]));

function showSource(side, name) {
  const pane = byId("source-" + side);
  const source = sourcesByName.get(name);
  pane.querySelector(".source-name").textContent = name;
  pane.querySelector("pre").textContent = source === undefined ? "" : source.text;
  const cut = pane.querySelector(".cut");
  cut.hidden = source === undefined || !source.cut;
  cut.textContent = cut.hidden ? "" : "The source is cut: the page holds its first 256 KiB.";
}

function showSources(nameA, nameB) {
  showSource("a", nameA);
  showSource("b", nameB);
  byId("sources").hidden = false;
  byId("sources").scrollIntoView({ block: "nearest" });
}

function showWalks(nameA, nameB) {
  byId("pick-a").value = nameA;
  byId("pick-b").value = nameB;
  choose();
  byId("side-by-side").scrollIntoView({ block: "start" });
}

function actionButton(text, className, action) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = text;
  button.className = className;
  button.addEventListener("click", action);
  return button;
}

const walks = (name) => walking.some((submission) => submission.name === name);

function copyItem(copy) {
  const item = document.createElement("li");
  item.dataset.name = copy.name;
  const name = document.createElement("strong");
  name.textContent = copy.name;
  item.append(name, ": ");
  if (copy.sourceTwin !== "") {
    item.append(copy.sourceShare + "% of its source is in " + copy.sourceTwin + "'s");
    item.appendChild(
      actionButton("sources side by side", "show-sources", () =>
        showSources(copy.name, copy.sourceTwin),
      ),
    );
  }
  if (copy.walkTwin !== "") {
    if (copy.sourceTwin !== "") item.append("; ");
    item.append(
      "walks as " +
        copy.walkTwin +
        " on " +
        copy.walkRooms +
        " of the " +
        data.walksCompared +
        " rooms compared",
    );
    if (data.rooms.length > 0 && walks(copy.name) && walks(copy.walkTwin))
      item.appendChild(
        actionButton("walks side by side", "show-walks", () => showWalks(copy.name, copy.walkTwin)),
      );
  }
  return item;
}

function showCopies() {
  const copies = data.copies || [];
  byId("copies").hidden = copies.length === 0;
  byId("copies-list").replaceChildren(...copies.map(copyItem));
  if (data.settings.copyThreshold !== undefined)
    byId("copies-threshold").textContent = String(data.settings.copyThreshold);
}

// ---- Wiring ----

function describeSettings() {
  const s = data.settings;
  const rooms =
    data.numbering === "file"
      ? s.rooms + " rooms of a room file"
      : s.rooms + " rooms, seeds " + s.firstSeed + " to " + (s.firstSeed + s.rooms - 1);
  const memory =
    s.memoryLimit === null || s.memoryLimit === undefined
      ? ""
      : ", memory limit " + s.memoryLimit + " MiB";
  const submissions = data.submissions.filter((submission) => !submission.reference).length;
  byId("settings").textContent =
    submissions +
    (submissions === 1 ? " submission" : " submissions") +
    " and the reference strategy on " +
    rooms +
    "; time limit " +
    s.timeLimit +
    " s" +
    memory +
    ", at most " +
    s.maxMoves +
    " move requests a room";
}

function fillPickers() {
  for (const side of ["a", "b"]) {
    const select = byId("pick-" + side);
    for (const submission of walking) {
      const option = document.createElement("option");
      option.value = submission.name;
      option.textContent = submission.row[0] + ". " + submission.name;
      select.appendChild(option);
    }
    select.addEventListener("change", () => {
      choose();
      select.blur();
    });
  }
  byId("pick-b").selectedIndex = walking.length > 1 ? 1 : 0;
  const input = byId("room-number");
  if (data.rooms.length > 0) {
    input.min = String(data.rooms[0].number);
    input.max = String(data.rooms[data.rooms.length - 1].number);
  }
  // Enter chooses the room typed even when it is the one shown, and gives the
  // keys back to the player.
  input.addEventListener("change", roomTyped);
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter") roomTyped();
  });
  byId("room-prev").addEventListener("click", () => chooseRoom(state.index - 1));
  byId("room-next").addEventListener("click", () => chooseRoom(state.index + 1));
}

function start() {
  describeSettings();
  buildFigures("now", nowRows);
  buildFigures("final", finalRows);
  buildLegend();
  buildTable();
  showCopies();
  // The room's number takes its keys; the slider gives them to the player.
  connect((element) => element.tagName === "INPUT" && element.type !== "range");
  if (walking.length === 0 || data.rooms.length === 0) {
    byId("side-by-side").hidden = true;
    return;
  }
  fillPickers();
  chooseRoom(0);
}

start();
