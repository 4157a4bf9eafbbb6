#!/usr/bin/env bash
# The levels the sample's config screen sets, played by sorvane-dev play:
#   sample_config_levels_test.sh <sorvane-dev> <game folder> <sample sources>
# Sound by level: the music slider at 50 %, 25 % and 10 % plays the title
# music at that fraction of the RMS it has at 100 % (measured with sox,
# within 10 %), as the volume the settings dialog stores (BGMVolume of
# UserData/Config.ini) does; moving the slider after the dialog's 50 % gives
# the slider's level, not 100 %.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v sox > /dev/null || { echo "sox is missing"; exit 1; }

# Title.txt: the menu at 540,300, buttons of 220x40 every 50 down; Config
# is the fourth, Exit the fifth; the title music plays from about 3 s until
# the game ends. Config.txt: the sliders stand at x 220 (bar 300 x 16 at
# y + 4, length 300, knob 16 x 24), the effect sound's at y 60, the music's
# 96, the voices' 132, the system sound's 168 (each from 0 to 100); a click
# on a bar moves the head to the value under the cursor, (x - 220) x (max -
# min) / 300 + min, truncated.
row_bgm=96
# The x of a click that sets the position $2 on a slider whose lowest
# position is $1 (the highest is 100).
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
     --pngs pngs > out.txt 2>&1)
  local code=$?
  [ $code = 0 ] || fail "sorvane-dev play ($name) exited $code: $(cat "$tmp/$name/out.txt")"
  grep "^box " "$tmp/$name/out.txt" && fail "the run $name showed a box"
  grep -q "^screen Config 101" "$tmp/$name/out.txt" || fail "the run $name never showed the config screen"
}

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

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample config levels: the music at each level as the dialog's"
