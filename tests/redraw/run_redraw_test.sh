#!/usr/bin/env bash
# Plays part of level 18 in the game's window under Xvfb twice: drawing again only where a frame changed
# (the default), and drawing every frame in full (ROADLINK_FULL_REDRAW=1). Roads are laid, cars drive and
# crash (debris and smoke), and road pieces are taken up; every third frame of both runs is saved and each
# pair must be the same picture, pixel for pixel. Then the first frames after the tap on play at the default
# window size, every one of them: the panels slide while the board stays, so most of them draw only the
# overlay's rectangles again.
#
# usage: run_redraw_test.sh ROADLINK ROOT_DIR OUT_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (no xvfb-run, or a display on which frames are always drawn in
# full).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../window_run.sh"

roadlink="$1"
root="$2"
out="$3"

window_tools redraw

rm -rf "$out"
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
every=3

script="$root/tests/redraw/level18-crash.txt"
size=180x320
run() { # run NAME [ENV...]: one window run, its frames in $out/NAME/ and its output in $out/NAME.log
  local name="$1"
  shift
  mkdir -p "$out/$name"
  window_run "$out" "$name" "$roadlink" "$@" -- --script "$script" --size "$size" --frame-stats \
    --screenshot "$out/$name/frame.png" --screenshot-every "$every"
}

run regions
run full ROADLINK_FULL_REDRAW=1
stats="$(grep '^frame stats:' "$out/regions.log" || true)"
echo "regions: $stats"
echo "full:    $(grep '^frame stats:' "$out/full.log" || true)"
if [[ "$stats" != *"region redraw on"* ]]; then
  echo "redraw test skipped: this display draws every frame in full"
  exit 77
fi
if ! grep -q "region redraw off" "$out/full.log"; then
  echo "FAILED: ROADLINK_FULL_REDRAW=1 did not turn region redraw off"
  exit 1
fi
drawn="$(sed -n 's/.*3D image drawn \([0-9.]*\) %.*/\1/p' <<<"$stats")"
if [[ -z "$drawn" ]] || ! awk -v d="$drawn" 'BEGIN { exit !(d < 60) }'; then
  echo "FAILED: most frames should draw only part of the 3D image again, but ${drawn:-?} % of it was drawn"
  exit 1
fi

failed=0
compared=0
same() { # same REGIONS_DIR FULL_DIR: every saved frame of the first is the same picture in the second
  for a in "$1"/frame*.png; do
    b="$2/$(basename "$a")"
    if [[ ! -f "$b" ]]; then
      echo "FAILED: $a has no counterpart in the full redraw's frames"
      failed=1
      continue
    fi
    compared=$((compared + 1))
    cmp -s "$a" "$b" && continue # the same encoder gives the same bytes for the same pixels
    local differing
    differing="$(compare -metric AE "$a" "$b" "$1-difference-$(basename "$a")" 2>&1 || true)"
    if [[ "$differing" != 0 ]]; then
      echo "FAILED: $a: $differing pixels differ from the full redraw (see $1-difference-$(basename "$a"))"
      failed=1
    fi
  done
}
same "$out/regions" "$out/full"
if ((compared < 100)); then
  echo "FAILED: expected at least 100 frames to compare, found $compared"
  failed=1
fi

# The panels sliding in at the default size, every frame.
script="$out/start.txt"
printf 'tap-to-play\nwait 0.3\n' >"$script"
size=540x960
every=1
run start-regions
run start-full ROADLINK_FULL_REDRAW=1
before=$compared
same "$out/start-regions" "$out/start-full"
if ((compared - before < 15)); then
  echo "FAILED: expected at least 15 frames of the start to compare, found $((compared - before))"
  failed=1
fi
((failed)) || echo "the same picture in all $compared frames compared"
exit "$failed"
