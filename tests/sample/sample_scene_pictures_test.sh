#!/usr/bin/env bash
# The sample game played from its title, by mouse, through the platform and
# the waiting room (auto play, the first item of its choice) to the rain
# scene, on one adventure screen: the platform read again at the end of the
# waiting room and the rain scene after it show their own backgrounds and
# characters, nothing of the scenes before them over or among them.
#   sample_scene_pictures_test.sh <sorvane-dev> <game folder> <sample sources>
# The pictures are read by ImageMagick where the sample's generated pictures
# have one flat colour, at moments found by the voices the run prints (a
# message's voice starts once its pictures stand):
# - sample/tools/pictures.sh: StationDusk.png (the roof #383040 over
#   80..720 x 170..186); the characters of 320x520, standing on their bottom
#   edge (y 600) at "左" 200 and "右" 600, their clothes (a polygon from
#   y 250 of the picture) #c05070 (遥) and #3060a0 (湊);
# - sample/CMakeLists.txt (sorvane-dev media: one colour, the top third
#   lighter, figures an ellipse filling the picture): station.png FF3A5070
#   (800x600, light 9DA8B8), akane.png FFD07080 and ren.png FF6080D0
#   (300x500 figures at "L" 180 (Object.txt) and "R" 600), star.png FFE080
#   (40x40, placed by its middle at 700,80, then moved to 650,100).
# Every point lies above the message window (from y 420).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }

{
  # Title.txt: NewGame at 650,320; four clicks skip the opening and read the
  # platform's first lines; Adventure.txt: Auto at 528,574; the waiting
  # room's choice: its first item at 400,350 (AdventureSub.txt).
  t=9000; click 650 320 2000
  for _ in 1 2 3 4; do click 400 300 1000; done
  t=21000; click 528 574
  t=61000; click 400 350
  for ((t = 62000; t <= 134000; t += 3000)); do printf '%d hash\n' "$t"; done
} > "$tmp/input.txt"
run_start rain "$tmp/input.txt" "" --pngs pics
out="$tmp/rain/out.txt"
[ "$(cat "$tmp/rain/code")" = 0 ] || fail "the play ended with code $(cat "$tmp/rain/code"): $(tail -5 "$out")"

# The time of the first picture after the n-th line equal to the text.
moment() {
  # (through the environment: awk -v would read the backslashes as escapes)
  want="$1" awk -v n="$2" '$0 == ENVIRON["want"] { seen++ } seen >= n && /^hash / { print $2; exit }' "$out"
}
# pixel <ms> <x> <y> <r,g,b> <what>
pixel() {
  local got
  got=$(convert "$tmp/rain/pics/$1.png" -format "%[pixel:p{$2,$3}]" info: 2>&1)
  [ "$got" = "srgb($4)" ] || fail "at $1 ms, $5 at $2,$3: $got, not srgb($4)"
}
# at <voice line> <n> <what>: the moment, or a failure when the run never
# got there.
at() {
  when=$(moment "$1" "$2")
  [ -n "$when" ] || fail "no picture after $3 (\"$1\", time $2)"
  [ -n "$when" ]
}

haruka='voice svsound\voice\haruka\h001.ogg'
minato='voice svsound\voice\minato\m001.ogg'
akane='voice svgeneral\media\akane_01.wav'
ren='voice svgeneral\media\ren_01.wav'
# The platform read again (the second time its first voices play): 遥 and
# then 湊 stand on the dusk platform.
if at "$haruka" 2 "遥's first line on the platform read again"; then
  pixel "$when" 400 178 56,48,64 "the platform's roof"
  pixel "$when" 200 380 192,80,112 "遥"
fi
if at "$minato" 2 "湊's first line on the platform read again"; then
  pixel "$when" 200 380 192,80,112 "遥"
  pixel "$when" 600 380 48,96,160 "湊"
  pixel "$when" 400 178 56,48,64 "the platform's roof"
fi
# The rain scene: the station, Akane and the star; then Ren beside her.
if at "$akane" 1 "the rain scene's first line"; then
  pixel "$when" 400 100 157,168,184 "the station's upper third"
  pixel "$when" 400 350 58,80,112 "the station"
  pixel "$when" 180 350 208,112,128 "Akane"
  pixel "$when" 700 90 255,224,128 "the star"
  pixel "$when" 600 350 58,80,112 "the station where Ren will stand"
fi
if at "$ren" 1 "Ren's first line"; then
  pixel "$when" 180 350 208,112,128 "Akane"
  pixel "$when" 600 350 96,128,208 "Ren"
  pixel "$when" 400 350 58,80,112 "the station"
  pixel "$when" 650 110 255,224,128 "the star"
fi

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample scene pictures: the platform read again and the rain scene show their own pictures"
