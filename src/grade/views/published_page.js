"use strict";
// The leaderboard as published to the class: a sortable table of the ranks
// and figures, and what each column means. Everything comes from the JSON
// object in the element #vacuum-published.

const data = JSON.parse(document.getElementById("vacuum-published").textContent);

const table = {
  order: data.rows.map((row, index) => index), // rows in table order
  column: -1, // the column sorted by, or -1 for the ranking's order
  descending: false,
};

function rowOf(index) {
  const entry = data.rows[index];
  const row = document.createElement("tr");
  if (!entry.built) row.className = "failed";
  entry.cells.forEach((text, column) => {
    const cell = document.createElement("td");
    if (data.columns[column] === "name" && entry.replay !== null) {
      const link = document.createElement("a");
      link.href = href(entry.replay);
      link.textContent = text;
      link.title = "replay its rooms";
      cell.appendChild(link);
    } else {
      cell.textContent = text === "" ? dash : text;
    }
    row.appendChild(cell);
  });
  return row;
}

function render() {
  byId("board-body").replaceChildren(...table.order.map(rowOf));
  const heads = byId("board-head").children;
  for (let column = 0; column < heads.length; column++) {
    if (column === table.column)
      heads[column].setAttribute("aria-sort", table.descending ? "descending" : "ascending");
    else heads[column].removeAttribute("aria-sort");
  }
}

function sortBy(column) {
  table.descending = table.column === column ? !table.descending : false;
  table.column = column;
  const sign = table.descending ? -1 : 1;
  table.order.sort(
    (a, b) => compareCells(data.rows[a].cells[column], data.rows[b].cells[column], sign) || a - b,
  );
  render();
}

function start() {
  const rooms = data.practice
    ? "practice rooms, seeds " + data.firstSeed + " to " + (data.firstSeed + data.rooms - 1)
    : "rooms the class has not seen, drawn as vacuum-eval draws them";
  byId("settings").textContent =
    data.submissions +
    " submissions and the reference strategy, on " +
    data.rooms +
    " " +
    rooms +
    "; each room " +
    limitsText(data.timeLimit, data.memoryLimit, data.maxMoves);
  byId("rooms-note").textContent = data.practice
    ? "Each name links to its replay page: every room, every walk."
    : "The rooms are hidden: no seed and no walk is shown.";
  const heads = data.columns.map((name, column) => {
    const head = document.createElement("th");
    head.scope = "col";
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = name;
    if (data.meanings[column]) button.title = data.meanings[column];
    button.addEventListener("click", () => sortBy(column));
    head.appendChild(button);
    return head;
  });
  byId("board-head").replaceChildren(...heads);
  const items = data.columns
    .map((name, column) => [name, data.meanings[column]])
    .filter(([, meaning]) => meaning)
    .map(([name, meaning]) => {
      const item = document.createElement("li");
      const strong = document.createElement("strong");
      strong.textContent = name;
      item.append(strong, ": " + meaning);
      return item;
    });
  byId("legend").replaceChildren(...items);
  render();
}

start();
