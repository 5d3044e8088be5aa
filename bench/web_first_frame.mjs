// The time from navigation to the first frame of built web games in headless Chromium (SwiftShader), on a
// phone of 390 x 844 CSS pixels at device pixel ratio 3 with a fresh browser context each load, side by side:
// the sites are loaded in turn, run after run, so that a change in the machine's load falls on all of them.
//
// usage: node bench/web_first_frame.mjs NAME=SITE_DIR[?QUERY] ... [--runs N]
//   e.g. node bench/web_first_frame.mjs before=../base/build/web/site after=build/web/site --runs 9
//
// Per site, the medians over the runs of:
//   first frame   roadlink.firstFrameMs: the first frame's drawing has been handed to WebGL
//   on screen     when WebGL has finished that frame (a one-pixel read right after it waits for the GPU
//                 process, which is where SwiftShader compiles the shaders and draws); the read itself
//                 delays the page by a little, so the first figure is taken from runs without it (every
//                 other run of each site reads)
//   and, where the build marks them (performance.mark "roadlink:..."), when each step of the start ended:
//   files (the last of the page's files arrived), main (the .wasm compiled and started), canvas, renderer,
//   content, scene.
import * as h from "../web/tests/harness.mjs";
import { parseSite, serve } from "./sites.mjs";

const args = process.argv.slice(2);
let runs = 7;
const sites = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--runs") runs = Number(args[++i]);
  else sites.push({ ...parseSite(args[i]), results: [] });
}
if (!sites.length || !(runs > 0)) {
  console.error("usage: node bench/web_first_frame.mjs NAME=SITE_DIR[?QUERY] ... [--runs N]");
  process.exit(2);
}

// Runs in the page before its own scripts: wraps the page's first-frame hook so that it reads one pixel
// (the read returns once WebGL has drawn the frame) and marks when that was.
function readAfterFirstFrame() {
  let gl = null;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...a) {
    const c = getContext.apply(this, a);
    if (c && !gl && /webgl/.test(String(a[0]))) gl = c;
    return c;
  };
  let module;
  Object.defineProperty(window, "Module", {
    configurable: true,
    get: () => module,
    set: (m) => {
      module = m;
      const first = m.roadlinkFirstFrame;
      m.roadlinkFirstFrame = function () {
        first.apply(this, arguments);
        if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        performance.mark("bench:on-screen");
      };
    },
  });
}

async function load(browser, site, read) {
  const context = await browser.newContext(h.phone);
  if (read) await context.addInitScript(readAfterFirstFrame);
  const page = await context.newPage();
  try {
    await page.goto(site.url + site.query);
    await h.waitReady(page, 120000);
    return await page.evaluate(() => {
      const out = { firstFrame: window.roadlink.firstFrameMs };
      for (const e of performance.getEntriesByType("resource"))
        if (/roadlink[.-]/.test(e.name)) out.files = Math.max(out.files || 0, e.responseEnd);
      for (const e of performance.getEntriesByType("mark")) {
        const m = /^(?:roadlink|bench):(.*)$/.exec(e.name);
        if (m) out[m[1]] = e.startTime;
      }
      return out;
    });
  } finally {
    await context.close();
  }
}

const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const columns = ["files", "main", "canvas", "renderer", "content", "scene", "firstFrame", "on-screen"];

const browser = await h.launch();
const servers = [];
try {
  for (const site of sites) {
    const { server, url } = await serve(site.dir);
    servers.push(server);
    site.url = url;
  }
  for (let i = 0; i < runs; i++)
    for (const site of sites) for (const read of [false, true]) site.results.push({ read, ...(await load(browser, site, read)) });
  console.log(`median of ${runs} loads each (ms after navigation):`);
  console.log("site".padEnd(12) + columns.map((c) => c.padStart(11)).join(""));
  for (const site of sites) {
    const plain = site.results.filter((r) => !r.read);
    const read = site.results.filter((r) => r.read);
    const value = (c) => median((c === "on-screen" ? read : c === "firstFrame" ? plain : site.results).map((r) => r[c]));
    console.log(
      site.name.padEnd(12) +
        columns.map((c) => (Number.isFinite(value(c)) ? value(c).toFixed(0) : "-").padStart(11)).join(""),
    );
    console.log(" ".repeat(12) + "first frames: " + plain.map((r) => r.firstFrame.toFixed(0)).join(", "));
  }
} finally {
  for (const s of servers) s.kill();
  await browser.close();
}
