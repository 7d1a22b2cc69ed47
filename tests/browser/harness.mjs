// What the browser tests share: finding Chromium and playwright-core (or
// skipping with 77 without them), the checks and their count, a temporary
// folder that also takes the browser's own files, opening a page that may
// neither throw nor reach past the disk, and the JSON a page holds.
//
// A test calls setUp() first, then runInBrowser() with its checks; the latter
// prints the count, removes the folder and ends the process.

import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { pathToFileURL } from "node:url";

const skipped = 77;

function skip(reason) {
  console.log("SKIPPED: " + reason);
  process.exit(skipped);
}

// Returns VACUUM_CHROMIUM, or the first Chromium or Chrome on the PATH, or
// null.
function findChromium() {
  const chosen = process.env.VACUUM_CHROMIUM;
  if (chosen) return chosen;
  const names = ["chromium", "chromium-browser", "google-chrome-stable", "google-chrome"];
  for (const place of (process.env.PATH || "").split(delimiter)) {
    for (const name of names) {
      const path = join(place, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// ---- Checks ----

let passed = 0;
let failed = 0;

// Counts the check; prints what failed, with the detail, when the condition
// is false. Returns the condition.
export function check(condition, what, detail = "") {
  if (condition) {
    passed++;
    return true;
  }
  failed++;
  console.log("FAIL: " + what + (detail ? "\n  " + detail : ""));
  return false;
}

// Checks that the two are equal as JSON, printing both when they are not.
export function checkEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  return check(a === e, what, "got      " + a + "\n  expected " + e);
}

// ---- The run ----

let chromium;
let executablePath;
let folder;

// Loads playwright-core and finds Chromium, or exits with 77 (skipped) when
// either is missing or Node.js is older than playwright-core allows; then
// makes a temporary folder named after prefix and returns it. The browser's
// profile and temporary files go into the folder too (TMPDIR), so that
// removing it at the end leaves nothing behind.
export async function setUp(prefix) {
  const major = Number(process.versions.node.split(".")[0]);
  if (major < 18) skip("Node.js 18 or later is needed, and this is " + process.version);
  try {
    ({ chromium } = await import("playwright-core"));
  } catch {
    skip("playwright-core is not installed (run npm ci in tests/browser)");
  }
  executablePath = findChromium();
  if (executablePath === null)
    skip("no Chromium found (set VACUUM_CHROMIUM or put chromium on the PATH)");
  folder = mkdtempSync(join(tmpdir(), prefix));
  process.env.TMPDIR = folder;
  return folder;
}

// Launches headless Chromium and awaits checks(browser); an exception counts
// as a failed check. Then closes the browser, removes the folder, prints the
// count and exits 0 when every check passed, 1 otherwise.
export async function runInBrowser(checks) {
  let browser;
  try {
    browser = await chromium.launch({ executablePath, headless: true });
    await checks(browser);
  } catch (error) {
    check(false, "the test ran to its end", error.stack || String(error));
  } finally {
    if (browser) await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
  console.log(passed + " passed, " + failed + " failed");
  process.exit(failed === 0 ? 0 : 1);
}

// ---- The page ----

// Opens the file pagePath in a new page of the given viewport. Returns the
// page and a list that collects every script error, console error and
// request for anything but a file, which is refused.
export async function openPage(browser, pagePath, viewport) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on("pageerror", (error) => errors.push("page error: " + error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push("console error: " + message.text());
  });
  await page.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith("file:")) return route.continue();
    errors.push("network request: " + url);
    return route.abort();
  });
  await page.goto(pathToFileURL(pagePath).href);
  return { page, errors };
}

// Where the JSON of a page's text stands: the element opened by dataOpen
// and closed by the next </script>.
function dataBounds(pageText, dataOpen) {
  const open = pageText.indexOf(dataOpen);
  const end = pageText.indexOf("</script>", open);
  return { open, start: open + dataOpen.length, end };
}

// Reads the page at pagePath and the JSON of its element opened by
// dataOpen; returns both. Throws when the page holds no such element.
export function readPageData(pagePath, dataOpen) {
  const page = readFileSync(pagePath, "utf8");
  const { open, start, end } = dataBounds(page, dataOpen);
  if (!check(open >= 0 && end > open, "the page holds its data element"))
    throw new Error(pagePath + " holds no " + dataOpen);
  return { page, data: JSON.parse(page.slice(start, end)) };
}

// Returns the page's text with data in place of the JSON of its element
// opened by dataOpen, with every "/" escaped so that no "</script>" can end
// the element early.
export function withPageData(pageText, dataOpen, data) {
  const { start, end } = dataBounds(pageText, dataOpen);
  const json = JSON.stringify(data).replace(/\//g, "\\/");
  return pageText.slice(0, start) + json + pageText.slice(end);
}

// ---- What the programs write ----

// Splits CSV text into rows of fields: fields may be quoted, with "" for a
// quote inside.
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") {
      row.push(field);
      field = "";
    } else if (c === "\n") {
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
    } else if (c !== "\r") field += c;
  }
  if (field !== "" || row.length > 0) rows.push([...row, field]);
  return rows;
}

// Returns the lines of CSV text after its header, each an object from the
// header's names to the line's fields.
export function csvRecords(text) {
  const [header, ...lines] = parseCsv(text);
  return lines.map((line) => Object.fromEntries(line.map((value, i) => [header[i], value])));
}
