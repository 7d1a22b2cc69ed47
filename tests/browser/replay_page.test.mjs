// The replay page in a real browser. Runs vacuum-eval with --replay, --csv and
// --transcript, replays every room of the page's JSON by the move rule, then
// opens the page from disk in headless Chromium and drives it as a person
// would: each room stepped to its end must draw what the transcript drew, and
// the table sorted by score must lead to the worst room.
//
//   node replay_page.test.mjs COVERAGE_EVAL PLACEHOLDER_EVAL SCREENSHOT.png
//
// COVERAGE_EVAL is vacuum-eval-coverage, PLACEHOLDER_EVAL vacuum-eval built
// with the placeholder strategy (it runs a room file whose robot walks into a
// wall). Chromium comes from VACUUM_CHROMIUM or the PATH. Exits 0 when every
// check passes, 1 when one fails, 77 when Chromium or playwright-core is
// missing (the test is then skipped, not passed).

import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  check,
  checkEqual,
  csvRecords,
  openPage as openInBrowser,
  readPageData,
  runInBrowser,
  setUp,
  withPageData,
} from "./harness.mjs";

const numrows = 20;
const numcols = 20;
const moveLimit = 2147483647;
const dataOpen = '<script type="application/json" id="vacuum-replay">';

const [coverageEval, placeholderEval, screenshotPath] = process.argv.slice(2);
if (!coverageEval || !placeholderEval || !screenshotPath) {
  console.error("usage: node replay_page.test.mjs COVERAGE_EVAL PLACEHOLDER_EVAL SCREENSHOT.png");
  process.exit(2);
}

const folder = await setUp("replay-page-test-");

// ---- What the programs print ----

const run = (program, args) =>
  execFileSync(program, args, { encoding: "utf8", maxBuffer: 1 << 28 });

const readJson = (pagePath) => readPageData(pagePath, dataOpen);

const isBorder = (line) => line === "-".repeat(3 * numcols + 2);
const isRow = (line) =>
  line.length === 3 * numcols + 2 && line.startsWith("|") && line.endsWith("|");

// Splits a transcript into its rooms, each with the first and the last room
// drawing before its score report, and what was printed in between.
function parseTranscript(text) {
  const lines = text.split("\n");
  const rooms = [];
  let from = 0;
  for (let at = 0; at < lines.length; at++) {
    if (lines[at] !== "SCORE:") continue;
    const drawings = [];
    for (let i = from; i + numrows + 1 < at; i++) {
      const rows = lines.slice(i + 1, i + 1 + numrows);
      if (isBorder(lines[i]) && rows.every(isRow) && isBorder(lines[i + 1 + numrows])) {
        drawings.push({ at: i, rows });
        i += numrows + 1;
      }
    }
    rooms.push({
      first: drawings[0].rows,
      last: drawings[drawings.length - 1].rows,
      printed: lines.slice(drawings[0].at + numrows + 2, drawings[drawings.length - 1].at),
    });
    from = at + 1;
  }
  return rooms;
}

// Replays a room's logged moves by the move rule; returns the figures the
// score report would give and the final drawing.
function replayRoom(room) {
  const grid = room.room.map((row) => row.split(""));
  let [row, col] = room.start;
  let moves = 0;
  let ruleKept = true;
  for (const [r, c, logged] of room.moves) {
    const inside = r >= 0 && r < numrows && c >= 0 && c < numcols;
    const allowed = inside && Math.abs(r - row) <= 1 && Math.abs(c - col) <= 1 && moves < moveLimit;
    if (allowed !== (logged === 1)) ruleKept = false;
    if (allowed) {
      row = r;
      col = c;
      grid[r][c] = " ";
      moves++;
    }
  }
  let garbageTotal = 0;
  let obstaclesTotal = 0;
  let garbageMissed = 0;
  let obstaclesMissing = 0;
  room.room.forEach((line, r) =>
    [...line].forEach((generated, c) => {
      garbageTotal += generated === ".";
      obstaclesTotal += generated === "*";
      garbageMissed += grid[r][c] === ".";
      obstaclesMissing += generated === "*" && grid[r][c] !== "*";
    }),
  );
  const swept = garbageTotal - garbageMissed;
  const drawing = grid.map(
    (line, r) =>
      "|" +
      line.map((symbol, c) => " " + (r === row && c === col ? "V" : symbol) + " ").join("") +
      "|",
  );
  return {
    ruleKept,
    drawing,
    figures: {
      garbageTotal,
      obstaclesTotal,
      garbageSweptUp: swept,
      garbageMissed,
      obstaclesMissing,
      totalMoves: moves,
      efficiency: moves > 0 ? Math.trunc((swept * 100) / moves) : null,
      score: Math.trunc((100 * (400 - garbageMissed - obstaclesMissing)) / 400),
    },
  };
}

const csvFigures = (line) => ({
  garbageTotal: Number(line.garbageTotal),
  obstaclesTotal: Number(line.obstaclesTotal),
  garbageSweptUp: Number(line.garbageSweptUp),
  garbageMissed: Number(line.garbageMissed),
  obstaclesMissing: Number(line.obstaclesMissing),
  totalMoves: Number(line.totalMoves),
  efficiency: line.efficiency === "" ? null : Number(line.efficiency),
  score: Number(line.score),
});

// The figures the page shows, in the form of the score report's.
async function shownFigures(page, prefix) {
  const text = (id) => page.locator("#" + prefix + "-" + id).textContent();
  const number = async (id) => {
    const value = await text(id);
    return value === "\u2014" ? null : Number(value.replace("%", ""));
  };
  return {
    garbageSweptUp: await number("swept"),
    garbageMissed: await number("left"),
    obstaclesMissing: await number("obstacles"),
    totalMoves: await number("moves"),
    efficiency: await number("efficiency"),
    score: await number("score"),
  };
}
const strategyFigures = (f) => ({
  garbageSweptUp: f.garbageSweptUp,
  garbageMissed: f.garbageMissed,
  obstaclesMissing: f.obstaclesMissing,
  totalMoves: f.totalMoves,
  efficiency: f.efficiency,
  score: f.score,
});

// The page's grid as the frame draws its rows.
const drawnGrid = (page) =>
  page.evaluate(
    ([rows, cols]) => {
      const cells = [...document.querySelectorAll("#grid .cell")];
      const lines = [];
      for (let r = 0; r < rows; r++) {
        const symbols = cells
          .slice(r * cols, (r + 1) * cols)
          .map((cell) => " " + cell.textContent + " ");
        lines.push("|" + symbols.join("") + "|");
      }
      return lines;
    },
    [numrows, numcols],
  );

const firstRowSeed = (page) =>
  page.locator("#rooms-body tr:not(.spacer)").first().getAttribute("data-seed");

const openPage = (browser, pagePath) =>
  openInBrowser(browser, pagePath, { width: 1400, height: 860 });

// Chooses the room's row and steps to its end, as a person would.
async function replayToEnd(page, seed) {
  await page.locator('#rooms-body tr[data-seed="' + seed + '"]').click();
  await page.keyboard.press("End");
}

// ---- Generated rooms, with the reference strategy ----

async function generatedRooms(browser) {
  const pagePath = join(folder, "rooms.html");
  const csv = csvRecords(run(coverageEval, ["--rooms", "5", "--csv", "--replay", pagePath]));
  const transcript = parseTranscript(run(coverageEval, ["--rooms", "5", "--transcript"]));
  const { data } = readJson(pagePath);
  checkEqual(data.source, "seeds", "the rooms come from seeds");
  checkEqual(data.rooms.length, 5, "the page holds every room");
  checkEqual(transcript.length, 5, "the transcript holds every room");

  data.rooms.forEach((room, i) => {
    const line = csv[i];
    const name = "seed " + room.seed;
    checkEqual(String(room.seed), line.seed, name + ": the page and the CSV list the rooms alike");
    checkEqual(room.outcome, line.outcome, name + ": outcome");
    checkEqual(room.movesCut, false, name + ": the whole log is kept");
    checkEqual(
      room.movesRequested,
      room.moves.reduce((sum, entry) => sum + (entry.length > 3 ? entry[3] : 1), 0),
      name + ": every request logged",
    );
    const replayed = replayRoom(room);
    check(replayed.ruleKept, name + ": each move is allowed or refused as the move rule says");
    checkEqual(
      replayed.figures,
      csvFigures(line),
      name + ": the replayed moves give the CSV's figures",
    );
    checkEqual(
      replayed.drawing,
      transcript[i].last,
      name + ": the replayed moves give the final drawing",
    );
    checkEqual(
      [room.figures.garbageReachable, room.figures.leastMoves],
      [Number(line.garbageReachable), Number(line.leastMoves)],
      name + ": reachable garbage and least moves as in the CSV",
    );
    const { garbageReachable, leastMoves, ...figures } = room.figures;
    checkEqual(figures, csvFigures(line), name + ": the page's figures are the CSV's");
  });

  const { page, errors } = await openPage(browser, pagePath);
  checkEqual(await page.title(), "vacuum-eval replay", "a page of no name keeps its title");
  checkEqual(
    await page.locator("#head-seed").textContent(),
    "seed",
    "the first column is the seed",
  );
  checkEqual(
    await page.locator("#rooms-body tr:not(.spacer)").count(),
    5,
    "the table lists every room",
  );

  for (const [i, room] of data.rooms.entries()) {
    const name = "seed " + room.seed;
    await replayToEnd(page, room.seed);
    checkEqual(
      await page.locator("#room-title").textContent(),
      name,
      name + ": the row chosen is replayed",
    );
    checkEqual(
      await page.locator("#step").textContent(),
      String(room.moves.length),
      name + ": End goes to the last move",
    );
    checkEqual(
      await drawnGrid(page),
      transcript[i].last,
      name + ": at its end the grid is the final drawing",
    );
    const expected = strategyFigures(csvFigures(csv[i]));
    checkEqual(
      await shownFigures(page, "now"),
      expected,
      name + ": the figures at the end are the report's",
    );
    checkEqual(await shownFigures(page, "report"), expected, name + ": the score report's figures");

    await page.keyboard.press("Home");
    checkEqual(await page.locator("#step").textContent(), "0", name + ": Home goes to the start");
    checkEqual(
      await drawnGrid(page),
      transcript[i].first,
      name + ": at the start the grid is the first drawing",
    );
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowLeft");
    checkEqual(await page.locator("#step").textContent(), "1", name + ": the arrows step one move");
    checkEqual(
      (await shownFigures(page, "now")).totalMoves,
      room.moves[0][2],
      name + ": one move counted",
    );
  }

  // Play, pause, and the slider.
  await page.locator("#speed").selectOption("1000");
  await page.keyboard.press("Home");
  await page.locator("#grid").click();
  await page.keyboard.press(" ");
  await page.waitForFunction(() => Number(document.getElementById("step").textContent) > 20);
  await page.keyboard.press(" ");
  const paused = await page.locator("#step").textContent();
  await page.waitForTimeout(100);
  checkEqual(await page.locator("#step").textContent(), paused, "space plays and pauses");
  await page.locator("#slider").fill("7");
  checkEqual(await page.locator("#step").textContent(), "7", "the slider chooses the move");

  // The heat map counts every move onto each square.
  await page.keyboard.press("End");
  await page.locator("#heat").check();
  const visits = await page.evaluate(() =>
    [...document.querySelectorAll("#grid .cell")].map((cell) => Number(cell.dataset.visits || 0)),
  );
  const last = data.rooms[data.rooms.length - 1];
  const counted = new Array(numrows * numcols).fill(0);
  for (const [r, c, allowed] of last.moves) if (allowed === 1) counted[r * numcols + c]++;
  checkEqual(visits, counted, "the heat map shows how often each square was entered");
  await page.locator("#heat").uncheck();

  // The worst room is one click away, and a second click reverses the order.
  const scores = csv.map((line) => Number(line.score));
  const worst = csv[scores.indexOf(Math.min(...scores))];
  const best = csv[scores.indexOf(Math.max(...scores))];
  const scoreHead = page.locator('#rooms th[data-key="score"]');
  await scoreHead.click();
  checkEqual(
    await scoreHead.getAttribute("aria-sort"),
    "ascending",
    "sorted by score, worst first",
  );
  checkEqual(await firstRowSeed(page), worst.seed, "the worst room heads the table");
  await scoreHead.click();
  checkEqual(await firstRowSeed(page), best.seed, "a second click puts the best room first");
  await scoreHead.click();
  await page.locator("#rooms-body tr:not(.spacer)").first().click();
  await page.keyboard.press("End");
  const worstAt = csv.indexOf(worst);
  checkEqual(
    await page.locator("#room-title").textContent(),
    "seed " + worst.seed,
    "the worst room is replayed",
  );
  checkEqual(
    await drawnGrid(page),
    transcript[worstAt].last,
    "the worst room ends as its final drawing",
  );
  checkEqual(
    await shownFigures(page, "now"),
    strategyFigures(csvFigures(worst)),
    "the worst room's figures",
  );

  // The picture for the README: the worst room part way through.
  const steps = Number(await page.locator("#steps").textContent());
  await page.locator("#slider").fill(String(Math.round(steps * 0.6)));
  await page.locator("#slider").blur();
  await page.setViewportSize({ width: 1400, height: 740 });
  await page.screenshot({ path: screenshotPath });

  checkEqual(errors, [], "no script error and no network request");
  await page.close();
}

// ---- A room file, with the placeholder strategy that walks into the wall ----

async function roomFile(browser) {
  const rooms = join(folder, "my rooms.txt");
  const cornered = Array.from({ length: numrows }, () => ".".repeat(numcols));
  cornered[19] = ".".repeat(numcols - 1) + "V";
  cornered[18] = ".".repeat(numcols - 2) + "*.";
  const open = Array.from({ length: numrows }, () => "*" + ".".repeat(numcols - 1));
  writeFileSync(
    rooms,
    "# a corner and an open room\n" + cornered.join("\n") + "\n\n" + open.join("\n") + "\n",
  );
  const pagePath = join(folder, "file.html");
  // Named as vacuum-grade names a submission's page: any name is text.
  const strategy = "Jos\u00e9 <b>N\u00fa\u00f1ez</b>";
  const csv = csvRecords(
    run(placeholderEval, ["--room-file", rooms, "--csv", "--replay", pagePath, "--name", strategy]),
  );
  const transcript = parseTranscript(run(placeholderEval, ["--room-file", rooms, "--transcript"]));
  const { data } = readJson(pagePath);
  checkEqual([data.source, data.file], ["file", rooms], "the page names the room file");
  checkEqual(
    data.rooms.map((room) => [room.seed, room.line, room.start]),
    [
      [1, 2, [19, 19]],
      [2, 23, [0, 0]],
    ],
    "each room's number, line and start",
  );
  checkEqual(
    csv.map((line) => [line.room, line.line]),
    [
      ["1", "2"],
      ["2", "23"],
    ],
    "the CSV gives each room's line as the page does",
  );
  data.rooms.forEach((room, i) => {
    checkEqual(
      replayRoom(room).figures,
      csvFigures(csv[i]),
      "room " + room.seed + ": the CSV's figures",
    );
  });

  const { page, errors } = await openPage(browser, pagePath);
  checkEqual(
    [await page.title(), await page.locator("h1").textContent()],
    [strategy + " \u2014 vacuum-eval replay", "vacuum-eval replay of " + strategy],
    "the page is titled with its strategy",
  );
  checkEqual(await page.locator("h1 b").count(), 0, "the name is text, not markup");
  checkEqual(
    await page.locator("#head-seed").textContent(),
    "room",
    "the first column is the room",
  );
  await replayToEnd(page, 1);
  checkEqual(
    await page.locator("#room-title").textContent(),
    "room 1 (line 2)",
    "the room is named with its line",
  );
  const refusal = transcript[0].printed.find((line) => line.startsWith("moveT0()"));
  checkEqual(
    refusal,
    "moveT0() ignoring requested move to 20, 20 because it is out of room",
    "the frame refused",
  );
  checkEqual(
    await page.locator("#refusal").textContent(),
    refusal,
    "the page shows the frame's refusal at its step",
  );
  checkEqual(await drawnGrid(page), transcript[0].last, "room 1 ends as its final drawing");
  checkEqual(
    await page.locator("#now-efficiency").textContent(),
    "\u2014",
    "no efficiency without moves",
  );
  await replayToEnd(page, 2);
  checkEqual(await page.locator("#refusal").textContent(), "", "no refusal at an allowed move");
  checkEqual(await drawnGrid(page), transcript[1].last, "room 2 ends as its final drawing");
  checkEqual(errors, [], "no script error with a room file");
  await page.close();
}

// ---- Rooms no strategy here makes: far moves, a crash, a cut log ----

async function unusualRooms(browser, template) {
  const room = Array.from({ length: numrows }, () => ".".repeat(numcols));
  const figures = (f) => ({
    garbageTotal: 400,
    obstaclesTotal: 0,
    garbageReachable: 400,
    leastMoves: 400,
    ...f,
  });
  const nulls = {
    garbageSweptUp: null,
    garbageMissed: null,
    obstaclesMissing: null,
    totalMoves: null,
    efficiency: null,
    score: null,
  };
  const data = {
    source: "seeds",
    refusedRunsKept: 8,
    rooms: [
      {
        seed: 7,
        start: [0, 0],
        room,
        moves: [
          [0, 0, 1],
          [5, 5, 0],
          [1, 1, 1],
          [-1, 2147483647, 0],
          [0, 0, 1],
        ],
        movesRequested: 5,
        movesCut: false,
        outcome: "ok",
        detail: "",
        figures: figures({
          garbageSweptUp: 2,
          garbageMissed: 398,
          obstaclesMissing: 0,
          totalMoves: 3,
          efficiency: 66,
          score: 0,
        }),
      },
      {
        seed: 8,
        start: [0, 0],
        room,
        moves: [[1, 1, 1]],
        movesRequested: 1,
        movesCut: false,
        outcome: "crashed",
        detail: "signal 11",
        figures: figures(nulls),
      },
      {
        // A run of one square refused 1000 times, then one of 7 requests of
        // several squares, the last run kept between two moves.
        seed: 10,
        start: [0, 0],
        room,
        moves: [
          [0, 0, 1],
          [-1, 0, 0, 1000],
          [5, 5, 2, 7],
          [1, 1, 1],
        ],
        movesRequested: 1009,
        movesCut: false,
        outcome: "ok",
        detail: "",
        figures: figures({
          garbageSweptUp: 2,
          garbageMissed: 398,
          obstaclesMissing: 0,
          totalMoves: 2,
          efficiency: 100,
          score: 0,
        }),
      },
      {
        seed: 9,
        start: [0, 0],
        room,
        moves: [
          [0, 1, 1],
          [0, 0, 1],
        ],
        movesRequested: 250000,
        movesCut: true,
        outcome: "move-limit",
        detail: "",
        figures: figures(nulls),
      },
    ],
  };
  const pagePath = join(folder, "unusual.html");
  writeFileSync(pagePath, withPageData(template, dataOpen, data));

  const { page, errors } = await openPage(browser, pagePath);
  await replayToEnd(page, 7);
  const texts = [];
  for (let step = 1; step <= 5; step++) {
    await page.locator("#slider").fill(String(step));
    texts.push(await page.locator("#refusal").textContent());
  }
  checkEqual(
    texts,
    [
      "",
      "moveT0() ignoring requested move to 5, 5 because it is > 1 in either direction",
      "",
      "moveT0() ignoring requested move to -1, 2147483647 because it is out of room",
      "",
    ],
    "each refused move shows the frame's text at its step",
  );
  checkEqual(
    await page.locator("#refused-count").textContent(),
    "(2)",
    "the refusals so far are counted",
  );
  await replayToEnd(page, 10);
  checkEqual(await page.locator("#steps").textContent(), "4", "a run is one step of the replay");
  checkEqual(
    await page.locator("#refused-count").textContent(),
    "(1007)",
    "a run's refused requests all counted",
  );
  checkEqual(
    await page.locator("#messages li").allTextContents(),
    [
      "move 2: moveT0() ignoring requested move to -1, 0 because it is out of room " +
        "(1000 times in a row)",
      "move 3: moveT0() ignoring requested move to 5, 5 because it is > 1 in either direction, " +
        "then 6 more refused requests before the next move, of this square and others (the " +
        "page keeps 8 runs of refused requests between two moves, and counts the rest in the last)",
    ],
    "each run of refused requests listed as one, with its count",
  );
  await page.locator("#slider").fill("2");
  checkEqual(
    [
      await page.locator("#refusal").textContent(),
      await page.locator("#refused-count").textContent(),
    ],
    [
      "moveT0() ignoring requested move to -1, 0 because it is out of room (1000 times in a row)",
      "(1000)",
    ],
    "the run shown at its step",
  );
  check(!(await page.locator("#cut").isVisible()), "no cut notice for a log of runs kept whole");
  const crashedRow = page.locator('#rooms-body tr[data-seed="8"] td');
  checkEqual(
    await crashedRow.allTextContents(),
    ["8", "\u2014", "\u2014", "\u2014", "\u2014", "\u2014", "crashed"],
    "a crashed room's row",
  );
  await replayToEnd(page, 8);
  check(
    (await page.locator("#outcome").textContent()).includes("crashed"),
    "a crashed room says so",
  );
  checkEqual(
    await page.locator("#now-moves").textContent(),
    "1",
    "a crashed room's logged moves replay",
  );
  check(!(await page.locator("#cut").isVisible()), "no cut notice for a whole log");
  await replayToEnd(page, 9);
  check(await page.locator("#cut").isVisible(), "a cut log says so");
  check(
    (await page.locator("#cut").textContent()).includes("250000"),
    "the cut notice gives the requests made",
  );
  checkEqual(errors, [], "no script error with unusual rooms");
  await page.close();
}

// ---- Many rooms: the table draws only the rows in view ----

// Clicks each spacer row, standing for rows not drawn, above and below the
// rows in view: nothing is chosen and nothing throws.
async function spacerRows(browser, template) {
  const { data } = readJson(join(folder, "rooms.html"));
  const rooms = [];
  for (let i = 0; i < 600; i++) rooms.push({ ...data.rooms[i % data.rooms.length], seed: i + 1 });
  const pagePath = join(folder, "many.html");
  writeFileSync(pagePath, withPageData(template, dataOpen, { ...data, rooms }));

  const { page, errors } = await openPage(browser, pagePath);
  await page.locator('#rooms-body tr[data-seed="3"]').click();
  await page.locator("#rooms-scroll").evaluate((scroll) => {
    scroll.scrollTop = scroll.scrollHeight / 2;
  });
  const spacers = page.locator("#rooms-body tr.spacer");
  await page.waitForFunction(() => document.querySelectorAll("#rooms-body tr.spacer").length === 2);
  checkEqual(await spacers.count(), 2, "a spacer above and below the rows in view");
  for (const spacer of [spacers.first(), spacers.last()]) {
    await spacer.locator("td").dispatchEvent("click");
    await spacer.dispatchEvent("click");
  }
  checkEqual(await page.locator("#room-title").textContent(), "seed 3", "a spacer chooses no room");
  checkEqual(errors, [], "no script error when a spacer row is clicked");
  await page.close();
}

await runInBrowser(async (browser) => {
  await generatedRooms(browser);
  await roomFile(browser);
  await unusualRooms(browser, readFileSync(join(folder, "rooms.html"), "utf8"));
  await spacerRows(browser, readFileSync(join(folder, "rooms.html"), "utf8"));
});
