#!/usr/bin/env bash
# The sample game played from its title by sorvane-dev play, mouse only:
#   sample_walkthrough_test.sh <sorvane-dev> <game folder> <sample sources> <stage>
# (<stage>: the folder the sample's generated pictures were drawn into)
# title -> new game (the opening, a skippable scene, skipped by a click) ->
# the first episode's heading -> the platform's first messages by clicks
# -> the backlog, a message's voice played again -> the message hidden and
# shown -> auto play through the rest of the platform, the second
# episode's heading and the waiting room to its choice (the first item),
# on through the hill road to its choice (the second item) -> a click
# ends auto -> save on page 3 and on page 2 -> load page 2 -> config and
# its voice menu (one voice set to half) -> Restart (No) -> EndGame (No)
# -> Restart (Yes) -> skip over the read scene to its choice (the first
# item) -> Return to that choice (the second item) -> the night scene (a
# scene written as a script) -> Before (Yes): the hill road again ->
# GoTitle (Yes) -> title -> load from page 2 -> config -> GoTitle -> title
# -> gallery -> title -> Exit, its question answered No, then Yes. Every
# place clicked comes from the sample's scripts (named beside each click);
# the expected screens, files, voices and log lines come from the scripts
# and scenarios. Two runs print the same lines. At the named checkpoints
# the pictures are compared with the committed hashes (checkpoints/) and
# checked for what they must show (walk_content.txt).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
stage=$(realpath "$4")

# The input (walk_lib.sh): click, rclick and move at X,Y, then a pause;
# "mark [name]": a picture hash just before now, a named checkpoint with a
# name (compared with checkpoints/mouse.txt by walk_checkpoints.sh).
{
  # Title.txt: the menu node at 540,300, buttons of 220x40 every 50 down
  # (NewGame, Load, Gallery, Config, Exit). The opening ends before 9 s.
  # The title's opening, pictured three times, then NewGame.
  for t in 2010 5010 8010; do mark; done
  printf '8900 hash title\n'
  t=9000; click 650 320 2000
  # A click skips the opening (a skippable scene); the first episode's
  # heading shows (Heading.txt, 3.5 s) as the platform begins; three clicks
  # show the platform's text and its first message, typed out (the backlog
  # shows finished messages only).
  click 400 300 2000; mark heading
  t=$((t + 2500))
  for _ in 1 2; do click 400 300; mark; done
  click 400 300 2000; mark message; t=$((t + 2000)); mark; t=$((t + 2000)); mark
  # Adventure.txt: the control bar at 468,420, inside the message window:
  # Auto, Skip 104 and System 208 further right (96x28 each); the menu at
  # 300,84, its items at 8,44 in it + 32 each (184x28): BackLog, Hide,
  # Save, Load, Config, GoTitle, EndGame, Restart, Before, Return, EndMenu;
  # the caution at 220,200, Yes at 40,100 in it and No 160 further right
  # (120x32).
  click 724 434 1000; mark menu; click 400 142 2000; mark backlog
  # BackLog.txt: the log at 120,40, a message's text at 106 in it; the
  # newest message (the third entry, under the episode's heading and the
  # narration's two lines) lies at 278..298 (sample_backlog_test.sh); a
  # click on it plays its voice again; a right click leaves.
  move 300 288 500; click 300 288 2000; mark
  rclick 400 300 2000; mark
  # Hide; a click shows the message again (and must not move the story on);
  # EndMenu; Auto.
  click 400 174 2000; mark hidden
  click 400 300 1500; mark
  click 400 462 1500; mark
  click 516 434 1000; mark
  # Auto plays the platform, the second episode's heading and the waiting
  # room up to its choice: two items, the node of each at x 400, y 350 and
  # 450 (the screen's rule for two items), a bar of 520x44 150 higher,
  # centred on 400,200 and 400,300 (AdventureSub.txt, CSelectItem).
  t=$((t + 44000)); mark choice
  click 400 200 2000; mark
  # Auto goes on through the waiting room and the hill road (Story02.txt)
  # up to its choice: the second item ("先に歩く"); a click then ends auto.
  t=$((t + 56000)); mark
  click 400 300 1500; mark
  click 400 300 2000; mark
  # SaveLoad.txt: page buttons at 20,60, 44 apart (40x28); the screen's
  # first panel of a page at 214,32 (272x80); the caution at 240,230, Yes
  # at 50,90 in it (100x32); Exit at 40,530 (120x32). Save on page 3, then
  # on page 2; then load page 2.
  click 724 434 1000; click 400 206 1500; mark
  click 128 74 1000; click 350 72 1000; mark save-ask; click 340 336 2000; mark save
  click 100 546 1500; mark
  click 400 206 1500; mark
  click 84 74 1000; click 350 72 1000; click 340 336 2000; mark
  click 100 546 1500; mark
  click 400 462 1500; mark
  click 724 434 1000; click 400 238 1500; mark
  click 84 74 1000; click 350 72 1000; mark load-ask; click 340 336 3000; mark loaded
  # Config.txt: the voice menu's button at 40,548 (160x32); the menu at
  # 140,80, the slider of the second voice (湊) at 180,224 in it, 300 long:
  # a click at its middle sets 50; the menu's Exit at 200,390 (120x32); the
  # screen's Exit at 640,548 (120x32).
  click 724 434 1000; click 400 270 2000; mark config
  click 120 564 1500; mark
  click 470 314 1000; mark
  click 400 486 1500; mark
  click 700 564 2000; mark
  click 400 462 1500; mark
  # Restart: No; EndGame: No; Restart again and Yes: the hill road from its
  # head.
  click 724 434 1000; click 400 366 1500; mark caution
  click 480 316 1500; mark
  click 400 334 1500; mark
  click 480 316 1500; mark
  click 400 366 1500; mark
  click 320 316 4000; mark
  # The scene is read: Skip runs to its choice; the first item.
  click 620 434 4000; mark
  click 400 200 3000; mark
  # Return to that choice (Yes); the second item this time.
  click 724 434 1000; click 400 430 1500; mark
  click 320 316 4000; mark
  click 400 300 3000; mark
  # The scene's last messages, then the night scene's first lines (each
  # typed out by a first click, read on by a second).
  for _ in 1 2 3 4 5; do click 400 300 2000; mark; done
  mark night
  # Before (Yes): the hill road again from its head; then GoTitle (Yes).
  click 724 434 1000; click 400 398 1500; mark
  click 320 316 4000; mark
  click 724 434 1000; click 400 302 1000; click 320 316 3000
  mark
  # The title plays its opening again; then Load, the panel, Yes.
  t=$((t + 8000)); click 650 370 2500
  click 350 72 1000; click 340 336 3000
  mark
  # Config from the system menu; Config.txt's Exit at 640,548 (120x32).
  click 724 434 1000; click 400 270 2000
  mark
  click 700 564 2000
  mark
  # GoTitle again (the system menu is still open), then the title's Gallery.
  t=$((t + 1000)); click 400 302 1000; click 320 316 12000
  mark
  # Load from the title, left by SaveLoad.txt's Exit; Config from the
  # title, left by Config.txt's Exit.
  click 650 370 2000; mark
  click 100 546 2000; mark
  click 650 470 2000; mark
  click 700 564 2000; mark
  click 650 420 2500
  mark gallery
  # Gallery.txt: the mode tabs at 140,60 + 180 each (160x36); the screen's
  # graphics and scene panels from 100,174, 120 apart (112x84 at 70%), its
  # music panels from 218,158, 59 down (200x40); the player at 218,520:
  # Play, Pause at 76, Before at 152, Next at 228 (72x32). The first
  # picture group (the platform at dusk, seen) opens in the CG viewer, the
  # right button leaves it (CGView's own input). Then music: the first
  # track (the title's music), Next, Pause, Play (resumes), Before.
  click 156 216 1500; mark viewer
  rclick 400 300 1500; mark
  click 400 78 1500; mark music
  click 318 178 1500; mark
  click 482 536 1500; mark
  click 330 536 1500; mark
  click 254 536 1500; mark
  click 406 536 1500; mark
  # Gallery.txt's Exit at 660,548 (120x32) leaves it; then the title's
  # Exit asks (Title.txt: the caution at 220,200, Yes at 40,100 in it, No
  # 160 further right, 120x32): No keeps the game, Exit and Yes close it.
  click 720 564 2500; mark
  click 650 520 1500; mark ask
  click 480 316 1500; mark
  click 650 520 1500; click 320 316 3000
} > "$tmp/input.txt"
frames=$((t / 17 + 60))

run() {
  rm -rf "$tmp/$1"; mkdir -p "$tmp/$1/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$1/game/"
  # The message window's text at each hash line goes to text.txt.
  (cd "$tmp/$1" && "$dev" play --base game --frames $frames --input "$tmp/input.txt" --log --states --text --pngs pics \
     --redraw-check 30 > all.txt 2>&1)
  echo $? > "$tmp/$1/code"
  grep -v '^text ' "$tmp/$1/all.txt" > "$tmp/$1/out.txt"
  grep '^text ' "$tmp/$1/all.txt" > "$tmp/$1/text.txt"
}
run one
run two
out=$tmp/one/out.txt
[ "$(cat "$tmp/one/code")" = 0 ] || fail "sorvane-dev play exited $(cat "$tmp/one/code")"
grep "^box " "$out" && fail "the walkthrough showed a box"

# The voices as the log and the voice lines name them: the scenario's
# voice folder joined with the file, relative to the game, in lower case.
h001='voice svsound\voice\haruka\h001.ogg'
# The hill road's first voice (the scene the walk restarts and skips).
road=$(scenario_voices Story02.txt | head -1)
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
$road
screen Adventure 102
screen Adventure 100
screen Adventure 105
screen Adventure 111
screen Adventure 102
screen Adventure 100
screen Adventure 105
screen Adventure 110
screen Adventure 100
$road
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
screen SaveLoad 101
screen Title 104
screen Config 101
screen Title 104
screen Gallery 101
screen CGView 101
screen Gallery 101
screen Gallery 102
music svsound/bgm/title.ogg playing
music svsound/bgm/daily.ogg playing
music svsound/bgm/daily.ogg paused
music svsound/bgm/daily.ogg playing
music svsound/bgm/title.ogg playing
screen Title 104
screen Title 109
LIST
msg=$(in_order "$tmp/screens.txt" "$out") || fail "the route: $msg"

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
# Skip: after Restart the hill road's first message speaks, then the skip
# passes its other voiced messages without their voices up to its choice.
[ "$road" = 'voice svsound\voice\haruka\h010.ogg' ] || fail "the hill road's first voice is $road"
skipped=$(between "screen Adventure 109" 1 "screen Adventure 102" | grep '^voice ')
[ "$skipped" = "$road" ] || fail "the skip after Restart voiced: $skipped"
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
# the choice as the log holds them, then the first case's message and not
# the second's.
{
  logged_lines Platform.txt ""
  logged_lines Waiting.txt "@select"
} > "$tmp/said.txt"
while read -r said; do
  grep -q "^log .*\"${said}" "$out" || grep -q "^log .*<BR>${said}\"" "$out" || fail "the log lacks \"$said\""
done < "$tmp/said.txt"
taken=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r' | awk '/^\*話す$/ { on = 1 } on && /^「/ { print; exit }')
other=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r' | awk '/^\*黙る$/ { on = 1 } on && /^「/ { print; exit }')
grep -qF "\"$taken\"" "$out" || fail "the first choice's message \"$taken\" is not in the log"
grep -qF "\"$other\"" "$out" && fail "the second choice's message \"$other\" is in the log"

# The save and the load: the walk saves after the hill road's second item
# ("先に歩く"), whose first message (遥's) shows when the menu opens; the
# game loaded from page 2 goes on at that line: the message window holds
# it (sorvane-dev play --text) as the source has it, not the one before.
saved=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Story02.txt" | tr -d '\r' | awk '/^\*先$/ { on = 1; next } on && /^「/ { print; exit }')
[ -n "$saved" ] || fail "Story02.txt has no message after *先"
text_at() { awk -v ms="$(awk -v n="$1" '$1 == "hash" && $4 == n { print $2 }' "$out")" \
  '$1 == "text" && $2 == ms { sub(/^text [0-9]+ /, ""); print; exit }' "$tmp/one/text.txt"; }
at_save=$(awk -v ms="$(awk '$1 == "hash" && $4 == "save-ask" { print $2 }' "$out")" \
  '$1 == "text" && $2 < ms && $3 != "-" { line = $0 } END { sub(/^text [0-9]+ /, "", line); print line }' "$tmp/one/text.txt")
[ "$at_save" = "\"$saved\"" ] || fail "when the menu opened to save, the message window held $at_save, not \"$saved\""
loaded=$(text_at loaded)
[ "$loaded" = "\"$saved\"" ] || fail "after the load the message window holds ${loaded:-nothing}, not the saved line \"$saved\""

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
# What each checkpoint must show whatever its hash (walk_content.txt: the
# backgrounds and characters where the scripts put the generated
# pictures, every text and button label at a readable contrast).
. "$here/walk_content.sh"
check_content mouse "$tmp/one/pics" "$here/walk_content.txt" "$stage"

# ---- The title and the gallery, over four starts of the game ----
# After the last GoTitle the first start goes on: load from the title,
# cancelled; config from the title; the gallery: a picture in the CG
# viewer, the music player; the title's Exit. Then three more starts on
# the player's files the first left (UserData/): the opening skipped by
# clicks, load from the title, GoTitle (skipped again), the gallery's
# replay of each scene kind, a replay left by EndGame; the opening skipped
# once more, the larger picture panned in the CG viewer, then the load
# screen's copy, move and delete on the slot files; and a start on fresh
# files, where clicks do not skip.
# In the first run's list above: the gallery's first music panel is the
# title's music (GalleryMusic.txt lists it by file), Next plays the next
# open track, "日常" (Daily.ogg in Music.txt), Pause pauses it, Play
# resumes it, Before goes back to the title's music.

# Once the title menu has been reached (the share data keeps it), a click
# skips each stage of the opening: logo, demo, long title.
skip_opening() { click 400 300 500; click 400 300 500; click 400 300 1200; mark; }

# The second start: the opening skipped; load from the title (page 2, as
# saved); GoTitle, whose opening is skipped too; the gallery opens in the
# mode it was left in (music); the scene mode (tab at 500,60), each scene
# replayed after the caution's Yes (Gallery.txt: the caution at 240,230,
# Yes at 50,90 in it, 100x32): the opening (a script scene, skipped by a
# click), the night (a script scene on the adventure screen, three lines,
# each typed out by a first click and read on by a second), the platform
# (a scenario: its heading, then eight clicks to its end); the platform
# again, left by the system menu's EndGame (the seventh item,
# Adventure.txt) and the caution's Yes.
t=300
{
  skip_opening
  click 650 370 2500; mark
  click 350 72 1000; click 340 336 3000; mark
  click 724 434 1000; click 400 302 1000; click 320 316 1000
  skip_opening
  click 650 420 2500; mark
  click 580 78 1500; mark scenes
  click 396 216 1500; click 340 336 3000; mark
  click 400 300 2500; mark
  click 276 216 1500; click 340 336 3000; mark replay-night
  for _ in 1 2 3 4 5 6; do click 400 300 1500; mark; done
  t=$((t + 1500))
  click 156 216 1500; click 340 336 5000; mark
  for _ in $(seq 8); do click 400 300 1500; mark; done
  t=$((t + 3500)); mark
  click 156 216 1500; click 340 336 5000
  click 400 300 1500; click 400 300 1500; mark
  click 724 434 1000; click 400 334 1000; click 320 316 3000
} > "$tmp/input2.txt"
# The third start: the gallery opens in the scene mode; the graphics tab;
# the third group (CG02.png, 1200x900, seen in the night's replay) in the
# CG viewer, dragged left and up by 200,150, back, beyond its corner, and
# further; a click without moving leaves after the group's last picture,
# its only one. Then the load screen from the title, on page 2
# (where the first start last loaded): its file commands (SaveLoad.txt:
# FileMove at 40,220, FileCopy at 40,260, FileDelete at 40,300, Cancel at
# 40,480, 120x32 each; the page's panels as above, the left one of row r at
# 214,32 + 86r, the right one at 495: page 2 shows slots 12 to 23, slot n in
# UserData/SVPL<n+1>.dat). Copy slot 12 (the first start's save) to the
# empty slot 13; Cancel ends the copy mode. Move that copy to slot 15 (the
# right panel of row 1); Cancel. Delete: page 3's button (the page buttons
# at 20,60, 44 apart, 40x28), its slot 24 (the first start's other save),
# the caution's Yes (at 240,230, Yes at 50,90 in it, 100x32); Cancel; Exit
# (40,530); the title's Exit and its question's Yes.
t=300
{
  skip_opening
  click 650 420 2500; mark
  click 220 78 1500; mark
  click 396 216 2000; mark
  drag 400 300 200 150; mark
  drag 200 150 400 300; mark
  drag 700 500 100 50; mark
  drag 400 300 300 200; mark
  click 400 300 2000; mark
  click 720 564 2500; mark
  click 650 370 2500
  click 100 276 1000; click 350 72 1000; click 631 72 1000
  click 100 496 1000
  click 100 236 1000; click 631 72 1000; click 631 158 1000
  click 100 496 1000
  click 100 316 1000; click 128 74 1000; click 350 72 1000; click 340 336 1500
  click 100 496 1000
  click 100 546 2500
  click 650 520 1500; click 320 316 3000
} > "$tmp/input3.txt"
# A start on fresh player's files: the same clicks during the opening.
t=300
{ skip_opening; t=9000; mark; } > "$tmp/input4.txt"

# What two runs of a start print alike: everything, but on the second
# start the pictures only from the gallery on (the load screen shows the
# save's picture, taken after 30 s of the first start, and the loaded
# scene its balloons).
same() {
  if [ "$1" = 2 ]; then
    awk '/^screen Gallery/ { on = 1 } on || !/^hash /' "$tmp/$2$1/out.txt"
  else
    cat "$tmp/$2$1/out.txt"
  fi
}
for set in one two; do
  run_start ${set}2 "$tmp/input2.txt" $set --log --states
  run_start ${set}3 "$tmp/input3.txt" ${set}2 --log --states
  run_start ${set}4 "$tmp/input4.txt" "" --log --states
done
for n in 2 3 4; do
  [ "$(cat "$tmp/one$n/code")" = 0 ] || fail "sorvane-dev play exited $(cat "$tmp/one$n/code") on start $n"
  grep "^box " "$tmp/one$n/out.txt" && fail "start $n showed a box"
  if ! cmp -s <(same $n one) <(same $n two); then
    fail "two runs of start $n differ:"; diff <(same $n one) <(same $n two)
  fi
done
out2=$tmp/one2/out.txt out3=$tmp/one3/out.txt out4=$tmp/one4/out.txt

# The title: on fresh files the clicks are taken and do nothing (the demo
# begins after the first picture, taken after the third click); on the
# later starts the menu is up before it, and looks as after a full opening.
[ "$(grep -m1 -E '^(hash|screen Title 102)' "$out4" | cut -d' ' -f1)" = hash ] ||
  fail "on fresh files a click skipped the opening"
for o in "$out2" "$out3"; do
  [ "$(grep -m1 -E '^(hash|screen Title 104)' "$o" | cut -d' ' -f1)" = screen ] ||
    fail "the opening was not skipped on a later start ($o)"
  [ "$(grep -m1 '^hash ' "$o" | cut -d' ' -f3)" = "$before" ] || fail "the title menu after a skipped opening differs"
done
# On fresh files つづきから rests (there is no save to go on from): the
# menu looks as on the first start's fresh files, not as with saves.
fresh=$(awk '$1 == "hash" && $4 == "title" { print $3 }' "$out")
[ "$(hash_after "$out4" '^screen Title 104')" = "$fresh" ] || fail "the title menu on fresh files differs"
[ "$fresh" != "$before" ] || fail "the title's menu looks the same with saves and without"
# The first run: the menu again after the load screen, config and the
# gallery; the CG viewer and the music page differ from the gallery's
# first page.
awk '/^screen Adventure 107/ { n = NR } { line[NR] = $0 } END { for (i = n; i <= NR; i++) print line[i] }' "$out" > "$tmp/tail.txt"
for left in 'SaveLoad 101' 'Config 101' 'Gallery 102'; do
  [ "$(awk -v s="screen $left" '$0 == s { on = 1 } on && /^screen Title 104/ { t = 1 } t && /^hash / { print $3; exit }' "$tmp/tail.txt")" = "$before" ] ||
    fail "the title menu after $left differs"
done
page=$(hash_after "$out" '^screen Gallery 101')
viewer=$(hash_after "$out" '^screen CGView 101')
music=$(hash_after "$out" '^screen Gallery 102')
[ -n "$viewer" ] && [ "$viewer" != "$page" ] && [ "$music" != "$page" ] ||
  fail "the CG viewer ($viewer) or the music page ($music) looks like the gallery's first page ($page)"

cat > "$tmp/screens2.txt" <<'LIST'
screen Title 104
screen SaveLoad 101
screen SaveLoad 108
screen Adventure 100
screen Adventure 105
screen Adventure 107
screen Title 101
screen Title 104
screen Gallery 102
screen Gallery 103
screen Gallery 104
screen Skippable 101
screen Gallery 103
music svsound/bgm/daily.ogg playing
screen Gallery 104
screen Adventure 100
screen Gallery 103
music svsound/bgm/daily.ogg playing
screen Gallery 104
screen Adventure 100
screen Gallery 103
music svsound/bgm/daily.ogg playing
screen Gallery 104
screen Adventure 100
screen Adventure 105
screen Adventure 108
screen Adventure 113
LIST
msg=$(in_order "$tmp/screens2.txt" "$out2") || fail "the second start: $msg"
grep -q "^close " "$out2" || fail "EndGame in a replay did not close the game"
# GoTitle's opening is skipped as well: its menu is up before the next
# picture.
[ "$(awk '/^screen Adventure 107/ { on = 1 } on && /^(hash|screen Title 104)/ { print $1; exit }' "$out2")" = screen ] ||
  fail "the opening after GoTitle was not skipped"
# The night's three lines are three pictures.
night=$(awk '/^screen Gallery 104/ { n++ } /^screen / { at = $0 } n == 2 && at == "screen Adventure 100" && /^hash / { print $3 }' "$out2" | sort -u | wc -l)
[ "$night" -ge 3 ] || fail "the night's replay showed $night different pictures, not 3"
# The replay's log: the platform's first page and message (the replay has
# fresh play data and no episode heading), nothing of the loaded game.
platform=$(script_lines Platform.txt "" | head -3)
lines=$(grep '^log ' "$out2")
while read -r said; do
  grep -q "^log .*\"${said}" <<< "$lines" || grep -q "^log .*<BR>${said}\"" <<< "$lines" ||
    fail "the replay's log lacks \"$said\""
done <<< "$platform"
grep -q '^log heading' <<< "$lines" && fail "the replay's log has an episode heading"
[ "$(wc -l <<< "$lines")" -le 3 ] || fail "the replay's log holds more than its own lines: $lines"

cat > "$tmp/screens3.txt" <<'LIST'
screen Title 104
screen Gallery 103
screen Gallery 101
screen CGView 101
screen Gallery 101
screen Title 104
screen Title 109
LIST
msg=$(in_order "$tmp/screens3.txt" "$out3") || fail "the third start: $msg"
# The load screen's file commands, as SaveLoad.txt orders them: copy (105,
# its source chosen 106, the copy 112, back to 105), Cancel (101), move
# (103, 104, the move 111, back to 103), Cancel, delete (102, the caution
# 107, the deletion 110, back to 102), Cancel, Exit (115) to the title.
cat > "$tmp/files3.txt" <<'LIST'
state SaveLoad 101
state SaveLoad 105
state SaveLoad 106
state SaveLoad 112
state SaveLoad 105
state SaveLoad 101
state SaveLoad 103
state SaveLoad 104
state SaveLoad 111
state SaveLoad 103
state SaveLoad 101
state SaveLoad 102
state SaveLoad 107
state SaveLoad 110
state SaveLoad 102
state SaveLoad 101
state SaveLoad 115
state Title 104
state Title 109
LIST
msg=$(in_order "$tmp/files3.txt" "$out3") || fail "the third start's file commands: $msg"
# The player's files each operation touched (the file lines after its state,
# up to the next state): the copy wrote slot 13's file, the move wrote slot
# 15's and removed slot 13's, the deletion removed slot 24's; no other.
touched() {
  awk -v s="state SaveLoad $1" '$0 == s { on = 1; next } on && /^state / { exit } on && /^file / { print }' "$out3" | sort
}
for op in '112:file UserData/SVPL0014.dat' \
          '111:file UserData/SVPL0014.dat removed|file UserData/SVPL0016.dat' \
          '110:file UserData/SVPL0025.dat removed'; do
  got=$(touched "${op%%:*}" | paste -sd'|')
  [ "$got" = "${op#*:}" ] || fail "SaveLoad state ${op%%:*} touched \"$got\", not \"${op#*:}\""
done
# On disk after the start: the first start's save on page 2 as it was, its
# copy (moved to slot 15) byte for byte the same, nothing left in slot 13,
# the save on page 3 deleted.
slots=$tmp/one3/game/UserData
[ "$(cd "$slots" && ls SVPL*.dat | paste -sd' ')" = "SVPL0013.dat SVPL0016.dat" ] ||
  fail "the third start left the slot files $(cd "$slots" && ls SVPL*.dat | paste -sd' ')"
[ -f "$tmp/one2/game/UserData/SVPL0025.dat" ] || fail "the second start had no save in slot 24 to delete"
cmp -s "$slots/SVPL0013.dat" "$tmp/one2/game/UserData/SVPL0013.dat" || fail "the copy changed its source, slot 12"
cmp -s "$slots/SVPL0016.dat" "$slots/SVPL0013.dat" || fail "the copy moved to slot 15 differs from slot 12"
grep -q "^close " "$out3" || fail "the title's Exit did not close the game on the third start"
# Panning: the picture moves with the drag and back; past its corner it
# stops (a further drag leaves it); the click then leaves the viewer (the
# group's only picture), so that the picture after it is the gallery's.
mapfile -t cg < <(awk '/^screen CGView 101/ { on = 1 } /^screen Gallery 101/ && on { exit } on && /^hash / { print $3 }' "$out3")
if [ "${#cg[@]}" -ne 5 ]; then
  fail "the CG viewer gave ${#cg[@]} pictures, not 5"
else
  [ "${cg[1]}" != "${cg[0]}" ] || fail "a drag did not pan the large picture"
  [ "${cg[2]}" = "${cg[0]}" ] || fail "dragging back did not bring the picture back"
  [ "${cg[3]}" != "${cg[0]}" ] && [ "${cg[3]}" != "${cg[1]}" ] || fail "the drag past the corner did not pan"
  [ "${cg[4]}" = "${cg[3]}" ] || fail "the picture panned past its corner"
fi

# The share data each start leaves (read back with the game's reader):
# what the gallery opened, played and replayed, what was seen and heard,
# and the mode the gallery was left in (mode, then the three pages).
want_share one "viewed graphics" "viewed graphics 0"
want_share one "viewed music" "viewed music 0 1"
want_share one "used sound" "used sound svsound\bgm\title.ogg"
want_share one "gallery" "gallery 1 1 1 1"
want_share one2 "viewed scenes" "viewed scenes 0 1 2"
want_share one2 "seen image" "seen image svgraphics\cg\cg02.png"
want_share one2 "gallery" "gallery 2 1 1 1"
want_share one3 "viewed graphics" "viewed graphics 0 2"
want_share one3 "gallery" "gallery 0 1 1 1"
want_share one3 "title reached" "title reached 1"

# Over the first set's starts, the walk reaches every screen, both play
# modes, every state of the title, the save and load screen and the
# gallery, and a replay of each kind of scene.
. "$here/walk_coverage.sh"
cat "$out" "$out2" "$out3" "$out4" > "$tmp/walk.txt"
while read -r missing; do fail "$missing"; done < <(check_walk_coverage "$tmp/walk.txt")

if [ $failures -ne 0 ]; then echo "--- output:"; cat "$out"; echo "$failures failure(s)"; exit 1; fi
echo "sample walkthrough: $(cat "$tmp"/one*/out.txt | grep -c '^screen ') screen changes over four starts," \
  "$(grep -c '^log ' "$out") log entries"
