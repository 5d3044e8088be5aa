// What the game tells a phone player: the tutorial's texts in turn, a light buzz for each piece laid and a
// heavy one for a crash (through the browser's vibration call, where the device has one), the routes shown
// as joined, and the failed screen when a building is erased. (The wins and their coins are played by the
// native stories; here nothing waits for a level clock, which software rendering makes slow.)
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

const scene = JSON.parse(readFileSync(join(h.root, "content", "scene.json"), "utf8"));

// Before the page loads: progress in localStorage (first load only), and the vibration call replaced by a
// recorder, or removed (a device without one).
const prepare =
  ({ prefs, vibrate = true }) =>
  async (page) => {
    await page.addInitScript(
      ([items, withVibrate]) => {
        if (items && !sessionStorage.getItem("seeded")) {
          sessionStorage.setItem("seeded", "1");
          localStorage.setItem("roadlink.prefs", items);
        }
        window.buzzes = [];
        if (withVibrate) {
          Object.defineProperty(navigator, "vibrate", {
            configurable: true,
            value: (ms) => {
              window.buzzes.push(ms);
              return true;
            },
          });
        } else {
          delete Navigator.prototype.vibrate;
        }
      },
      [prefs ? JSON.stringify(prefs) : null, vibrate],
    );
  };

const buzzes = (page) => page.evaluate(() => window.buzzes);
const shot = async (page, name) => writeFileSync(join(h.artifactDir(), name), await page.screenshot());

test("the tutorial speaks each step in turn and every piece laid buzzes lightly", async () => {
  const { context, page, cdp, errors } = await h.openGame(browser, { beforeLoad: prepare({}) });
  try {
    const texts = scene.uiController.tutorialTexts;
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (st) => st.texts.tutorialText === texts[0], { what: "the first tutorial text" });
    await h.controlCenter(page, "mode"); // the gameplay panel has slid in
    await shot(page, "feedback-tutorial-1.png");
    const [road, turn] = h.tutorialDrags();
    await h.dragWorld(cdp, page, road);
    let s = await h.waitForState(page, (st) => st.texts.tutorialText === texts[1], {
      what: "the second tutorial text",
    });
    assert.equal((await buzzes(page)).length, s.roads.length, "one buzz per piece laid");
    assert.ok((await buzzes(page)).every((ms) => ms > 0 && ms < 30), "light buzzes");
    await shot(page, "feedback-tutorial-2.png");
    await h.dragWorld(cdp, page, turn);
    await h.waitForState(page, (st) => st.texts.tutorialText === texts[2], { what: "the third tutorial text" });
    await shot(page, "feedback-tutorial-3.png");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("level 1 by touch shows both ends joined; erasing the destination fails it, on a device that cannot vibrate, and Restart plays it again", async () => {
  const { context, page, cdp, errors } = await h.openGame(browser, {
    beforeLoad: prepare({ prefs: { Level: 1, Tutorial: 1 }, vibrate: false }),
  });
  try {
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (st) => st.gameState === "Playing", { what: "the level to start" });
    await h.dragWorld(cdp, page, [
      [2.5, 4.5],
      [6.5, 4.5],
    ]);
    await h.waitForState(page, (st) => st.buildings.every((b) => b.joined), { what: "both ends joined" });
    await shot(page, "feedback-joined.png");
    await h.tapControl(page, "mode");
    await h.waitForState(page, (st) => st.mode === "Deconstruction", { what: "the erase mode" });
    await h.dragWorld(cdp, page, [
      [7.5, 5.5],
      [7.5, 4.5],
    ]);
    let s = await h.waitForState(page, (st) => st.texts.levelEndText === "LEVEL FAILED", { what: "the failure" });
    assert.equal(s.buildings.length, 1);
    await h.controlCenter(page, "restart"); // the failed panel has slid in
    await shot(page, "feedback-failed.png");
    await h.tapControl(page, "restart");
    s = await h.waitForState(page, (st) => st.gameState === "TapToPlay" && st.buildings.length === 2, {
      what: "the same level again",
    });
    assert.equal(s.levelNumber, 1);
    assert.equal(s.prefs.Level, 1);
    assert.deepEqual(errors, [], "no vibration call, no error");
  } finally {
    await context.close();
  }
});

test("a crash buzzes heavily and reads on the board", async () => {
  // The level of levels/09.json, with both routes on one row: the cars meet head on.
  const pool = JSON.parse(readFileSync(join(h.root, "content", "pool.json"), "utf8"));
  const level = pool.levels.indexOf("levels/09.json") + 1;
  assert.ok(level > 0, "levels/09.json is in the pool");
  const { context, page, cdp, errors } = await h.openGame(browser, {
    beforeLoad: prepare({ prefs: { Level: level, Tutorial: 1 } }),
  });
  try {
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (st) => st.gameState === "Playing", { what: "the level to start" });
    for (const drag of [
      [
        [1.5, 5.5],
        [2.5, 4.5],
      ],
      [
        [2.5, 4.5],
        [5.5, 4.5],
      ],
      [
        [6.5, 5.5],
        [5.5, 4.5],
      ],
      [
        [5.5, 5.5],
        [4.5, 4.5],
      ],
      [
        [2.5, 5.5],
        [3.5, 4.5],
      ],
    ])
      await h.dragWorld(cdp, page, drag);
    await h.waitForState(page, (st) => st.cars.some((c) => c.crashed), { timeout: 120000, what: "a crash" });
    await shot(page, "feedback-crash.png");
    const heavy = (await buzzes(page)).filter((ms) => ms >= 50);
    assert.ok(heavy.length >= 1, `a heavy buzz for the crash (${JSON.stringify(await buzzes(page))})`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
