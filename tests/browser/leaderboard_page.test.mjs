// The leaderboard page of a graded folder, in a real browser. Reads the
// page's JSON and the folder's CSVs, replays every walk by the move rule, then
// opens DIR/leaderboard.html from disk in headless Chromium and drives it as a
// person would: sorts the table, follows its links, picks two submissions and
// a room, and steps both walks to the end, where each one's figures must be
// its rooms.csv figures for that room.
//
//   node leaderboard_page.test.mjs DIR SCREENSHOT.png
//
// DIR is a folder that vacuum-grade wrote. SCREENSHOT.png receives the two
// walks side by side. Chromium comes from VACUUM_CHROMIUM or the PATH. Exits 0
// when every check passes, 1 when one fails, 77 when Chromium or
// playwright-core is missing (the test is then skipped, not passed).

import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  check,
  checkEqual,
  csvRecords,
  openPage as openInBrowser,
  parseCsv,
  readPageData,
  runInBrowser,
  setUp,
  withPageData,
} from "./harness.mjs";

const numrows = 20;
const numcols = 20;
const dataOpen = '<script type="application/json" id="vacuum-leaderboard">';
const dash = "\u2014";
// Rooms stepped to their end for the pair chosen, at most.
const roomsStepped = 8;

const [folderArgument, screenshotPath] = process.argv.slice(2);
if (!folderArgument || !screenshotPath) {
  console.error("usage: node leaderboard_page.test.mjs DIR SCREENSHOT.png");
  process.exit(2);
}
const folder = resolve(folderArgument);
const scratch = await setUp("leaderboard-page-test-");

// ---- What the folder holds ----

const readCsvRecords = (path) => csvRecords(readFileSync(path, "utf8"));

// ---- The move rule, applied to a walk ----

// Returns how many entries (steps of the page) and requests the walk makes,
// and the figures and the drawing its allowed moves leave after its first
// `limit` steps. An entry is a letter or (r,c), followed by *N or +N for a
// refused run of N requests.
function replayWalk(room, walk, limit = Infinity) {
  const letters = "abcdefghi";
  let [row, col] = room.start;
  const swept = new Set();
  let steps = 0;
  let requests = 0;
  let moves = 0;
  let garbage = 0;
  let runOver = 0;
  const apply = (r, c, count) => {
    steps++;
    requests += count;
    if (r < 0 || r >= numrows || c < 0 || c >= numcols) return;
    if (Math.abs(r - row) > 1 || Math.abs(c - col) > 1) return;
    check(count === 1, "only refused requests come in runs", r + "," + c + " " + count);
    row = r;
    col = c;
    moves++;
    const square = r * numcols + c;
    if (swept.has(square)) return;
    swept.add(square);
    if (room.room[r][c] === ".") garbage++;
    else runOver++;
  };
  const text = walk.moves;
  for (let at = 0; at < text.length && steps < limit; ) {
    const letter = letters.indexOf(text[at]);
    let r;
    let c;
    if (letter >= 0) {
      r = row + Math.floor(letter / 3) - 1;
      c = col + (letter % 3) - 1;
      at++;
    } else {
      const match = /^\((-?\d+),(-?\d+)\)/.exec(text.slice(at, at + 30));
      if (!check(match !== null, "each move request is a letter or (r,c)", text.slice(at, at + 30)))
        break;
      r = Number(match[1]);
      c = Number(match[2]);
      at += match[0].length;
    }
    const run = /^[*+](\d+)/.exec(text.slice(at, at + 12));
    if (run !== null) at += run[0].length;
    apply(r, c, run === null ? 1 : Number(run[1]));
  }
  const garbageTotal = room.room.join("").split("").filter((s) => s === ".").length;
  const drawing = [];
  for (let r = 0; r < numrows; r++) {
    let line = "";
    for (let c = 0; c < numcols; c++)
      line += r === row && c === col ? "V" : swept.has(r * numcols + c) ? " " : room.room[r][c];
    drawing.push(line);
  }
  return {
    steps,
    requests,
    figures: {
      swept: garbage,
      runOver,
      moves,
      refused: requests - moves,
      efficiency: moves > 0 ? Math.trunc((garbage * 100) / moves) : null,
      score: Math.trunc((100 * (numrows * numcols - (garbageTotal - garbage) - runOver)) / 400),
    },
    drawing,
  };
}

// The figures of a rooms.csv line as the page's "so far" table names them.
function csvFigures(line, requests) {
  const number = (key) => (line[key] === "" ? null : Number(line[key]));
  return {
    swept: number("garbageSweptUp"),
    runOver: number("obstaclesMissing"),
    moves: number("totalMoves"),
    refused: requests - number("totalMoves"),
    efficiency: number("efficiency"),
    score: number("score"),
  };
}

function csvFinalFigures(line) {
  const number = (key) => (line[key] === "" ? null : Number(line[key]));
  return {
    swept: number("garbageSweptUp"),
    missed: number("garbageMissed"),
    runOver: number("obstaclesMissing"),
    moves: number("totalMoves"),
    efficiency: number("efficiency"),
    score: number("score"),
  };
}

// ---- The page ----

const openPage = (browser, pagePath) =>
  openInBrowser(browser, pagePath, { width: 1400, height: 1000 });

const tableNames = (page) =>
  page.locator("#leaderboard-body tr").evaluateAll((rows) => rows.map((row) => row.dataset.name));

const numberOrNull = (text) => (text === dash ? null : Number(text));

async function shownFigures(page, table, side, keys) {
  const figures = {};
  for (const key of keys)
    figures[key] = numberOrNull(
      await page.locator("#" + table + "-" + side + "-" + key).textContent(),
    );
  return figures;
}

const nowKeys = ["swept", "runOver", "moves", "refused", "efficiency", "score"];
const finalKeys = ["swept", "missed", "runOver", "moves", "efficiency", "score"];

const drawnGrid = (page, side) =>
  page.locator("#walk-" + side + " .grid .cell").evaluateAll((cells, cols) => {
    const lines = [];
    for (let at = 0; at < cells.length; at += cols)
      lines.push(cells.slice(at, at + cols).map((cell) => cell.textContent).join(""));
    return lines;
  }, numcols);

const step = async (page) => Number(await page.locator("#step").textContent());

async function checkTable(page, data, records) {
  const shown = data.columns
    .map((name, column) => column)
    .filter((column) => !data.csvOnly.includes(data.columns[column]));
  check(data.csvOnly.includes("nextDifference"), "the figures of vsNext are the CSV's only");
  checkEqual(
    await page.locator("#leaderboard-head th").evaluateAll((heads) =>
      heads.slice(0, -1).map((head) => head.textContent),
    ),
    shown.map((column) => data.columns[column]),
    "the table's headers are the CSV's columns but those only the CSV holds",
  );
  const names = data.submissions.map((submission) => submission.name);
  checkEqual(await tableNames(page), names, "the table lists the submissions in rank order");
  for (const [i, submission] of data.submissions.entries()) {
    const cells = await page.locator("#leaderboard-body tr").nth(i).locator("td").allTextContents();
    checkEqual(
      cells.slice(0, shown.length),
      shown.map((column) => submission.row[column]),
      submission.name + ": its row shows its CSV line",
    );
  }

  // Sorting: numbers by value, empty fields last, ties in rank order; a
  // second click reverses.
  const column = data.columns.indexOf("meanScore");
  const head = page.locator('#leaderboard-head th[data-key="meanScore"]');
  const expected = (descending) =>
    data.submissions
      .map((submission, index) => ({ submission, index }))
      .sort((x, y) => {
        const a = x.submission.row[column];
        const b = y.submission.row[column];
        if (a === "" || b === "") return (a === "") - (b === "") || x.index - y.index;
        return (descending ? -1 : 1) * (Number(a) - Number(b)) || x.index - y.index;
      })
      .map(({ submission }) => submission.name);
  await head.click();
  checkEqual(await head.getAttribute("aria-sort"), "ascending", "a click sorts ascending");
  checkEqual(await tableNames(page), expected(false), "sorted by mean score, lowest first");
  await head.click();
  checkEqual(await head.getAttribute("aria-sort"), "descending", "a second click reverses");
  checkEqual(await tableNames(page), expected(true), "sorted by mean score, highest first");
  await page.locator('#leaderboard-head th[data-key="name"]').click();
  const byName = await tableNames(page);
  check(
    byName.every(
      (name, i) => i === 0 || byName[i - 1].localeCompare(name, "en", { numeric: true }) <= 0,
    ),
    "sorted by name",
    byName.join(", "),
  );
  await page.locator('#leaderboard-head th[data-key="rank"]').click();
  checkEqual(await tableNames(page), names, "sorted by rank again");

  // Every link resolves to a file of the folder.
  for (const submission of data.submissions) {
    const row = page.locator("#leaderboard-body tr").nth(names.indexOf(submission.name));
    for (const [kind, path] of [
      ["replay", submission.replay],
      ["build-log", submission.buildLog],
    ]) {
      const anchors = row.locator("a." + kind);
      if (path === null) {
        checkEqual(await anchors.count(), 0, submission.name + ": no " + kind + " link");
        continue;
      }
      const href = await anchors.first().evaluate((anchor) => anchor.href);
      const target = fileURLToPath(href);
      checkEqual(target, join(folder, path), submission.name + ": the " + kind + " link");
      check(existsSync(target), submission.name + ": the " + kind + " link resolves", target);
    }
  }
  checkEqual(records.length, data.submissions.length, "the CSV holds every submission");
}

// The table as a teacher reads it: at its whole height, the name in view
// when scrolled right, names and files linked, every column explained, the
// counts without the reference.
async function checkLayout(browser, data) {
  const { page, errors } = await openInBrowser(browser, join(folder, "leaderboard.html"), {
    width: 700,
    height: 500,
  });
  const frame = await page.locator("#board-frame").boundingBox();
  const table = await page.locator("#leaderboard").boundingBox();
  checkEqual(
    [Math.round(frame.height) - 2, Math.round(frame.width) - 2],
    [Math.round(table.height), Math.round(table.width)],
    "the table is shown at its whole height and width, in no box of its own that scrolls",
  );
  check(table.width > 700, "the table is wider than the window", String(table.width));
  const nameCell = page.locator("#leaderboard-body tr").first().locator("td.name");
  const rankCell = page.locator("#leaderboard-body tr").first().locator("td").first();
  await page.evaluate(() => window.scrollTo(600, 0));
  const name = await nameCell.boundingBox();
  const rank = await rankCell.boundingBox();
  check(rank.x < 0, "scrolled right, the rank goes out of view", JSON.stringify(rank));
  checkEqual(Math.round(name.x), 0, "scrolled right, the name stays in view at the left");
  const twin = await page.locator('#leaderboard-head th[data-key="twin"]').boundingBox();
  check(twin.x > name.x + name.width, "the columns pass under the name", JSON.stringify(twin));
  await page.evaluate(() => window.scrollTo(600, 300));
  const head = await page.locator('#leaderboard-head th[data-key="name"]').boundingBox();
  checkEqual([Math.round(head.x), Math.round(head.y)], [0, 0], "its header stays at the corner");
  await page.evaluate(() => window.scrollTo(0, 0));

  // Each name links to the submission's page; its files beside it.
  const names = data.submissions.map((submission) => submission.name);
  for (const [i, submission] of data.submissions.entries()) {
    const row = page.locator("#leaderboard-body tr").nth(i);
    const anchor = row.locator("td.name a");
    checkEqual(await anchor.textContent(), submission.name, submission.name + ": the name links");
    const target = fileURLToPath(await anchor.evaluate((a) => a.href));
    // A student's own page; the reference's replay page.
    const own = submission.reference
      ? join(folder, submission.name, "replay.html")
      : join(folder, "students", submission.name + ".html");
    checkEqual(target, own, submission.name + ": its name leads to its page");
    check(existsSync(target), submission.name + ": its page is there", target);
    for (const [kind, file] of [
      ["summary", "summary.txt"],
      ["evaluation-log", "evaluation.log"],
    ]) {
      const links = row.locator("td.links a." + kind);
      if (submission.replay === null) {
        checkEqual(await links.count(), 0, submission.name + ": no " + kind + " unevaluated");
        continue;
      }
      const path = fileURLToPath(await links.evaluate((a) => a.href));
      checkEqual(path, join(folder, submission.name, file), submission.name + ": its " + kind);
      check(existsSync(path), submission.name + ": its " + kind + " is there", path);
    }
    const warnings = submission.row[data.columns.indexOf("warnings")];
    const warned = row.locator("a.warnings");
    checkEqual(
      await warned.count(),
      Number(warnings) > 0 ? 1 : 0,
      submission.name + ": a count of warnings links to them",
    );
    if (Number(warnings) > 0) {
      const log = fileURLToPath(await warned.evaluate((a) => a.href));
      check(
        readFileSync(log, "utf8").includes(": warning: "),
        submission.name + ": the warnings are in the log it links to",
      );
    }
  }
  checkEqual(
    data.submissions.map((s) => s.status),
    data.submissions.map((s) => (s.replay === null ? "did-not-build" : "built")),
    "the status says whether it built, and nothing of its rooms",
  );

  // Every column the table shows is explained, in the legend and on its header.
  for (const header of await page.locator("#leaderboard-head th").all()) {
    const key = (await header.getAttribute("data-key")) ?? "links";
    const title = await header.evaluate((th) => (th.querySelector("button") ?? th).title);
    check(title.length > 20, key + ": its header says what it means", title);
    checkEqual(
      await page.locator("#columns-legend dt").evaluateAll(
        (terms, column) => terms.filter((t) => t.dataset.columns.split(" ").includes(column)).length,
        key,
      ),
      1,
      key + ": one entry of the legend",
    );
  }
  const built = data.submissions.filter((s) => s.name !== "reference").length;
  check(
    (await page.locator("#settings").textContent()).startsWith(
      built + " submissions and the reference strategy on ",
    ),
    "the count leaves the reference out",
    await page.locator("#settings").textContent(),
  );
  checkEqual(names.includes("reference"), true, "the reference has its row");
  for (const submission of data.submissions.filter((s) => s.replay !== null)) {
    const replay = await browser.newPage();
    await replay.goto(pathToFileURL(join(folder, submission.replay)).href);
    checkEqual(
      await replay.title(),
      submission.name + " \u2014 vacuum-eval replay",
      submission.name + ": its replay page is titled with it",
    );
    await replay.close();
  }
  checkEqual(errors, [], "no script error in a narrow window");
  await page.close();
}

// Chooses the pair and the room as a person would, steps to the end and
// checks both walks there, then steps back to the start.
async function stepRoom(page, data, names, index, expected) {
  const room = data.rooms[index];
  const where = names.join(" and ") + " on room " + room.number;
  await page.locator("#room-number").fill(String(room.number));
  await page.locator("#room-number").press("Enter");
  checkEqual(
    await page.locator(".walk-name").allTextContents(),
    names,
    where + ": both walks are named",
  );
  checkEqual(await step(page), 0, where + ": a choice starts at the first request");
  await page.keyboard.press("End");
  const last = Math.max(expected[0].replayed.steps, expected[1].replayed.steps);
  checkEqual(
    [await step(page), Number(await page.locator("#steps").textContent())],
    [last, last],
    where + ": End goes to the last request of the longer walk",
  );
  for (const [i, side] of ["a", "b"].entries()) {
    const { replayed, line, walk } = expected[i];
    const name = names[i] + " on room " + room.number;
    const now = await shownFigures(page, "now", side, nowKeys);
    checkEqual(now, replayed.figures, name + ": the figures at the end, by the move rule");
    if (walk.outcome === "ok" && !walk.movesCut)
      checkEqual(now, csvFigures(line, walk.movesRequested), name + ": as rooms.csv has them");
    checkEqual(
      await shownFigures(page, "final", side, finalKeys),
      csvFinalFigures(line),
      name + ": the final figures are rooms.csv's",
    );
    checkEqual(await drawnGrid(page, side), replayed.drawing, name + ": the room at the end");
    const outcome = await page.locator("#walk-" + side + " .outcome").textContent();
    const said = line.outcome === "ok" ? "" : "outcome: " + line.outcome + ": " + walk.detail;
    checkEqual(outcome, said, name + ": the outcome shown, with what ended it");
    if (line.outcome === "crashed")
      check(walk.detail.startsWith("signal "), name + ": a crash's text is there", walk.detail);
  }
  // Where one is ahead it is marked, and only it: never a walk whose room is
  // not ok, whose figures so far count for nothing.
  const marks = await page.locator("#now td.ahead").evaluateAll((cells) => cells.map((c) => c.id));
  const expectedMarks = [];
  for (const [key, higherIsBetter] of [
    ["swept", true],
    ["runOver", false],
    ["moves", false],
    ["refused", false],
    ["efficiency", true],
    ["score", true],
  ]) {
    const a = expected[0].replayed.figures[key];
    const b = expected[1].replayed.figures[key];
    if (a === null || b === null || a === b) continue;
    const ahead = (a > b) === higherIsBetter ? 0 : 1;
    if (expected[ahead].walk.outcome === "ok")
      expectedMarks.push("now-" + "ab"[ahead] + "-" + key);
  }
  checkEqual(marks, expectedMarks, where + ": the walk ahead is marked on each figure");

  await page.keyboard.press("Home");
  checkEqual(await step(page), 0, where + ": Home goes to the start");
  checkEqual(
    (await shownFigures(page, "now", "a", ["moves", "swept"])),
    { moves: 0, swept: 0 },
    where + ": nothing swept at the start",
  );
}

async function sideBySide(page, data) {
  const walking = data.submissions.filter((s) => Object.hasOwn(data.walks, s.name));
  if (!check(walking.length >= 2, "two submissions have walks")) return;
  const lines = new Map(
    walking.map((s) => [s.name, readCsvRecords(join(folder, s.name, "rooms.csv"))]),
  );
  const expectedOn = (name, index) => {
    const room = data.rooms[index];
    const line = lines.get(name).find((l) => Number(l.seed ?? l.room) === room.number);
    check(line !== undefined, name + ": rooms.csv has room " + room.number);
    const walk = data.walks[name][index];
    return { replayed: replayWalk(room, walk), line, walk };
  };
  // Every walk, replayed by the move rule, gives its rooms.csv figures.
  for (const submission of walking) {
    const name = submission.name;
    checkEqual(data.walks[name].length, data.rooms.length, name + ": a walk per room");
    data.rooms.forEach((room, index) => {
      const { replayed, line, walk } = expectedOn(name, index);
      const where = name + " on room " + room.number;
      checkEqual(walk.outcome, line.outcome, where + ": the outcome is rooms.csv's");
      if (walk.movesCut) return;
      checkEqual(replayed.requests, walk.movesRequested, where + ": every request is kept");
      if (walk.outcome === "ok")
        checkEqual(
          replayed.figures,
          csvFigures(line, walk.movesRequested),
          where + ": the walk gives rooms.csv's figures",
        );
    });
  }

  // Two pairs: the best submission and the next that walks otherwise, and the
  // best with one that has rooms not ok, if any. Each is stepped on the rooms
  // where it differs, rooms not ok first.
  const differ = (x, y, index) => data.walks[x][index].moves !== data.walks[y][index].moves;
  const notOkIn = (name, index) => data.walks[name][index].outcome !== "ok";
  const indices = data.rooms.map((room, index) => index);
  const first = walking[0].name;
  const second = (
    walking.find((s, i) => i > 0 && indices.some((index) => differ(first, s.name, index))) ??
    walking[1]
  ).name;
  const pairs = [[second, first]];
  const failing = walking.find(
    (s) => s.name !== first && indices.some((index) => notOkIn(s.name, index)),
  );
  if (failing !== undefined) pairs.push([first, failing.name]);
  for (const names of pairs) {
    const order = [...indices].sort(
      (x, y) =>
        names.some((name) => notOkIn(name, y)) - names.some((name) => notOkIn(name, x)) ||
        differ(...names, y) - differ(...names, x) ||
        x - y,
    );
    await page.locator("#pick-a").selectOption(names[0]);
    await page.locator("#pick-b").selectOption(names[1]);
    checkEqual(
      await page.locator("#leaderboard-body tr.chosen-a").getAttribute("data-name"),
      names[0],
      "the row of A is marked",
    );
    for (const index of order.slice(0, roomsStepped))
      await stepRoom(page, data, names, index, names.map((name) => expectedOn(name, index)));

    // The rooms each one wins, by its rooms.csv scores (0 for a room not ok),
    // and the largest gap one click away.
    const scoreIn = (name, index) => {
      const line = expectedOn(name, index).line;
      return line.outcome === "ok" ? Number(line.score) : 0;
    };
    const gaps = indices.map((index) => scoreIn(names[0], index) - scoreIn(names[1], index));
    checkEqual(
      [
        await page.locator("#ahead-a").textContent(),
        await page.locator("#ahead-b").textContent(),
        await page.locator("#level").textContent(),
      ],
      [gaps.filter((g) => g > 0), gaps.filter((g) => g < 0), gaps.filter((g) => g === 0)].map(
        (rooms) => String(rooms.length),
      ),
      names.join(" and ") + ": the rooms each wins, and the rooms level",
    );
    const largest = Math.max(...gaps.map(Math.abs));
    if (largest > 0) {
      await page.locator("#gaps button").first().click();
      const shown = Number(await page.locator("#room-number").inputValue());
      const at = data.rooms.findIndex((room) => room.number === shown);
      checkEqual(
        Math.abs(gaps[at]),
        largest,
        names.join(" and ") + ": the first gap listed is the largest",
      );
    }
  }

  // The row buttons choose too; the arrows, the slider, play and pause step.
  const differing = indices.find((index) => differ(first, second, index)) ?? 0;
  await page.locator("#room-number").fill(String(data.rooms[differing].number));
  await page.locator("#room-number").press("Enter");
  const rowOf = (name) => page.locator('#leaderboard-body tr[data-name="' + name + '"]');
  await rowOf(first).locator("button.pick-a").click();
  await rowOf(second).locator("button.pick-b").click();
  checkEqual(
    await page.locator(".walk-name").allTextContents(),
    [first, second],
    "the row buttons choose A and B",
  );
  await page.locator("#step-line").click();
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowLeft");
  checkEqual(await step(page), 1, "the arrows step one request");
  await page.locator("#slider").fill("7");
  checkEqual(await step(page), 7, "the slider chooses the request");
  // Played slowly, so that even a short walk is paused before its end.
  await page.locator("#speed").selectOption("25");
  await page.keyboard.press("Home");
  await page.keyboard.press(" ");
  await page.waitForFunction(() => Number(document.getElementById("step").textContent) >= 2);
  await page.keyboard.press(" ");
  const paused = await step(page);
  await page.waitForTimeout(100);
  checkEqual(await step(page), paused, "space plays and pauses");
  for (const [side, name] of [
    ["a", first],
    ["b", second],
  ]) {
    const walk = data.walks[name][differing];
    checkEqual(
      await shownFigures(page, "now", side, nowKeys),
      replayWalk(data.rooms[differing], walk, paused).figures,
      name + ": the figures so far at request " + paused,
    );
  }

  // A room number not shown is refused, and the room stays.
  await page.locator("#room-number").fill("0");
  await page.locator("#room-number").press("Enter");
  check(
    (await page.locator("#room-note").textContent()).startsWith("no "),
    "a room not in the view is named as such",
  );

  // The picture for the README: the pair part way through a room they differ on.
  await page.locator("#room-number").fill(String(data.rooms[differing].number));
  await page.locator("#room-number").press("Enter");
  const steps = Number(await page.locator("#steps").textContent());
  await page.locator("#slider").fill(String(Math.round(steps * 0.6)));
  await page.locator("#slider").blur();
  // From the top left, where the table's sticky header and names belong.
  // As wide as the window: the table's first columns, and the walks below.
  await page.evaluate(() => window.scrollTo(0, 0));
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.screenshot({
    path: screenshotPath,
    fullPage: true,
    clip: { x: 0, y: 0, width: 1400, height },
  });
}

// ---- Walks no strategy of the class makes: refused requests of every kind,
// a crash, a cut log ----

async function unusualWalks(browser, pageText) {
  const room = Array.from({ length: numrows }, () => ".".repeat(numcols));
  room[1] = "*" + ".".repeat(numcols - 1);
  const columns = ["rank", "name", "status", "rooms", "meanScore", "meanEfficiency", "notOk"];
  const submission = (name, rank) => ({
    name,
    status: "built",
    row: [String(rank), name, "built", "1", "0.00", "50.00", "0"],
    replay: null,
    buildLog: null,
  });
  const data = {
    numbering: "seeds",
    settings: { rooms: 1, firstSeed: 7, timeLimit: 10, memoryLimit: 512, maxMoves: 1000000 },
    columns,
    submissions: [submission("x", 1), submission("y", 2), submission("z", 3)],
    rooms: [{ number: 7, room, start: [0, 0] }],
    walks: {
      // (0,0) swept; (5,5) too far; down-right to (1,1); (3,1) two rows
      // away; out of the room; back to (0,0); up-right out of the room;
      // onto the obstacle at (1,0).
      x: [
        {
          moves: "e(5,5)i(3,1)(-1,2147483647)ac(1,0)",
          movesRequested: 8,
          movesCut: false,
          outcome: "ok",
          figures: {
            garbageSweptUp: 2,
            garbageMissed: 397,
            obstaclesMissing: 1,
            totalMoves: 4,
            efficiency: 50,
            score: 0,
          },
        },
      ],
      y: [
        {
          moves: "ii",
          movesRequested: 2,
          movesCut: false,
          outcome: "crashed",
          detail: "signal SIGSEGV (Segmentation fault)",
          figures: null,
        },
      ],
      z: [
        { moves: "f", movesRequested: 250000, movesCut: true, outcome: "move-limit", figures: null },
      ],
    },
  };
  const pagePath = join(scratch, "leaderboard.html");
  writeFileSync(pagePath, withPageData(pageText, dataOpen, data));
  const { page, errors } = await openPage(browser, pagePath);
  await page.locator("#pick-a").selectOption("x");
  await page.locator("#pick-b").selectOption("y");
  await page.locator("#step-line").click();
  const seen = [];
  for (let k = 1; k <= 8; k++) {
    await page.keyboard.press("ArrowRight");
    seen.push(await shownFigures(page, "now", "a", ["moves", "refused", "swept", "runOver"]));
  }
  checkEqual(
    seen.map((f) => [f.moves, f.refused]),
    [
      [1, 0],
      [1, 1],
      [2, 1],
      [2, 2],
      [2, 3],
      [3, 3],
      [3, 4],
      [4, 4],
    ],
    "each request is allowed or refused by the move rule",
  );
  checkEqual(
    await shownFigures(page, "now", "a", nowKeys),
    { swept: 2, runOver: 1, moves: 4, refused: 4, efficiency: 50, score: 0 },
    "at the end, the figures of the walk with refusals",
  );
  checkEqual(
    await shownFigures(page, "now", "b", nowKeys),
    { swept: 2, runOver: 0, moves: 2, refused: 0, efficiency: 100, score: 0 },
    "a crashed walk's logged requests replay",
  );
  checkEqual(
    await shownFigures(page, "final", "b", finalKeys),
    { swept: null, missed: null, runOver: null, moves: null, efficiency: null, score: null },
    "a room not ok has no final figures",
  );
  checkEqual(
    await page.locator("#walk-b .outcome").textContent(),
    "outcome: crashed: signal SIGSEGV (Segmentation fault)",
    "a room not ok says how it ended, and what ended it",
  );
  checkEqual(
    await page.locator("#now td.ahead").evaluateAll((cells) => cells.map((cell) => cell.id)),
    [],
    "a crashed walk's fewer moves, refusals and obstacles run over are never marked as better",
  );
  checkEqual(
    await page.locator("#final td.ahead").count(),
    0,
    "nothing is marked against missing figures",
  );
  check(!(await page.locator("#walk-a .cut").isVisible()), "no cut notice for a whole log");
  await page.locator("#pick-b").selectOption("z");
  check(await page.locator("#walk-b .cut").isVisible(), "a cut log says so");
  checkEqual(
    await page.locator("#walk-b .outcome").textContent(),
    "outcome: move-limit",
    "an outcome without a text of its own",
  );
  check(
    (await page.locator("#walk-b .cut").textContent()).includes("250000"),
    "the cut notice gives the requests made",
  );
  checkEqual(errors, [], "no script error with unusual walks");
  await page.close();
}

// ---- Names every object of a script has, and runs of refused requests ----

async function namesAndRuns(browser, pageText) {
  const room = Array.from({ length: numrows }, () => ".".repeat(numcols));
  const columns = ["rank", "name", "status", "rooms", "meanScore", "meanEfficiency", "notOk"];
  const submission = (name, rank, built) => ({
    name,
    status: built ? "ok" : "did-not-build",
    row: [String(rank), name, built ? "ok" : "did-not-build", "1", "0.00", "50.00", "0"],
    replay: null,
    buildLog: null,
  });
  const walk = (moves, movesRequested, totalMoves) => ({
    moves,
    movesRequested,
    movesCut: false,
    outcome: "ok",
    figures: {
      garbageSweptUp: totalMoves,
      garbageMissed: 400 - totalMoves,
      obstaclesMissing: 0,
      totalMoves,
      efficiency: 100,
      score: 0,
    },
  });
  // (-1,0) refused 1000 times; (0,0) allowed; (5,5) refused, then 6 more of
  // several squares; down-right to (1,1).
  const runs = walk("b*1000e(5,5)+7i", 1009, 2);
  const data = {
    numbering: "seeds",
    settings: { rooms: 1, firstSeed: 7, timeLimit: 10, memoryLimit: 512, maxMoves: 1000000 },
    columns,
    submissions: [
      submission("__proto__", 1, true),
      submission("toString", 2, true),
      submission("hasOwnProperty", 3, true),
      submission("constructor", 4, false),
    ],
    rooms: [{ number: 7, room, start: [0, 0] }],
    // Built as a JSON object is read, so that "__proto__" is a name of its own.
    walks: Object.fromEntries([
      ["__proto__", [walk("ii", 2, 2)]],
      ["toString", [runs]],
      ["hasOwnProperty", [walk("ei", 2, 2)]],
    ]),
  };
  const pagePath = join(scratch, "names.html");
  writeFileSync(pagePath, withPageData(pageText, dataOpen, data));
  const { page, errors } = await openPage(browser, pagePath);
  const rowOf = (name) =>
    page.locator("#leaderboard-body tr").nth(data.submissions.findIndex((s) => s.name === name));
  for (const { name } of data.submissions) {
    await rowOf(name).locator("td").first().click();
    const picks = rowOf(name).locator("button");
    checkEqual(
      await picks.count(),
      name === "constructor" ? 0 : 2,
      name + ": picked only when it has walks",
    );
    if (name === "constructor") continue;
    await picks.first().click();
    checkEqual(
      (await page.locator(".walk-name").allTextContents())[0],
      name,
      name + ": chosen as A",
    );
  }
  checkEqual(
    await page.locator("#pick-a option").allTextContents(),
    ["1. __proto__", "2. toString", "3. hasOwnProperty"],
    "every submission with walks can be picked, and only those",
  );

  // The walk with runs, stepped: a run is one step and counts all its requests.
  await page.locator("#pick-a").selectOption("toString");
  await page.locator("#pick-b").selectOption("__proto__");
  await page.locator("#step-line").click();
  const seen = [];
  for (let k = 1; k <= 4; k++) {
    await page.keyboard.press("ArrowRight");
    seen.push(await shownFigures(page, "now", "a", ["moves", "refused"]));
  }
  checkEqual(
    seen.map((f) => [f.moves, f.refused]),
    [
      [0, 1000],
      [1, 1000],
      [1, 1007],
      [2, 1007],
    ],
    "a run of refused requests is one step with its count",
  );
  checkEqual(await page.locator("#steps").textContent(), "4", "the steps are the walk's entries");
  checkEqual(errors, [], "no script error with names every object has");
}

// ---- Copies: the graded class's, then a source copy added to its data ----

async function copies(browser, pageText, data) {
  const flagged = data.submissions
    .filter((submission) => submission.row[data.columns.indexOf("flagged")] !== "")
    .map((submission) => submission.name);
  check(flagged.length > 0, "the class has a flagged row");
  checkEqual(
    data.copies.map((copy) => copy.name),
    flagged,
    "the page's copies are the rows flagged, in rank order",
  );
  const [walker] = data.copies;
  const text = 'int main() { return 0; } // </script><b id="injected">not bold</b>';
  const withSources = {
    ...data,
    copies: [
      ...data.copies,
      {
        name: walker.name,
        flagged: "source and walk",
        sourceTwin: "reference",
        sourceShare: "97",
        walkTwin: walker.walkTwin,
        walkRooms: walker.walkRooms,
      },
    ],
    sources: [
      { name: walker.name, text, cut: false },
      { name: "reference", text: "void sweepGrid() {}\n", cut: true },
    ],
  };
  const pagePath = join(scratch, "copies.html");
  writeFileSync(pagePath, withPageData(pageText, dataOpen, withSources));
  const { page, errors } = await openPage(browser, pagePath);
  check(await page.locator("#copies").isVisible(), "the copies are shown");
  const items = page.locator("#copies-list li");
  checkEqual(await items.count(), withSources.copies.length, "one line per flagged row");
  const last = items.nth(withSources.copies.length - 1);
  check(
    (await last.textContent()).includes("97% of its source is in reference's"),
    "a source twin's share is said",
    await last.textContent(),
  );
  check(!(await page.locator("#sources").isVisible()), "no source shown before one is asked");
  await last.locator("button.show-sources").click();
  checkEqual(
    await page.locator("#source-a pre").textContent(),
    text,
    "the copy's source is shown as text, markup and all",
  );
  checkEqual(await page.locator("#injected").count(), 0, "nothing of a source becomes markup");
  checkEqual(
    await page.locator("#source-b .source-name").textContent(),
    "reference",
    "its twin's source beside it",
  );
  check(await page.locator("#source-b .cut").isVisible(), "a cut source says so");
  await last.locator("button.show-walks").click();
  checkEqual(
    [await page.locator("#pick-a").inputValue(), await page.locator("#pick-b").inputValue()],
    [walker.name, walker.walkTwin],
    "the walk twins side by side",
  );
  checkEqual(errors, [], "no script error with copies");
  await page.close();
}

await runInBrowser(async (browser) => {
  const { data } = readPageData(join(folder, "leaderboard.html"), dataOpen);
  const [header, ...rows] = parseCsv(readFileSync(join(folder, "leaderboard.csv"), "utf8"));
  checkEqual(data.columns, header, "the JSON's columns are leaderboard.csv's header");
  checkEqual(
    data.columns.slice(0, 7),
    ["rank", "name", "status", "rooms", "meanScore", "meanEfficiency", "notOk"],
    "the first columns",
  );
  checkEqual(
    data.submissions.map((s) => s.row),
    rows,
    "each submission's row is its leaderboard.csv line",
  );
  const { page, errors } = await openPage(browser, join(folder, "leaderboard.html"));
  await checkTable(page, data, rows);
  await sideBySide(page, data);
  checkEqual(errors, [], "no script error and no network request");
  await page.close();
  await checkLayout(browser, data);
  await unusualWalks(browser, readFileSync(join(folder, "leaderboard.html"), "utf8"));
  await namesAndRuns(browser, readFileSync(join(folder, "leaderboard.html"), "utf8"));
  await copies(browser, readFileSync(join(folder, "leaderboard.html"), "utf8"), data);
});
