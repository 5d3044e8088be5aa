#!/usr/bin/env bash
# Plays the quick level in the game's window under Xvfb at screen shapes a player holds (phones both ways up,
# a small phone, a tablet, desktop windows): a screenshot during play and one of the win, each checked.
#
# usage: run_screenshot_test.sh ROADLINK CHECKER SOURCE_DIR OUT_DIR [WxH...]
#   WxH   the window sizes (default: 390x844 844x390 320x568 1024x1366 1920x1080 540x960)
# Exit status: 0 passed, 1 failed, 77 skipped (no xvfb-run on this machine).
set -euo pipefail

roadlink="$1"
checker="$2"
src="$3"
out="$4"
shift 4
sizes=("$@")
((${#sizes[@]} > 0)) || sizes=(390x844 844x390 320x568 1024x1366 1920x1080 540x960)

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "screenshot test skipped: xvfb-run is not installed (scripts/setup installs xvfb and xauth)"
  exit 77
fi

# One display for every run: the loop below runs again under xvfb-run, once. Tests of other sizes run side by
# side, so each looks for a free display from a number of its own.
if [[ -z "${ROADLINK_SCREENSHOT_DISPLAY:-}" ]]; then
  export ROADLINK_SCREENSHOT_DISPLAY=1
  first=$((100 + $(printf '%s' "${sizes[*]}" | cksum | cut -d' ' -f1) % 400))
  exec xvfb-run -a -n "$first" -s "-screen 0 1920x1920x24" "$0" "$roadlink" "$checker" "$src" "$out" "${sizes[@]}"
fi

mkdir -p "$out"
# Leaks inside the display stack (Mesa, SDL, X) are not the game's; the unit tests watch the game's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
failed=0
for size in "${sizes[@]}"; do
  for phase in play win; do
    png="$out/${phase}_$size.png"
    rm -f "$png"
    status=0
    "$roadlink" --script "$src/$phase.txt" --content "$src/content" \
      --screenshot "$png" --size "$size" >"$out/game_${phase}_$size.log" 2>&1 || status=$?
    if ((status != 0)); then
      echo "$size $phase: the game exited with status $status; its output:"
      cat "$out/game_${phase}_$size.log"
      failed=1
      continue
    fi
    if [[ ! -s "$png" ]]; then
      echo "$size $phase: no screenshot was written to $png"
      failed=1
      continue
    fi
    echo "== $size $phase ($png)"
    "$checker" "$phase" "$png" || failed=1
  done
done
exit "$failed"
