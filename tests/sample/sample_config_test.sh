#!/usr/bin/env bash
# The sample's config screen, opened from the title by sorvane-dev play:
#   sample_config_test.sh <sorvane-dev> <game folder> <sample sources>
# its switches and mode buttons act when clicked and show what they set, the
# settings reach UserData/SVConfig.ini, the screen shows the stored settings
# when it opens again, and Reset brings back (and shows) the settings the
# game starts with.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"

# Title.txt: the menu at 540,300, buttons of 220x40 every 50 down; Config is
# the fourth, Exit the fifth (its question's Yes at 260,300, 120x32).
# Config.txt: the switch of "画面の効果" (SystemEffect) at 240,340
# (120x28); the voice-mode buttons at 620,468
# (VoicePlay) and 620,500 (VoiceWait), the screen mode at 240,500 (160x28
# each); Reset at 220,548 and the screen's Exit at 640,548 (120x32 each).
config_setting() {
  iconv -f CP932 -t UTF-8 "$tmp/$1/game/UserData/SVConfig.ini" | tr -d '\r' |
    awk -v key="$2" '$1 == key { print $3 }'
}

# Each picture is taken with the cursor away from the buttons (at 400,30,
# over the page's title), where no button shows its hover face.
see() { move 400 30 500; mark; }
# The first start: the page as the game starts; SystemEffect off, VoicePlay
# and VoiceWait one step on (2 -> 3); the screen mode to the whole screen
# and back; Exit, and the game's Exit.
t=9000
{
  click 650 470 2500; see
  click 300 354 1000; see
  click 700 482 1000; see
  click 700 514 1000; see
  click 320 514 1000; see
  click 320 514 1000; see
  click 700 564 2000; click 650 520 1500; click 320 316 3000
} > "$tmp/input.txt"
frames=$((t / 17 + 60))
walk_run first --log
# The second start on the files the first left: the config page again;
# Reset; Exit, and the game's Exit.
t=9000
{
  click 650 470 2500; see
  click 280 564 1000; see
  click 700 564 2000; click 650 520 1500; click 320 316 3000
} > "$tmp/input.txt"
run_start second "$tmp/input.txt" first --log

for run in first second; do
  [ "$(cat "$tmp/$run/code")" = 0 ] || fail "the $run start: sorvane-dev play exited $(cat "$tmp/$run/code")"
  grep "^box " "$tmp/$run/out.txt" && fail "the $run start showed a box"
  grep -q "^screen Config 101" "$tmp/$run/out.txt" || fail "the $run start never showed the config screen"
done
mapfile -t one < <(awk '$1 == "hash" { print $3 }' "$tmp/first/out.txt")
mapfile -t two < <(awk '$1 == "hash" { print $3 }' "$tmp/second/out.txt")
if [ "${#one[@]}" -ne 6 ] || [ "${#two[@]}" -ne 2 ]; then
  fail "the starts took ${#one[@]} and ${#two[@]} pictures, not 6 and 2"
else
  # Each click changes what the page shows; the screen mode comes back.
  for i in 1 2 3 4; do
    [ "${one[$i]}" != "${one[$((i - 1))]}" ] || fail "click $i on the config page did not show its new setting"
  done
  [ "${one[5]}" = "${one[3]}" ] || fail "the screen mode button did not come back to the window"
  [ "${two[0]}" = "${one[3]}" ] || fail "the config screen opened again does not show the stored settings"
  [ "${two[1]}" = "${one[0]}" ] || fail "after Reset the page does not show the settings the game starts with"
fi
# The game's settings as written: by the first start's clicks, then by
# Reset (the defaults: effects on, VoicePlay and VoiceWait 2).
for want in "first IsSystemEffect false" "first VoicePlay 3" "first VoiceWait 3" \
            "second IsSystemEffect true" "second VoicePlay 2" "second VoiceWait 2"; do
  set -- $want
  got=$(config_setting "$1" "$2")
  [ "$got" = "$3" ] || fail "after the $1 start $2 is \"$got\", not $3"
done

if [ "$failures" -ne 0 ]; then echo "--- output:"; cat "$tmp/first/out.txt" "$tmp/second/out.txt"; echo "$failures failure(s)"; exit 1; fi
echo "sample config: switches, modes, stored settings and Reset as expected"
