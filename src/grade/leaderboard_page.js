"use strict";
// A stand-in until the page's own script lands: the leaderboard's rows as a table.
const data = JSON.parse(document.getElementById("vacuum-leaderboard").textContent);
const table = document.getElementById("leaderboard");
for (const cells of [data.columns].concat(data.submissions.map((s) => s.row))) {
  const row = table.insertRow();
  for (const cell of cells) {
    row.insertCell().textContent = cell;
  }
}
