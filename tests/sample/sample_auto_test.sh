#!/usr/bin/env bash
# Auto, skip and the control bar of the sample's adventure screen, played
# headless by sorvane-dev play (scenes on the adventure screen, and once
# the whole game for its opening):
#   sample_auto_test.sh <sorvane-dev> <game folder> <sample sources> <stage>
# (<stage>: the folder the generated pictures and sounds were made in.)
# - Ctrl, and a click on オート, start auto and the second press ends it
#   (the README's "again to stop"); Shift twice starts and ends a skip.
#   The buttons show the mode that runs: their lit face (pictures.sh's
#   "lit": an amber fill, #f0b030) instead of the plain one (#1c2a4c).
# - Auto at its first speed waits, on every page of the platform, for the
#   message's voice to end and then for the auto wait of the message's
#   length: AutoWait x (characters x 65 + 260) ms in a scenario (the play
#   mode's wait per character and base wait), AutoWait 1.0 by default. The
#   characters are counted in the scenario's text, the voices' lengths
#   read by soxi.
# - Ctrl pressed five times in quick succession anywhere over the first
#   episode's heading (Heading.txt: 3.4 s on black): no picture until the
#   platform's first characters come is lighter than the platform's own
#   picture (StationDusk.png, read by ImageMagick) above the message
#   window; the heading hands over to the scene on black.
# - The waiting room's action blocks (the rain stops, the step out onto
#   the platform) take the message window away: its buttons go with it.
#   Wherever the window's rim (pictures.sh's panel: #c8d4f0, at 100,414)
#   is not shown, the Auto button's rim (#8fa8d8, at 516,421) is not either.
# - The opening's one line stays whole long enough to read: at a slow
#   reader's eight characters a second, and a second to find it, 3 s for
#   its sixteen characters.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
stage=$(realpath "$4")
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }
command -v soxi > /dev/null || { echo "FAIL: no sox (soxi)"; exit 1; }

# scene_run <name> <input> <scenario> [option...]: one scene on the adventure
# screen, traced, for as many frames as the input needs and 60 more.
scene_run() {
  local name=$1 input=$2 script=$3
  shift 3
  local frames=$(($(awk 'END { print $1 }' "$input") / 17 + 60))
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  (cd "$tmp/$name" && "$dev" play --base game --scene 2 "$script" --trace --frames "$frames" --input "$input" "$@" \
    --redraw-check 30 > out.txt 2>&1)
  echo $? > "$tmp/$name/code"
  [ "$(cat "$tmp/$name/code")" = 0 ] || fail "$name: the play ended with code $(cat "$tmp/$name/code")"
  grep '^box ' "$tmp/$name/out.txt" && fail "$name showed a box"
}
# The trace's lines without their frame.
events() { awk '$1 ~ /^[0-9]+$/ { $1 = ""; sub(/^ /, ""); print }' "$tmp/$1/out.txt"; }
# The colour of a picture's pixel, as RRGGBB.
hex() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
# Whether a colour is the lit face's amber: much red, little blue.
amber() { local c=$1; [ $((16#${c:0:2})) -ge 192 ] && [ $((16#${c:4:2})) -le 96 ]; }

# ---- Auto and skip: the second press ends the mode; the buttons show it ----
# Adventure.txt: the control bar at 468,420, Auto at 0,0 in it and Skip
# 104 further right (96x28): a pixel of the face left of the label, 476
# and 580 across, 434 down. Ctrl at 3 s (over the heading, where the bar
# is hidden) and 9 s; the mouse on Auto at 6 s and 9 s, once the heading
# (3.4 s) is over.
press_twice() { # name kind
  local a b
  if [ "$2" = key ]; then a=3000 b=9000; else a=6000 b=9000; fi
  {
    for t in $a $b; do
      if [ "$2" = key ]; then
        printf '%d keydown 17\n%d keyup 17\n' "$t" $((t + 50))
      else
        printf '%d move 516 434\n%d down 516 434\n%d up 516 434\n' "$t" $((t + 50)) $((t + 100))
      fi
    done
    printf '%d hash before\n%d hash during\n%d hash after\n' $((a - 300)) $((a + 1000)) $((b + 1000))
  } | sort -n -s -k1,1 > "$tmp/$1.in"
  scene_run "$1" "$tmp/$1.in" SVScript/SC/Platform.txt --pngs pics
}
for kind in key mouse; do
  press_twice "auto-$kind" "$kind"
  got=$(events "auto-$kind" | grep -E '^(action (ToAuto|EndAuto)|auto [0-9])')
  want=$'action ToAuto\nauto 2 1\naction EndAuto\nauto 1 1'
  [ "$got" = "$want" ] || fail "auto by $kind: pressed twice gave \"$(tr '\n' '|' <<< "$got")\", not \"$(tr '\n' '|' <<< "$want")\""
  pics=$tmp/auto-$kind/pics
  for moment in before during after; do
    [ -f "$pics/$moment.png" ] || { fail "auto by $kind: no picture $moment"; continue; }
    c=$(hex "$pics/$moment.png" 476 434)
    if [ $moment = during ]; then
      amber "$c" || fail "auto by $kind: the Auto button is #$c while auto runs, not lit"
    elif [ $moment = after ]; then
      amber "$c" && fail "auto by $kind: the Auto button is still lit (#$c) after auto ended"
    fi
  done
done

# Shift, then Shift again two frames later: the scene is unread, so skipping
# it needs IsFullSkip; a skip runs 256 times faster, through the whole
# platform within a second. The Skip button is lit between the two.
{
  printf '5000 keydown 16\n5040 keyup 16\n5060 hash skipping\n5080 keydown 16\n5120 keyup 16\n5500 hash skipped\n'
} > "$tmp/skip.in"
scene_run skip "$tmp/skip.in" SVScript/SC/Platform.txt --config IsFullSkip=1 --pngs pics
got=$(events skip | grep -E '^(action (ToSkip|EndSkip)|state 10[01]$)' | tr '\n' '|')
[ "$got" = "state 100|action ToSkip|state 101|action EndSkip|state 100|" ] ||
  fail "Shift twice: \"$got\", not a skip that starts and ends"
events skip | grep -q '^event Manual in 101$' || fail "the second Shift did not end the skip"
c=$(hex "$tmp/skip/pics/skipping.png" 580 434)
amber "$c" || fail "the Skip button is #$c while the skip runs, not lit"
c=$(hex "$tmp/skip/pics/skipped.png" 580 434)
amber "$c" && fail "the Skip button is still lit (#$c) after the skip"

# ---- The auto wait: the voice, then the wait of the message's length ----
# The platform's messages, in order: "<characters> <voice file or ->".
iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Platform.txt" | tr -d '\r' | awk '
  /^@message/ { on = 1; voice = "-"; text = ""
                if (match($0, /voice="[^"]*"/)) voice = substr($0, RSTART + 7, RLENGTH - 8); next }
  on && $0 == "\\" { print voice "\t" text; on = 0; next }
  on { text = text $0 }' > "$tmp/messages.txt"
[ "$(wc -l < "$tmp/messages.txt")" = 5 ] || fail "the platform has $(wc -l < "$tmp/messages.txt") messages, not 5"
printf '3000 keydown 17\n3050 keyup 17\n40000 hash\n' > "$tmp/timing.in"
scene_run timing "$tmp/timing.in" SVScript/SC/Platform.txt
out=$tmp/timing/out.txt
grep -q ' result AdvEnd$' "$out" || fail "auto did not play the platform to its end in 40 s"
# Each message's page: the page that begins last before its auto wait (the
# n-th auto wait belongs to the n-th message), from its begin to its end.
awk '$2 == "page" && $3 == "begin" { page = $4; begun[page] = $1 }
     $2 == "page" && $3 == "end" { ended[$4] = $1 }
     $2 == "auto" && $3 == "wait" { n++; wait[n] = $4; of[n] = page }
     END { for (i = 1; i <= n; i++) print wait[i], begun[of[i]], ended[of[i]] }' "$out" > "$tmp/waits.txt"
n=0
while IFS=$'\t' read -r voice text; do
  n=$((n + 1))
  read -r waited begun ended < <(sed -n "${n}p" "$tmp/waits.txt")
  chars=$(($(printf '%s' "$text" | iconv -f UTF-8 -t UTF-32LE | wc -c) / 4))
  want=$((chars * 65 + 260))
  voice_ms=0
  [ "$voice" = - ] || voice_ms=$(soxi -D "$stage/SVSound/Voice/$voice" | awk '{ printf "%d", $1 * 1000 }')
  if [ -z "${waited:-}" ]; then
    fail "message $n ($chars characters): no auto wait"
    continue
  fi
  [ "$waited" = "$want" ] || fail "message $n ($chars characters): an auto wait of $waited ms, not $want"
  if [ -z "${ended:-}" ]; then
    fail "message $n: its page never ended"
    continue
  fi
  shown=$(((ended - begun) * 17))
  # A frame's worth of rounding at either end.
  [ $((shown + 34)) -ge $((voice_ms + want)) ] ||
    fail "message $n ($chars characters, voice $voice_ms ms) is shown $shown ms in auto, not its voice and $want ms"
done < "$tmp/messages.txt"

# ---- Ctrl over the heading: it hands over to the scene on black ----
# Five presses 120 ms apart, from every 300 ms of the heading on; the
# pictures every 100 ms up to the platform's first character or 5.5 s
# (the heading's 3.4 s and its background's 1 s fade).
dusk=$(convert "$stage/SVGraphics/BG/StationDusk.png" -crop 800x400+0+0 -colorspace gray -format '%[fx:mean]' info:)
starts=$(seq 0 300 3300)
for start in $starts; do
  {
    for i in 0 1 2 3 4; do printf '%d keydown 17\n%d keyup 17\n' $((start + 120 * i)) $((start + 120 * i + 40)); done
    for ((u = 0; u <= 5500; u += 100)); do printf '%d hash\n' "$u"; done
  } | sort -n -s -k1,1 > "$tmp/heading-$start.in"
  scene_run "heading-$start" "$tmp/heading-$start.in" SVScript/SC/Platform.txt --pngs pics &
  [ "$(jobs -r | wc -l)" -lt "${SORVANE_TEST_JOBS:-3}" ] || wait -n
done
wait
for start in $starts; do
  out=$tmp/heading-$start/out.txt
  last=$(awk '$2 == "page" && $3 == "begin" && $4 == 3 { print $1 * 17; exit }' "$out")
  checked=0
  while read -r ms light; do
    [ -z "$last" ] || [ "$ms" -le "$last" ] || continue
    checked=$((checked + 1))
    awk -v l="$light" -v d="$dusk" 'BEGIN { exit !(l > d + 0.05) }' &&
      fail "Ctrl five times from $start ms: the picture at $ms ms is lighter ($light) than the platform ($dusk)"
  done < <(convert "$tmp/heading-$start"/pics/*.png -crop 800x400+0+0 -colorspace gray -format '%t %[fx:mean]\n' info:)
  [ $checked -ge 40 ] || fail "Ctrl from $start ms: only $checked pictures before the first character"
done

# ---- The waiting room's action blocks: the buttons go with the window ----
# Clicks every 2 s read on (the first item of the choice at 400,200,
# AdventureSub.txt); the rain stops after about 52 s, the step out onto
# the platform after about 58 s.
{
  for ((u = 20000; u <= 64000; u += 2000)); do printf '%d move 400 200\n%d down 400 200\n%d up 400 200\n' $u $((u + 50)) $((u + 100)); done
  for ((u = 50000; u <= 60000; u += 100)); do printf '%d hash\n' "$u"; done
} | sort -n -s -k1,1 > "$tmp/waiting.in"
scene_run waiting "$tmp/waiting.in" SVScript/SC/Waiting.txt --pngs pics
hidden=0
while read -r ms window button; do
  [ "$window" = C8D4F0 ] && continue
  hidden=$((hidden + 1))
  [ "$button" = 8FA8D8 ] && fail "at $ms ms the window is gone but its Auto button shows"
done < <(convert "$tmp"/waiting/pics/*.png -format '%t %[hex:p{100,414}] %[hex:p{516,421}]\n' info:)
[ $hidden -ge 20 ] || fail "the message window went away in only $hidden pictures: the action blocks were not reached"

# ---- The opening's line ----
line=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Opening.txt" | tr -d '\r' | sed -n 's/.*text = "\([^"]*\)".*/\1/p' | head -1)
chars=$(($(printf '%s' "$line" | iconv -f UTF-8 -t UTF-32LE | wc -c) / 4))
need=$((chars * 1000 / 8 + 1000))
{
  printf '9000 move 650 320\n9050 down 650 320\n9100 up 650 320\n'
  for ((u = 9000; u <= 17000; u += 100)); do printf '%d hash\n' "$u"; done
} > "$tmp/opening.in"
run_start opening "$tmp/opening.in" "" --pngs pics --states
out=$tmp/opening/out.txt
# The pictures of the opening (a skippable screen), in order; the line
# (CreateText at 80,260, 640x80, white) is whole where its lightest pixel
# is white.
awk '$0 == "screen Skippable 101" { on = 1 } on && /^screen Adventure/ { exit } on && $1 == "hash" { print $2 }' "$out" \
  > "$tmp/opening.txt"
longest=0 run=0
if [ -s "$tmp/opening.txt" ]; then
  # shellcheck disable=SC2046
  convert $(sed "s|.*|$tmp/opening/pics/&.png|" "$tmp/opening.txt") -crop 640x80+80+260 -colorspace gray \
    -format '%[fx:maxima]\n' info: > "$tmp/opening-light.txt"
  while read -r top; do
    if awk -v t="$top" 'BEGIN { exit !(t >= 0.99) }'; then run=$((run + 1)); else run=0; fi
    [ $run -gt $longest ] && longest=$run
  done < "$tmp/opening-light.txt"
fi
[ $((longest * 100)) -ge "$need" ] ||
  fail "the opening's line ($chars characters) is whole for $((longest * 100)) ms, not $need"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "sample auto: the modes end on a second press and show, the waits, the heading, the bar and the opening"
