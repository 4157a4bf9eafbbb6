#!/usr/bin/env bash
# The levels the sample's config screen sets, played by sorvane-dev play:
#   sample_config_levels_test.sh <sorvane-dev> <game folder> <sample sources>
# 1. Sound by level: the music slider at 50 %, 25 % and 10 % plays the title
#    music at that fraction of the RMS it has at 100 % (measured with sox,
#    within 10 %), as the volume the settings dialog stores (BGMVolume of
#    UserData/Config.ini) does; moving the slider after the dialog's 50 %
#    gives the slider's level, not 100 %.
# 2. Every slider of the page stores the level it shows: set, left and
#    opened again, each head stands where the stored setting puts it; the
#    speeds and the auto wait are tenths of the slider's position, as on
#    the settings dialog (position 10 is x1.0, 100 the fastest, MAX), also
#    for the values the dialog stored in UserData/SVConfig.ini.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v sox > /dev/null || { echo "sox is missing"; exit 1; }
command -v convert > /dev/null || { echo "ImageMagick is missing"; exit 1; }

# Title.txt: the menu at 540,300, buttons of 220x40 every 50 down; Config
# is the fourth, Exit the fifth; the title music plays from about 3 s until
# the game ends. Config.txt: the sliders stand at x 220 (bar 300 x 16 at
# y + 4, length 300, knob 16 x 24), the effect sound's at y 60, the music's
# 96, the voices' 132, the system sound's 168, the message speed's 216 and
# the action speed's 252 (both 1 to 100), the auto wait's 288 (0 to 100,
# like the volumes); a click on a bar moves the head to the value under the
# cursor, (x - 220) x (max - min) / 300 + min, truncated; the screen's Exit
# at 640,548 (120x32).
row_se=60 row_bgm=96 row_voice=132 row_system=168 row_message=216 row_action=252 row_auto=288
# The x of a click that sets the position $2 on a slider whose lowest
# position is $1 (0 or 1; the highest is 100).
at() { awk -v min="$1" -v p="$2" 'BEGIN { x = 220 + (p - min) * 300 / (100 - min); printf "%d", (x == int(x)) ? x : int(x) + 1 }'; }
bar() { click "$(at "$1" "$2")" $(($3 + 12)) "${4:-700}"; }

# run <name> <Config.ini text or ""> <SVConfig.ini text or ""> : plays
# "$tmp/<name>.in" from a copy of the game with those settings files.
run() {
  local name=$1 frames
  frames=$(($(awk 'END { print $1 }' "$tmp/$name.in") / 17 + 60))
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game/UserData"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  [ -z "$2" ] || printf '%b' "$2" > "$tmp/$name/game/UserData/Config.ini"
  [ -z "$3" ] || printf '%b' "$3" | iconv -f UTF-8 -t CP932 > "$tmp/$name/game/UserData/SVConfig.ini"
  (cd "$tmp/$name" && "$dev" play --base game --frames "$frames" --input "$tmp/$name.in" --capture mix.wav \
     --redraw-check 30 --pngs pngs > out.txt 2>&1)
  local code=$?
  [ $code = 0 ] || fail "sorvane-dev play ($name) exited $code: $(cat "$tmp/$name/out.txt")"
  grep "^box " "$tmp/$name/out.txt" && fail "the run $name showed a box"
  grep -q "^screen Config 101" "$tmp/$name/out.txt" || fail "the run $name never showed the config screen"
}

# ---- 1. Sound by level ----
# Each run: the config page at 9 s, a click on the music's bar at 11.5 s
# (none for the full level), then the page for 4 s more; the title music
# goes on under it.
# name | music in Config.ini | the music slider's position set on the page | the level heard
levels="full|-|-|100
screen50|-|50|50
screen25|-|25|25
screen10|-|10|10
dialog50|50|-|50
dialog50screen25|50|25|25"
while IFS='|' read -r name stored slider _; do
  t=9000
  {
    click 650 470 2500
    if [ "$slider" != - ]; then bar 0 "$slider" $row_bgm 1000; else t=$((t + 1000)); fi
    move 400 30 4000
  } > "$tmp/$name.in"
  ini=""
  [ "$stored" = - ] || ini="BGMVolume\t\t= $stored\r\n"
  run "$name" "$ini" ""
done <<< "$levels"

# The RMS amplitude of a run's mix over 12.5 .. 15.5 s (the level set).
rms() { sox "$tmp/$1/mix.wav" -n trim 12.5 3 stat 2>&1 | awk '$1 == "RMS" && $2 == "amplitude:" { print $3 }'; }
full=$(rms full)
awk -v r="${full:-0}" 'BEGIN { exit !(r >= 0.05) }' || fail "the title music at 100 % is too quiet to measure (RMS ${full:-none})"
near() {  # near <what> <got> <want>: within 10 % of want
  awk -v g="$2" -v w="$3" 'BEGIN { exit !(g >= w * 0.9 && g <= w * 1.1) }' || fail "$1: RMS $2, expected $3 (within 10 %)"
}
while IFS='|' read -r name _ _ level; do
  got=$(rms "$name")
  near "the music of the run $name at $level %" "${got:-0}" "$(awk -v f="$full" -v l="$level" 'BEGIN { print f * l / 100 }')"
done <<< "$levels"
# The page's 50 % as the dialog's 50 %.
near "the config screen's 50 % against the dialog's" "$(rms screen50)" "$(rms dialog50)"

# ---- 2. The heads of the page show what is stored ----
# The leftmost column of the knob's colour (#FFE08A, SliderKnob.png) in the
# row through the middle of the slider at y $2, in the picture $1.
knob_x() {
  convert "$1" -crop "400x1+200+$(($2 + 12))" +repage txt: |
    awk -F'[,:]' 'NR > 1 && /#FFE08A/ { print $1 + 200; exit }'
}
# heads <picture> <what> <row> <lowest position> <position> ... : each
# head stands at its position's place, 220 + (p - min) x 300 / (100 - min),
# whole pixels (within one).
heads() {
  local png=$1 what=$2
  shift 2
  while [ $# -ge 3 ]; do
    local got want
    got=$(knob_x "$png" "$1")
    want=$(awk -v min="$2" -v p="$3" 'BEGIN { print 220 + (p - min) * 300 / (100 - min) }')
    awk -v g="${got:--99}" -v w="$want" 'BEGIN { exit !(g >= w - 1 && g <= w + 1) }' ||
      fail "$what: the head of the slider at y $1 stands at x ${got:-none}, expected $want (position $3)"
    shift 3
  done
}

# The page as the game starts, then every slider set: the volumes at 50 by
# clicks, the message speed to its end (MAX) by a drag of the bar, the
# action speed at 50 and the auto wait at 20 by clicks; Exit, the page
# opened again, and the game's Exit (which stores the game settings).
t=9000
{
  click 650 470 2500; move 400 30 500; mark start
  bar 0 50 $row_se; bar 0 50 $row_bgm; bar 0 50 $row_voice; bar 0 50 $row_system
  drag 500 $((row_message + 12)) 600 $((row_message + 12)) 700
  bar 1 50 $row_action; bar 0 20 $row_auto
  move 400 30 500; mark set
  click 700 564 2000; click 650 470 2500; move 400 30 500; mark again
  click 700 564 2000; click 650 520 3000
} > "$tmp/sliders.in"
run sliders "" ""
pngs=$tmp/sliders/pngs
for f in start set again; do [ -f "$pngs/$f.png" ] || fail "no picture $f of the config page"; done
# The defaults: volumes 100 %, speeds x1.0 (position 10), auto wait x1.0.
heads "$pngs/start.png" "the page as the game starts" $row_se 0 100 $row_bgm 0 100 $row_voice 0 100 \
  $row_system 0 100 $row_message 1 10 $row_action 1 10 $row_auto 0 10
for f in set again; do
  heads "$pngs/$f.png" "the page $f" $row_se 0 50 $row_bgm 0 50 $row_voice 0 50 $row_system 0 50 \
    $row_message 1 100 $row_action 1 50 $row_auto 0 20
done
# What the page stored, as the dialog reads it: tenths of the position.
settings=$(iconv -f CP932 -t UTF-8 "$tmp/sliders/game/UserData/SVConfig.ini" 2> /dev/null | tr -d '\r')
for want in "MessageSpeed 10.00" "ActionSpeed 5.00" "AutoWait 2.00"; do
  set -- $want
  got=$(awk -v key="$1" '$1 == key { print $3 }' <<< "$settings")
  [ "$got" = "$2" ] || fail "the page stored $1 = ${got:-nothing}, expected $2"
done

# Settings the dialog stored (SVConfig.ini, Config.ini): the heads stand at
# the dialog's positions for them.
t=9000
{ click 650 470 2500; move 400 30 500; mark stored; } > "$tmp/stored.in"
run stored "SEVolume\t\t= 30\r\nVoiceVolume\t\t= 0\r\n" \
  "MessageSpeed\t\t= 10.00\r\nActionSpeed\t\t= 0.50\r\nAutoWait\t\t= 0.00\r\n"
heads "$tmp/stored/pngs/stored.png" "the page over stored settings" $row_se 0 30 $row_bgm 0 100 $row_voice 0 0 \
  $row_system 0 100 $row_message 1 100 $row_action 1 5 $row_auto 0 0

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample config levels: the music at each level as the dialog's, and every slider as the dialog stores it"
