// Content that the page downloads but cannot use: the game stops before its first frame (for a level other than
// the first screen's: in the frame after it, before any input reaches the game) with the loader's one-line
// message (file, place, what was expected) on the page, as the native programs print it, and nothing throws
// past the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { crc32 } from "node:zlib";
import { after, before, test } from "node:test";

import * as h from "./harness.mjs";

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

// The shipped content package and where a file's bytes sit in it, from the package's own index (engine/Files.h:
// "RLPK", version, size, CRC-32, count; per file its size, name length and name; then the bytes in that order).
function packageData() {
  return Buffer.from(readFileSync(join(h.siteDir(), "roadlink.data")));
}
function packagedFile(data, name) {
  const count = data.readUInt32LE(16);
  let at = 20;
  const files = [];
  for (let i = 0; i < count; i++) {
    const size = data.readUInt32LE(at);
    const length = data.readUInt16LE(at + 4);
    files.push({ name: "/content/" + data.toString("utf8", at + 6, at + 6 + length), size });
    at += 6 + length;
  }
  for (const f of files) {
    if (f.name === name) return { start: at, size: f.size };
    at += f.size;
  }
  assert.fail(`roadlink.data holds ${name}`);
}

// A copy of roadlink.data with `text` written over the file's bytes, `offset` bytes after the first place of
// `after` in it; its CRC-32 made again, so that it reads as a package made from the broken file.
function patchedData(name, marker, offset, text) {
  const data = packageData();
  const file = packagedFile(data, name);
  const at = data.subarray(file.start, file.start + file.size).indexOf(marker);
  assert.ok(at >= 0, `${name} holds ${marker}`);
  data.write(text, file.start + at + offset, "latin1");
  data.writeUInt32LE(crc32(data.subarray(16)), 12);
  return data;
}

// Each case changes bytes of one shipped file in place (`at` bytes after the first `find` in it) and names
// the message expected; the last ones break the package itself.
const cases = [
  {
    what: "a scene file that is not JSON",
    file: "/content/scene.json",
    find: "{",
    at: 0,
    patch: "#",
    message: /^The game could not start: \/content\/scene\.json: expected JSON, found an error at line 1, column 1: /,
  },
  {
    what: "a car colour that is not one",
    file: "/content/car_types.json",
    find: '"#d8433b"',
    at: 1,
    patch: "x",
    message: /^The game could not start: \/content\/car_types\.json: red\.color: expected .*, found "xd8433b"$/,
  },
  {
    what: "a building type out of range",
    file: "/content/building_types.json",
    find: '"width": ',
    at: 9,
    patch: "0",
    message:
      /^The game could not start: \/content\/building_types\.json: \[0\]\.width: expected an integer from 1 to \d+, found 0$/,
  },
  {
    // Read in the frame after the first (only the first screen's level is read before it), before any input
    // reaches the game.
    what: "a level that the first screen does not play, not JSON",
    file: "/content/levels/05.json",
    find: "{",
    at: 0,
    patch: "#",
    message:
      /^The game could not start: \/content\/levels\/05\.json: expected JSON, found an error at line 1, column 1: /,
    afterFirstFrame: true,
  },
  {
    what: "a package cut short",
    body: () => packageData().subarray(0, 5000),
    message:
      /^The game could not start: roadlink\.data: expected \d+ bytes, found 5000 \(the download was cut short\)\. Reload the page to try again\.$/,
  },
  {
    what: "a package with a damaged byte",
    body: () => {
      const data = packageData();
      data[data.length - 100] ^= 0x20;
      return data;
    },
    message: /^The game could not start: roadlink\.data: expected the bytes it was made with, found damaged ones/,
  },
  {
    what: "a page served in place of the package",
    body: () => Buffer.from("<!doctype html><title>Sign in</title>"),
    message: /^The game could not start: roadlink\.data: expected a content package \(beginning "RLPK"\), found 37 bytes/,
  },
];

for (const c of cases) {
  test(`${c.what} stops the start with the loader's message`, async () => {
    const body = c.body ? c.body() : patchedData(c.file, c.find, c.at, c.patch);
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
