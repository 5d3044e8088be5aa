// Progress and the analytics log in the browser's localStorage: stored progress is read at start, a damaged
// value is kept aside and the game starts fresh, and a browser that refuses to store anything still plays.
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

// Puts `items` into localStorage before the page's first load only (later reloads see what the game left).
const seed = (items) => async (page) => {
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem("seeded")) return;
    sessionStorage.setItem("seeded", "1");
    for (const [k, v] of entries) localStorage.setItem(k, v);
  }, Object.entries(items));
};

const warnings = (messages) => messages.filter((m) => m.type === "warning" && m.text.includes("roadlink.prefs"));
const tutorialCells = () => {
  const p = h.tutorialPlan();
  return [p.source, p.target].sort();
};
// Buildings take their cells a moment after the scene loads: tests wait for the cells they expect.
const cells = (s) => s.buildings.map((b) => [b.x, b.y]).sort();
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

test("stored progress is read at start: the stored level is the one shown", async () => {
  const { context, page, console: messages } = await h.openGame(browser, {
    beforeLoad: seed({ "roadlink.prefs": '{"Level": 2, "Tutorial": 1}' }),
  });
  try {
    const pool = JSON.parse(readFileSync(join(h.root, "content", "pool.json"), "utf8"));
    const level = JSON.parse(readFileSync(join(h.root, "content", pool.levels[1]), "utf8"));
    const expected = level.content.buildings.map((b) => [Math.floor(b.position[0]), Math.floor(b.position[2])]);
    const s = await h.waitForState(page, (st) => same(cells(st), expected.sort()), {
      what: "the second level's buildings",
    });
    assert.equal(s.levelNumber, 2);
    assert.deepEqual(warnings(messages), []);
  } finally {
    await context.close();
  }
});

const damaged = [
  ["cut short", '{"Level": 3, "Tutor'],
  ["not JSON", "level three"],
  ["a value that is not an integer", '{"Level": "3"}'],
];
for (const [what, text] of damaged) {
  test(`a damaged value (${what}) is kept aside with one warning and the game starts fresh`, async () => {
    const { context, page, console: messages } = await h.openGame(browser, {
      beforeLoad: seed({ "roadlink.prefs": text }),
    });
    try {
      // A fresh start is the tutorial.
      await h.waitForState(page, (st) => same(cells(st), tutorialCells()), { what: "the tutorial's buildings" });
      assert.equal(await page.evaluate(() => localStorage.getItem("roadlink.prefs.damaged")), text);
      const w = warnings(messages);
      assert.equal(w.length, 1, JSON.stringify(w));
      assert.match(w[0].text, /roadlink\.prefs\.damaged/);
      const now = await page.evaluate(() => localStorage.getItem("roadlink.prefs"));
      if (now !== null) assert.doesNotThrow(() => JSON.parse(now), "what the game stores since is valid JSON");
    } finally {
      await context.close();
    }
  });
}

test("an earlier damaged value is never overwritten: the next one goes to .damaged.1", async () => {
  const { context, page } = await h.openGame(browser, {
    beforeLoad: seed({ "roadlink.prefs": "{oops", "roadlink.prefs.damaged": "{older" }),
  });
  try {
    const stored = await page.evaluate(() => [
      localStorage.getItem("roadlink.prefs.damaged"),
      localStorage.getItem("roadlink.prefs.damaged.1"),
    ]);
    assert.deepEqual(stored, ["{older", "{oops"]);
  } finally {
    await context.close();
  }
});

test("a browser that refuses to store anything still plays, with one warning", async () => {
  const { context, page, console: messages } = await h.openGame(browser, {
    beforeLoad: (p) =>
      p.addInitScript(() => {
        Storage.prototype.setItem = () => {
          throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
        };
      }),
  });
  try {
    await h.tapControl(page, "tap-to-play");
    const s = await h.waitForState(page, (st) => st.gameState === "Playing", { what: "the level to start" });
    assert.ok(Object.keys(s.prefs).length > 0, "the values are kept in memory");
    const refused = messages.filter((m) => m.type === "warning" && /refused/.test(m.text));
    assert.equal(refused.filter((m) => m.text.includes("roadlink.prefs")).length, 1, JSON.stringify(refused));
  } finally {
    await context.close();
  }
});

test("the analytics log keeps its last 100 lines", async () => {
  const old = Array.from({ length: 100 }, (_, i) => `{"call":"old","level":"${i}"}`).join("\n") + "\n";
  const { context, page } = await h.openGame(browser, { beforeLoad: seed({ "roadlink.analytics": old }) });
  try {
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start" });
    const lines = (await page.evaluate(() => localStorage.getItem("roadlink.analytics"))).trim().split("\n");
    assert.equal(lines.length, 100);
    assert.equal(lines[0], '{"call":"old","level":"1"}', "the oldest line went first");
    assert.equal(JSON.parse(lines[99]).call, "level-started");
  } finally {
    await context.close();
  }
});
