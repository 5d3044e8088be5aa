// Side-by-side figures of built web games in headless Chromium (SwiftShader), on a phone of 390 x 844 CSS
// pixels at device pixel ratio 3: the first frame after navigation, then the frames per second while the
// cars of the first route of level 18 drive, and the download (bytes sent over the wire, as served by
// scripts/serve).
//
// usage: node bench/web_frames.mjs NAME=SITE_DIR[?QUERY] ... [--seconds S] [--runs N] [--screenshots DIR]
//   e.g. node bench/web_frames.mjs before=/work/base/build/web/site after=build/web/site "ratio3=build/web/site?ratio=3&scale=0"
// Runs after one another, each with a fresh browser context; the figures are medians over --runs.
// --screenshots DIR keeps a picture of each site's last run (DIR/NAME.png) to compare by eye.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import * as h from "../web/tests/harness.mjs";
import { parseSite, serve } from "./sites.mjs";

const args = process.argv.slice(2);
let seconds = 10;
let runs = 1;
let shots = null;
const sites = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--seconds") seconds = Number(args[++i]);
  else if (args[i] === "--runs") runs = Number(args[++i]);
  else if (args[i] === "--screenshots") mkdirSync((shots = args[++i]), { recursive: true });
  else sites.push(parseSite(args[i]));
}
if (!sites.length) {
  console.error("usage: node bench/web_frames.mjs NAME=SITE_DIR[?QUERY] ... [--seconds S] [--runs N]");
  process.exit(2);
}

const route = h.solutionDrags(readFileSync(join(h.root, "content", "solutions", "18.txt"), "utf8")).slice(0, 3);

async function measure(browser, site, url) {
  const context = await browser.newContext(h.phone);
  await context.addInitScript(() => {
    localStorage.setItem("roadlink.prefs", JSON.stringify({ Level: 18, Tutorial: 1 }));
  });
  const page = await context.newPage();
  let bytes = 0;
  page.on("response", async (r) => {
    const length = Number((await r.allHeaders())["content-length"] || 0);
    bytes += length;
  });
  await page.goto(url + site.query);
  await h.waitReady(page, 120000);
  const firstFrameMs = await page.evaluate(() => window.roadlink.firstFrameMs);
  const cdp = await context.newCDPSession(page);
  await h.tapControl(page, "tap-to-play");
  await h.waitForState(page, (s) => s.gameState === "Playing", { timeout: 120000, what: "Playing" });
  await page.waitForTimeout(600);
  for (const drag of route) {
    const points = [];
    for (const [x, z] of drag) points.push(await page.evaluate(([a, b]) => window.roadlink.screenPoint(a, b), [x, z]));
    await h.touchDrag(cdp, page, points, { step: 24 });
  }
  const state = await h.state(page);
  const fps = await page.evaluate(
    (s) =>
      new Promise((resolve) => {
        let n = 0;
        const start = performance.now();
        const step = (t) => {
          n++;
          if (t - start < s * 1000) requestAnimationFrame(step);
          else resolve((n - 1) / ((t - start) / 1000));
        };
        requestAnimationFrame(step);
      }),
    seconds,
  );
  const ratio = await page.evaluate(() => (window.roadlink.renderRatio ? window.roadlink.renderRatio() : 3));
  const cars = (await h.state(page)).cars.length;
  if (shots) writeFileSync(join(shots, `${site.name}.png`), await page.screenshot());
  await context.close();
  return { firstFrameMs, fps, bytes, cars, roads: state.roads.length, ratio };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await h.launch();
try {
  for (const site of sites) {
    const { server, url } = await serve(site.dir);
    try {
      const results = [];
      for (let i = 0; i < runs; i++) results.push(await measure(browser, site, url));
      const r = {
        firstFrameMs: median(results.map((x) => x.firstFrameMs)),
        fps: median(results.map((x) => x.fps)),
        bytes: median(results.map((x) => x.bytes)),
      };
      const last = results[results.length - 1];
      console.log(
        `${site.name}: first frame ${r.firstFrameMs.toFixed(0)} ms, ${r.fps.toFixed(2)} frames per second ` +
          `(${last.roads} roads, ${last.cars} cars, render ratio at the end ${last.ratio}), ` +
          `download ${(r.bytes / 1024).toFixed(1)} KB`,
      );
    } finally {
      server.kill();
    }
  }
} finally {
  await browser.close();
}
