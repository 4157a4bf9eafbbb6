#!/bin/bash
# The settings tool beside the built game:
#   sample_prefloom_test.sh <Prefloom> <sorvane-dev> <game folder> <sample sources> <sample stage>
# Prefloom, copied beside a copy of the game and run headless with its sheet
# played from a script, lists the voice names of the game's packed
# SVSystem/Voice.txt on its voice page; the message speed and one voice's
# volume it writes are what the game's config screen then shows, played by
# sorvane-dev play: each slider's head stands where Config.txt and the
# slider's head rule put it for the value written, and nowhere else does the
# picture differ from a run with the default settings.
set -uo pipefail
prefloom=$(realpath "$1"); dev=$(realpath "$2"); game=$(realpath "$3"); sources=$(realpath "$4"); stage=$(realpath "$5")
tmp=$(mktemp -d)
export SORVANE_RUNTIME_DIR="$(mktemp -d /tmp/prefloom-game.XXXXXX)"
trap 'rm -rf "$tmp" "$SORVANE_RUNTIME_DIR"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }
unset SORVANE_BASE_DIR
export QT_QPA_PLATFORM=offscreen

copy_game() {  # a fresh copy of the built game in $1
  mkdir -p "$1" && cp -r "$game"/SV* "$game"/System.dat "$1/" || die "cannot copy the game to $1"
}
# Prefloom run in folder $1 headless, its sheet played from the script $2;
# the sheet's listing goes to $1/sheet.log, its boxes to $1/boxes.log.
prefloom_run() {
  (cd "$1" && SORVANE_PLATFORM=headless SORVANE_DIALOG_SCRIPT="$2" SORVANE_DIALOG_LOG="$1/sheet.log" \
     SORVANE_BOX_LOG="$1/boxes.log" timeout 60 ./Prefloom > run.log 2>&1)
}

copy_game "$tmp/tool"
cp "$prefloom" "$tmp/tool/Prefloom"
# Nothing of the voice list lies loose: Prefloom reads it from SVSystem.dat.
[ ! -e "$tmp/tool/SVSystem/Voice.txt" ] || die "the game has a loose SVSystem/Voice.txt"

# --- The voice page lists the sample's voices. Expected, from the sample's
# Voice.txt: the tool keeps the names in the order of their bytes; the
# first eight female and six male names are the named rows; "女" and "男"
# hold the last rows of their groups, captioned with their names.
voice_txt="$sources/SVSystem/Voice.txt"
records() {  # name<TAB>group of every record, CP932, in byte order
  LC_ALL=C sed -n 's/^"\([^"]*\)" *, *"\(Male\|Female\)"\r\{0,1\}$/\1\t\2/p' "$voice_txt" | LC_ALL=C sort
}
other_female=$(printf '女' | iconv -f UTF-8 -t CP932)
other_male=$(printf '男' | iconv -f UTF-8 -t CP932)
want_female=$(records | LC_ALL=C awk -F'\t' -v o="$other_female" '$2 == "Female" && $1 != o { print $1 }' | head -8 |
  iconv -f CP932 -t UTF-8)
want_male=$(records | LC_ALL=C awk -F'\t' -v o="$other_male" '$2 == "Male" && $1 != o { print $1 }' | head -6 |
  iconv -f CP932 -t UTF-8)
[ "$(records | wc -l)" -ge 4 ] && [ -n "$want_female" ] && [ -n "$want_male" ] ||
  die "cannot read the voices of $voice_txt"

printf 'list\nclick 2\n' > "$tmp/list.txt"
prefloom_run "$tmp/tool" "$tmp/list.txt"
code=$?
[ "$code" = 0 ] || fail "Prefloom ended with $code ($(cat "$tmp/tool/run.log"))"
[ ! -s "$tmp/tool/boxes.log" ] || fail "Prefloom showed boxes: $(cat "$tmp/tool/boxes.log")"
[ -z "$(ls -A "$tmp/tool/UserData" 2>/dev/null)" ] || fail "Cancel wrote files: $(ls "$tmp/tool/UserData")"
# The voice page's rows: each slider after its caption.
rows() {  # "<slider id> <pos> <caption>" of the shown rows of the sliders $@
  awk -v ids=" $* " '
    $1 == 1 && $3 == "label" { caption = substr($0, index($0, "\"") + 1); sub(/"$/, "", caption) }
    $1 == 1 && $3 == "slider" && $4 == "enabled=1" && index(ids, " " $2 " ") { sub(/^pos=/, "", $5); print $2, $5, caption }
  ' "$tmp/tool/sheet.log"
}
female_rows=$(rows 1239 1240 1241 1242 1243 1244 1245 1246)
male_rows=$(rows 1250 1262 1263 1264 1265 1266)
[ "$(cut -d' ' -f3- <<< "$female_rows")" = "$want_female" ] ||
  fail "the female rows: $(tr '\n' ',' <<< "$female_rows"), expected $(tr '\n' ',' <<< "$want_female")"
[ "$(cut -d' ' -f3- <<< "$male_rows")" = "$want_male" ] ||
  fail "the male rows: $(tr '\n' ',' <<< "$male_rows"), expected $(tr '\n' ',' <<< "$want_male")"
# Without a settings file every named row stands at 100.
[ -z "$(printf '%s\n%s\n' "$female_rows" "$male_rows" | awk '$2 != 100')" ] ||
  fail "rows not at 100 without settings: $female_rows $male_rows"
[ "$(rows 1247 1267 | cut -d' ' -f3 | tr '\n' ' ')" = "女 男 " ] || fail "the last rows of the groups: $(rows 1247 1267)"
# One list: the voices of the sheet are those of the game's own voice menu
# (Config.txt, a row "VoiceOne" per voice) and those of Voice.txt.
sheet_voices=$(printf '%s\n%s\n%s\n' "$female_rows" "$male_rows" "$(rows 1247 1267)" | cut -d' ' -f3- | LC_ALL=C sort)
menu_voices=$(iconv -f CP932 -t UTF-8 "$sources/SVGeneral/Script/Config.txt" |
  sed -n 's/^ *call VoiceOne(name = "\([^"]*\)".*/\1/p' | LC_ALL=C sort)
table_voices=$(records | cut -f1 | iconv -f CP932 -t UTF-8 | LC_ALL=C sort)
[ -n "$menu_voices" ] || die "no voice rows in Config.txt"
[ "$sheet_voices" = "$table_voices" ] ||
  fail "the sheet lists $(tr '\n' ' ' <<< "$sheet_voices"), Voice.txt $(tr '\n' ' ' <<< "$table_voices")"
[ "$menu_voices" = "$table_voices" ] ||
  fail "the config screen lists $(tr '\n' ' ' <<< "$menu_voices"), Voice.txt $(tr '\n' ' ' <<< "$table_voices")"

# The voice groups: the sheet's voice page has a group box per group of the
# config screen's voice menu (Config.txt, a row "VoiceGroup" per group), each
# beginning with the group's own volume ("全般").
sheet_groups=$(awk '$1 == 1 && $3 == "group" { t = substr($0, index($0, "\"") + 1); sub(/"$/, "", t); print t }' \
  "$tmp/tool/sheet.log" | LC_ALL=C sort)
menu_groups=$(iconv -f CP932 -t UTF-8 "$sources/SVGeneral/Script/Config.txt" |
  sed -n 's/^ *call VoiceGroup(name = "\([^"]*\)".*/\1/p' | LC_ALL=C sort)
[ -n "$menu_groups" ] || die "no voice groups in Config.txt"
[ "$sheet_groups" = "$menu_groups" ] ||
  fail "the sheet's voice groups: $(tr '\n' ' ' <<< "$sheet_groups"), the config screen's $(tr '\n' ' ' <<< "$menu_groups")"
# The slider of the group "その他" (the first slider after its box) and where
# the config screen keeps it (the setting its VoiceGroup row names).
other=$(awk '$1 == 1 && $3 == "group" { inbox = ($0 ~ /"その他"$/) }
  inbox && $1 == 1 && $3 == "slider" { print $2 " " $5; exit }' "$tmp/tool/sheet.log")
[ "$other" = "$(awk '{ print $1 }' <<< "$other") pos=100" ] || fail "the slider of その他: \"$other\", expected at 100"
other=${other%% *}
other_setting=$(iconv -f CP932 -t UTF-8 "$sources/SVGeneral/Script/Config.txt" |
  sed -n 's/^ *call VoiceGroup(name = "その他", y = \([0-9]*\), setting = "\([A-Za-z]*\)").*/\2 \1/p')
[ -n "$other" ] && [ -n "$other_setting" ] || die "no slider of その他 (sheet: \"$other\", Config.txt: \"$other_setting\")"
other_y=${other_setting#* }

# --- Settings written by Prefloom: the music volume at 40 (a system
# setting), the message speed at 5 on its slider (x 0.1: 0.5) and the volume
# of the config screen's first voice, 遥, at 25 on its row (x 0.01: 0.25),
# the volume of the group その他 at 30 (0.30); 適用 writes the three files.
haruka=$(awk '$3 == "遥" { print $1 }' <<< "$female_rows")
[ -n "$haruka" ] || die "no row of 遥 on the voice page"
printf 'page 0\nslider 1226 40\nslider 1229 5\npage 1\nslider %s 25\nslider %s 30\nclick 1\n' "$haruka" "$other" \
  > "$tmp/set.txt"
rm -f "$tmp/tool/sheet.log"
prefloom_run "$tmp/tool" "$tmp/set.txt"
code=$?
[ "$code" = 0 ] || fail "Prefloom ended with $code after 適用 ($(cat "$tmp/tool/run.log"))"
[ ! -s "$tmp/tool/sheet.log" ] || fail "the sheet did not play its script: $(cat "$tmp/tool/sheet.log")"
for f in Config.ini SVConfig.ini SVKeyMap.dat; do [ -f "$tmp/tool/UserData/$f" ] || fail "Prefloom wrote no $f"; done
grep -q $'^BGMVolume\t\t= 40\r$' "$tmp/tool/UserData/Config.ini" ||
  fail "Config.ini: $(grep BGMVolume "$tmp/tool/UserData/Config.ini")"
settings=$(iconv -f CP932 -t UTF-8 "$tmp/tool/UserData/SVConfig.ini" | tr -d '\r')
grep -qx $'MessageSpeed\t\t= 0.50' <<< "$settings" || fail "SVConfig.ini: $(grep MessageSpeed <<< "$settings")"
grep -qx $'Voice_遥\t\t= 0.25' <<< "$settings" || fail "SVConfig.ini: $(grep Voice_ <<< "$settings")"
grep -qx $'VoiceOther\t\t= 0.30' <<< "$settings" || fail "SVConfig.ini: $(grep VoiceOther <<< "$settings")"
# Opened again, the sheet shows what it wrote.
printf 'page 1\nlist\nclick 2\n' > "$tmp/again.txt"
rm -f "$tmp/tool/sheet.log"
prefloom_run "$tmp/tool" "$tmp/again.txt" || fail "Prefloom ended with $? when opened again"
grep -q "^1 $other slider enabled=1 pos=30 " "$tmp/tool/sheet.log" ||
  fail "その他 opened again: $(grep "^1 $other " "$tmp/tool/sheet.log")"

# --- The window size on the system page (page 4), typed key by key with
# the size unlocked (1016): "12a" passes "1" and "12", which are no width
# (the picture is 800 wide), and its letter puts the width back, so 適用
# writes 800. A width of 12 left in the edit is refused with a box, and the
# sheet stays open until it is closed: nothing is written.
copy_game "$tmp/size"
cp "$prefloom" "$tmp/size/Prefloom"
printf 'page 4\nclick 1016\nedit 1289 1\nedit 1289 12\nedit 1289 12a\nclick 1\n' > "$tmp/size.txt"
prefloom_run "$tmp/size" "$tmp/size.txt" || fail "Prefloom ended with $? (size $(cat "$tmp/size/run.log"))"
grep -q $'^Width\t\t\t= 800\r$' "$tmp/size/UserData/Config.ini" ||
  fail "12a typed: $(grep -a Width "$tmp/size/UserData/Config.ini")"
[ ! -s "$tmp/size/boxes.log" ] || fail "12a typed: boxes $(cat "$tmp/size/boxes.log")"
rm -rf "$tmp/size/UserData"
printf 'page 4\nclick 1016\nedit 1289 1\nedit 1289 12\nclick 1\nclose\n' > "$tmp/size.txt"
prefloom_run "$tmp/size" "$tmp/size.txt" || fail "Prefloom ended with $? (size $(cat "$tmp/size/run.log"))"
[ -z "$(ls -A "$tmp/size/UserData" 2>/dev/null)" ] || fail "a width of 12 wrote $(ls "$tmp/size/UserData")"
[ "$(cat "$tmp/size/boxes.log" 2>/dev/null)" = "Sorvane 設定ツール|ウィンドウサイズの横幅には 800 から 9999 までの数を入力してください。" ] ||
  fail "a width of 12: boxes $(cat "$tmp/size/boxes.log" 2>/dev/null)"
# A Config.ini that holds such a size (an older sheet wrote them) opens the
# sheet with the picture's size.
mkdir -p "$tmp/size/UserData"
printf 'Width\t\t\t= 12\r\nHeight\t\t\t= 600\r\n' > "$tmp/size/UserData/Config.ini"
printf 'page 4\nlist\nclick 2\n' > "$tmp/size.txt"
rm -f "$tmp/size/sheet.log"
prefloom_run "$tmp/size" "$tmp/size.txt" || fail "Prefloom ended with $? (size $(cat "$tmp/size/run.log"))"
grep -q '^4 1289 edit .*"800"$' "$tmp/size/sheet.log" || fail "Width = 12 opens as $(grep '^4 1289 ' "$tmp/size/sheet.log")"

# --- The next play's config screen, against a play with the defaults.
# Title.txt: the menu at 540,300, buttons of 220x40 every 50 (NewGame, Load,
# Gallery, Config, Exit); the opening ends before 9 s. Config.txt: the
# button "Page/Voice" at 40,548 (160x32) opens the voice menu.
click() { printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' "$1" "$2" "$3" $(($1 + 50)) "$2" "$3" $(($1 + 100)) "$2" "$3"; }
click 9000 650 470 > "$tmp/main.txt"
{ cat "$tmp/main.txt"; click 11000 60 560; } > "$tmp/voice.txt"
copy_game "$tmp/default"
for run in default tool; do
  for page in main voice; do
    frames=$([ "$page" = main ] && echo 660 || echo 750)
    (cd "$tmp" && "$dev" play --base "$run" --input "$page.txt" --frames "$frames" --png "$run-$page.png" \
       > "$run-$page.out" 2>&1) || fail "sorvane-dev play ($run, $page) failed: $(cat "$tmp/$run-$page.out")"
    grep -q '^screen Config 101$' "$tmp/$run-$page.out" || fail "the $run play did not reach the config screen"
    if grep -q '^box ' "$tmp/$run-$page.out"; then fail "boxes in the $run play: $(grep '^box ' "$tmp/$run-$page.out")"; fi
  done
done

# Config.txt: the sliders run over 300 (length) from x 220 on the main
# page, the music's at y 96 from 0 to 100 showing the volume in percent,
# the message speed's at y 216 from 1 to 100 showing the speed in tenths
# (the settings dialog's positions); the voice menu at 140,80 has its
# sliders at x 180 from 0 to 100, 遥's at y 188, showing the volume in
# hundredths. A head stands at (value - min) x length / range from the
# slider's place. The defaults put the music's head at 100, the message
# speed's at 10 (x1.0) and 遥's at 100.
read -r kw kh < <(identify -format '%w %h\n' "$stage/SVGeneral/Config/SliderKnob.png") || die "no knob picture in $stage"
head_x() { echo $(($1 + ($2 - ${3:-0}) * 300 / (100 - ${3:-0}))); }  # x, value, lowest value
# The box of the pixels two pictures differ in, in the band y .. y+h-1 (from
# x $4 on, 0 by default).
changed() {
  local x=${4:-0}
  convert "$tmp/default-$1.png" "$tmp/tool-$1.png" -compose difference -composite -crop "$((800 - x))x$3+$x+$2" \
    +repage -threshold 0 -format '%@' info: |
    awk -v x="$x" -v y="$2" -F'[x+]' '{ print $1 "x" $2 "+" ($3 + x) "+" ($4 + y) }'
}
box() {  # the box from the head at value $2 to the head at $4 of the slider at x $1, y $3, lowest value $5
  local from to
  from=$(head_x "$1" "$2" "${5:-0}")
  to=$(head_x "$1" "$4" "${5:-0}")
  echo "$((to + kw - from))x$kh+$from+$3"
}
want=$(box 220 40 96 100)
[ "$(changed main 96 "$kh")" = "$want" ] || fail "the music's row differs in $(changed main 96 "$kh"), expected its heads at $want"
want=$(box 220 5 216 10 1)
[ "$(changed main 216 "$kh")" = "$want" ] ||
  fail "the message speed's row differs in $(changed main 216 "$kh"), expected its heads at $want"
# Nothing else: the box of all changes spans the two rows.
left=$(head_x 220 5 1)
want="$(($(head_x 220 100) + kw - left))x$((216 + kh - 96))+$left+96"
[ "$(changed main 0 600)" = "$want" ] || fail "the main page differs in $(changed main 0 600), expected $want"
want=$(box $((140 + 180)) 25 $((80 + 188)) 100)
[ "$(changed voice $((80 + 188)) "$kh")" = "$want" ] ||
  fail "遥's row differs in $(changed voice $((80 + 188)) "$kh"), expected its heads at $want"
# The group その他 (its VoiceGroup row at y $other_y) shows the 30 that
# Prefloom wrote; the menu's sliders are compared from their left end on (the
# translucent menu lets the main page's message-speed heads show through at
# its left).
want=$(box $((140 + 180)) 30 $((80 + other_y)) 100)
[ "$(changed voice $((80 + other_y)) "$kh" $((140 + 180)))" = "$want" ] ||
  fail "その他's row differs in $(changed voice $((80 + other_y)) "$kh" $((140 + 180))), expected its heads at $want"

[ "$failures" = 0 ] || exit 1
echo "PASS"
