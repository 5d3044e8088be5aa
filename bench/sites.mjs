// What the web benchmarks share: reading a NAME=SITE_DIR[?QUERY] argument, and serving a built site folder
// on a free port of 127.0.0.1 with scripts/serve (which sends the precompressed copies, as a player gets them).
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { root } from "../web/tests/harness.mjs";

// "after=build/web/site?ratio=3" -> { name: "after", dir: "build/web/site", query: "?ratio=3" }
export function parseSite(arg) {
  const at = arg.indexOf("=");
  const [dir, query = ""] = arg.slice(at + 1).split("?");
  return { name: arg.slice(0, at), dir, query: query ? "?" + query : "" };
}

// Starts scripts/serve on the folder; resolves once it has written its port.
export async function serve(dir) {
  const work = mkdtempSync(join(tmpdir(), "roadlink-bench-"));
  const portFile = join(work, "port");
  const server = spawn(join(root, "scripts", "serve"), [dir, "--port", "0", "--port-file", portFile, "--quiet"], {
    stdio: "ignore",
  });
  while (!existsSync(portFile)) {
    if (server.exitCode !== null) throw new Error(`scripts/serve ${dir} stopped`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return { server, url: `http://127.0.0.1:${readFileSync(portFile, "utf8")}/` };
}
