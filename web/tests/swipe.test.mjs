// Fast swipes with a finger on a phone: a few touch moves, two or three cells apart, sent at once through the
// DevTools protocol, so that the game sees the finger jump between its polls (and, where the browser
// coalesces moves, the positions in between). Straight six-cell swipes in the board's nearest and farthest
// rows lay all seven cells, joined in order; the same swipes in the other mode take them up again; and an
// L-shaped swipe follows its corner.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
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

// The level of levels/13.json (a 9 x 12 board with 22 road pieces) has free cells along its first and last
// rows; it is found by its file, whatever its place in the pool.
const kSwipeLevel =
  JSON.parse(readFileSync(join(h.root, "content", "pool.json"), "utf8")).levels.indexOf("levels/13.json") + 1;
const seedSwipeLevel = async (page) => {
  await page.addInitScript((level) => {
    if (!sessionStorage.getItem("seeded")) {
      localStorage.setItem("roadlink.prefs", JSON.stringify({ Level: level, Tutorial: 1 }));
      sessionStorage.setItem("seeded", "1");
    }
  }, kSwipeLevel);
};

// Down at the first cell, `moves` touch moves along the cells' centres, up at the last: all sent at once (the
// protocol keeps their order), so that the page receives them within a frame or two.
async function fastSwipe(cdp, page, cells, moves = 3) {
  const pts = [];
  for (const c of cells) pts.push(await h.cellPoint(page, c));
  const touch = (type, p) =>
    cdp.send("Input.dispatchTouchEvent", { type, touchPoints: p ? [{ id: 1, x: p.x, y: p.y }] : [] });
  const sent = [touch("touchStart", pts[0])];
  const per = Math.max(1, Math.round(moves / (pts.length - 1)));
  for (let i = 1; i < pts.length; i++)
    for (let k = 1; k <= per; k++) {
      const a = pts[i - 1];
      const b = pts[i];
      sent.push(touch("touchMove", { x: a.x + ((b.x - a.x) * k) / per, y: a.y + ((b.y - a.y) * k) / per }));
    }
  sent.push(touch("touchEnd", null));
  const start = await page.evaluate(() => performance.now());
  await Promise.all(sent);
  const end = await page.evaluate(() => performance.now());
  console.log(`  swipe over ${cells.length - 1} legs, ${sent.length} touch events, in ${(end - start).toFixed(0)} ms`);
  await h.frames(page, 4);
}

const roadAt = (s, x, y) => s.roads.find((r) => r.x === x && r.y === y);

function assertJoinedChain(s, cells) {
  const name = (dx, dy) =>
    ({ "0,1": "Up", "0,-1": "Down", "1,0": "Right", "-1,0": "Left" })[`${dx},${dy}`];
  for (let i = 0; i < cells.length; i++) {
    const [x, y] = cells[i];
    const r = roadAt(s, x, y);
    assert.ok(r, `a road on (${x}, ${y})`);
    const want = [];
    if (i > 0) want.push(name(cells[i - 1][0] - x, cells[i - 1][1] - y));
    if (i + 1 < cells.length) want.push(name(cells[i + 1][0] - x, cells[i + 1][1] - y));
    assert.deepEqual([...r.directions].sort(), want.sort(), `the joins of (${x}, ${y})`);
  }
}

test("fast swipes lay every cell they cross, joined in order, and take them up again", async () => {
  const { context, page, cdp, errors } = await h.openGame(browser, { beforeLoad: seedSwipeLevel });
  try {
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (st) => st.gameState === "Playing" && st.levelNumber === kSwipeLevel, {
      what: "the swipe level to start",
    });
    await h.controlCenter(page, "mode"); // the gameplay panel has come to rest
    const row = (y) => [1, 2, 3, 4, 5, 6, 7].map((x) => [x, y]);
    for (const y of [0, 11]) {
      await fastSwipe(cdp, page, [row(y)[0], row(y)[6]]);
      assertJoinedChain(await h.state(page), row(y));
    }
    writeFileSync(join(h.artifactDir(), "swipe-rows.png"), await page.screenshot());

    // The mode switch, then the same swipes take every piece up again.
    await h.tapControl(page, "mode");
    await h.waitForState(page, (st) => st.mode === "Deconstruction", { what: "Deconstruction mode" });
    for (const y of [0, 11]) await fastSwipe(cdp, page, [row(y)[0], row(y)[6]]);
    let s = await h.state(page);
    assert.equal(s.roads.length, 0, "the fast swipes took up every piece");
    await h.tapControl(page, "mode");
    await h.waitForState(page, (st) => st.mode === "Build", { what: "Build mode" });

    // Along two sides of a rectangle, in one quick movement: the road follows the corner.
    const corner = [[2, 8], [3, 8], [4, 8], [5, 8], [5, 9], [5, 10]];
    await fastSwipe(cdp, page, [corner[0], corner[3], corner[5]], 2);
    s = await h.state(page);
    writeFileSync(join(h.artifactDir(), "swipe-corner.png"), await page.screenshot());
    assertJoinedChain(s, corner);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
