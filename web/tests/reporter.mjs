// The browser tests' report (node --test --test-reporter=./web/tests/reporter.mjs): one line per test with
// its time, the failure of each failed test, what the tests print, and at the end "N passed, M failed".
import { relative } from "node:path";
import { inspect } from "node:util";

const indent = (text, by = "    ") => text.replace(/^(?=.)/gm, by);

function describe(error) {
  const cause = error && error.cause ? error.cause : error;
  if (!cause) return "";
  if (cause.code === "ERR_ASSERTION" || cause instanceof Error) return cause.stack || String(cause);
  return inspect(cause);
}

export default async function* reporter(source) {
  let passed = 0;
  let failed = 0;
  const failures = [];
  for await (const event of source) {
    const data = event.data || {};
    const suite = data.details && data.details.type === "suite";
    const duration = data.details ? data.details.duration_ms : undefined;
    const ms = duration !== undefined ? ` (${Math.round(duration)} ms)` : "";
    const name = data.name && data.name.startsWith("/") ? relative(process.cwd(), data.name) : data.name;
    switch (event.type) {
      case "test:pass":
        if (suite || data.skip || data.todo) break;
        passed++;
        yield `✔ ${name}${ms}\n`;
        break;
      case "test:fail": {
        if (suite) break;
        failed++;
        const text = `✖ ${name}${ms}\n${indent(describe(data.details && data.details.error))}\n`;
        failures.push(text);
        yield text;
        break;
      }
      case "test:stdout":
      case "test:stderr":
        yield indent(data.message, "  ");
        break;
      default:
        break;
    }
  }
  if (failures.length) yield `\nfailed:\n${failures.join("")}`;
  yield `\n${passed} passed, ${failed} failed\n`;
}
