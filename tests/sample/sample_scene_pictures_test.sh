#!/usr/bin/env bash
# The sample game played from its title, by mouse, through the platform,
# the waiting room (auto play, the first item of its choice) and the hill
# road (the second item of its choice) into the night, on one adventure
# screen: each scene shows its own background and characters at its first
# voiced line, nothing of the scene before it over or among them.
#   sample_scene_pictures_test.sh <sorvane-dev> <game folder> <sample sources>
# The pictures are read by ImageMagick where sample/tools/pictures.sh draws
# flat colours, at moments found by the voices the run prints (a message's
# voice starts once its pictures stand) and, for the night (a scene written
# as a script, without voices), by its music starting:
# - the characters (320x520) stand on their bottom edge (y 600) at "左"
#   200 and "右" 600 (Object.txt); their clothes, a polygon from y 250 of
#   the picture, #c05070 (遥) and #3060a0 (湊);
# - StationDusk.png (the platform): the roof #383040 over 80..720 x
#   170..186, the right pillar #282030 over 660..676 x 180..400;
# - WaitingRoom.png: the wall #c8b898 (the windows, the timetable and the
#   bench lie elsewhere);
# - Street.png (the hill road): the left houses #3a3040 (to 330,340), the
#   right house #2e2836 (560..680 x 250..300), the signpost's pole #2a2430
#   (396..404 x 120..380), the road #4a4450 below the line 0,440-800,300;
#   Star.png (24x24, by its middle) #fff8d0 at 700,60, then at 660,70;
# - CG02.png (the hill at night, 1200x900, panned from 0,-150 to
#   -400,-300): its ground #203020 under the line 0,600-300,520-600,640-
#   900,500, which covers the screen's 300,405 all through the pan.
# Every point lies above the message window (from y 412).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }

{
  story_route  # walk_lib.sh: from the title into the night
  for ((u = 9000; u <= 142000; u += 500)); do printf '%d hash\n' "$u"; done
} | sort -n -s -k1,1 > "$tmp/input.txt"
run_start walk "$tmp/input.txt" "" --pngs pics
out="$tmp/walk/out.txt"
[ "$(cat "$tmp/walk/code")" = 0 ] || fail "the play ended with code $(cat "$tmp/walk/code"): $(tail -5 "$out")"

# The time of the first picture after the n-th line equal to the text.
moment() {
  # (through the environment: awk -v would read the backslashes as escapes)
  want="$1" awk -v n="$2" '$0 == ENVIRON["want"] { seen++ } seen >= n && /^hash / { print $2; exit }' "$out"
}
# pixel <ms> <x> <y> <r,g,b> <what>
pixel() {
  local got
  got=$(convert "$tmp/walk/pics/$1.png" -format "%[pixel:p{$2,$3}]" info: 2>&1)
  [ "$got" = "srgb($4)" ] || fail "at $1 ms, $5 at $2,$3: $got, not srgb($4)"
}
# at <voice line> <n> <what>: the moment, or a failure when the run never
# got there.
at() {
  when=$(moment "$1" "$2")
  [ -n "$when" ] || fail "no picture after $3 (\"$1\", time $2)"
  [ -n "$when" ]
}

voice() { printf 'voice svsound\\voice\\%s.ogg' "$1"; }
# The platform: 遥 on the dusk platform, then 湊 beside her.
if at "$(voice haruka\\h001)" 1 "遥's first line on the platform"; then
  pixel "$when" 400 178 56,48,64 "the platform's roof"
  pixel "$when" 668 200 40,32,48 "the platform's pillar"
  pixel "$when" 200 380 192,80,112 "遥"
fi
if at "$(voice minato\\m001)" 1 "湊's first line on the platform"; then
  pixel "$when" 200 380 192,80,112 "遥"
  pixel "$when" 600 380 48,96,160 "湊"
fi
# The waiting room: its wall where the platform's roof and ground were,
# the two standing again.
if at "$(voice haruka\\h003)" 1 "the waiting room's first line"; then
  pixel "$when" 400 40 200,184,152 "the waiting room's wall"
  pixel "$when" 400 330 200,184,152 "the waiting room's wall"
  pixel "$when" 200 380 192,80,112 "遥"
  pixel "$when" 600 380 48,96,160 "湊"
fi
# The hill road: 遥 alone with the star, nothing of the waiting room's
# platform (its name board stood over the pole) nor of 湊; then 湊 beside
# her and the star moved.
if at "$(voice haruka\\h010)" 1 "the hill road's first line"; then
  pixel "$when" 300 300 58,48,64 "the houses on the left"
  pixel "$when" 650 290 46,40,54 "the house on the right"
  pixel "$when" 400 220 42,36,48 "the signpost's pole"
  pixel "$when" 700 60 255,248,208 "the first star"
  pixel "$when" 200 380 192,80,112 "遥"
  pixel "$when" 600 400 74,68,80 "the road where 湊 will stand"
fi
if at "$(voice minato\\m007)" 1 "湊's first line on the hill road"; then
  pixel "$when" 200 380 192,80,112 "遥"
  pixel "$when" 600 400 48,96,160 "湊"
  pixel "$when" 660 70 255,248,208 "the first star, moved"
  pixel "$when" 300 300 58,48,64 "the houses on the left"
fi
# The night: the hill's ground where the road and 遥 were, from its first
# moments (the second picture after its music starts).
when=$(awk '$0 == "music svsound/bgm/night.ogg playing" { seen = 1 } seen && /^hash / && ++n == 2 { print $2; exit }' "$out")
if [ -n "$when" ]; then
  pixel "$when" 300 405 32,48,32 "the hill's ground"
else
  fail "no picture of the night"
fi

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample scene pictures: the platform, the waiting room, the hill road and the night show their own pictures"
