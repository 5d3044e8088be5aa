// Sound in the browser: no audio context exists until the player's first tap; the tap starts it and the game
// is heard (sounds are started); a hidden page suspends it and showing the page again resumes it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import * as h from "./harness.mjs";

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

const audio = (page) => page.evaluate(() => window.Module.roadlinkAudio.state());

// Counts the audio contexts the page makes, from before its first script runs.
async function countContexts(page) {
  await page.addInitScript(() => {
    window.__contexts = 0;
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        window.__contexts++;
      }
    };
  });
}

// Plays the page as hidden or shown, as a browser does when the tab goes to the background.
function setHidden(page, hidden) {
  return page.evaluate((value) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => value });
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (value ? "hidden" : "visible") });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

async function waitAudio(page, predicate, what) {
  await page.waitForFunction(
    (src) => {
      const s = window.Module.roadlinkAudio.state();
      return new Function("s", "return " + src)(s);
    },
    predicate,
    { timeout: 10000 },
  ).catch(async () => assert.fail(`${what}; audio: ${JSON.stringify(await audio(page))}`));
}

test("audio starts only with the first tap, and pauses while the page is hidden", async () => {
  const { context, page, cdp, errors } = await h.openGame(browser, { beforeLoad: countContexts });
  try {
    // The game runs its frames, but nothing may sound before a gesture.
    await h.frames(page, 30);
    assert.deepEqual(await audio(page), { context: "none", started: 0 });
    assert.equal(await page.evaluate(() => window.__contexts), 0);

    await h.tapControl(page, "tap-to-play");
    await waitAudio(page, "s.context === 'running' && s.started > 0", "the first tap starts audio and the tap is heard");
    assert.equal(await page.evaluate(() => window.__contexts), 1);

    // Laying the tutorial's road along a swipe is heard, one sound a piece.
    await h.waitForState(page, (s) => s.gameState === "Playing", { what: "playing" });
    await h.controlCenter(page, "mode"); // the gameplay panel has come to rest
    const before = (await audio(page)).started;
    const road = h.tutorialDrags()[0];
    await h.dragWorld(cdp, page, road);
    const laid = (await h.state(page)).roads.length;
    assert.ok(laid > 0, "the swipe laid road");
    assert.ok((await audio(page)).started >= before + laid, `each of the ${laid} pieces laid is heard`);

    await setHidden(page, true);
    await waitAudio(page, "s.context === 'suspended'", "a hidden page suspends audio");
    await setHidden(page, false);
    await waitAudio(page, "s.context === 'running'", "a shown page resumes audio");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
