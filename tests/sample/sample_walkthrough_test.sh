#!/usr/bin/env bash
# The sample game played from its title by sorvane-dev play, mouse only:
#   sample_walkthrough_test.sh <sorvane-dev> <game folder> <sample sources>
# title -> new game (the opening, a skippable scene, skipped by a click) ->
# the platform's first messages by clicks -> the backlog, a message's voice
# played again -> the message hidden and shown -> auto play through the
# rest of the platform and the waiting room to its choice (the first item),
# on through the opening the waiting room plays as a script and the
# platform read again, to the rain scene's choice (the second item) -> a
# click ends auto -> save on page 3 and on page 2 -> load page 2 -> config
# and its voice menu (one voice set to half) -> Restart (No) -> EndGame
# (No) -> Restart (Yes) -> skip over the read scene to its choice (the
# first item) -> Return to that choice (the second item) -> the night scene
# (a scene written as a script) -> Before (Yes): the rain scene again ->
# GoTitle (Yes) -> title -> load from page 2 -> config -> GoTitle -> title
# -> gallery -> title -> Exit. Every place clicked comes from the sample's
# scripts (named beside each click); the expected screens, files, voices
# and log lines come from the scripts and scenarios. Two runs print the
# same lines.
set -uo pipefail
dev=$(realpath "$1"); game=$(realpath "$2"); sources=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The input: "click X Y [pause]" presses and lets go at X,Y, then waits
# ("rclick" with the right button); "move X Y [pause]" moves the cursor.
t=0
click() {
  printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' $t "$1" "$2" $((t + 50)) "$1" "$2" $((t + 100)) "$1" "$2"
  t=$((t + ${3:-1500}))
}
rclick() {
  printf '%d move %d %d\n%d down %d %d right\n%d up %d %d right\n' $t "$1" "$2" $((t + 50)) "$1" "$2" $((t + 100)) "$1" "$2"
  t=$((t + ${3:-1500}))
}
move() { printf '%d move %d %d\n' $t "$1" "$2"; t=$((t + ${3:-500})); }
# "mark [name]": a picture hash just before now, a named checkpoint with
# a name (compared with checkpoints/mouse.txt by walk_checkpoints.sh).
mark() { printf '%d hash%s\n' $((t - 10)) "${1:+ $1}"; }
{
  # Title.txt: the menu node at 540,300, buttons of 220x40 every 50 down
  # (NewGame, Load, Gallery, Config, Exit). The opening ends before 9 s.
  # The title's opening, pictured three times, then NewGame.
  for t in 2010 5010 8010; do mark; done
  printf '8900 hash title\n'
  t=9000; click 650 320 2000
  # A click skips the opening; four clicks show the platform's text and its
  # first message (typed out: the backlog shows finished messages only).
  for _ in 1 2 3; do click 400 300; mark; done
  click 400 300 2000; mark message; t=$((t + 2000)); mark; t=$((t + 2000)); mark
  # Adventure.txt: the control bar at 480,560: Auto, Skip 104 and System
  # 208 further right (96x28 each); the menu at 300,120, its items at 8,8 +
  # 32 each (184x28): BackLog, Hide, Save, Load, Config, GoTitle, EndGame,
  # Restart, Before, Return, EndMenu; the caution at 250,220, Yes at 40,70
  # in it and No 124 further right (96x28).
  click 736 574 1000; mark; click 400 142 2000; mark
  # BackLog.txt: the log at 120,40, a message's text at 106 in it; the
  # newest message (the fourth entry) lies at 395..420; a click on it plays
  # its voice again; a right click leaves.
  move 300 405 500; click 300 405 2000; mark
  rclick 400 300 2000; mark
  # Hide; a click shows the message again (and must not move the story on);
  # EndMenu; Auto.
  click 400 174 2000; mark
  click 400 300 1500; mark
  click 400 462 1500; mark
  click 528 574 1000; mark
  # Auto plays up to the waiting room's choice: two items, the node of each
  # at x 400, y 350 and 450 (the screen's rule for two items), a bar of
  # 400x40 centred on it (AdventureSub.txt, CSelectItem).
  t=$((t + 40000)); mark choice
  click 400 350 2000; mark
  # Auto goes on through the waiting room, the opening it plays as a script,
  # the platform read again and the rain scene up to its choice: the second
  # item ("Wait"); a click then ends auto.
  t=$((t + 56000)); mark
  click 400 450 1500; mark
  click 400 300 2000; mark
  # SaveLoad.txt: page buttons at 20,60, 44 apart (40x28); the screen's
  # first panel of a page at 214,32 (272x80); the caution at 240,230, Yes
  # at 50,90 in it (100x32); Exit at 40,530 (120x32). Save on page 3, then
  # on page 2; then load page 2.
  click 736 574 1000; click 400 206 1500; mark
  click 128 74 1000; click 350 72 1000; click 340 336 2000; mark save
  click 100 546 1500; mark
  click 400 206 1500; mark
  click 84 74 1000; click 350 72 1000; click 340 336 2000; mark
  click 100 546 1500; mark
  click 400 462 1500; mark
  click 736 574 1000; click 400 238 1500; mark
  click 84 74 1000; click 350 72 1000; click 340 336 3000; mark
  # Config.txt: the voice menu's button at 40,548 (160x32); the menu at
  # 140,80, the slider of the second voice (湊) at 180,224 in it, 300 long:
  # a click at its middle sets 50; the menu's Exit at 200,390 (120x32); the
  # screen's Exit at 640,548 (120x32).
  click 736 574 1000; click 400 270 2000; mark
  click 120 564 1500; mark
  click 470 314 1000; mark
  click 400 486 1500; mark
  click 700 564 2000; mark
  click 400 462 1500; mark
  # Restart: No; EndGame: No; Restart again and Yes: the rain scene from
  # its head.
  click 736 574 1000; click 400 366 1500; mark
  click 462 304 1500; mark
  click 400 334 1500; mark
  click 462 304 1500; mark
  click 400 366 1500; mark
  click 338 304 4000; mark
  # The scene is read: Skip runs to its choice; the first item.
  click 632 574 4000; mark
  click 400 350 3000; mark
  # Return to that choice (Yes); the second item this time.
  click 736 574 1000; click 400 430 1500; mark
  click 338 304 4000; mark
  click 400 450 3000; mark
  # The scene's last message, then the night scene's first lines.
  for _ in 1 2 3; do click 400 300 2500; mark; done
  # Before (Yes): the rain scene again from its head; then GoTitle (Yes).
  click 736 574 1000; click 400 398 1500; mark
  click 338 304 4000; mark
  click 736 574 1000; click 400 302 1000; click 338 304 3000
  mark
  # The title plays its opening again; then Load, the panel, Yes.
  t=$((t + 8000)); click 650 370 2500
  click 350 72 1000; click 340 336 3000
  mark
  # Config from the system menu; Config.txt's Exit at 640,548 (120x32).
  click 736 574 1000; click 400 270 2000
  mark
  click 700 564 2000
  mark
  # GoTitle again (the system menu is still open), then the title's Gallery.
  t=$((t + 1000)); click 400 302 1000; click 338 304 12000
  mark
  click 650 420 2500
  mark gallery
  # Gallery.txt's Exit at 660,548 (120x32) leaves it; then the title's
  # Exit closes the game.
  click 720 564 2500
  mark
  click 650 520 3000
} > "$tmp/input.txt"
frames=$((t / 17 + 60))

run() {
  rm -rf "$tmp/$1"; mkdir -p "$tmp/$1/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$1/game/"
  (cd "$tmp/$1" && "$dev" play --base game --frames $frames --input "$tmp/input.txt" --log --pngs pics > out.txt 2>&1)
  echo $? > "$tmp/$1/code"
}
run one
run two
out=$tmp/one/out.txt
[ "$(cat "$tmp/one/code")" = 0 ] || fail "sorvane-dev play exited $(cat "$tmp/one/code")"
grep "^box " "$out" && fail "the walkthrough showed a box"

# Lines that must come in this order (other lines may come between).
in_order() {
  local want=$1 n=0
  awk -v want="$want" 'BEGIN { while ((getline line < want) > 0) w[++n] = line; i = 1 }
    i <= n && $0 == w[i] { i++ }
    END { if (i <= n) { print "missing, in order: " w[i]; exit 1 } }' "$out"
}
# The voices as the log and the voice lines name them: the scenario's
# voice folder joined with the file, relative to the game, in lower case.
h001='voice svsound\voice\haruka\h001.ogg'
akane='voice svgeneral\media\akane_01.wav'
cat > "$tmp/screens.txt" <<LIST
screen Title 104
screen Skippable 101
screen Adventure 100
$h001
screen Adventure 105
screen BackLog 101
$h001
screen Adventure 105
screen Adventure 104
screen Adventure 105
screen Adventure 100
screen Adventure 102
screen Adventure 100
screen Adventure 102
screen Adventure 100
screen Adventure 105
screen SaveLoad 101
screen SaveLoad 109
file UserData/SVPL0025.dat
screen Adventure 105
screen SaveLoad 101
screen SaveLoad 109
file UserData/SVPL0013.dat
screen Adventure 105
screen Adventure 100
screen Adventure 105
screen SaveLoad 101
screen SaveLoad 108
screen Adventure 100
screen Adventure 105
screen Config 101
screen Config 103
screen Config 101
screen Adventure 105
screen Adventure 100
screen Adventure 105
screen Adventure 109
screen Adventure 105
screen Adventure 108
screen Adventure 105
screen Adventure 109
screen Adventure 100
$akane
screen Adventure 102
screen Adventure 100
screen Adventure 105
screen Adventure 111
screen Adventure 102
screen Adventure 100
screen Adventure 105
screen Adventure 110
screen Adventure 100
$akane
screen Adventure 105
screen Adventure 107
screen Title 104
screen SaveLoad 101
screen SaveLoad 108
screen Adventure 100
screen Config 101
screen Adventure 105
screen Adventure 107
screen Title 104
screen Gallery 101
screen Title 104
LIST
msg=$(in_order "$tmp/screens.txt") || fail "the route: $msg"

# Lines of the output from the first line equal to $1 (after $2 earlier
# ones) up to the next line equal to $3.
between() {
  awk -v from="$1" -v skip="${2:-0}" -v to="$3" '
    !on && $0 == from { if (skip-- == 0) { on = 1; next } }
    on && $0 == to { exit }
    on { print }' "$out"
}
# The voices of a scenario's messages, in order, as voice lines: the
# scenario's voice folder (its #base_path_voice, or its #base_path) joined
# with each file, relative to the game folder, in lower case, "\" between
# folders. $2 and $3 bound the part read (labels or commands, exclusive).
scenario_voices() {
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$1" | tr -d '\r' | awk -v from="${2:-}" -v to="${3:-}" '
    /^#base_path_voice / || (/^#base_path / && voice == "") { d = $2; gsub(/"/, "", d); sub(/^(\.\.\/)+/, "", d); voice = d }
    from != "" && !on { if ($0 == from) on = 1; next }
    to != "" && $0 == to { exit }
    /^@message / && match($0, /voice="[^"]*"/) {
      n = split(substr($0, RSTART + 7, RLENGTH - 8), files, ",")
      for (i = 1; i <= n; i++) { f = tolower(voice "/" files[i]); gsub(/\//, "\\", f); print "voice " f }
    }'
}
# Hidden message: the click that shows it again does not move the story
# on: no voice starts while the message is hidden or the menu is up, nor
# once play is back, before the click on Auto (the picture taken just
# before it).
hidden=$(awk '$0 == "screen Adventure 104" { on = 1 } on && $0 == "screen Adventure 100" { back = 1 }
  back && /^hash / { exit } on && /^voice / { print }' "$out")
[ -z "$hidden" ] || fail "the story went on behind the hidden message: $hidden"
# Auto: with no click from the Auto button to the waiting room's choice,
# the platform's later messages and the waiting room's up to the choice
# play their voices, in order.
{ scenario_voices Platform.txt | tail -n +2; scenario_voices Waiting.txt "" "@select"; } > "$tmp/auto.txt"
between "screen Adventure 104" 0 "screen Adventure 102" | grep '^voice ' > "$tmp/auto-heard.txt"
cmp -s "$tmp/auto.txt" "$tmp/auto-heard.txt" ||
  fail "auto play did not voice the messages up to the choice: $(diff "$tmp/auto.txt" "$tmp/auto-heard.txt")"
# Skip: after Restart the rain scene's first message speaks, then the skip
# passes its other voiced messages without their voices up to its choice.
[ "$(scenario_voices Story02.txt | head -1)" = "$akane" ] || fail "the rain scene's first voice is not $akane"
skipped=$(between "screen Adventure 109" 1 "screen Adventure 102" | grep '^voice ')
[ "$skipped" = "$akane" ] || fail "the skip after Restart voiced: $skipped"
# Config: the voice menu's click set the second voice to 50 (Config.txt's
# CVoice writes the value / 100).
grep -q "^Voice_湊[[:space:]]*= 0.50" <(iconv -f CP932 -t UTF-8 "$tmp/one/game/UserData/SVConfig.ini" | tr -d '\r') ||
  fail "the voice menu did not set 湊 to 0.50: $(iconv -f CP932 -t UTF-8 "$tmp/one/game/UserData/SVConfig.ini" | grep Voice_)"

grep -q "^close " "$out" || fail "the title's Exit did not close the game"
# The title's menu looks the same before and after the gallery.
menu=$(grep -A3 '^screen Gallery 101' "$out" | grep -m1 '^hash ' | cut -d' ' -f3)
before=$(grep -B1 '^screen Title 1$' "$out" | grep '^hash ' | tail -1 | cut -d' ' -f3)
after=$(awk '/^screen Gallery 101/ { on = 1 } on && /^screen Title 104/ { title = 1; next } title && /^hash / { print $3; exit }' "$out")
[ -n "$before" ] && [ "$before" = "$after" ] ||
  fail "the title's menu looked $before before the gallery and $after after it"
[ "$menu" != "$before" ] || fail "the gallery looks like the title"

# The log: every message and text of Platform.txt and of Waiting.txt up to
# the choice, then the first case's message and not the second's.
script_lines() {
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$1" | tr -d '\r' |
    awk -v stop="$2" '$0 == stop { exit } /^[「　（]/ || /^[^@*\\\/#-]/ { print }'
}
{
  script_lines Platform.txt ""
  script_lines Waiting.txt "@select"
} > "$tmp/said.txt"
while read -r said; do
  grep -q "^log .*\"${said}" "$out" || grep -q "^log .*<BR>${said}\"" "$out" || fail "the log lacks \"$said\""
done < "$tmp/said.txt"
taken=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r' | awk '/^\*話す$/ { on = 1 } on && /^「/ { print; exit }')
other=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r' | awk '/^\*黙る$/ { on = 1 } on && /^「/ { print; exit }')
grep -qF "\"$taken\"" "$out" || fail "the first choice's message \"$taken\" is not in the log"
grep -qF "\"$other\"" "$out" && fail "the second choice's message \"$other\" is in the log"

# The log name of each message, as the log entry holds it: "Default"
# without log_name (whatever the face), "None", or the picture's path under
# the scenario's #base_path_log_name, relative to the game, in lower case;
# the ids joined with ",", and the voices as the voice lines name them.
for f in Platform.txt Waiting.txt; do
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$f" | tr -d '\r' | awk '
    /^#base_path_voice / { d = $2; gsub(/"/, "", d); sub(/^(\.\.\/)+/, "", d); voice = d }
    /^#base_path_log_name / { d = $2; gsub(/"/, "", d); sub(/^(\.\.\/)+/, "", d); logname = d }
    /^\*黙る$/ { off = 1 } /^\*窓$/ { off = 0 }
    pending { print want " \"" $0 "\"" voices; pending = 0; next }
    !off && /^@message id=/ {
      match($0, /id="[^"]*"/); id = substr($0, RSTART + 4, RLENGTH - 5)
      name = "Default"
      if (match($0, /log_name="[^"]*"/)) name = substr($0, RSTART + 10, RLENGTH - 11)
      if (name != "Default" && name != "None") { name = tolower(logname "/" name); gsub(/\//, "\\", name) }
      voices = ""
      if (match($0, /voice="[^"]*"/)) {
        n = split(substr($0, RSTART + 7, RLENGTH - 8), files, ",")
        for (i = 1; i <= n; i++) { v = tolower(voice "/" files[i]); gsub(/\//, "\\", v); voices = voices (i > 1 ? "," : " voices=") v }
      }
      want = "log message " id " face=" name; pending = 1
    }'
done > "$tmp/messages.txt"
[ "$(wc -l < "$tmp/messages.txt")" -ge 8 ] || fail "too few messages read from the scenarios"
while read -r line; do
  grep -qxF "$line" "$out" || fail "the log lacks: $line"
done < "$tmp/messages.txt"

# Two runs: the same screens, files, voices and log.
if ! cmp -s <(grep -v '^hash ' "$out") <(grep -v '^hash ' "$tmp/two/out.txt"); then
  fail "two runs differ:"; diff <(grep -v '^hash ' "$out") <(grep -v '^hash ' "$tmp/two/out.txt")
fi

# Every picture is the same in both runs (the balloons' outlines included:
# headless runs read a virtual time-stamp counter).
hashes() { awk '$1 == "hash"' "$1"; }
cmp -s <(hashes "$out") <(hashes "$tmp/two/out.txt") ||
  fail "two runs drew different pictures: $(diff <(hashes "$out") <(hashes "$tmp/two/out.txt"))"
[ "$(hashes "$out" | wc -l)" -ge 20 ] || fail "too few pictures were compared"

# The named checkpoints against the committed hashes (a mismatch keeps its
# frame beside the test's log; SORVANE_UPDATE_CHECKPOINTS=1 rewrites them).
. "$here/walk_checkpoints.sh"
check_checkpoints mouse "$out" "$tmp/one/pics" "$here/checkpoints/mouse.txt"

if [ $failures -ne 0 ]; then echo "--- output:"; cat "$out"; echo "$failures failure(s)"; exit 1; fi
echo "sample walkthrough: $(grep -c '^screen ' "$out") screen changes, $(grep -c '^log ' "$out") log entries"
