// Content that the page downloads but cannot use: the game stops before its first frame (for a level other than
// the first screen's: in the frame after it, before any input reaches the game) with the loader's one-line
// message (file, place, what was expected) on the page, as the native programs print it, and nothing throws
// past the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";

import * as h from "./harness.mjs";

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

// Where a packaged file sits in roadlink.data: the package's table in roadlink.js lists its first and
// last byte.
function packagedFile(name) {
  const js = readFileSync(join(h.siteDir(), "roadlink.js"), "utf8");
  const entry = new RegExp(`"?filename"?\\s*:\\s*"${name.replace(/[.]/g, "\\.")}"\\s*,\\s*"?start"?\\s*:\\s*(\\d+)`);
  const m = entry.exec(js);
  assert.ok(m, `roadlink.js lists ${name} in its package`);
  return Number(m[1]);
}

// A copy of roadlink.data with the bytes at `offset` replaced by `text`.
function patchedData(offset, text) {
  const data = Buffer.from(readFileSync(join(h.siteDir(), "roadlink.data")));
  data.write(text, offset, "latin1");
  return data;
}

// Each case changes bytes of one shipped file in place (`at` bytes into it) and names the message expected.
const cases = [
  {
    what: "a scene file that is not JSON",
    file: "/content/scene.json",
    at: 0,
    patch: "#",
    message: /^The game could not start: \/content\/scene\.json: expected JSON, found an error at line 1, column 1: /,
  },
  {
    what: "a car colour that is not one", // {\n  "red": {"color": "#d8433b"} ...
    file: "/content/car_types.json",
    at: 22,
    patch: "x",
    message: /^The game could not start: \/content\/car_types\.json: red\.color: expected .*, found "xd8433b"$/,
  },
  {
    what: "a building type out of range", // [{"name": "House", "width": 1, ...
    file: "/content/building_types.json",
    at: 28,
    patch: "0",
    message:
      /^The game could not start: \/content\/building_types\.json: \[0\]\.width: expected an integer from 1 to \d+, found 0$/,
  },
  {
    // Read in the frame after the first (only the first screen's level is read before it), before any input
    // reaches the game.
    what: "a level that the first screen does not play, not JSON",
    file: "/content/levels/05.json",
    at: 0,
    patch: "#",
    message:
      /^The game could not start: \/content\/levels\/05\.json: expected JSON, found an error at line 1, column 1: /,
    afterFirstFrame: true,
  },
];

for (const c of cases) {
  test(`${c.what} stops the start with the loader's message`, async () => {
    const body = patchedData(packagedFile(c.file) + c.at, c.patch);
    const context = await browser.newContext(h.phone);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    try {
      await page.route("**/roadlink.data", (route) =>
        route.fulfill({ status: 200, body, headers: { "content-type": "application/octet-stream" } }),
      );
      await page.goto(h.gameUrl());
      await page.waitForFunction(() => window.roadlink.failed, null, { timeout: 30000 });
      const shown = await page.evaluate(() => ({
        failed: window.roadlink.failed,
        text: document.getElementById("status").textContent,
        ready: window.roadlink.ready,
      }));
      assert.match(shown.failed, c.message);
      assert.equal(shown.text, shown.failed, "the page shows the message");
      assert.equal(shown.ready, !!c.afterFirstFrame);
      assert.deepEqual(errors, [], "nothing is thrown past the page");
    } finally {
      await context.close();
    }
  });
}
