// The screens on every shape a player holds: phones both ways up, a small phone, a tablet and desktop
// windows. At each, the page's hooks report only the controls in view (within the viewport), a tap where a
// closed panel's control would lie does nothing, the board's cells are big enough for a fingertip on a
// phone, and the screen keeps clear of a notch. Screenshots of each size and phase are left for people to see.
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

const touch = (width, height, deviceScaleFactor) => ({
  viewport: { width, height },
  deviceScaleFactor,
  hasTouch: true,
  isMobile: true,
});
const desktop = (width, height) => ({ viewport: { width, height }, deviceScaleFactor: 1 });
// Device pixel ratios kept low: the software renderer draws every device pixel, and CSS pixels are what count.
const kSizes = [
  { name: "390x844", options: touch(390, 844, 1) },
  { name: "844x390", options: touch(844, 390, 1) },
  { name: "320x568", options: touch(320, 568, 1) },
  { name: "1024x1366", options: touch(1024, 1366, 1) },
  { name: "1920x1080", options: desktop(1920, 1080) },
  { name: "540x960", options: desktop(540, 960) },
];

// Level 6: a grid 8 cells wide, the widest a phone must show with cells of 44 CSS pixels.
const seedLevel6 = async (page) => {
  await page.addInitScript(() => localStorage.setItem("roadlink.prefs", '{"Level": 6, "Tutorial": 1}'));
};

// The sixth level's grid, from the shipped content.
const level6Grid = (() => {
  const pool = JSON.parse(readFileSync(join(h.root, "content", "pool.json"), "utf8"));
  return JSON.parse(readFileSync(join(h.root, "content", pool.levels[5]), "utf8")).gridSize;
})();
const rect = (page, name) => page.evaluate((n) => window.roadlink.controlRect(n), name);
const within = (r, view) =>
  r.x >= -0.01 && r.y >= -0.01 && r.x + r.width <= view.width + 0.01 && r.y + r.height <= view.height + 0.01;

// The board's cells on the page: the box around the projected grid corners, and the narrowest cell width of
// its nearest and farthest rows.
async function board(page, [gx, gy]) {
  const corner = (x, z) => page.evaluate(([a, b]) => window.roadlink.screenPoint(a, b), [x, z]);
  const pts = [await corner(0, 0), await corner(gx, 0), await corner(0, gy), await corner(gx, gy)];
  const xs = pts.map((p) => p.x);
  const ys = pts.map((p) => p.y);
  return {
    left: Math.min(...xs),
    right: Math.max(...xs),
    top: Math.min(...ys),
    bottom: Math.max(...ys),
    cell: Math.min(pts[1].x - pts[0].x, pts[3].x - pts[2].x) / gx,
  };
}

async function tapAt(page, isTouch, p) {
  if (isTouch) await page.touchscreen.tap(p.x, p.y);
  else await page.mouse.click(p.x, p.y);
  await h.frames(page, 4);
}

for (const size of kSizes) {
  test(`${size.name}: only the controls in view answer, and the board lies clear of the bands`, async () => {
    const { context, page } = await h.openGame(browser, { contextOptions: size.options, beforeLoad: seedLevel6 });
    const view = page.viewportSize();
    const isTouch = !!size.options.hasTouch;
    const dir = h.artifactDir();
    try {
      // Ready: the whole screen is the tap-to-play control; the end screen's controls are not there.
      const tap = await h.controlCenter(page, "tap-to-play");
      const tapRect = await rect(page, "tap-to-play");
      assert.ok(within(tapRect, view), `tap-to-play lies within the viewport: ${JSON.stringify(tapRect)}`);
      assert.equal(await rect(page, "continue"), null, "no Continue before the level ends");
      assert.equal(await rect(page, "restart"), null, "no Restart before the level ends");
      writeFileSync(join(dir, `screens_${size.name}_ready.png`), await page.screenshot());

      await tapAt(page, isTouch, tap);
      await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start" });
      const mode = await h.controlCenter(page, "mode");
      const modeRect = await rect(page, "mode");
      assert.ok(within(modeRect, view), `the mode switch lies within the viewport: ${JSON.stringify(modeRect)}`);
      for (const name of ["tap-to-play", "continue", "restart"])
        assert.equal(await rect(page, name), null, `${name} is out of view during play`);

      // Taps along the right edge, where a closed panel once showed its Continue, skip nothing.
      for (const y of [0.25, 0.5, 0.75]) await tapAt(page, isTouch, { x: view.width - 4, y: view.height * y });
      await h.frames(page, 10);
      let s = await h.state(page);
      assert.equal(s.gameState, "Playing");
      assert.equal(s.levelNumber, 6, "no level was skipped");
      assert.equal(s.prefs.Level, 6);

      // The board lies between the bands: clear of the mode switch, within the screen.
      const b = await board(page, level6Grid);
      assert.ok(b.left >= 0 && b.right <= view.width && b.top >= 0 && b.bottom <= view.height, JSON.stringify(b));
      const clear =
        b.bottom <= modeRect.y || b.right <= modeRect.x || b.left >= modeRect.x + modeRect.width;
      assert.ok(clear, `the board ${JSON.stringify(b)} lies clear of the mode switch ${JSON.stringify(modeRect)}`);
      console.log(
        `${size.name}: cell ${b.cell.toFixed(1)} CSS px; board ${((100 * (b.bottom - b.top)) / view.height).toFixed(0)}% ` +
          `of the height, ${((100 * (b.right - b.left)) / view.width).toFixed(0)}% of the width; ` +
          `tap-to-play ${JSON.stringify(tapRect)}`,
      );
      if (size.name === "390x844") assert.ok(b.cell >= 44, `a cell is at least 44 CSS px wide: ${b.cell}`);

      // The mode switch still answers a real tap.
      await tapAt(page, isTouch, mode);
      s = await h.waitForState(page, (st) => st.mode === "Deconstruction", { what: "the mode to switch" });
      writeFileSync(join(dir, `screens_${size.name}_playing.png`), await page.screenshot());
    } finally {
      await context.close();
    }
  });
}

test("a notch and rounded corners are kept clear: the bands move inside the safe area", async () => {
  const insets = { top: 47, bottom: 34 };
  const { context, page } = await h.openGame(browser, {
    contextOptions: touch(390, 844, 1),
    beforeLoad: async (p) => {
      await seedLevel6(p);
      // What a phone with a notch gives env(safe-area-inset-*), put on the page's measuring element.
      await p.addInitScript((i) => {
        document.addEventListener("DOMContentLoaded", () => {
          const style = document.createElement("style");
          style.textContent = `#safe-area { padding: ${i.top}px 0 ${i.bottom}px 0 !important; }`;
          document.head.appendChild(style);
        });
      }, insets);
    },
  });
  try {
    assert.deepEqual(await page.evaluate(() => window.roadlink.safeArea()), {
      left: 0,
      right: 0,
      top: insets.top,
      bottom: insets.bottom,
    });
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start" });
    const mode = await h.controlCenter(page, "mode");
    const modeRect = await rect(page, "mode");
    assert.ok(modeRect.y + modeRect.height <= 844 - insets.bottom, `above the bottom inset: ${JSON.stringify(modeRect)}`);
    const b = await board(page, [8, 10]);
    assert.ok(b.top >= insets.top, `the board lies below the notch: ${JSON.stringify(b)}`);
    assert.ok(b.bottom <= modeRect.y, "and above the bottom band");
    assert.ok(mode.y < 844 - insets.bottom);
    writeFileSync(join(h.artifactDir(), "screens_390x844_notch.png"), await page.screenshot());
  } finally {
    await context.close();
  }
});
