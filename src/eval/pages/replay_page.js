"use strict";
// The replay page: a table of the rooms evaluated and a replay of the chosen
// one, read from the JSON object in the element #vacuum-replay. The room's
// size, the score report's rules, the drawing of a square and the player
// come from the script both pages share (shared_page.js), which runs first.

// Positions drawn in the trail at most; older ones drop off a long replay.
const trailLength = 5000;
// Moves drawn bold at the trail's head.
const recentLength = 12;
// Refused moves listed at most, the latest ones.
const messagesShown = 200;

const data = JSON.parse(document.getElementById("vacuum-replay").textContent);
const rooms = data.rooms;

// ---- Figures ----

// The frame's line for a refused request, from the request and the robot's
// position and allowed moves before it.
function refusalText(r, c, row, col, allowed) {
  const start = "moveT0() ignoring requested move to " + r + ", " + c + " because ";
  if (r < 0 || r >= numrows || c < 0 || c >= numcols) return start + "it is out of room";
  if (Math.abs(r - row) > 1 || Math.abs(c - col) > 1)
    return start + "it is > 1 in either direction";
  if (allowed >= moveLimit) return start + "the move limit of " + moveLimit + " is reached";
  return "moveT0() refused the requested move to " + r + ", " + c;
}

// ---- One room's replay ----

// An entry of a room's log is [row, col, kind] or [row, col, kind, count]:
// kind 1 an allowed move; kind 0 a run of `count` (1 if not given) refused
// requests of that square; kind 2 a run of `count` refused requests, the
// first of that square, the rest also of others, where the page keeps no
// more runs between two moves.
const allowedKind = 1;
const mixedKind = 2;
const countOf = (entry) => (entry.length > 3 ? entry[3] : 1);

// Works out, for every step k (the first k entries of the log done), where
// the robot stands, how many moves were allowed and how many requests refused,
// and when each square is first swept.
function prepare(room) {
  const moves = room.moves;
  const n = moves.length;
  const rows = new Int32Array(n + 1);
  const cols = new Int32Array(n + 1);
  const allowed = new Int32Array(n + 1);
  const refusedSoFar = new Float64Array(n + 1);
  const firstSweep = new Float64Array(squares).fill(Infinity);
  const refused = [];
  let row = room.start[0];
  let col = room.start[1];
  let requests = 0;
  rows[0] = row;
  cols[0] = col;
  for (let i = 0; i < n; i++) {
    const [r, c, kind] = moves[i];
    requests += countOf(moves[i]);
    if (kind === allowedKind) {
      row = r;
      col = c;
      allowed[i + 1] = allowed[i] + 1;
      refusedSoFar[i + 1] = refusedSoFar[i];
      const square = r * numcols + c;
      if (firstSweep[square] === Infinity) firstSweep[square] = i + 1;
    } else {
      allowed[i + 1] = allowed[i];
      refusedSoFar[i + 1] = refusedSoFar[i] + countOf(moves[i]);
      refused.push(i + 1);
    }
    rows[i + 1] = row;
    cols[i + 1] = col;
  }
  return { room, n, rows, cols, allowed, refusedSoFar, requests, firstSweep, refused };
}

// The frame's line for the refused entry at the step, and for a run how many
// requests it stands for.
function refusalAt(replay, step) {
  const entry = replay.room.moves[step - 1];
  const [r, c, kind] = entry;
  const count = countOf(entry);
  const text = refusalText(
    r,
    c,
    replay.rows[step - 1],
    replay.cols[step - 1],
    replay.allowed[step - 1],
  );
  if (kind === mixedKind)
    return (
      text +
      ", then " +
      (count - 1) +
      " more refused requests before the next move, of this square and others (the page keeps " +
      data.refusedRunsKept +
      " runs of refused requests between two moves, and counts the rest in the last)"
    );
  return count > 1 ? text + " (" + count + " times in a row)" : text;
}

// Returns the symbol of each square at the step, as the frame draws it.
function symbolsAt(replay, step) {
  const symbols = [];
  for (let row = 0; row < numrows; row++) {
    for (let col = 0; col < numcols; col++) {
      const square = row * numcols + col;
      symbols.push(replay.firstSweep[square] <= step ? " " : replay.room.room[row][col]);
    }
  }
  symbols[replay.rows[step] * numcols + replay.cols[step]] = "V";
  return symbols;
}

// Counts the figures of the room at the step, as the score report would.
function figuresAt(replay, step) {
  let swept = 0;
  let runOver = 0;
  let garbageTotal = 0;
  for (let square = 0; square < squares; square++) {
    const generated = replay.room.room[Math.floor(square / numcols)][square % numcols];
    const clean = replay.firstSweep[square] <= step;
    if (generated === ".") {
      garbageTotal++;
      if (clean) swept++;
    } else if (clean) {
      runOver++;
    }
  }
  const moves = replay.allowed[step];
  const left = garbageTotal - swept;
  return {
    swept,
    moves,
    efficiency: efficiencyOf(swept, moves),
    runOver,
    left,
    score: scoreOf(left, runOver),
  };
}

// Counts the moves onto each square among the first `step` requests.
function visitsAt(replay, step) {
  const visits = new Int32Array(squares);
  const moves = replay.room.moves;
  for (let i = 0; i < step; i++) {
    if (moves[i][2] === allowedKind) visits[moves[i][0] * numcols + moves[i][1]]++;
  }
  return visits;
}

// ---- Drawing ----

const grid = byId("grid");
const cells = [];
for (let square = 0; square < squares; square++) {
  const cell = document.createElement("div");
  cell.className = "cell";
  cell.dataset.row = String(Math.floor(square / numcols));
  cell.dataset.col = String(square % numcols);
  cells.push(cell);
}
grid.replaceChildren(...cells);

const heatColour = (visits) => {
  const level = Math.min(visits, 6);
  return "hsl(" + (55 - level * 9) + " 95% " + (86 - level * 7) + "%)";
};

function drawGrid(replay, step, heat) {
  const symbols = symbolsAt(replay, step);
  const visits = heat ? visitsAt(replay, step) : null;
  for (let square = 0; square < squares; square++) {
    const cell = cells[square];
    const symbol = symbols[square];
    const generated = replay.room.room[Math.floor(square / numcols)][square % numcols];
    const kind = squareKind(symbol, generated);
    if (cell.textContent !== symbol) cell.textContent = symbol;
    // Squares entered more than once show their count on the heat map.
    const revisited = visits !== null && visits[square] > 1;
    cell.className = "cell " + kind + (revisited ? " revisited" : "");
    if (visits !== null && visits[square] > 0) {
      cell.dataset.visits = String(visits[square]);
      if (kind !== "robot") cell.style.background = heatColour(visits[square]);
      else cell.style.background = "";
    } else {
      delete cell.dataset.visits;
      cell.style.background = "";
    }
  }
  grid.classList.toggle("heat", heat);
  grid.dataset.step = String(step);
}

function drawTrail(replay, step) {
  const points = [];
  const recent = [];
  const first = Math.max(0, step - trailLength);
  for (let k = first; k <= step; k++) {
    if (k > first && replay.allowed[k] === replay.allowed[k - 1]) continue;
    const point = centre(replay.rows[k], replay.cols[k]);
    points.push(point);
    if (k >= step - recentLength) recent.push(point);
  }
  byId("trail-path").setAttribute("points", points.join(" "));
  byId("trail-recent").setAttribute("points", recent.join(" "));
  const start = byId("trail-start");
  start.setAttribute("cx", String(replay.room.start[1] + 0.5));
  start.setAttribute("cy", String(replay.room.start[0] + 0.5));
}

function showFigures(prefix, figures) {
  byId(prefix + "-swept").textContent = show(figures.swept);
  byId(prefix + "-moves").textContent = show(figures.moves);
  byId(prefix + "-efficiency").textContent =
    figures.efficiency === null ? dash : figures.efficiency + "%";
  byId(prefix + "-obstacles").textContent = show(figures.runOver);
  byId(prefix + "-left").textContent = show(figures.left);
  byId(prefix + "-score").textContent = show(figures.score);
}

function lowerBound(sorted, value) {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
}

function showRefusals(replay, step) {
  const refusal = byId("refusal");
  const refusedHere = step > 0 && replay.room.moves[step - 1][2] !== allowedKind;
  refusal.textContent = refusedHere ? refusalAt(replay, step) : "";
  refusal.classList.toggle("refused", refusedHere);
  const count = lowerBound(replay.refused, step + 1);
  byId("refused-count").textContent = "(" + replay.refusedSoFar[step] + ")";
  const items = [];
  for (let i = Math.max(0, count - messagesShown); i < count; i++) {
    const at = replay.refused[i];
    const item = document.createElement("li");
    item.textContent = "move " + at + ": " + refusalAt(replay, at);
    items.push(item);
  }
  const messages = byId("messages");
  messages.replaceChildren(...items);
  messages.scrollTop = messages.scrollHeight;
}

// ---- The player ----

const state = { replay: null, step: 0, playing: false, heat: false, frame: 0, last: 0, carry: 0 };

function render() {
  const replay = state.replay;
  const step = state.step;
  drawGrid(replay, step, state.heat);
  drawTrail(replay, step);
  showFigures("now", figuresAt(replay, step));
  showRefusals(replay, step);
  byId("step").textContent = String(step);
  const slider = byId("slider");
  if (slider.value !== String(step)) slider.value = String(step);
}

const { goTo, play, pause, connect } = makePlayer(
  state,
  () => (state.replay === null ? null : state.replay.n),
  render,
);

function nextRefusal(forward) {
  if (state.replay === null) return;
  const refused = state.replay.refused;
  const i = lowerBound(refused, state.step + (forward ? 1 : 0));
  const target = forward ? refused[i] : refused[i - 1];
  if (target !== undefined) {
    pause();
    goTo(target);
  }
}

function roomName(room) {
  if (data.source === "file")
    return "room " + room.seed + (room.line ? " (line " + room.line + ")" : "");
  return "seed " + room.seed;
}

function selectRoom(index, autoplay) {
  pause();
  const room = rooms[index];
  state.replay = prepare(room);
  state.step = 0;
  byId("room-title").textContent = roomName(room);
  const outcome = byId("outcome");
  outcome.textContent =
    room.outcome === "ok"
      ? ""
      : "outcome: " + room.outcome + (room.detail ? " \u2014 " + room.detail : "");
  outcome.classList.toggle("bad", room.outcome !== "ok");
  const cut = byId("cut");
  cut.hidden = !room.movesCut;
  cut.textContent = room.movesCut
    ? "The log was cut: this page replays the first " +
      state.replay.requests +
      " of the " +
      room.movesRequested +
      " move requests. The score report's figures count every move."
    : "";
  const slider = byId("slider");
  slider.max = String(state.replay.n);
  byId("steps").textContent = String(state.replay.n);
  const f = room.figures;
  const ok = room.outcome === "ok";
  showFigures("report", {
    swept: f.garbageSweptUp,
    moves: f.totalMoves,
    efficiency: f.efficiency,
    runOver: f.obstaclesMissing,
    left: f.garbageMissed,
    score: f.score,
  });
  if (!ok) byId("report-efficiency").textContent = dash;
  byId("report-reachable").textContent = show(f.garbageReachable);
  byId("report-least").textContent = show(f.leastMoves);
  table.selected = index;
  renderRows();
  render();
  if (autoplay) play();
}

// ---- The table of rooms ----

// Each column: its value in a room, and whether a low value is the bad one,
// so that the first click on a header puts the worst rooms on top.
const columns = {
  seed: { value: (room) => room.seed, lowIsBad: false },
  score: { value: (room) => room.figures.score, lowIsBad: true },
  efficiency: { value: (room) => room.figures.efficiency, lowIsBad: true },
  moves: { value: (room) => room.figures.totalMoves, lowIsBad: false },
  obstacles: { value: (room) => room.figures.obstaclesMissing, lowIsBad: false },
  garbageLeft: { value: (room) => room.figures.garbageMissed, lowIsBad: false },
  outcome: { value: (room) => (room.outcome === "ok" ? 1 : 0), lowIsBad: true },
};

// A missing figure means the strategy did not finish the room: it counts as
// the worst value of its column.
function sortKey(room, column) {
  const value = column.value(room);
  if (value === null || value === undefined) return column.lowIsBad ? -Infinity : Infinity;
  return value;
}

// The table shows only the rows in view and a spacer for the others, so that
// ten thousand rooms load and sort at once.
const rowHeight = 26; // pixels, as the page's style sets a row
const rowsAround = 20; // rows drawn beyond each edge of the view
const table = {
  body: byId("rooms-body"),
  scroll: byId("rooms-scroll"),
  order: rooms.map((room, index) => index), // room indices, in table order
  key: "seed",
  descending: false,
  selected: -1, // index of the room replayed
  scheduled: false,
};

function cellsOf(room) {
  const f = room.figures;
  return [
    String(room.seed),
    show(f.score),
    f.efficiency === null ? dash : f.efficiency + "%",
    show(f.totalMoves),
    show(f.obstaclesMissing),
    show(f.garbageMissed),
    room.outcome,
  ];
}

function roomRow(index) {
  const room = rooms[index];
  const row = document.createElement("tr");
  row.dataset.index = String(index);
  row.dataset.seed = String(room.seed);
  row.tabIndex = 0;
  if (room.line) row.title = "line " + room.line;
  if (index === table.selected) {
    row.className = "selected";
    row.setAttribute("aria-selected", "true");
  }
  cellsOf(room).forEach((text, i) => {
    const cell = document.createElement("td");
    cell.textContent = text;
    if ((i === 4 && room.figures.obstaclesMissing > 0) || (i === 6 && room.outcome !== "ok")) {
      cell.className = "bad";
    }
    row.appendChild(cell);
  });
  return row;
}

function spacer(rowCount) {
  const row = document.createElement("tr");
  row.className = "spacer";
  row.setAttribute("aria-hidden", "true");
  const cell = document.createElement("td");
  cell.colSpan = 7;
  cell.style.height = rowCount * rowHeight + "px";
  row.appendChild(cell);
  return row;
}

function renderRows() {
  table.scheduled = false;
  const total = table.order.length;
  const first = Math.max(0, Math.floor(table.scroll.scrollTop / rowHeight) - rowsAround);
  const shown = Math.ceil(table.scroll.clientHeight / rowHeight) + 2 * rowsAround;
  const last = Math.min(total, first + shown);
  const fragment = document.createDocumentFragment();
  if (first > 0) fragment.appendChild(spacer(first));
  for (let i = first; i < last; i++) fragment.appendChild(roomRow(table.order[i]));
  if (last < total) fragment.appendChild(spacer(total - last));
  table.body.replaceChildren(fragment);
}

function scheduleRows() {
  if (table.scheduled) return;
  table.scheduled = true;
  requestAnimationFrame(renderRows);
}

function sortTable(key) {
  const column = columns[key];
  if (table.key === key) table.descending = !table.descending;
  else {
    table.key = key;
    table.descending = key === "seed" ? false : !column.lowIsBad;
  }
  const keys = rooms.map((room) => sortKey(room, column));
  const sign = table.descending ? -1 : 1;
  table.order.sort((a, b) => (keys[a] < keys[b] ? -sign : keys[a] > keys[b] ? sign : a - b));
  for (const head of document.querySelectorAll("#rooms th")) {
    if (head.dataset.key === key)
      head.setAttribute("aria-sort", table.descending ? "descending" : "ascending");
    else head.removeAttribute("aria-sort");
  }
  table.scroll.scrollTop = 0;
  renderRows();
}

function summarize() {
  const ok = rooms.filter((room) => room.outcome === "ok");
  let text = rooms.length + (rooms.length === 1 ? " room" : " rooms");
  if (ok.length > 0) {
    const mean = ok.reduce((sum, room) => sum + room.figures.score, 0) / ok.length;
    const worst = ok.reduce((a, b) => (b.figures.score < a.figures.score ? b : a));
    text +=
      ", mean score " +
      mean.toFixed(2) +
      ", worst " +
      worst.figures.score +
      " (" +
      roomName(worst) +
      ")";
  }
  if (ok.length < rooms.length) text += ", " + (rooms.length - ok.length) + " not finished";
  byId("summary").textContent = text + ". Click a header to sort, a row to replay.";
}

// ---- Wiring ----

// Names the page after its strategy, when the evaluation named it.
function nameStrategy() {
  if (typeof data.name !== "string" || data.name === "") return;
  document.title = data.name + " \u2014 vacuum-eval replay";
  byId("page-title").textContent = "vacuum-eval replay of " + data.name;
}

function start() {
  nameStrategy();
  byId("source").textContent =
    data.source === "file" ? "rooms from the room file " + data.file : "generated rooms, by seed";
  if (data.source === "file") byId("head-seed").firstElementChild.textContent = "room";
  summarize();
  table.scroll.addEventListener("scroll", scheduleRows);
  window.addEventListener("resize", scheduleRows);
  for (const head of document.querySelectorAll("#rooms th")) {
    head.addEventListener("click", () => sortTable(head.dataset.key));
  }
  byId("head-seed").setAttribute("aria-sort", "ascending");
  // Only a room's row chooses a room; a spacer, which stands for rows not
  // drawn yet, holds none.
  table.body.addEventListener("click", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (row) selectRoom(Number(row.dataset.index), true);
  });
  table.body.addEventListener("keydown", (event) => {
    const row = event.target.closest("tr[data-index]");
    if (!row || event.key !== "Enter") return;
    event.preventDefault();
    selectRoom(Number(row.dataset.index), true);
  });
  // Text fields take their keys; the heat map's box and the slider give them to the player.
  connect((element) => element.tagName === "INPUT" && element.type === "text");
  byId("prev-refusal").addEventListener("click", () => nextRefusal(false));
  byId("next-refusal").addEventListener("click", () => nextRefusal(true));
  byId("heat").addEventListener("change", (event) => {
    state.heat = event.target.checked;
    render();
  });
  renderRows();
  if (rooms.length > 0) selectRoom(0, false);
}

start();
