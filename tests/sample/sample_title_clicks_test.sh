#!/usr/bin/env bash
# The title's buttons answer from the first frame they show: played by
# sorvane-dev play from a first start, the frame in which はじめから
# (Title.txt: the menu at 540,300, its first button 220x40) first differs
# from the title picture under it is found; then clicks on it at that
# frame's end and every 34 ms after it, through the menu's fade-in
# (400 ms) and beyond, each on a fresh start, must each start a new game
# (the title's state 105).
#   sample_title_clicks_test.sh <sorvane-dev> <game folder> <sample sources>
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert >/dev/null || { echo "FAIL: ImageMagick's convert is needed"; exit 1; }

# The title's appearance, a picture every frame (17 ms) from 7 s (the long
# title, still without its menu) to 10 s.
for ((ms = 7000; ms <= 10000; ms += 17)); do echo "$ms hash f$ms"; done > "$tmp/input.txt"
frames=$((10000 / 17 + 2))
walk_run look --pngs pics --states
[ "$(cat "$tmp/look/code")" = 0 ] || { echo "FAIL: sorvane-dev play exited $(cat "$tmp/look/code")"; exit 1; }
button() { convert "$tmp/look/pics/f$1.png" -crop 220x40+540+300 +repage -depth 8 rgba:- | md5sum; }
before=$(button 7000)
shown=""
for ((ms = 7017; ms <= 10000; ms += 17)); do
  [ "$(button "$ms")" != "$before" ] && { shown=$ms; break; }
done
[ -n "$shown" ] || { echo "FAIL: はじめから never showed by 10 s"; exit 1; }
# The frame printed at that hash line ended at or after $shown; a click at
# $shown reaches the game before the next frame.
echo "はじめから first shows in the frame of ${shown} ms"

lost=()
for ((d = 0; d <= 476; d += 34)); do
  c=$((shown + d))
  printf '%d move 650 320\n%d down 650 320\n%d up 650 320\n' $((c - 300)) "$c" $((c + 50)) > "$tmp/click.txt"
  run_start "click$c" "$tmp/click.txt" "" --states
  out="$tmp/click$c/out.txt"
  [ "$(cat "$tmp/click$c/code")" = 0 ] || fail "the click at $c ms: sorvane-dev play exited $(cat "$tmp/click$c/code")"
  grep -q '^state Title 105$' "$out" || lost+=("$c (+$d)")
done
[ "${#lost[@]}" = 0 ] || fail "clicks on the showing はじめから lost at ${lost[*]} ms (it shows from $shown ms)"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "PASS"
