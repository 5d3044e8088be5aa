// Pictures of built web games at the same moments of game time, to compare builds pixel for pixel: each page
// runs on a clock of its own that moves 1/60 s a frame, and stands still while the player's input goes in,
// so that every site sees the same frames whatever its frame rate. Level 18 on a phone of 390 x 844 CSS
// pixels at device ratio 3: the start screen, the board with part of the first route laid, and the cars of
// that route driving three seconds later.
//
// usage: node bench/web_pictures.mjs OUT_DIR NAME=SITE_DIR[?QUERY] ...
//   e.g. node bench/web_pictures.mjs /tmp/pictures "before=/tmp/old-site?ratio=3&scale=0" \
//          "after=build/web/site?ratio=3&scale=0"
// Writes OUT_DIR/NAME-start.png, NAME-roads.png and NAME-cars.png; compare two of them with ImageMagick:
//   compare -metric AE OUT_DIR/before-cars.png OUT_DIR/after-cars.png null:
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import * as h from "../web/tests/harness.mjs";
import { parseSite, serve } from "./sites.mjs";

const [out, ...rest] = process.argv.slice(2);
const sites = rest.map(parseSite);
if (!out || !sites.length) {
  console.error("usage: node bench/web_pictures.mjs OUT_DIR NAME=SITE_DIR[?QUERY] ...");
  process.exit(2);
}
mkdirSync(out, { recursive: true });

const route = h.solutionDrags(readFileSync(join(h.root, "content", "solutions", "18.txt"), "utf8")).slice(0, 3);

// The page's clock: performance.now (which the game reads) moves 1/60 s at each animation frame until the
// frame `until`, and stands still after it (and while the page loads).
function clock() {
  let now = 0;
  let frame = 0;
  let until = 0;
  performance.now = () => now;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    request((t) => {
      if (frame < until) {
        frame++;
        now += 1000 / 60;
      }
      callback(now);
    });
  window.roadlinkClock = {
    frame: () => frame,
    runTo: (n) => {
      until = n;
    },
  };
}

// Runs the clock `n` frames on from where it stands and waits for them, then holds it.
async function run(page, n) {
  const target = await page.evaluate((k) => {
    const to = window.roadlinkClock.frame() + k;
    window.roadlinkClock.runTo(to);
    return to;
  }, n);
  await page.waitForFunction((to) => window.roadlinkClock.frame() >= to, target, { timeout: 600000, polling: 100 });
  await h.frames(page, 2); // the last frame drawn is on the screen
}

async function pictures(browser, site, url) {
  const context = await browser.newContext(h.phone);
  await context.addInitScript(clock);
  await context.addInitScript(() => {
    localStorage.setItem("roadlink.prefs", JSON.stringify({ Level: 18, Tutorial: 1 }));
  });
  const page = await context.newPage();
  await page.goto(url + site.query);
  await h.waitReady(page, 600000);
  await run(page, 90);
  writeFileSync(join(out, `${site.name}-start.png`), await page.screenshot());
  const cdp = await context.newCDPSession(page);
  const rect = await page.evaluate(() => window.roadlink.controlRect("tap-to-play"));
  await page.touchscreen.tap(rect.x + rect.width / 2, rect.y + rect.height / 2);
  await h.frames(page, 3);
  await run(page, 60);
  await h.waitForState(page, (s) => s.gameState === "Playing", { timeout: 600000, what: "Playing" });
  await run(page, 60);
  for (const [i, drag] of route.entries()) {
    const points = [];
    for (const [x, z] of drag) points.push(await page.evaluate(([a, b]) => window.roadlink.screenPoint(a, b), [x, z]));
    await h.touchDrag(cdp, page, points, { step: 24 });
    await run(page, 30);
    if (i === route.length - 2) {
      await run(page, 60);
      writeFileSync(join(out, `${site.name}-roads.png`), await page.screenshot());
    }
  }
  await run(page, 180);
  writeFileSync(join(out, `${site.name}-cars.png`), await page.screenshot());
  const state = await h.state(page);
  await context.close();
  return state;
}

const browser = await h.launch();
try {
  for (const site of sites) {
    const { server, url } = await serve(site.dir);
    try {
      const s = await pictures(browser, site, url);
      console.log(`${site.name}: ${s.roads.length} roads, ${s.cars.length} cars`);
    } finally {
      server.kill();
    }
  }
} finally {
  await browser.close();
}
