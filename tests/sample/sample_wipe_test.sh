#!/usr/bin/env bash
# The scenario's transitions on the sample's adventure layer, played by
# sorvane-dev play --scene 2:
#   sample_wipe_test.sh <sorvane-dev> <game folder> <sample sources>
# Every effect name the scenario's picture commands accept ("Fade" and the
# 79 wipe shapes) plays through the sample's FlipEnd (AdventureSub.txt) with
# each command that takes one (back, sprite, char, depth, delete, flip,
# clear, reset) without a box, up to the scenario's last line; and a wipe
# is seen as its shape: half-way through "CircleCenter" the old picture
# stands only in a disc round the centre, which then shrinks away.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "ImageMagick is missing"; exit 1; }

# The wipe shapes by name, as the Transform command knows them.
wipes="LinearDown LinearUp LinearLeft LinearRight RectCenter RectTopLeft RectTopRight RectBottomLeft
RectBottomRight BoxCenter BoxTopLeft BoxTopRight BoxBottomLeft BoxBottomRight CircleTop CircleBottom
CircleLeft CircleRight CircleCenter HoleTop HoleBottom HoleLeft HoleRight HoleCenter BlindRight BlindLeft
BlindUp BlindDown BlindSlant CurtainLeft CurtainRight CurtainUp CurtainDown TerecoH TerecoV TerecoHDouble
TerecoVDouble FanCenter FanTop FanBottom FanLeft FanRight FanCenterDouble ShaveAll ShaveDown ShaveUp
ShaveLeft ShaveRight ShaveCircle ShaveHole DitherRegular DitherRandom TileLeftTop TurnH TurnV ShakeHLine
ShakeVLine ShakeRect ScratchDown ScratchUp ScratchLeft ScratchRight FatH FatV SlimH SlimV Wave WaveSmall
TensileLeft TensileRight TensileDown TensileUp Mosaic SlashH SlashV LinearTopLeft LinearTopRight
LinearBottomLeft LinearBottomRight"
names="Fade $wipes"
[ "$(wc -w <<< "$wipes")" = 79 ] || { echo "the list holds $(wc -w <<< "$wipes") wipe names, not 79"; exit 1; }

# A character of the sample (the first of SVSystem/Char.txt), kept in its
# own bytes (CP932).
char=$(LC_ALL=C sed -n 's/^"\([^"]*\)".*/\1/p' "$sources/SVSystem/Char.txt" | head -1)
[ -n "$char" ] || { echo "no character in $sources/SVSystem/Char.txt"; exit 1; }

# The scenarios lie in a folder of their own (packed by sorvane-dev for the
# run), with a small picture for the sprite and the character.
mkdir -p "$tmp/game"
cp -r "$game"/SV* "$game"/System.dat "$tmp/game/"
mkdir -p "$tmp/game/SVScript/Test"
convert -size 40x40 xc:'#00FF00' "$tmp/game/SVScript/Test/dot.png"
# Every name with every command, 40 ms each; then a depth with a negative
# time (handed on unchecked) and the last line, a text.
{
  printf '@back obj=#000040, time=0\r\n'
  i=0
  for name in $names; do
    i=$((i + 1))
    e="effect=\"$name\", time=40"
    printf '@back obj=#%02X0000, %s\r\n' $((i * 3)) "$e"
    printf '@sprite name="s", obj="dot.png", x=400, y=200, %s\r\n' "$e"
    printf '@char name="%s", obj="dot.png", x=300, y=200, %s\r\n' "$char" "$e"
    printf '@depth name="s", z=5, %s\r\n' "$e"
    printf '@delete name="s", %s\r\n' "$e"
    printf '@flip %s\r\n-back obj=#0000%02X\r\n' "$e" $((i * 3))
    printf '@clear %s\r\n' "$e"
    printf '@reset back=#00%02X00, %s\r\n' $((i * 3)) "$e"
  done
  printf '@depth name="%s", z=3, effect="CircleCenter", time=-1\r\n' "$char"
  printf '@message\r\nLast\r\n\\\r\n'
} > "$tmp/game/SVScript/Test/Effects.txt"
# Blue, then red by a circle wipe of 1000 ms.
printf '@back obj=#0000FF, time=0\r\n@back obj=#FF0000, effect="CircleCenter", time=1000\r\n@message\r\nLast\r\n\\\r\n' \
  > "$tmp/game/SVScript/Test/Circle.txt"

play() {  # play <scenario> <frames> [option...]: output in $tmp/<scenario>.out
  local scenario=$1 frames=$2
  shift 2
  (cd "$tmp" && "$dev" play --base game --scene 2 "SVScript/Test/$scenario.txt" --frames "$frames" --log "$@" \
     --redraw-check 30 > "$scenario.out" 2>&1)
  local code=$?
  [ $code = 0 ] || fail "sorvane-dev play ($scenario) exited $code"
  grep "^box " "$tmp/$scenario.out" && fail "the scenario $scenario showed a box"
  grep -q '^log text "Last"$' "$tmp/$scenario.out" || fail "the scenario $scenario did not reach its last line"
}

# 640 transitions of 40 ms are 25.6 s, some 1510 frames of 17 ms: the last
# line comes well within 2500 frames.
play Effects 2500

# The circle: pictures at 600 ms and at 1700 ms.
printf '600 hash mid\n1700 hash end\n' > "$tmp/circle.in"
play Circle 120 --input "$tmp/circle.in" --pngs pictures
for f in mid end; do [ -f "$tmp/pictures/$f.png" ] || { fail "no picture $f of the circle wipe"; break; }; done
colour() { [ -f "$tmp/pictures/$1.png" ] || return; convert "$tmp/pictures/$1.png" -crop "1x1+$2+$3" +repage -format '%[hex:p{0,0}]' info: | cut -c1-6; }
# Above the message window (y 420 on): the centre, and four points well
# outside the disc (the old picture's radius is hyp(400, 300) x (1 - v)).
[ "$(colour mid 400 300)" = 0000FF ] || fail "half-way, the centre is #$(colour mid 400 300), not the old blue"
for p in "20 20" "780 20" "20 400" "780 400"; do
  set -- $p
  [ "$(colour mid "$1" "$2")" = FF0000 ] || fail "half-way, $1,$2 is #$(colour mid "$1" "$2"), not the new red"
  [ "$(colour end "$1" "$2")" = FF0000 ] || fail "at the end, $1,$2 is #$(colour end "$1" "$2"), not the new red"
done
[ "$(colour end 400 300)" = FF0000 ] || fail "at the end, the centre is #$(colour end 400 300), not the new red"

if [ "$failures" -ne 0 ]; then echo "--- output:"; cat "$tmp/Effects.out" "$tmp/Circle.out"; echo "$failures failure(s)"; exit 1; fi
echo "sample wipes: every effect name with every picture command, and the circle wipe's shape"
