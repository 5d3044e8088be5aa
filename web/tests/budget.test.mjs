// What a phone downloads and how soon it sees the game. The download (every file of the site, gzip-compressed
// as a server would send it) must stay within 500 KB. The time to the first frame is measured over a few
// fresh loads and printed: every load must report its first frame, and the time is checked against a limit
// only when ROADLINK_FIRST_FRAME_BUDGET_MS is set, since it depends on how busy the machine is.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { gzipSync } from "node:zlib";

import * as h from "./harness.mjs";

const kBudget = 500 * 1024;
let browser;
before(async () => {
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
});

const gz = (bytes) => gzipSync(bytes, { level: 9 }).length;
const kb = (n) => (n / 1024).toFixed(1) + " KB";

test("the whole download is at most 500 KB gzip-compressed", async () => {
  const site = h.siteDir();
  // The .gz and .br copies are the same files compressed: a browser downloads one of each.
  const files = readdirSync(site).filter((f) => statSync(join(site, f)).isFile() && !/\.(gz|br|stamp)$/.test(f));
  let total = 0;
  const rows = [];
  for (const f of files.sort()) {
    const bytes = readFileSync(join(site, f));
    total += gz(bytes);
    rows.push(`  ${f.padEnd(24)} ${kb(bytes.length).padStart(10)} ${kb(gz(bytes)).padStart(10)} gzip`);
  }
  console.log(`site ${site}:\n${rows.join("\n")}\n  total ${kb(total)} gzip`);
  assert.ok(total <= kBudget, `the site is ${kb(total)} gzip-compressed, over 500 KB`);

  // What the page really fetches: each file once, and nothing from anywhere else.
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  try {
    const fetched = [];
    page.on("response", async (r) => fetched.push(r));
    await page.goto(h.gameUrl());
    await h.waitReady(page);
    await page.waitForLoadState("networkidle"); // anything fetched late is in the list too
    const origin = new URL(h.gameUrl()).origin;
    const names = fetched.map((r) => new URL(r.url()).pathname);
    assert.ok(fetched.every((r) => new URL(r.url()).origin === origin), "everything comes from the game's server");
    assert.equal(new Set(names).size, names.length, `no file is fetched twice: ${names.join(", ")}`);
    let sent = 0;
    for (const r of fetched) sent += gz(await r.body());
    console.log(`  the page fetched ${names.join(", ")}: ${kb(sent)} gzip`);
    assert.ok(sent <= kBudget);
  } finally {
    await context.close();
  }
});

test("the first frame comes soon after navigation (measured)", async () => {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const context = await browser.newContext(h.phone);
    const page = await context.newPage();
    try {
      await page.goto(h.gameUrl());
      await h.waitReady(page);
      const ms = await page.evaluate(() => window.roadlink.firstFrameMs);
      assert.ok(Number.isFinite(ms) && ms > 0, `load ${i + 1}: the page reports no first frame (${ms})`);
      times.push(ms);
    } finally {
      await context.close();
    }
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(
    `  first frame after navigation: median ${median.toFixed(0)} ms (` +
      sorted.map((t) => t.toFixed(0)).join(", ") + " ms)",
  );
  const limit = Number(process.env.ROADLINK_FIRST_FRAME_BUDGET_MS || 0);
  if (limit > 0) assert.ok(median <= limit, `median first frame ${median.toFixed(0)} ms > ${limit} ms`);
});
