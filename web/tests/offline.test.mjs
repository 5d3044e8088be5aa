// The installable game: after one visit it loads and plays with no network, a new build replaces the old one
// whole on the next load, progress outlives the update, and the manifest's icons are what it says.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { after, before, test } from "node:test";

import * as h from "./harness.mjs";
import { serveSite } from "./site-server.mjs";

let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

// The phone, drawn at one device pixel per CSS pixel: these tests are about loading, not the picture.
const phone = { ...h.phone, deviceScaleFactor: 1 };

async function open(url) {
  const context = await browser.newContext(phone);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(url);
  await h.waitReady(page);
  return { context, page, errors };
}

// Resolves once a service worker controls the page and its cache is complete; gives the cache names.
async function waitOffline(page) {
  await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null, {
    timeout: 60000,
  });
  return page.evaluate(() => caches.keys());
}

// Polls `predicate` in the page until it holds, through the page's own reloads.
async function until(page, predicate, what, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      if (await page.evaluate(predicate)) return;
    } catch {
      // the page is loading again
    }
    if (Date.now() > end) {
      const seen = await page
        .evaluate(async () => {
          const r = await navigator.serviceWorker.getRegistration();
          return { build: window.roadlinkBuild, ready: window.roadlink && window.roadlink.ready, controlled: !!navigator.serviceWorker.controller, waiting: !!(r && r.waiting), caches: await caches.keys() };
        })
        .catch((e) => String(e));
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(seen)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Copies the built site into a fresh folder (a "server" the test can change).
function siteCopy() {
  const dir = mkdtempSync(join(tmpdir(), "roadlink-site-"));
  cpSync(h.siteDir(), dir, { recursive: true });
  return dir;
}

function files(dir) {
  const out = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else out.push(relative(dir, p).split("\\").join("/"));
    }
  };
  walk(dir);
  return out.sort();
}

const sha = (buffer) => createHash("sha256").update(buffer).digest("hex");

test("after one visit the game loads with no network and the tutorial is won by touch", async () => {
  const server = await serveSite(h.siteDir());
  const { context, page, errors } = await open(server.url);
  try {
    const cachesOnline = await waitOffline(page);
    assert.equal(cachesOnline.length, 1, `one cache for the build (${cachesOnline})`);
    await server.stop();

    await page.reload();
    await h.waitReady(page);
    const cdp = await context.newCDPSession(page);
    await h.tapControl(page, "tap-to-play");
    await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start offline" });
    for (const drag of h.tutorialDrags()) await h.dragWorld(cdp, page, drag);
    const s = await h.waitForState(page, (st) => st.texts.levelEndText === "LEVEL SUCCEED", {
      timeout: 300000,
      what: "LEVEL SUCCEED, offline",
    });
    assert.equal(s.gameState, "Finished");
    writeFileSync(join(h.artifactDir(), "offline-won.png"), await page.screenshot());
    assert.deepEqual(errors, [], "no page errors");
  } finally {
    await context.close();
    await server.stop().catch(() => {});
  }
});

test("a new build replaces the old one whole within two loads, and progress is kept", async () => {
  const oldSite = siteCopy();
  const newSite = siteCopy();
  // The new build: a page script that says which build it is, and its own service worker.
  writeFileSync(
    join(newSite, "roadlink-page.js"),
    readFileSync(join(newSite, "roadlink-page.js"), "utf8") + '\nwindow.roadlinkBuild = "new";\n',
  );
  execFileSync("python3", [
    join(h.root, "web", "tools", "make_service_worker.py"),
    join(h.root, "web", "service-worker.js"),
    newSite,
  ]);
  const server = await serveSite(oldSite);
  const { context, page, errors } = await open(server.url);
  try {
    const [oldCache] = await waitOffline(page);
    // Progress made on the old build.
    await page.evaluate(() => localStorage.setItem("roadlink.prefs", '{"Level": 3, "Tutorial": 1}'));

    server.serve(newSite);
    // This load still runs the old build, whole, while the new one installs beside it.
    await page.reload();
    await h.waitReady(page);
    assert.equal(await page.evaluate(() => window.roadlinkBuild), undefined, "the old build's page");
    // The new build installs in the background and waits.
    await until(
      page,
      async () => !!(await navigator.serviceWorker.getRegistration()).waiting,
      "the new build to be installed",
    );

    // The next load plays the new build, whole. Chromium may also hand the page over to the waiting build
    // while a reload is under way; the page then runs the old build whole once more, and the load after it
    // the new one. Either way only the new build's cache is left. The reload waits only for its document to
    // arrive, not for its load event: when the page hands over and loads itself again before that event, the
    // event belongs to the next document, and `until` follows the page through it.
    for (let load = 0; load < 2; load++) {
      await page.reload({ waitUntil: "commit" });
      await until(page, () => window.roadlink && window.roadlink.ready, "the game after a reload");
      if (await page.evaluate(() => window.roadlinkBuild === "new")) break;
    }
    await until(page, () => window.roadlinkBuild === "new" && window.roadlink.ready, "the new build's game");
    // The new worker drops the old cache while it activates, which may end after the page's first frame.
    await until(page, async () => (await caches.keys()).length === 1, "the old build's cache to be dropped");
    const caches = await page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1, `one cache after the update (${caches})`);
    assert.notEqual(caches[0], oldCache, "the new build's cache");

    // Every cached file is the new build's.
    const cached = await page.evaluate(async () => {
      const cache = await caches.open((await caches.keys())[0]);
      const out = {};
      for (const request of await cache.keys()) {
        const body = new Uint8Array(await (await cache.match(request)).arrayBuffer());
        out[new URL(request.url).pathname.slice(1)] = Array.from(body);
      }
      return out;
    });
    for (const file of files(newSite)) {
      // The worker itself, and the compressed copies the server sends in place of their files, are not cached.
      if (file === "sw.js" || /\.(gz|br|stamp)$/.test(file)) continue;
      assert.ok(file in cached, `${file} is cached`);
      assert.equal(sha(Buffer.from(cached[file])), sha(readFileSync(join(newSite, file))), `${file} is the new one`);
    }

    const s = await h.waitForState(page, (st) => st.levelNumber === 3, { what: "level 3 after the update" });
    assert.equal(s.prefs.Tutorial, 1, "the tutorial flag survives the update");
    assert.deepEqual(errors, [], "no page errors");
  } finally {
    await context.close();
    await server.stop();
    rmSync(oldSite, { recursive: true, force: true });
    rmSync(newSite, { recursive: true, force: true });
  }
});

// Width and height from a PNG's header.
function pngSize(buffer) {
  assert.equal(buffer.toString("latin1", 1, 4), "PNG", "a PNG file");
  return `${buffer.readUInt32BE(16)}x${buffer.readUInt32BE(20)}`;
}

test("the manifest names icons of 192 and 512 px and a maskable one, as they are", () => {
  const site = h.siteDir();
  const manifest = JSON.parse(readFileSync(join(site, "manifest.webmanifest"), "utf8"));
  assert.equal(manifest.display, "fullscreen");
  assert.equal(manifest.orientation, "portrait");
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  const sizes = new Set();
  for (const icon of manifest.icons) {
    assert.equal(pngSize(readFileSync(join(site, icon.src))), icon.sizes, icon.src);
    sizes.add(`${icon.sizes} ${icon.purpose}`);
  }
  for (const want of ["192x192 any", "512x512 any", "512x512 maskable"]) assert.ok(sizes.has(want), want);
  // The worker's file list, as minified: a quoted list, or one string of the names split at spaces.
  const sw = readFileSync(join(site, "sw.js"), "utf8");
  const listed = (name) => new RegExp(`["\\s]${name.replace(/[.]/g, "\\.")}["\\s]`).test(sw);
  for (const icon of manifest.icons) assert.ok(listed(icon.src), `${icon.src} is cached`);
});

test("the console hears only warnings, unless the page is opened with ?debug", async () => {
  for (const [query, wantInfo] of [
    ["", false],
    ["?debug", true],
  ]) {
    const { context, page, console: messages } = await h.openGame(browser, { contextOptions: phone, query });
    try {
      await h.tapControl(page, "tap-to-play");
      await h.waitForState(page, (s) => s.gameState === "Playing", { what: "the level to start" });
      const info = messages.filter((m) => !["warning", "error"].includes(m.type)).map((m) => m.text);
      if (wantInfo) assert.ok(info.includes("Level Started"), `${query}: "Level Started" shows (${info})`);
      else assert.deepEqual(info, [], `${query || "no query"}: nothing below warning`);
    } finally {
      await context.close();
    }
  }
});
