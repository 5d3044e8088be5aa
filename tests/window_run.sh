# Sourced by the window tests (batching, redraw): the tools they need, and one run of the game's window
# under Xvfb.
#
# window_run OUT NAME ROADLINK [ENV...] -- [GAME ARGS...]
#   plays with a preferences file that starts level 18 ($OUT/NAME.prefs.json), the environment ENV set, its
#   output in $OUT/NAME.log; if the game fails, prints that output and exits the test with status 1.
window_run() {
  local out="$1" name="$2" roadlink="$3"
  shift 3
  local vars=()
  while (($#)) && [[ "$1" != -- ]]; do
    vars+=("$1")
    shift
  done
  (($#)) && shift
  echo '{"Level": 18, "Tutorial": 1}' >"$out/$name.prefs.json"
  local status=0
  env "${vars[@]}" xvfb-run -a -s "-screen 0 1080x1920x24" "$roadlink" --prefs "$out/$name.prefs.json" "$@" \
    >"$out/$name.log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "the game ($name) exited with status $status; its output:"
    cat "$out/$name.log"
    exit 1
  fi
}

# window_tools NAME: skips the test (status 77) without xvfb-run, fails it without ImageMagick's compare.
window_tools() {
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "$1 test skipped: xvfb-run is not installed (scripts/setup installs xvfb and xauth)"
    exit 77
  fi
  command -v compare >/dev/null 2>&1 || {
    echo "$1 test: ImageMagick's compare is missing (scripts/setup installs imagemagick)"
    exit 1
  }
}
