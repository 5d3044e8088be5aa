// What a phone downloads and what it does before it sees the game. The download (every file of the site,
// gzip-compressed as a server would send it) must stay within 500 KB; the work before the first frame is
// counted.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { gzipSync } from "node:zlib";

import * as h from "./harness.mjs";

const kBudget = 500 * 1024;
let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

const gz = (bytes) => gzipSync(bytes, { level: 9 }).length;
const kb = (n) => (n / 1024).toFixed(1) + " KB";

test("the whole download is at most 500 KB gzip-compressed", async () => {
  const site = h.siteDir();
  // The .gz and .br copies are the same files compressed: a browser downloads one of each.
  const files = readdirSync(site).filter((f) => statSync(join(site, f)).isFile() && !/\.(gz|br|stamp)$/.test(f));
  let total = 0;
  const rows = [];
  for (const f of files.sort()) {
    const bytes = readFileSync(join(site, f));
    total += gz(bytes);
    rows.push(`  ${f.padEnd(24)} ${kb(bytes.length).padStart(10)} ${kb(gz(bytes)).padStart(10)} gzip`);
  }
  console.log(`site ${site}:\n${rows.join("\n")}\n  total ${kb(total)} gzip`);
  assert.ok(total <= kBudget, `the site is ${kb(total)} gzip-compressed, over 500 KB`);

  // What the page really fetches: each file once, and nothing from anywhere else.
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  try {
    const fetched = [];
    page.on("response", async (r) => fetched.push(r));
    await page.goto(h.gameUrl());
    await h.waitReady(page);
    await page.waitForLoadState("networkidle"); // anything fetched late is in the list too
    const origin = new URL(h.gameUrl()).origin;
    const names = fetched.map((r) => new URL(r.url()).pathname);
    assert.ok(fetched.every((r) => new URL(r.url()).origin === origin), "everything comes from the game's server");
    assert.equal(new Set(names).size, names.length, `no file is fetched twice: ${names.join(", ")}`);
    let sent = 0;
    for (const r of fetched) sent += gz(await r.body());
    console.log(`  the page fetched ${names.join(", ")}: ${kb(sent)} gzip`);
    assert.ok(sent <= kBudget);
  } finally {
    await context.close();
  }
});

// The time to the first frame is measured by bench/web_first_frame.mjs; what is checked here is the work done
// before it, counted: the first frame makes the distance fields of the glyphs it draws and no others, renders
// no sound and reads only the levels it shows; all follow in the frames after it.
test("before its first frame the page does only what that frame needs", async () => {
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  try {
    await page.goto(h.gameUrl());
    await h.waitReady(page);
    const startup = () => page.evaluate(() => JSON.parse(Module.ccall("roadlink_startup", "string", [], [])));
    const first = await startup();
    console.log(`  at the first frame: ${JSON.stringify(first)}`);
    assert.ok(first.glyphsToBake > 100, `both faces have their glyphs (${first.glyphsToBake})`);
    assert.ok(first.glyphsAtFirstFrame > 0, "the first screen's text is drawn");
    assert.ok(
      first.glyphsAtFirstFrame <= first.glyphsToBake / 4,
      `${first.glyphsAtFirstFrame} of ${first.glyphsToBake} glyphs were made before the first frame`,
    );
    assert.equal(first.soundsAtFirstFrame, 0, "no sound is rendered before the first frame");
    const later = first.levelsLaterAtFirstFrame;
    assert.ok(later > 30, `only the first screen's levels are read before it (${later} read later)`);
    await page.waitForFunction(
      () => {
        const s = JSON.parse(Module.ccall("roadlink_startup", "string", [], []));
        return s.sounds > 0 && s.glyphsBaked === s.glyphsToBake && s.levelsLater === 0;
      },
      null,
      { polling: 100, timeout: 60000 },
    );
  } finally {
    await context.close();
  }
});

// The page makes the WebGL context while the game's files download, so the game's own request must get that
// same context: asked for with the same attributes, on a canvas already at the size the game gives it (a
// resize would make the drawing buffer again). Recorded in the page: every getContext and every size set.
test("the page's early WebGL context is the one the game asks for, at the game's size", async () => {
  const kAttributes = ["alpha", "antialias", "depth", "failIfMajorPerformanceCaveat", "powerPreference"];
  kAttributes.push("premultipliedAlpha", "preserveDrawingBuffer", "stencil");
  const record = (names) => {
    window.__canvasLog = [];
    const log = (what) => window.__canvasLog.push({ t: performance.now(), ...what });
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes = {}) {
      const asked = {};
      for (const n of names) asked[n] = attributes[n];
      log({ getContext: String(type), asked: JSON.stringify(asked) });
      return getContext.call(this, type, attributes);
    };
    for (const side of ["width", "height"]) {
      const d = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
      Object.defineProperty(HTMLCanvasElement.prototype, side, {
        get: d.get,
        set(v) {
          log({ set: side, value: v });
          d.set.call(this, v);
        },
      });
    }
  };
  for (const { query, width } of [
    { query: "", width: 390 * 2 }, // drawn at most at ratio 2 by default
    { query: "?ratio=3", width: 390 * 3 },
  ]) {
    const context = await browser.newContext(h.phone);
    await context.addInitScript(record, kAttributes);
    const page = await context.newPage();
    try {
      await page.goto(h.gameUrl() + query);
      await h.waitReady(page);
      const { calls, main, first, size } = await page.evaluate(() => ({
        calls: window.__canvasLog,
        main: performance.getEntriesByName("roadlink:main")[0].startTime,
        first: performance.getEntriesByName("roadlink:first-frame")[0].startTime,
        size: [document.getElementById("canvas").width, document.getElementById("canvas").height],
      }));
      const contexts = calls.filter((c) => c.getContext);
      assert.ok(contexts.length >= 2, `${query}: the page and the game both ask (${JSON.stringify(contexts)})`);
      assert.ok(contexts[0].t < main, `${query}: the page asks before the game starts`);
      assert.ok(contexts.every((c) => c.getContext === "webgl"), `${query}: ${JSON.stringify(contexts)}`);
      assert.ok(
        contexts.every((c) => c.asked === contexts[0].asked),
        `${query}: the same attributes: ${contexts.map((c) => c.asked).join(" / ")}`,
      );
      assert.equal(size[0], width, `${query}: the canvas's width`);
      const resized = calls.filter((c) => c.set && c.t > main && c.t < first);
      assert.deepEqual(resized, [], `${query}: the game found the canvas at its size`);
    } finally {
      await context.close();
    }
  }
});
