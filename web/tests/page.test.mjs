// The page as a phone shows it: full screen without scrolling or zoom, a canvas at the device's pixel
// density that follows turns of the phone, the loading indicator, the message when the game cannot load, and
// the pointer: the first finger only, or the mouse on a desktop.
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

const statusHidden = (page) => page.evaluate(() => document.getElementById("status").classList.contains("hidden"));
const canvasSize = (page) =>
  page.evaluate(() => {
    const c = document.getElementById("canvas");
    return { w: c.width, h: c.height, cssW: innerWidth, cssH: innerHeight, dpr: devicePixelRatio };
  });

test("the page fills the phone's screen and neither scrolls nor zooms", async () => {
  const { context, page, cdp } = await h.openGame(browser);
  try {
    const viewport = await page.evaluate(() => document.querySelector('meta[name="viewport"]').content);
    for (const part of ["width=device-width", "user-scalable=no", "maximum-scale=1"])
      assert.ok(viewport.includes(part), `meta viewport has ${part}: ${viewport}`);
    const styles = await page.evaluate(() => {
      const b = getComputedStyle(document.body);
      const c = getComputedStyle(document.getElementById("canvas"));
      return {
        bodyTouch: b.touchAction,
        canvasTouch: c.touchAction,
        overscroll: b.overscrollBehaviorY,
        overflow: b.overflow,
      };
    });
    assert.deepEqual(styles, {
      bodyTouch: "none",
      canvasTouch: "none",
      overscroll: "none",
      overflow: "hidden",
    });

    const size = await canvasSize(page);
    assert.equal(size.dpr, 3);
    // A ratio-3 phone is drawn at ratio 2 (the render resolution's cap); the UI is laid out for those pixels.
    assert.deepEqual([size.w, size.h], [390 * 2, 844 * 2], "drawable pixels = CSS size x min(devicePixelRatio, 2)");
    assert.equal(await statusHidden(page), true, "the loading indicator is gone once the game shows");

    // A long upward swipe (before the level starts, so it lays no road) and a pinch move nothing.
    await h.touchDrag(cdp, page, [{ x: 200, y: 780 }, { x: 200, y: 60 }], { step: 120 });
    const touch = (type, touchPoints) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints });
    await touch("touchStart", [{ id: 1, x: 150, y: 400 }, { id: 2, x: 240, y: 400 }]);
    await touch("touchMove", [{ id: 1, x: 60, y: 400 }, { id: 2, x: 330, y: 400 }]);
    await touch("touchEnd", []);
    await h.frames(page, 3);
    const view = await page.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale }));
    assert.deepEqual(view, { x: 0, y: 0, scale: 1 });
  } finally {
    await context.close();
  }
});

test("turning the phone resizes the canvas and the hooks follow it", async () => {
  const { context, page } = await h.openGame(browser);
  try {
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForFunction(() => document.getElementById("canvas").width === 844 * 2);
    await h.frames(page, 2);
    let size = await canvasSize(page);
    assert.deepEqual([size.w, size.h], [844 * 2, 390 * 2]);
    const r = await page.evaluate(() => window.roadlink.controlRect("tap-to-play"));
    assert.ok(r && r.width > 0 && r.height > 0, "controls are laid out for the new size");
    const p = await h.cellPoint(page, [4, 4]);
    const onScreen = p.x > 0 && p.x < 844 && p.y > 0 && p.y < 390;
    assert.ok(onScreen, `a board cell is on the screen: ${JSON.stringify(p)}`);

    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForFunction(() => document.getElementById("canvas").width === 390 * 2);
    size = await canvasSize(page);
    assert.deepEqual([size.w, size.h], [390 * 2, 844 * 2]);
  } finally {
    await context.close();
  }
});

test("a loading indicator shows until the first frame", async () => {
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  try {
    let release;
    const held = new Promise((r) => (release = r));
    await page.route("**/roadlink.wasm", async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(h.gameUrl());
    const loading = await page.evaluate(() => {
      const s = document.getElementById("status");
      return { shown: !s.classList.contains("hidden"), text: s.textContent, ready: window.roadlink.ready };
    });
    assert.equal(loading.shown, true);
    assert.match(loading.text, /Loading/);
    assert.equal(loading.ready, false);
    release();
    await h.waitReady(page);
    assert.equal(await statusHidden(page), true);
  } finally {
    await context.close();
  }
});

test("content that cannot be fetched ends the loading with a message, not a blank page", async () => {
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  try {
    await page.route("**/roadlink.data", (route) => route.fulfill({ status: 404, body: "missing" }));
    await page.goto(h.gameUrl());
    await page.waitForFunction(() => window.roadlink.failed, null, { timeout: 20000 });
    const shown = await page.evaluate(() => ({
      text: document.getElementById("status").textContent,
      failed: document.getElementById("status").classList.contains("failed"),
      ready: window.roadlink.ready,
    }));
    assert.equal(shown.failed, true);
    assert.equal(shown.ready, false);
    assert.match(shown.text, /could not be loaded/);
  } finally {
    await context.close();
  }
});

test("only the first finger draws: a second finger on the board is ignored", async () => {
  const { context, page, cdp } = await h.openGame(browser);
  try {
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start" });
    const plan = h.tutorialPlan();
    const route = [];
    for (const c of plan.route) route.push(await h.cellPoint(page, c));
    const other = [];
    for (const c of [[1, 1], [2, 1], [3, 1]]) other.push(await h.cellPoint(page, c));

    const send = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    const a = (p) => ({ id: 1, x: p.x, y: p.y });
    const b = (p) => ({ id: 2, x: p.x, y: p.y });
    await send("touchStart", [a(route[0])]);
    await h.frames(page, 3);
    await send("touchStart", [a(route[0]), b(other[0])]);
    await h.frames(page, 3);
    for (let i = 1; i < route.length; i++) {
      // Both fingers move; the second one over cells of its own.
      await send("touchMove", [a(route[i]), b(other[Math.min(i, other.length - 1)])]);
      await h.frames(page, 4);
    }
    await send("touchEnd", [b(other[other.length - 1])]); // the first finger lifts, the second stays
    await h.frames(page, 3);
    await send("touchMove", [b(other[0])]);
    await h.frames(page, 3);
    await send("touchEnd", []);
    await h.frames(page, 3);

    const s = await h.state(page);
    assert.deepEqual(s.roads.map((r) => [r.x, r.y]).sort(), [...plan.route].sort());
  } finally {
    await context.close();
  }
});

test("on a desktop the mouse plays: a click starts the level and a drag lays road", async () => {
  const { context, page } = await h.openGame(browser, {
    contextOptions: { viewport: { width: 540, height: 900 }, deviceScaleFactor: 1 },
  });
  try {
    const size = await canvasSize(page);
    assert.deepEqual([size.w, size.h], [540, 900]);
    const play = await h.controlCenter(page, "tap-to-play");
    await page.mouse.click(play.x, play.y);
    await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start" });
    const plan = h.tutorialPlan();
    const route = [];
    for (const c of plan.route) route.push(await h.cellPoint(page, c));
    await page.mouse.move(route[0].x, route[0].y);
    await page.mouse.down();
    await h.frames(page, 3);
    for (const p of route.slice(1)) {
      await page.mouse.move(p.x, p.y, { steps: 6 });
      await h.frames(page, 3);
    }
    await page.mouse.up();
    await h.frames(page, 3);
    const s = await h.state(page);
    assert.deepEqual(s.roads.map((r) => [r.x, r.y]).sort(), [...plan.route].sort());
  } finally {
    await context.close();
  }
});
