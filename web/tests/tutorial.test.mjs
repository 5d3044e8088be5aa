// A first visit on a phone: the tutorial, played with a finger from the tap to play to Continue, and the
// progress it leaves in the browser.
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

const cells = (buildings) => buildings.map((b) => [b.x, b.y]).sort();

test("the tutorial is won by touch and Continue brings the first level, which a reload keeps", async () => {
  const { context, page, cdp, console: messages, errors } = await h.openGame(browser);
  try {
    const plan = h.tutorialPlan();
    let s = await h.state(page);
    assert.equal(s.gameState, "TapToPlay");
    assert.equal(s.prefs.Tutorial, undefined, "a fresh browser has not done the tutorial");
    s = await h.waitForState(
      page,
      (st) => JSON.stringify(cells(st.buildings)) === JSON.stringify([plan.source, plan.target].sort()),
      { what: "the tutorial's buildings" },
    );

    await h.tapControl(page, "tap-to-play");
    s = await h.waitForState(page, (st) => st.gameState === "Playing", { what: "the level to start" });
    const budget = s.numberOfRoad;
    assert.ok(budget >= plan.route.length, `a road budget for the route (${budget})`);

    for (const drag of h.tutorialDrags()) await h.dragWorld(cdp, page, drag);
    s = await h.state(page);
    const roadCells = s.roads.map((r) => [r.x, r.y]).sort();
    assert.deepEqual(roadCells, [...plan.route].sort(), "the finger laid road on exactly the route's cells");
    assert.equal(s.numberOfRoad, budget - plan.route.length, "each piece came from the budget");
    const target = s.buildings.find((b) => b.x === plan.target[0] && b.y === plan.target[1]);
    assert.equal(target.roadDirection, "Down", "the drag from the target turned its exit toward the road");

    // The board as the player sees it, with the road on it.
    const board = await page.screenshot();
    writeFileSync(join(h.artifactDir(), "tutorial-road.png"), board);
    const colours = await h.colourStats(context, board);
    assert.ok(colours.distinct >= 6, `the board shows several colours (${colours.distinct})`);
    assert.ok(colours.commonest < 0.8, `no single colour fills the screen (${colours.commonest.toFixed(2)})`);

    s = await h.waitForState(page, (st) => st.texts.levelEndText === "LEVEL SUCCEED", {
      timeout: 300000, // software rendering of a phone-sized screen can run at a few frames a second
      what: "LEVEL SUCCEED",
    });
    assert.equal(s.gameState, "Finished");
    await page.waitForTimeout(800); // the end panel slides in
    writeFileSync(join(h.artifactDir(), "tutorial-won.png"), await page.screenshot());

    const analytics = (await page.evaluate(() => localStorage.getItem("roadlink.analytics")))
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    assert.deepEqual(
      analytics.map((a) => a.call),
      ["level-started", "level-finished"],
      "the analytics log in localStorage",
    );
    assert.equal(analytics[1].completed, true);
    const quiet = messages.filter((m) => !["warning", "error"].includes(m.type)).map((m) => m.text);
    assert.deepEqual(quiet, [], "a played level writes nothing below warning level to the console");

    await h.tapControl(page, "continue");
    const pool = JSON.parse(readFileSync(join(h.root, "content", "pool.json"), "utf8"));
    const first = JSON.parse(readFileSync(join(h.root, "content", pool.levels[0]), "utf8"));
    const firstCells = JSON.stringify(
      first.content.buildings.map((b) => [Math.floor(b.position[0]), Math.floor(b.position[2])]).sort(),
    );
    // Buildings take their cells a moment after the scene loads.
    const onFirstLevel = (st) => JSON.stringify(cells(st.buildings)) === firstCells;
    const next = (st) => st.prefs.Tutorial === 1 && st.gameState === "TapToPlay" && onFirstLevel(st);
    s = await h.waitForState(page, next, { what: "the first level's buildings after Continue" });
    assert.equal(s.levelNumber, 1);
    assert.deepEqual(s.roads, [], "the new level starts without roads");
    writeFileSync(join(h.artifactDir(), "level-1.png"), await page.screenshot());

    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("roadlink.prefs")));
    assert.equal(stored.Tutorial, 1, "the tutorial flag is in localStorage");

    await page.reload();
    await h.waitReady(page);
    s = await h.waitForState(page, onFirstLevel, {
      what: "the first level, not the tutorial, after a reload",
    });
    assert.equal(s.prefs.Tutorial, 1, "the progress survives a reload");
    assert.deepEqual(errors, [], "no page errors");
  } finally {
    await context.close();
  }
});
