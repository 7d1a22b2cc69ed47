"use strict";
// What the replay page and the leaderboard page share: the room's size and
// the move limit, the score report's rules, and how a square is drawn. It
// runs before each page's own script, which uses these names as its own.

const numrows = 20;
const numcols = 20;
const squares = numrows * numcols;
const moveLimit = 2147483647;

const byId = (id) => document.getElementById(id);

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
