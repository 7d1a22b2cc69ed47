"use strict";
// A submission's own page: its rank and figures beside the reference's, its
// worst rooms replayed beside the reference's walks, what ended its rooms not
// ok, and its build's and evaluation's logs. Everything comes from the JSON
// object in the element #vacuum-student; the two replays are replay pages of
// their own, each in a frame.

const data = JSON.parse(document.getElementById("vacuum-student").textContent);

function cell(text, kind) {
  const element = document.createElement("td");
  element.textContent = text === "" ? dash : text;
  if (kind) element.className = kind;
  return element;
}

function showStanding() {
  document.title = "vacuum-grade: " + data.name;
  byId("title").textContent = data.name;
  byId("settings").textContent =
    "graded on " +
    data.rooms +
    " rooms, each with " +
    limitsText(data.timeLimit, data.memoryLimit, data.maxMoves);
  // The reference strategy is ranked with the submissions, so it counts.
  const rows = data.submissions + 1;
  byId("standing").textContent =
    "Rank " +
    data.rank +
    " of " +
    rows +
    ": the " +
    data.submissions +
    " submissions and the reference strategy, ranked together." +
    (data.built ? "" : " It did not build, which ranks it last (see the build below).");
  const lines = data.figures.map((figure) => {
    const row = document.createElement("tr");
    const head = document.createElement("th");
    head.scope = "row";
    head.textContent = figure.column;
    row.append(
      head,
      cell(figure.value, "figure"),
      cell(figure.reference, "figure"),
      cell(figure.meaning, "meaning"),
    );
    return row;
  });
  byId("figures").tBodies[0].replaceChildren(...lines);
}

// Chooses the worst room at `index` in both replays, which hold the same
// rooms in the same order.
function chooseRoom(index) {
  for (const row of byId("worst").tBodies[0].rows)
    row.classList.toggle("chosen", Number(row.dataset.index) === index);
  for (const id of ["replay-own", "replay-reference"]) {
    const frame = byId(id).contentDocument;
    const room = frame && frame.querySelector('#rooms-body tr[data-index="' + index + '"]');
    if (room) room.click();
  }
}

function showWorst() {
  if (data.worst.length === 0) {
    byId("worst-rooms").hidden = true;
    return;
  }
  const below = data.worst.some((room) => room.score < room.referenceScore);
  byId("worst-note").textContent =
    "The " +
    data.worst.length +
    " rooms, of the first " +
    data.worstAmong +
    (below
      ? ", where your score is furthest below the reference's (a room not ok scores 0). "
      : ", where your score stands lowest against the reference's, below it in none. ") +
    "Choose one to replay it in both frames below, or choose it in either frame.";
  const rows = data.worst.map((room, index) => {
    const row = document.createElement("tr");
    row.dataset.index = String(index);
    row.tabIndex = 0;
    row.append(
      cell(String(room.number), "figure"),
      cell(String(room.score), "figure"),
      cell(String(room.referenceScore), "figure"),
      cell(room.outcome, room.outcome === "ok" ? "" : "bad"),
      cell(room.detail),
    );
    row.addEventListener("click", () => chooseRoom(index));
    row.addEventListener("keydown", (event) => {
      if (event.key === "Enter") chooseRoom(index);
    });
    return row;
  });
  byId("worst").tBodies[0].replaceChildren(...rows);
  byId("replay-own").srcdoc = data.replay;
  byId("replay-reference").srcdoc = data.referenceReplay;
}

function showTroubles() {
  if (data.troubles.length === 0) {
    byId("troubles-panel").hidden = true;
    return;
  }
  byId("troubles-note").textContent =
    "What ended your rooms that were not ok, of the first " +
    data.worstAmong +
    " rooms" +
    (data.troubleKinds > data.troubles.length
      ? "; the " + data.troubles.length + " most frequent of " + data.troubleKinds + " texts."
      : ".");
  const rows = data.troubles.map((trouble) => {
    const row = document.createElement("tr");
    row.append(
      cell(trouble.outcome, "bad"),
      cell(trouble.detail),
      cell(String(trouble.rooms), "figure"),
      cell(String(trouble.first), "figure"),
    );
    return row;
  });
  byId("troubles").tBodies[0].replaceChildren(...rows);
}

function showLogs() {
  const warnings = data.warnings === 1 ? "1 warning" : data.warnings + " warnings";
  byId("build-note").textContent = data.built
    ? "It built, with " + warnings + ". The compiler's output:"
    : "It did not build: " + data.firstError + ". The compiler's output:";
  byId("build-log").textContent = data.buildLog === "" ? "(nothing)" : data.buildLog;
  if (data.evaluationLog === "") {
    byId("evaluation-panel").hidden = true;
    return;
  }
  byId("evaluation-note").textContent = data.evaluationLogCut
    ? "The start of it; the rest was cut."
    : "All of it: each room not ok, and what your strategy wrote there.";
  byId("evaluation-log").textContent = data.evaluationLog;
}

showStanding();
showWorst();
showTroubles();
showLogs();
