#!/usr/bin/env bash
# Draws the busiest shipped level with cars driving in the game's window under Xvfb, three times: with
# instanced batches, one draw call per mesh (as on a device without instancing), and with the shadow summary
# (the lit shader's early answers from the nearest and farthest casters around each texel; off under this
# software rasteriser unless asked for). Checks that a frame takes at most 60 draw calls, shadow pass
# included, and that every way gives the same picture.
#
# usage: run_batching_test.sh ROADLINK ROOT_DIR OUT_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (no xvfb-run, or no instancing on this display).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../window_run.sh"

roadlink="$1"
root="$2"
out="$3"

window_tools batching

mkdir -p "$out"
# Level 18 (four routes, the most cars of the pool), its first route laid as its shipped solution lays it,
# then a few seconds of cars driving on it.
solution="$root/content/solutions/18.txt"
script="$out/level18.txt"
awk '/^# Route 2/ { exit } /^(tap-to-play|wait|drag)/ { print }' "$solution" >"$script"
echo "wait 3" >>"$script"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

run() { # run NAME [ENV...]: one window run, its screenshot in $out/NAME.png and its output in $out/NAME.log
  window_run "$out" "$1" "$roadlink" "${@:2}" -- --script "$script" --screenshot "$out/$1.png" --size 540x960 \
    --frame-stats
}

run instanced
run single ROADLINK_NO_INSTANCING=1
run summary ROADLINK_SHADOW_SUMMARY=1
stats="$(grep '^frame stats:' "$out/instanced.log" || true)"
echo "instanced: $stats"
echo "single:    $(grep '^frame stats:' "$out/single.log" || true)"
if [[ "$stats" != *"instancing on"* ]]; then
  echo "batching test skipped: this display has no instanced drawing"
  exit 77
fi
most="$(sed -n 's/.*draw calls [0-9.]* (max \([0-9]*\)).*/\1/p' <<<"$stats")"
failed=0
if [[ -z "$most" ]] || ((most > 60)); then
  echo "FAILED: at most 60 draw calls a frame expected, the busiest frame took ${most:-?}"
  failed=1
fi
if ! grep -q "instancing off" "$out/single.log"; then
  echo "FAILED: ROADLINK_NO_INSTANCING=1 did not turn instancing off"
  failed=1
fi
for other in single summary; do
  differing="$(compare -metric AE "$out/instanced.png" "$out/$other.png" "$out/difference-$other.png" 2>&1 || true)"
  if [[ "$differing" != 0 ]]; then
    echo "FAILED: the instanced picture differs from the $other one in $differing pixels" \
      "(see $out/difference-$other.png)"
    failed=1
  fi
done
exit "$failed"
