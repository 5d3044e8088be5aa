#!/usr/bin/env bash
# Plays the quick level to the win in the game's window under Xvfb, writes the screenshot and checks it.
#
# usage: run_screenshot_test.sh ROADLINK CHECKER SOURCE_DIR OUT_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (no xvfb-run on this machine).
set -euo pipefail

roadlink="$1"
checker="$2"
src="$3"
out="$4"

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "screenshot test skipped: xvfb-run is not installed (scripts/setup installs xvfb and xauth)"
  exit 77
fi

mkdir -p "$out"
png="$out/win.png"
rm -f "$png"
# Leaks inside the display stack (Mesa, SDL, X) are not the game's; the unit tests watch the game's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
status=0
xvfb-run -a -s "-screen 0 1080x1920x24" "$roadlink" --script "$src/win.txt" --content "$src/content" \
  --screenshot "$png" --size 540x960 >"$out/game.log" 2>&1 || status=$?
if ((status != 0)); then
  echo "the game exited with status $status; its output:"
  cat "$out/game.log"
  exit 1
fi
if [[ ! -s "$png" ]]; then
  echo "no screenshot was written to $png"
  exit 1
fi
"$checker" "$png"
