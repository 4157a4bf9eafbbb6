#!/usr/bin/env bash
# The sample's whole-picture screens cover the screen below them to the
# edges: played by sorvane-dev play, the config screen and the gallery over
# the title, the save and load screens over the platform scene; in each,
# once it has faded in, the outermost rows and columns of the picture (the
# ground around the sheet's rounded rim) are one colour, so that nothing of
# the title's or the scene's picture shows along them.
#   sample_panels_test.sh <sorvane-dev> <game folder> <sample sources>
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert >/dev/null || { echo "FAIL: ImageMagick's convert is needed"; exit 1; }

# Title.txt: the menu at 540,300, buttons of 220x40 every 50 down
# (NewGame, Load, Gallery, Config, Exit). Config.txt's Exit at 640,548,
# Gallery.txt's at 660,548 (120x32 each). Into the platform as the
# walkthrough goes (NewGame, a click skips the opening, clicks read the
# first lines); Adventure.txt's System button at 724,434 opens the menu:
# Save at 400,206, Load at 400,238; SaveLoad.txt's Exit at 40,530
# (120x32). Each picture is taken with the mouse on the sheet's title.
t=9000
{
  click 650 470 2500; move 400 30 500; mark config
  click 700 564 2500
  click 650 420 2500; move 400 30 500; mark gallery
  click 720 564 2500
  click 650 320 2000
  click 400 300 2000
  t=$((t + 2500))
  for _ in 1 2; do click 400 300; done
  click 400 300 2000
  t=$((t + 4000))
  click 724 434 1000; click 400 206 2000; move 400 30 500; mark save
  click 100 546 2000
  click 400 238 2000; move 400 30 500; mark load
} > "$tmp/input.txt"
frames=$((t / 17 + 60))
walk_run panels --pngs pics --states
out="$tmp/panels/out.txt"
[ "$(cat "$tmp/panels/code")" = 0 ] || fail "sorvane-dev play exited $(cat "$tmp/panels/code"): $(tail -5 "$out")"
grep "^box " "$out" && fail "a box showed"
for want in "screen Config 101" "screen Gallery" "screen SaveLoad"; do
  grep -q "^$want" "$out" || fail "the play never showed $want"
done

# The colours of the picture's edge: its first and last rows and columns.
edge_colours() {
  local crop
  for crop in 800x1+0+0 800x1+0+599 1x600+0+0 1x600+799+0; do
    convert "$1" -crop "$crop" +repage -unique-colors -depth 8 txt:- | awk 'NR > 1 { print $3 }'
  done | sort -u
}
for name in config gallery save load; do
  pic="$tmp/panels/pics/$name.png"
  [ -f "$pic" ] || { fail "no picture of the $name screen"; continue; }
  colours=$(edge_colours "$pic")
  [ "$(wc -l <<< "$colours")" = 1 ] ||
    fail "the $name screen's edge shows $(wc -l <<< "$colours") colours (what lies below it shows): $(head -5 <<< "$colours" | tr '\n' ' ')"
done

if [ "$failures" -ne 0 ]; then echo "--- output:"; cat "$out"; echo "$failures failure(s)"; exit 1; fi
echo "PASS"
