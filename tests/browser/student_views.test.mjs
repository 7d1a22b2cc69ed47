// What vacuum-grade gives the students, in a real browser: each page of
// DIR/students/ and the views published into HIDDEN/ and PRACTICE/. Opens
// each from disk in headless Chromium and drives it as a person would:
// reads a student's figures, chooses a worst room and sees both replays go
// to it, and checks that no other submission's name is shown anywhere on
// it, frames included (SCREENSHOT.png receives the worst rooms of crashy.html);
// sorts the published table, finds no seed on the
// hidden view and follows a name to its replay page on the practice view.
//
//   node student_views.test.mjs DIR HIDDEN PRACTICE FIRST_SEED SCREENSHOT.png
//
// DIR is a folder that vacuum-grade wrote, HIDDEN and PRACTICE what its
// --publish wrote without and with --practice, FIRST_SEED its first seed.
// Exits 0 when every check passes, 1 when one fails, 77 when Chromium or
// playwright-core is missing.

import { readdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import {
  check,
  checkEqual,
  csvRecords,
  openPage,
  readPageData,
  runInBrowser,
  setUp,
} from "./harness.mjs";

const [folderArgument, hiddenArgument, practiceArgument, firstSeed, screenshotPath] =
  process.argv.slice(2);
if (!screenshotPath) {
  console.error("usage: node student_views.test.mjs DIR HIDDEN PRACTICE FIRST_SEED SCREENSHOT.png");
  process.exit(2);
}
const folder = resolve(folderArgument);
await setUp("student-views-test-");

const studentOpen = '<script type="application/json" id="vacuum-student">';
const grades = csvRecords(readFileSync(join(folder, "grades.csv"), "utf8"));
const names = grades.map((row) => row.name);
const unbuilt = grades.filter((row) => row.built === "no").map((row) => row.name);

// Everything a person sees on the page, its frames' pages included.
async function shownText(page) {
  const texts = [];
  for (const frame of page.frames())
    texts.push(await frame.evaluate(() => document.body.innerText));
  return texts.join("\n");
}

async function checkStudentPage(browser, file, screenshot) {
  const path = join(folder, "students", file);
  const { data } = readPageData(path, studentOpen);
  const { page, errors } = await openPage(browser, path, { width: 1600, height: 1000 });
  await page.waitForLoadState("load");
  checkEqual(await page.title(), "vacuum-grade: " + data.name, file + ": titled with its name");
  check(names.includes(data.name), file + ": a student of grades.csv", data.name);
  const standing = await page.textContent("#standing");
  check(
    standing.startsWith("Rank " + data.rank + " of " + (names.length + 1) + ": "),
    file + ": its rank, among the students and the reference",
    standing,
  );
  const figures = await page.$$eval("#figures tbody tr", (rows) =>
    rows.map((row) => [...row.cells].map((cell) => cell.textContent)),
  );
  checkEqual(figures.length, data.figures.length, file + ": a line per figure");
  check(
    figures.every((row) => row[3] !== "\u2014"),
    file + ": every figure says what it means",
  );
  if (data.worst.length > 0) {
    const frames = page.frames().filter((frame) => frame !== page.mainFrame());
    checkEqual(frames.length, 2, file + ": two replays side by side");
    for (const frame of frames) {
      await frame.waitForSelector("#rooms-body tr[data-index]");
      checkEqual(
        await frame.$$eval("#rooms-body tr[data-index]", (rows) => rows.length),
        data.worst.length,
        file + ": each replay holds the worst rooms",
      );
    }
    const chosen = Math.min(2, data.worst.length - 1);
    await page.click('#worst tbody tr[data-index="' + chosen + '"]');
    for (const frame of frames) {
      checkEqual(
        await frame.textContent("#room-title"),
        "seed " + data.worst[chosen].number,
        file + ": choosing a worst room replays it in both frames",
      );
    }
    if (data.worst[chosen].outcome !== "ok") {
      const outcome = await frames[0].textContent("#outcome");
      check(
        outcome.includes(data.worst[chosen].detail),
        file + ": the crash's text beside its walk",
        outcome,
      );
    }
  }
  const text = await shownText(page);
  for (const other of names) {
    if (other !== data.name)
      check(!text.includes(other), file + ": shows nothing of " + other);
  }
  if (screenshot) await page.locator("#worst-rooms").screenshot({ path: screenshotPath });
  checkEqual(errors, [], file + ": no script error and no request off the disk");
  await page.close();
}

async function checkPublished(browser, publishedFolder, practice) {
  const what = practice ? "practice view" : "hidden view";
  const { page, errors } = await openPage(browser, join(resolve(publishedFolder), "index.html"), {
    width: 1400,
    height: 900,
  });
  const heads = await page.$$eval("#board-head th", (cells) =>
    cells.map((cell) => cell.textContent),
  );
  for (const column of ["rank", "name", "meanScore", "rankLow", "vsNext"])
    check(heads.includes(column), what + ": shows " + column);
  for (const column of ["twin", "sourceTwin", "sourceShare", "flagged", "firstError"])
    check(!heads.includes(column), what + ": leaves out " + column);
  const legend = await page.$$eval("#legend li", (items) => items.length);
  checkEqual(legend, heads.length, what + ": a meaning for every column");
  const nameColumn = heads.indexOf("name") + 1;
  const shownNames = () =>
    page.$$eval("#board-body tr td:nth-child(" + nameColumn + ")", (cells) =>
      cells.map((cell) => cell.textContent),
    );
  checkEqual(
    (await shownNames()).length,
    names.length + 1,
    what + ": every row, the reference's too",
  );
  const failed = await page.$$eval(
    "#board-body tr.failed td:nth-child(" + nameColumn + ")",
    (cells) => cells.map((cell) => cell.textContent),
  );
  checkEqual(failed, unbuilt, what + ": the rows that did not build marked, and only those");
  // Sorting by name.
  await page.click("#board-head th:nth-child(" + nameColumn + ") button");
  const sorted = await shownNames();
  const byName = [...sorted].sort((a, b) => a.localeCompare(b, "en", { numeric: true }));
  checkEqual(sorted, byName, what + ": sorts by name");
  // Sorting by the mean score, then the other way round: the rows that did
  // not build, whose score is empty, stay last either way.
  const scoreHead = "#board-head th:nth-child(" + (heads.indexOf("meanScore") + 1) + ") button";
  for (const order of ["ascending", "descending"]) {
    await page.click(scoreHead);
    const shown = await shownNames();
    checkEqual(
      shown.slice(-unbuilt.length).sort(),
      [...unbuilt].sort(),
      what + ": the rows that did not build last, sorted " + order,
    );
  }
  const text = await page.evaluate(() => document.body.innerText);
  check(text.includes(firstSeed) === practice, what + ": seeds shown only for practice rooms");
  const links = await page.$$eval("#board-body a", (anchors) =>
    anchors.map((a) => a.getAttribute("href")),
  );
  if (!practice) {
    checkEqual(links, [], what + ": no replay linked");
  } else {
    check(links.length >= 1, what + ": names link to replay pages");
    await page.click("#board-body a >> nth=0");
    await page.waitForSelector("#rooms-body tr[data-index]");
    check(page.url().includes("/replays/"), what + ": a name opens its replay page", page.url());
  }
  checkEqual(errors, [], what + ": no script error and no request off the disk");
  await page.close();
}

await runInBrowser(async (browser) => {
  const pages = readdirSync(join(folder, "students")).filter((file) => file.endsWith(".html"));
  checkEqual(pages.length, names.length, "a page per student");
  for (const file of pages.sort())
    await checkStudentPage(browser, file, file === "crashy.html");
  await checkPublished(browser, hiddenArgument, false);
  await checkPublished(browser, practiceArgument, true);
});
