#!/usr/bin/env bash
# No scene start and no change of screen shows the stage's own white: every
# frame of the first seconds after each start is pictured (sorvane-dev play
# --pngs, a picture every 17 ms) and none may be a near-white picture.
#   sample_scene_starts_test.sh <sorvane-dev> <game folder> <sample sources>
# The plays, each from fresh player's files:
# - はじめから clicked at its first showing frame and every 34 ms after it
#   for half a second (fifteen plays): from 0.8 s after the click (the
#   title's leaving ends on black after 1 s) to 3 s, the opening (a
#   skippable scene) coming in;
# - はじめから, then a click that skips the opening, swept over its first
#   half second (eight plays): from 0.8 s after the first click to 2 s
#   after the second, the first episode's heading included;
# - the story from the title to its end and back to the title (the route
#   of walk_lib.sh, auto on, the ending 約束): each scene after the one
#   before on the same screen, the end (a skippable scene) and the title;
# - the screens over the story and around it: the backlog, the save, load
#   and config screens, a load in play and one from the title, the title
#   reached from play, the gallery, its replay of the opening and its exit;
# - the other ending (最終電車) by itself on its screen, its first 2.5 s.
# A long play runs twice: first with a picture hash every 250 ms and no
# pictures, which finds its starts (the hash line before each change of
# screen, and before each new scene of the adventure screen), then with the
# same input and a picture every 17 ms from 250 ms before each start to
# 2 s after it (two runs print the same lines).
# A picture is near-white when a fifth of it or more is white (each
# channel within 1 % of white, read in 5x5 blocks), or when its mean
# brightness is 0.9 or more with a standard deviation of 0.1 or less
# (ImageMagick). SORVANE_TEST_JOBS plays run side by side (default 3).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
jobs=${SORVANE_TEST_JOBS:-3}
command -v convert > /dev/null || { echo "FAIL: ImageMagick's convert is needed"; exit 1; }
export MAGICK_THREAD_LIMIT=1

# frames <from> <to>: a picture every 17 ms from <from> to <to>.
frames() {
  local ms
  for ((ms = $1; ms <= $2; ms += 17)); do printf '%d hash\n' "$ms"; done
}

# whites <run>: reads the run's pictures (pics/<ms>.png) into
# "<run>/whites.txt": the near-white ones, "<ms> (<why>)" each, in order;
# and how many were read into "<run>/read.txt". The pictures are removed.
whites() {
  local dir="$tmp/$1" names
  mapfile -t names < <(cd "$dir/pics" 2> /dev/null && ls | sort -n)
  : > "$dir/whites.txt"
  echo "${#names[@]}" > "$dir/read.txt"
  [ "${#names[@]}" -gt 0 ] || return
  # Each picture read at 160x120 (5x5 blocks): its mean and deviation, then
  # the share of its blocks within 1 % of white.
  (cd "$dir/pics" && convert "${names[@]/%/[160x120]}" -alpha off \
     -format 'A %t %[fx:mean] %[fx:standard_deviation]\n' -write info:- \
     -fuzz 1% -fill black +opaque white -format 'B %t %[fx:mean]\n' info:-) |
    awk '$1 == "A" { mean[$2] = $3; sd[$2] = ($4 ~ /nan/) ? 0 : $4 }
         $1 == "B" { white[$2] = $3 }
         END {
           for (k in mean) {
             if (white[k] >= 0.2) printf "%d (white over %.0f%% of it)\n", k, white[k] * 100
             else if (mean[k] >= 0.9 && sd[k] <= 0.1) printf "%d (mean %.2f, deviation %.3f)\n", k, mean[k], sd[k]
           }
         }' | sort -n > "$dir/whites.txt"
  [ -n "${WALK_KEEP:-}" ] || rm -rf "$dir/pics"
}

# no_white <run> <what> <least>: fails when a picture of the run was
# near-white (the first ones are named) or fewer than <least> were read.
no_white() {
  local read found
  read=$(cat "$tmp/$1/read.txt" 2> /dev/null || echo 0)
  found=$(cat "$tmp/$1/whites.txt" 2> /dev/null)
  [ "$read" -ge "$3" ] || fail "$2: only $read pictures (the play stopped short?)"
  [ -z "$found" ] ||
    fail "$2: $(wc -l <<< "$found") near-white pictures of $read, at (ms): $(head -4 <<< "$found" | tr '\n' ' ')"
}

# play <name> [option...]: plays "$tmp/<name>.in" from fresh player's files
# with its pictures (run_start), then reads them (whites).
play() {
  local name=$1
  shift
  run_start "$name" "$tmp/$name.in" "" --pngs pics "$@"
  whites "$name"
}

# ---- はじめから: when does it show? (as sample_title_clicks_test.sh) ----
# Title.txt: the menu at 540,300, はじめから its first button (220x40).
for ((ms = 7000; ms <= 10000; ms += 17)); do echo "$ms hash"; done > "$tmp/look.in"
run_start look "$tmp/look.in" "" --pngs pics
mapfile -t looks < <(cd "$tmp/look/pics" && ls | sort -n | sed 's/$/[220x40+540+300]/')
shown=$(cd "$tmp/look/pics" && convert "${looks[@]}" -format '%t %#\n' info: |
  awk 'NR == 1 { first = $2 } $2 != first { print $1; exit }')
[ -n "$shown" ] || { echo "FAIL: はじめから never showed by 10 s"; exit 1; }
echo "はじめから first shows in the frame of $shown ms"

# ---- The plays of the sweeps ----
# name, then the input.
: > "$tmp/sweeps.txt"
for ((d = 0; d <= 476; d += 34)); do
  c=$((shown + d))
  {
    printf '%d move 650 320\n%d down 650 320\n%d up 650 320\n' $((c - 300)) "$c" $((c + 50))
    frames $((c + 800)) $((c + 3000))
  } > "$tmp/new$d.in"
  echo "new$d" >> "$tmp/sweeps.txt"
done
# The title's NewGame block takes 1 s (Title.txt); the opening's skip
# clicks from then on, every 68 ms.
c=$((shown + 200))
for ((d = 1020; d <= 1496; d += 68)); do
  {
    printf '%d move 650 320\n%d down 650 320\n%d up 650 320\n' $((c - 300)) "$c" $((c + 50))
    printf '%d down 400 300\n%d up 400 300\n' $((c + d)) $((c + d + 50))
    frames $((c + 800)) $((c + d + 2000))
  } | sort -n -s -k1,1 > "$tmp/skip$d.in"
  echo "skip$d" >> "$tmp/sweeps.txt"
done

# ---- The long plays ----
# The story (walk_lib.sh), on into its ending (the waiting room's first
# item: 約束), the end (Ending.txt) and the title again.
{ story_route; t=$((t + 80000)); mark; } > "$tmp/story.route"
# Over the story and around it. Every place clicked comes from the sample's
# scripts, as sample_walkthrough_test.sh names them: Title.txt's buttons
# at 540,300, 50 apart (NewGame, Load, Gallery, Config, Exit; 220x40); a
# click skips the opening; Adventure.txt's System at 676,420 (96x28), its
# menu's items at 308,128, 32 apart (184x28: BackLog, Hide, Save, Load,
# Config, GoTitle, ..., EndMenu), the caution's Yes at 260,300 (120x32);
# BackLog.txt leaves on a right click; SaveLoad.txt's page buttons at
# 20,60 (40x28), the page's first panel at 214,32 (272x80), the caution's
# Yes at 290,320 (100x32), Exit at 40,530 (120x32); Config.txt's Exit at
# 640,548 (120x32); Gallery.txt's Scene tab at 500,60 (160x36), the
# opening's panel the third (from 100,174, 120 apart, 112x84), the
# caution's Yes at 290,320, Exit at 660,548 (120x32). The title, reached
# once, is skipped by clicks.
{
  t=9000; click 650 320 2000
  click 400 300 6000
  for _ in 1 2 3; do click 400 300 2000; done
  click 724 434 1000; click 400 142 2500; rclick 400 300 2000
  click 400 206 2500; click 40 74 1000; click 350 72 1000; click 340 336 2000; click 100 546 2500
  click 400 238 2500; click 40 74 1000; click 350 72 1000; click 340 336 4000
  click 724 434 1000; click 400 270 2500; click 700 564 2500
  click 400 302 1000; click 320 316 4000
  for _ in 1 2 3 4; do click 400 300 600; done
  t=$((t + 2000)); click 650 370 2500; click 40 74 1000; click 350 72 1000; click 340 336 4000
  click 724 434 1000; click 400 302 1000; click 320 316 4000
  for _ in 1 2 3 4; do click 400 300 600; done
  t=$((t + 2000)); click 650 420 2500; click 580 78 1500; click 396 216 1000; click 340 336 8000
  click 720 564 3000
  click 650 470 2500; click 700 564 2500
  mark
} > "$tmp/screens.route"
# What each must go through, in this order.
printf '%s\n' "screen Skippable 101" "screen Adventure 100" "screen Adventure 1" "screen Skippable 101" \
  "screen Title 101" > "$tmp/story.want"
printf '%s\n' "screen Adventure 100" "screen BackLog 101" "screen SaveLoad 101" "file UserData/SVPL0001.dat" \
  "screen SaveLoad 108" "screen Adventure 100" "screen Config 101" "screen Title 101" "screen SaveLoad 108" \
  "screen Adventure 100" "screen Title 101" "screen Gallery 101" "screen Skippable 101" "screen Gallery 103" \
  "screen Title 104" "screen Config 101" "screen Title 104" > "$tmp/screens.want"

# starts <output>: the hash line before each change of screen the output
# prints, and before each new scene on the adventure screen (its state 1
# followed by its state 100).
starts() {
  awk '/^hash / { ms = $2; next }
       /^screen / { if ($2 != last || ($2 == "Adventure" && $3 == 100 && state == 1)) print ms; last = $2; state = $3 }' \
    "$1" | uniq
}

coarse() { # <name>: the first run, a hash every 250 ms
  {
    cat "$tmp/$1.route"
    last=$(awk 'END { print $1 }' "$tmp/$1.route")
    for ((u = 9000; u <= last; u += 250)); do printf '%d hash\n' "$u"; done
  } | sort -n -s -k1,1 > "$tmp/$1-coarse.in"
  run_start "$1-coarse" "$tmp/$1-coarse.in" ""
}
fine() { # <name>: the second run, a picture every 17 ms about each start
  {
    grep -v ' hash' "$tmp/$1.route"
    starts "$tmp/$1-coarse/out.txt" | while read -r s; do frames $((s > 250 ? s - 250 : 0)) $((s + 2000)); done | sort -un
    tail -1 "$tmp/$1.route"
  } | sort -n -s -k1,1 > "$tmp/$1.in"
  play "$1"
}

# The other ending (the choices' other items) by itself on its screen, as
# the episode runner starts it: its first 2.5 s.
frames 0 2500 > "$tmp/endingb.in"
ending_b() {
  mkdir -p "$tmp/endingb/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/endingb/game/"
  (cd "$tmp/endingb" && "$dev" play --base game --scene 2 SVScript/SC/EndingB.txt --input "$tmp/endingb.in" \
     --redraw-check 30 --pngs pics > out.txt 2>&1)
  echo $? > "$tmp/endingb/code"
  whites endingb
}

# ---- Running them, side by side ----
running=0
go() {
  "$@" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
}
go coarse story
go coarse screens
while read -r name; do go play "$name"; done < "$tmp/sweeps.txt"
wait
running=0
go fine story
go fine screens
go ending_b
wait

# ---- The checks ----
for name in $(cat "$tmp/sweeps.txt") story screens endingb story-coarse screens-coarse; do
  [ "$(cat "$tmp/$name/code")" = 0 ] || fail "$name: sorvane-dev play exited $(cat "$tmp/$name/code")"
  grep '^box ' "$tmp/$name/out.txt" && fail "$name showed a box"
done
while read -r name; do
  out="$tmp/$name/out.txt"
  grep -q '^screen Skippable 101$' "$out" || fail "$name: the click did not start a new game"
  case $name in skip*) grep -q '^screen Adventure 100$' "$out" || fail "$name: the story did not begin" ;; esac
  no_white "$name" "$name (from 0.8 s after the click on)" 120
done < "$tmp/sweeps.txt"
for name in story screens; do
  in_order "$tmp/$name.want" "$tmp/$name-coarse/out.txt" || fail "$name did not go its way"
  diff <(grep -v '^hash ' "$tmp/$name-coarse/out.txt") <(grep -v '^hash ' "$tmp/$name/out.txt") > /dev/null ||
    fail "$name: the second run went otherwise than the first"
  no_white "$name" "$name ($(starts "$tmp/$name-coarse/out.txt" | wc -l) starts)" 1000
done
no_white endingb "最終電車 by itself" 140

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "PASS"
