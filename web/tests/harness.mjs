// What the browser tests share: the served game, a phone-shaped Chromium page, real touch input through the
// DevTools protocol, and waiting on the game's state through window.roadlink.
//
// The game is expected at $ROADLINK_URL (scripts/web-test serves build/web/site and sets it). Chromium is
// the one on PATH ($CHROMIUM overrides it).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

export function gameUrl() {
  const url = process.env.ROADLINK_URL;
  if (!url) throw new Error("ROADLINK_URL is not set: run the browser tests through scripts/web-test");
  return url.endsWith("/") ? url : url + "/";
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error("no Chromium on PATH (install Debian's chromium, or set CHROMIUM)");
}

export async function launch() {
  const args = [
    // WebGL without a GPU: ANGLE on SwiftShader (software Vulkan) in the GPU process, which composites the
    // canvas there too. The older path (--use-gl=swiftshader with --disable-gpu) reads every WebGL frame back
    // for the software compositor: a test at 1920x1080 took about half as long again there.
    "--use-gl=angle",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    // no background connections: the machine may have no network
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), args });
}

// A phone in portrait: 390 x 844 CSS pixels at 3 device pixels each, with touch.
export const phone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  hasTouch: true,
  isMobile: true,
};

// A fresh context (empty localStorage) and page on the game; resolves once its first frame is drawn.
// `console` collects every console message as {type, text}.
export async function openGame(browser, { contextOptions = phone, beforeLoad, query = "" } = {}) {
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  const console = [];
  const errors = [];
  page.on("console", (m) => console.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => errors.push(String(e)));
  if (beforeLoad) await beforeLoad(page);
  await page.goto(gameUrl() + query);
  await waitReady(page);
  const cdp = contextOptions.hasTouch ? await context.newCDPSession(page) : null;
  return { context, page, cdp, console, errors };
}

export async function waitReady(page, timeout = 30000) {
  await page.waitForFunction(() => window.roadlink && (window.roadlink.ready || window.roadlink.failed), null, {
    timeout,
  });
  const failed = await page.evaluate(() => window.roadlink.failed);
  if (failed) throw new Error("the game did not start: " + failed);
}

export function state(page) {
  return page.evaluate(() => window.roadlink.state());
}

// Polls the game's state until `predicate(state)` holds; fails with the last state seen.
export async function waitForState(page, predicate, { timeout = 30000, what = "the expected state" } = {}) {
  const end = Date.now() + timeout;
  let last = null;
  while (Date.now() < end) {
    last = await state(page);
    if (last && predicate(last)) return last;
    await page.waitForTimeout(50);
  }
  throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(last)}`);
}

// Lets the page draw `n` frames.
export function frames(page, n = 2) {
  return page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
    n,
  );
}

// The CSS pixel of the centre of grid cell (x, y) on the page.
export function cellPoint(page, [x, y]) {
  return page.evaluate(([cx, cz]) => window.roadlink.screenPoint(cx, cz), [x + 0.5, y + 0.5]);
}

// The centre of a control once it is visible and has stopped moving (panels slide in), as a player would tap
// it. controlRect is null while the control is not visible.
export async function controlCenter(page, name, timeout = 60000) {
  const end = Date.now() + timeout;
  let last = null;
  for (;;) {
    const r = await page.evaluate((n) => window.roadlink.controlRect(n), name);
    const c = r ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;
    if (c && last && Math.abs(last.x - c.x) < 0.5 && Math.abs(last.y - c.y) < 0.5) return c;
    if (Date.now() > end) {
      throw new Error(`the "${name}" control did not come to rest on the screen: ${JSON.stringify(r)}`);
    }
    last = c;
    await frames(page, 2);
  }
}

// A real tap (touchstart, touchend) at the centre of a control.
export async function tapControl(page, name) {
  const p = await controlCenter(page, name);
  await page.touchscreen.tap(p.x, p.y);
  return p;
}

// One finger down at the first point, along the straight segments through the others a few CSS pixels per
// move (each move held for two frames, so that the game samples every cell it crosses), and up at the last.
export async function touchDrag(cdp, page, points, { id = 1, step = 8 } = {}) {
  const touch = (type, p) =>
    cdp.send("Input.dispatchTouchEvent", { type, touchPoints: p ? [{ id, x: p.x, y: p.y }] : [] });
  await touch("touchStart", points[0]);
  await frames(page, 3);
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const n = Math.max(1, Math.ceil(Math.hypot(b.x - a.x, b.y - a.y) / step));
    for (let k = 1; k <= n; k++) {
      await touch("touchMove", { x: a.x + ((b.x - a.x) * k) / n, y: a.y + ((b.y - a.y) * k) / n });
      await frames(page, 2);
    }
  }
  await frames(page, 2);
  await touch("touchEnd", null);
  await frames(page, 3);
}

// The tutorial's level and the cells of its winning route, from the shipped content: the cells the
// tutorial wants filled, and the building the route ends at (the target of the building that has one).
export function tutorialPlan() {
  const content = join(root, "content");
  const pool = JSON.parse(readFileSync(join(content, "pool.json"), "utf8"));
  const level = JSON.parse(readFileSync(join(content, pool.tutorial), "utf8"));
  const scene = JSON.parse(readFileSync(join(content, "scene.json"), "utf8"));
  const cellOf = (b) => [Math.floor(b.position[0]), Math.floor(b.position[2])];
  const source = level.buildings.find((b) => b.target);
  const target = level.buildings.find((b) => b.name === source.target);
  const solution = join(content, "solutions", "tutorial.txt");
  return {
    route: scene.tutorial.arrayPoints,
    source: cellOf(source),
    target: cellOf(target),
    solution: existsSync(solution) ? readFileSync(solution, "utf8") : null,
  };
}

// The drags of a solution script ("drag X1 Z1 X2 Z2 ..." lines, world ground points), in order.
export function solutionDrags(text) {
  const drags = [];
  for (const raw of text.split("\n")) {
    const line = raw.replace(/#.*/, "").trim();
    if (!line.startsWith("drag ")) continue;
    const numbers = line.split(/\s+/).slice(1);
    const at = numbers.indexOf("seconds");
    const coords = (at >= 0 ? numbers.slice(0, at) : numbers).map(Number);
    const points = [];
    for (let i = 0; i + 1 < coords.length; i += 2) points.push([coords[i], coords[i + 1]]);
    drags.push(points);
  }
  return drags;
}

// The tutorial's winning moves as lists of world ground points: the solution's drags when the content has
// one, else the road over the tutorial's cells and the turn of the target's exit toward the cell below it.
export function tutorialDrags() {
  const plan = tutorialPlan();
  if (plan.solution) {
    const drags = solutionDrags(plan.solution);
    if (drags.length) return drags;
  }
  const centre = ([x, y]) => [x + 0.5, y + 0.5];
  return [plan.route.map(centre), [centre(plan.target), centre([plan.target[0], plan.target[1] - 1])]];
}

export async function dragWorld(cdp, page, worldPoints) {
  const points = [];
  for (const [x, z] of worldPoints) {
    points.push(await page.evaluate(([a, b]) => window.roadlink.screenPoint(a, b), [x, z]));
  }
  await touchDrag(cdp, page, points);
}

// Distinct colours (each channel cut to 4 bits) in a PNG, and the share of the commonest one. Decoded by the
// browser itself, in a blank page of `context`.
export async function colourStats(context, png) {
  const page = await context.newPage();
  try {
    return await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = "data:image/png;base64," + b64;
      await img.decode();
      const canvas = new OffscreenCanvas(img.width, img.height);
      const g = canvas.getContext("2d");
      g.drawImage(img, 0, 0);
      const data = g.getImageData(0, 0, img.width, img.height).data;
      const counts = new Map();
      for (let i = 0; i < data.length; i += 4) {
        const key = ((data[i] >> 4) << 8) | ((data[i + 1] >> 4) << 4) | (data[i + 2] >> 4);
        counts.set(key, (counts.get(key) || 0) + 1);
      }
      const significant = [...counts.values()].filter((n) => n >= 50).length;
      return { distinct: significant, commonest: Math.max(...counts.values()) / (data.length / 4) };
    }, png.toString("base64"));
  } finally {
    await page.close();
  }
}

// Where tests leave screenshots for people to look at.
export function artifactDir() {
  const dir = process.env.ROADLINK_ARTIFACTS || join(root, "build", "web", "test-artifacts");
  mkdirSync(dir, { recursive: true });
  return dir;
}

export function siteDir() {
  return process.env.ROADLINK_SITE || join(root, "build", "web", "site");
}
