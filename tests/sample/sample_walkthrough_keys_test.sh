#!/usr/bin/env bash
# The sample game played from its title by sorvane-dev play, keys only (no
# mouse event at all), over three starts of the game:
#   sample_walkthrough_keys_test.sh <sorvane-dev> <game folder> <sample sources> <stage>
# (<stage>: the folder the sample's generated pictures were drawn into)
# The first start, on fresh player's files: title -> new game (the opening
# skipped by a key) -> the first episode's heading -> the platform's first
# messages by Return -> the message hidden and shown again
# -> auto through the platform, the second episode's heading and the
# waiting room to its choice (the
# first item by the arrows) and on to the hill road's choice (the second
# item) -> a key ends auto -> the backlog, scrolled and left by keys ->
# save on page 3 (F2) and on page 2 (the system
# menu) -> load page 2 (F1) -> config and its voice menu (a voice's slider
# moved by keys) -> Restart (No) -> EndGame (No) -> Restart (Yes) -> skip
# over the read scene to its choice -> Return (F7) to that choice -> the
# night scene -> Before (F6) -> GoTitle (F8) -> title -> config from the
# title -> gallery: the larger picture in the CG viewer, panned by the
# arrows, the music player -> title -> Exit, its question answered No,
# then Yes. The second start, on the
# files the first left: the opening skipped by keys -> load from the title:
# its caution answered No twice by Esc, a copy, a move and a delete (each
# file mode ended by Esc), the load -> GoTitle, its opening skipped too ->
# the gallery's scene mode: a replay of each kind of scene, the last left
# by EndGame (F9). The third, on fresh files: keys do not skip the opening.
# A voice replayed from the backlog is the mouse walk's alone: the screen
# makes a message's voice button only under the mouse cursor.
# Beside each key: what the sample's scripts and the game's key map make
# of it. The runs print where the keyboard focus goes (--focus) and every
# state (--states); the expected screens, focus stops, files, voices,
# music and log lines come from the scripts and scenarios. Two runs print
# the same. At the named checkpoints the pictures are compared with the
# committed hashes (checkpoints/) and checked for what they must show
# (walk_content.txt).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
# shellcheck source=walk_coverage.sh
. "$here/walk_coverage.sh"
# shellcheck source=walk_checkpoints.sh
. "$here/walk_checkpoints.sh"
walk_setup "$@"
stage=$(realpath "$4")

# Virtual keys and what the game's key map (UserData/SVKeyMap.dat, its
# defaults) makes of them on the adventure screen: Return 13 and Space 32
# decide, Ctrl 17 auto, Shift 16 skip, PageUp 33 backlog, Delete 46 hides
# the message, Esc 27 the system menu, F1 112 load, F2 113 save, F5 116
# Restart (the scene's head), F6 117 Before (the previous scene), F7 118
# Return (the previous choice), F8 119 GoTitle, F9 120 EndGame. The arrows
# (Left 37, Up 38, Right 39, Down 40) read on in play whatever the map
# says. Tab 9 and Shift+Tab move the keyboard focus in every screen; the
# digits "2" 50 and "3" 51 show a page of the save and load screen.

# ---- The first start ----
{
  # Title.txt: the opening (logo, demo, long title) ends before 9 s; the
  # menu's five buttons in the order they are made (NewGame, Load, Gallery,
  # Config, Exit). The first arrow key focuses the first of them, Return
  # presses it.
  t=2500; mark
  t=8900; mark title
  t=9000; key 40 500; key 13 2000
  # Any key skips the opening (a skippable scene); the first episode's
  # heading shows (Heading.txt, 3.5 s); Return reads on: the platform's
  # text and its first three messages (Platform.txt).
  key 13 2000; mark heading
  t=$((t + 2500))
  for _ in 1 2 3 4 5 6; do key 13 1500; mark; done
  t=$((t + 3000)); mark message
  # Delete hides the message; Return shows it again (and must not read on).
  key 46 1500; mark hidden
  key 13 1500; mark
  # Ctrl starts auto, which reads the platform, the second episode's
  # heading and the waiting room up to its choice (two items,
  # AdventureSub.txt); Down takes the first, Return chooses it.
  key 17 1000; t=$((t + 44000)); mark choice
  key 40 500; key 13 2000; mark
  # Auto goes on through the waiting room and the hill road (Story02.txt)
  # up to its choice: Down, Down takes the second item ("先に歩く");
  # Return ends auto.
  t=$((t + 56000)); mark
  key 40 500; key 40 500; key 13 1500; mark
  key 13 2000; mark
  # PageUp opens the backlog (BackLog.txt) on its newest lines (the log of
  # two scenes is taller than its panel). Up (the screen's own key) scrolls
  # one line back, End to the newest lines again; Tab goes to the slider,
  # then PageBefore (its face lit, BackLog.txt); Home scrolls to the top;
  # Esc leaves. (The platform's log alone no longer fills the panel: its
  # texts run across the panel's 560, the narration in two lines.)
  key 33 1500; mark backlog
  key 38 1000; mark; key 35 1000; mark; key 9 500; key 9 500; mark; key 36 1000; mark
  key 27 1500; mark
  # F2: the save screen (SaveLoad.txt). "3" shows page 3; the page's panels
  # come first in the tab order, so Tab goes to its first slot (25);
  # Return asks, the caution starts on No, Left goes to Yes, Return saves.
  # Esc leaves.
  key 113 1500; mark
  key 51 1000; key 9 500; key 13 1000; key 37 500; key 13 2000; mark save
  key 27 1500; mark
  # Esc opens the system menu (Adventure.txt: BackLog, Hide, Save, Load,
  # Config, GoTitle, EndGame, Restart, Before, Return, EndMenu; the control
  # bar takes no focus): the first Down goes to BackLog, two more to Save.
  # Page 2's first slot (13) as above; Esc leaves the save screen with the
  # menu's focus back on Save, Esc again closes the menu.
  key 27 1000; key 40 300; key 40 300; key 40 300; key 13 1500; mark
  key 50 1000; key 9 500; key 13 1000; key 37 500; key 13 2000; mark
  key 27 1500; mark
  key 27 1000; mark
  # F1: the load screen; page 2, its first slot, Yes.
  key 112 1500; mark
  key 50 1000; key 9 500; key 13 1000; key 37 500; key 13 3000; mark
  # Config from the system menu (five down). Config.txt: Shift+Tab from no
  # focus goes to the last control of the tab order, the screen's Exit,
  # then Reset, then the voice menu's button; Return opens the voice menu
  # (the group "Voice"). Tab: the group sliders Male, Female, Other, then
  # each voice of SVSystem/Voice.txt's order in the script: 遥, 湊. PageUp
  # moves 湊's slider one page (10) down, five times: from 100 to 50. Esc
  # presses the menu's Exit (the slider takes no Esc), Esc again the
  # screen's Exit; the system menu has its focus back on Config.
  key 27 1000; for _ in 1 2 3 4 5; do key 40 300; done; key 13 2000; mark config
  chord 16 9 300; chord 16 9 300; chord 16 9 300; key 13 1000; mark
  for _ in 1 2 3 4 5; do key 9 300; done
  for _ in 1 2 3 4 5; do key 33 300; done; mark voices
  key 27 1000; mark
  key 27 2000; mark
  # Restart is three down from Config; its caution starts on No and Return
  # answers it, the focus back on Restart. EndGame is one up; Esc (a key
  # of the map) answers its caution No. Restart again, Left, Return: the
  # hill road from its head.
  key 40 300; key 40 300; key 40 300; key 13 1500; mark
  key 13 1500; mark
  key 38 300; key 13 1500; mark
  key 27 1500; mark
  key 40 300; key 13 1500; key 37 500; key 13 4000; mark restart
  # The scene is read: Shift skips to its choice; Down, Return: the first
  # item.
  key 16 4000; mark skipped
  key 40 300; key 13 3000; mark
  # F7 (Return) back to that choice, Yes; the second item this time.
  key 118 1500; key 37 500; key 13 4000; mark
  key 40 300; key 40 300; key 13 3000; mark
  # The scene's last messages, then the night scene's first lines (each
  # typed out by a first Return, read on by a second).
  for _ in 1 2 3 4 5; do key 13 2000; mark; done
  mark night
  # F6 (Before), Yes: the hill road again from its head; F8 (GoTitle),
  # Yes.
  key 117 1500; key 37 500; key 13 4000; mark
  key 119 1500; key 37 500; key 13 3000; mark
  # The title plays its opening again; Config is four down from no focus
  # (the screen's own Exit key, Esc, leaves it); then Gallery, three down.
  t=$((t + 8000)); mark
  for _ in 1 2 3 4; do key 40 300; done; key 13 2000; mark
  key 27 2000; mark
  key 40 300; key 40 300; key 40 300; key 13 2500; mark gallery
  # Gallery.txt: the tab order is the mode tabs (Graphics, Music, Scene),
  # the music player, Exit, then the shown mode's open panels; Shift+Tab
  # from no focus goes to the last, the fourth picture group (the night
  # sky, shown by the prologue, GalleryGraphics.txt), and once more to the
  # third (CG02.png, 1200x900; the second, the two on the platform, opens
  # with the ending "約束"); Return opens it in the CG viewer. The arrows
  # move the picture 8 a press or repeat (CGViewScreen): Left and Up show
  # more of its right and lower part, Right and Down take that back; it
  # stops at its edges (x from -400 to 0, y from -300 to 0). Any other key
  # shows the group's next picture, and after the last leaves: the hill is
  # its group's only picture. Tab on to the night sky, Return opens it and
  # Return leaves.
  chord 16 9 300; chord 16 9 300; key 13 1500; mark viewer
  hold 37 10; mark panned; hold 38 10; mark; hold 39 10; mark; hold 40 10; mark
  hold 39 5; mark
  hold 37 60 3000; mark; hold 37 5; mark
  key 13 2000; mark
  key 9 300; key 13 1500; mark
  key 13 2000; mark
  # Back from the viewer the focus is on the fourth panel, the last; Tab
  # wraps round to the tabs: Graphics, then Music. The music room has five open
  # tracks by now (the title's, the platform's, the waiting room's, the
  # hill road's and the night's; GalleryMusic.txt): Shift+Tab six times
  # back (Graphics, the fifth panel, ..., the first): the first track, the
  # title's music (GalleryMusic.txt lists it by file). Eleven Tabs on: the
  # other four panels, the three tabs, the player's Play, Pause, Before
  # and Next (Gallery.txt's order): Next plays the next open track, "日常"
  # (Daily.ogg in Music.txt). Shift+Tab twice: Pause; once more: Play
  # (resumes); two Tabs on: Before, the title's music again.
  key 9 300; key 9 300; key 13 1500; mark music
  for _ in $(seq 6); do chord 16 9 300; done; key 13 1500; mark
  for _ in $(seq 11); do key 9 300; done; key 13 1500; mark
  chord 16 9 300; chord 16 9 300; key 13 1500; mark
  chord 16 9 300; key 13 1500; mark
  key 9 300; key 9 300; key 13 1500; mark
  # Esc leaves the gallery; Shift+Tab goes to the last of the title's
  # buttons, Exit; Return asks (Title.txt), starting on No: Return keeps
  # the game (the focus back on Exit); Return asks again, Left goes to Yes,
  # Return closes the game.
  key 27 2500; mark
  chord 16 9 500; key 13 1500; mark ask
  key 13 1500; key 13 1500; key 37 500; key 13 3000
} > "$tmp/input1.txt"

# ---- The second start, on the player's files the first left ----
{
  # The title has been reached: a key skips each stage of the opening
  # (logo, demo, long title).
  t=300; key 13 500; key 13 500; key 13 1200; mark skipped-opening
  # Load (two down); "2" shows page 2 (SaveLoad.txt), Tab goes to its only
  # filled slot (13; empty slots take no focus when loading). Return asks,
  # Esc answers No; again (Tab back to the slot: the focus stayed on the
  # caution's No, which no longer answers).
  key 40 300; key 40 300; key 13 2500; mark
  key 50 1000; key 9 500; key 13 1000; key 27 1000; mark
  key 9 500; key 13 1000; key 27 1000; mark page2
  # The file commands. Shift+Tab from there goes back over Exit, Cancel and
  # FileDelete (the buttons come after the panels in the tab order) to
  # FileCopy: the copy mode. Four Tabs on (FileDelete, Cancel, Exit, the
  # filled slot 13) choose the source; Tab goes on to the next slot (14,
  # empty slots take the focus when choosing a target): the copy. Esc ends
  # the mode.
  for _ in 1 2 3 4; do chord 16 9 300; done; key 13 1500; mark
  for _ in 1 2 3 4; do key 9 300; done; key 13 1500; mark
  key 9 300; key 13 2000; mark
  key 27 1500; mark
  # From slot 14 Shift+Tab goes back over slot 13, Exit, Cancel, FileDelete
  # and FileCopy to FileMove: the move mode; six Tabs on (FileCopy,
  # FileDelete, Cancel, Exit, slots 13 and 14) choose slot 14, Tab the next
  # (15): the move. Esc ends the mode again.
  for _ in 1 2 3 4 5 6; do chord 16 9 300; done; key 13 1500; mark
  for _ in 1 2 3 4 5 6; do key 9 300; done; key 13 1500; mark
  key 9 300; key 13 2000; mark
  key 27 1500; mark
  # From slot 15 back over slot 13, Exit and Cancel to FileDelete: the
  # delete mode; four Tabs on (Cancel, Exit, slots 13 and 15) choose slot
  # 15; its caution starts on No: Left, Return deletes it. Esc ends the
  # mode: page 2 holds slot 13 alone again.
  for _ in 1 2 3 4; do chord 16 9 300; done; key 13 1500; mark
  for _ in 1 2 3 4; do key 9 300; done; key 13 1500; key 37 500; key 13 2000; mark
  key 27 1500; mark
  # Tab goes to slot 13 again: load it.
  key 9 500; key 13 1000; key 37 500; key 13 3000; mark
  # F8 (GoTitle), Yes; the opening skipped again; Gallery.
  key 119 1000; key 37 500; key 13 1000
  key 13 500; key 13 500; key 13 1200; mark
  key 40 300; key 40 300; key 40 300; key 13 2500; mark
  # The gallery opens in the mode it was left in (music); the scene tab is
  # the third. In the scene mode Tab goes on to Exit and the three scenes
  # (GalleryScene.txt: the platform, the night, the opening). The opening
  # first: the replay's caution starts on No, Left, Return (Yes); a key
  # skips it.
  key 9 300; key 9 300; key 9 300; key 13 1500; mark scenes
  for _ in 1 2 3 4; do key 9 300; done; key 13 1500; mark
  key 37 500; key 13 3000; mark
  key 13 2500; mark
  # Back from a replay the gallery has no focus: Shift+Tab goes to the
  # last scene, again to the night (a script scene on the adventure
  # screen, three lines).
  chord 16 9 300; chord 16 9 300; key 13 1500; key 37 500; key 13 3000; mark replay-night
  for _ in 1 2 3 4 5 6; do key 13 1500; mark; done
  t=$((t + 1500))
  # The platform (a scenario): its heading, then Return to its end.
  chord 16 9 300; chord 16 9 300; chord 16 9 300; key 13 1500; key 37 500; key 13 5000; mark
  for _ in $(seq 8); do key 13 1500; mark; done
  t=$((t + 3500)); mark
  # The platform again, left by F9 (EndGame) and Yes: the game closes.
  chord 16 9 300; chord 16 9 300; chord 16 9 300; key 13 1500; key 37 500; key 13 5000
  key 13 1500; key 13 1500; mark
  key 120 1000; key 37 500; key 13 3000
} > "$tmp/input2.txt"

# ---- The third start, on fresh files: the same keys during the opening ----
{ t=300; key 13 500; key 13 500; key 13 1200; mark; t=9000; mark; } > "$tmp/input3.txt"

for f in "$tmp"/input[123].txt; do
  if grep -Eq ' (move|down|up|wheel) ' "$f"; then fail "$(basename "$f") holds mouse events"; fi
done

# Two sets of runs, side by side.
play() {
  run_start "${1}1" "$tmp/input1.txt" "" --log --focus --states --pngs pics
  run_start "${1}2" "$tmp/input2.txt" "${1}1" --log --focus --states --pngs pics
  run_start "${1}3" "$tmp/input3.txt" "" --focus --states
}
play one &
play two
wait
out=$tmp/one1/out.txt out2=$tmp/one2/out.txt out3=$tmp/one3/out.txt
for n in 1 2 3; do
  [ "$(cat "$tmp/one$n/code")" = 0 ] || fail "sorvane-dev play exited $(cat "$tmp/one$n/code") on start $n"
  grep "^box " "$tmp/one$n/out.txt" && fail "start $n showed a box"
  # Two runs: the same lines, the pictures included.
  if ! cmp -s "$tmp/one$n/out.txt" "$tmp/two$n/out.txt"; then
    fail "two runs of start $n differ:"; diff "$tmp/one$n/out.txt" "$tmp/two$n/out.txt"
  fi
done
# Every picture asked for was taken (the game closed after the last).
for n in 1 2 3; do
  [ "$(grep -c '^hash ' "$tmp/one$n/out.txt")" = "$(grep -c ' hash' "$tmp/input$n.txt")" ] ||
    fail "start $n took $(grep -c '^hash ' "$tmp/one$n/out.txt") of its $(grep -c ' hash' "$tmp/input$n.txt") pictures"
done

# ---- The first start: screens, focus stops, files, voices and music ----
# The voices as the log and the voice lines name them: the scenario's voice
# folder joined with the file, relative to the game, in lower case.
# The hill road's first voice (the scene the walk restarts and skips).
road=$(scenario_voices Story02.txt | head -1)
cat > "$tmp/route1.txt" <<LIST
screen Title 104
focus Menu/NewGame
screen Skippable 101
screen Adventure 100
screen Adventure 104
screen Adventure 100
screen Adventure 102
screen Adventure 100
screen Adventure 102
screen Adventure 100
screen BackLog 101
focus Slider
focus PageBefore
screen Adventure 100
screen SaveLoad 101
focus Data/Panel024
focus Caution/Back/No
screen SaveLoad 109
focus Caution/Back/Yes
file UserData/SVPL0025.dat
screen Adventure 100
screen Adventure 105
focus Menu/Menu/Items/BackLog
focus Menu/Menu/Items/Hide
focus Menu/Menu/Items/Save
screen SaveLoad 101
focus Data/Panel012
focus Caution/Back/No
screen SaveLoad 109
focus Caution/Back/Yes
file UserData/SVPL0013.dat
focus Menu/Menu/Items/Save
screen Adventure 105
screen Adventure 100
screen SaveLoad 101
focus Data/Panel012
focus Caution/Back/No
screen SaveLoad 108
focus Caution/Back/Yes
screen Adventure 100
screen Adventure 105
focus Menu/Menu/Items/Config
screen Config 101
focus Exit
focus Page/Reset
focus Page/Voice
screen Config 103
focus VoiceDetailMenu/Male
focus VoiceDetailMenu/Female
focus VoiceDetailMenu/Other
focus VoiceDetailMenu/遥
focus VoiceDetailMenu/湊
focus Page/Voice
screen Config 101
focus Menu/Menu/Items/Config
screen Adventure 105
focus Menu/Menu/Items/GoTitle
focus Menu/Menu/Items/EndGame
focus Menu/Menu/Items/Restart
focus Menu/Caution/Back/No
screen Adventure 109
focus Menu/Menu/Items/Restart
screen Adventure 105
focus Menu/Menu/Items/EndGame
focus Menu/Caution/Back/No
screen Adventure 108
focus Menu/Menu/Items/EndGame
screen Adventure 105
focus Menu/Menu/Items/Restart
focus Menu/Caution/Back/No
screen Adventure 109
focus Menu/Caution/Back/Yes
screen Adventure 100
$road
state Adventure 101 mode=2
screen Adventure 102
screen Adventure 100
focus Menu/Caution/Back/No
screen Adventure 111
focus Menu/Caution/Back/Yes
screen Adventure 102
screen Adventure 100
state Adventure 100 mode=1
focus Menu/Caution/Back/No
screen Adventure 110
focus Menu/Caution/Back/Yes
state Adventure 100 mode=2
$road
focus Menu/Caution/Back/No
screen Adventure 107
focus Menu/Caution/Back/Yes
screen Title 104
focus Menu/NewGame
focus Menu/Load
focus Menu/Gallery
focus Menu/Config
screen Config 101
screen Title 104
focus Menu/NewGame
focus Menu/Load
focus Menu/Gallery
screen Gallery 101
focus List/Panel2
screen CGView 101
screen Gallery 101
focus List/Panel3
screen CGView 101
screen Gallery 101
focus Mode/Graphics
focus Mode/Music
screen Gallery 102
focus Mode/Graphics
focus List/Panel4
focus List/Panel0
music svsound/bgm/title.ogg playing
focus Music/Next
music svsound/bgm/daily.ogg playing
focus Music/Pause
music svsound/bgm/daily.ogg paused
focus Music/Play
music svsound/bgm/daily.ogg playing
focus Music/Before
music svsound/bgm/title.ogg playing
state Gallery 106
screen Title 104
focus Menu/Exit
focus Menu/Caution/No
focus Menu/Exit
focus Menu/Caution/No
focus Menu/Caution/Yes
screen Title 109
LIST
msg=$(in_order "$tmp/route1.txt" "$out") || fail "the first start: $msg"
grep -q "^close " "$out" || fail "the title's Exit did not close the game"

# The backlog: no voice while it shows (it plays one again only from a
# message's voice button, which the screen makes under the mouse cursor,
# so the mouse walk replays one and this walk cannot); the keys scroll it:
# one line back and the top differ from the newest lines, End brings them
# back; the focused PageBefore lights up.
between "screen BackLog 101" 0 "screen Adventure 100" | grep -q '^voice ' && fail "a voice played in the backlog"
mapfile -t log < <(awk '/^screen BackLog 101/ { on = 1 } on && /^hash / { print $3 } on && /^screen Adventure/ { exit }' "$out")
if [ "${#log[@]}" -ne 5 ]; then
  fail "the backlog gave ${#log[@]} pictures, not 5"
else
  [ "${log[1]}" != "${log[0]}" ] || fail "Up did not scroll the backlog"
  [ "${log[2]}" = "${log[0]}" ] || fail "End did not bring the backlog back to its newest lines"
  [ "${log[3]}" != "${log[2]}" ] || fail "the focused PageBefore did not light up"
  [ "${log[4]}" != "${log[3]}" ] && [ "${log[4]}" != "${log[0]}" ] || fail "Home did not scroll the backlog to its top"
fi
# Hidden message: the key that shows it again does not read on: no voice
# while it is hidden nor before Ctrl (the picture taken just before it).
hidden=$(awk '$0 == "screen Adventure 104" { on = 1 } on && $0 == "screen Adventure 100" { back = 1 }
  back && /^hash / { exit } on && /^voice / { print }' "$out")
[ -z "$hidden" ] || fail "the story went on behind the hidden message: $hidden"
# Return read the platform's first voiced messages; auto, with no key from
# Ctrl to the waiting room's choice, voiced the rest of them and the
# waiting room's up to the choice, in order.
{ scenario_voices Platform.txt; scenario_voices Waiting.txt "" "@select"; } > "$tmp/voices.txt"
{
  between "screen Adventure 100" 0 "screen Adventure 104" | grep '^voice '
  between "screen Adventure 104" 0 "screen Adventure 102" | grep '^voice '
} > "$tmp/heard.txt"
cmp -s "$tmp/voices.txt" "$tmp/heard.txt" ||
  fail "Return and auto did not voice the messages up to the choice: $(diff "$tmp/voices.txt" "$tmp/heard.txt")"
[ "$(between "screen Adventure 100" 0 "screen Adventure 104" | grep -c '^voice ')" -ge 1 ] ||
  fail "no message was voiced before the hidden message"
# Skip: after Restart the hill road's first message speaks, then the skip
# passes its other voiced messages without their voices up to its choice.
[ "$road" = 'voice svsound\voice\haruka\h010.ogg' ] || fail "the hill road's first voice is $road"
skipped=$(between "screen Adventure 109" 1 "screen Adventure 102" | grep '^voice ')
[ "$skipped" = "$road" ] || fail "the skip after Restart voiced: $skipped"
# Config: five pages down from the full volume set the second voice to 50
# (Config.txt's CVoice writes the value / 100).
ini=$(iconv -f CP932 -t UTF-8 "$tmp/one1/game/UserData/SVConfig.ini" | tr -d '\r')
grep -q "^Voice_湊[[:space:]]*= 0.50" <<< "$ini" || fail "the voice menu did not set 湊 to 0.50: $(grep Voice_ <<< "$ini")"
grep -q "^Voice_遥[[:space:]]*= 1.00" <<< "$ini" || fail "the voice menu changed 遥: $(grep Voice_ <<< "$ini")"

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
waiting() { iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r'; }
taken=$(waiting | awk '/^\*話す$/ { on = 1 } on && /^「/ { print; exit }')
other=$(waiting | awk '/^\*黙る$/ { on = 1 } on && /^「/ { print; exit }')
grep -qF "\"$taken\"" "$out" || fail "the first choice's message \"$taken\" is not in the log"
grep -qF "\"$other\"" "$out" && fail "the second choice's message \"$other\" is in the log"

# The title's menu looks the same on every visit once there are saves; on
# the first, on fresh files, つづきから rests (nothing to go on from) and
# it looks otherwise. The gallery, the CG viewer and the music page look
# otherwise again.
title=$(hash_after "$out" '^screen Title 104')
saved=$(hash_after "$out" '^screen Title 104' 2)
[ "$saved" != "$title" ] || fail "the title's menu looks the same with saves and without"
for n in 3 4; do
  [ "$(hash_after "$out" '^screen Title 104' $n)" = "$saved" ] || fail "the title's menu differs on visit $n"
done
page=$(hash_after "$out" '^screen Gallery 101')
viewer=$(hash_after "$out" '^screen CGView 101')
music=$(hash_after "$out" '^screen Gallery 102')
[ -n "$viewer" ] && [ "$viewer" != "$page" ] && [ "$music" != "$page" ] && [ "$page" != "$title" ] ||
  fail "the CG viewer ($viewer), the music page ($music) or the title ($title) looks like the gallery's first page ($page)"
# Panning: each arrow moves the picture and the opposite one takes it
# back; at an edge it stops.
mapfile -t cg < <(awk '/^screen CGView 101/ { on = 1 } /^screen Gallery 101/ && on { exit } on && /^hash / { print $3 }' "$out")
if [ "${#cg[@]}" -ne 8 ]; then
  fail "the CG viewer gave ${#cg[@]} pictures, not 8"
else
  [ "${cg[1]}" != "${cg[0]}" ] || fail "Left did not pan the large picture"
  [ "${cg[2]}" != "${cg[1]}" ] && [ "${cg[2]}" != "${cg[0]}" ] || fail "Up did not pan the large picture"
  [ "${cg[3]}" != "${cg[2]}" ] || fail "Right did not pan the picture back"
  [ "${cg[4]}" = "${cg[0]}" ] || fail "Right and Down did not bring the picture back"
  [ "${cg[5]}" = "${cg[0]}" ] || fail "the picture panned past its left edge"
  [ "${cg[6]}" != "${cg[0]}" ] || fail "a held Left did not pan"
  [ "${cg[7]}" = "${cg[6]}" ] || fail "the picture panned past its right edge"
fi
# Return left the viewer (the hill is its group's only picture); Tab and
# Return opened the night sky's group, and Return left it again.
[ "$(grep -c '^screen CGView 101' "$out")" = 2 ] || fail "the CG viewer did not open twice"

# ---- The second start ----
# The load screen: each Esc answered its caution No and ended its file
# mode (the script lets go of the button the key pressed); no file was
# loaded or written but the copy, the move and the delete.
cat > "$tmp/route2.txt" <<'LIST'
screen Title 104
focus Menu/NewGame
focus Menu/Load
screen SaveLoad 101
focus Data/Panel012
focus Caution/Back/No
screen SaveLoad 108
screen SaveLoad 101
focus Data/Panel012
focus Caution/Back/No
screen SaveLoad 108
screen SaveLoad 101
focus FileCopy
screen SaveLoad 105
focus Data/Panel012
screen SaveLoad 106
focus Data/Panel013
state SaveLoad 112
file UserData/SVPL0014.dat
screen SaveLoad 105
screen SaveLoad 101
focus FileMove
screen SaveLoad 103
focus Data/Panel013
screen SaveLoad 104
focus Data/Panel014
state SaveLoad 111
file UserData/SVPL0015.dat
file UserData/SVPL0014.dat removed
screen SaveLoad 103
screen SaveLoad 101
focus FileDelete
screen SaveLoad 102
focus Data/Panel014
focus Caution/Back/No
screen SaveLoad 107
focus Caution/Back/Yes
state SaveLoad 110
file UserData/SVPL0015.dat removed
screen SaveLoad 102
screen SaveLoad 101
focus Data/Panel012
focus Caution/Back/No
screen SaveLoad 108
focus Caution/Back/Yes
screen Adventure 100
focus Menu/Caution/Back/No
screen Adventure 107
focus Menu/Caution/Back/Yes
screen Title 104
focus Menu/Gallery
screen Gallery 102
focus Mode/Scene
screen Gallery 103
focus List/Panel2
focus Caution/Back/No
screen Gallery 104
focus Caution/Back/Yes
screen Skippable 101
screen Gallery 103
focus List/Panel1
focus Caution/Back/No
screen Gallery 104
focus Caution/Back/Yes
state Adventure 100 mode=1
screen Gallery 103
focus List/Panel0
screen Gallery 104
focus Caution/Back/Yes
state Adventure 100 mode=2
screen Gallery 103
focus List/Panel0
screen Gallery 104
focus Caution/Back/Yes
state Adventure 100 mode=2
screen Adventure 108
focus Menu/Caution/Back/Yes
screen Adventure 113
LIST
msg=$(in_order "$tmp/route2.txt" "$out2") || fail "the second start: $msg"
grep -q "^close " "$out2" || fail "EndGame in a replay did not close the game"
# After the copy, the move and the delete, page 2 looks as it did before
# them.
[ "$(hash_after "$out2" '^screen SaveLoad 101$' 6)" = "$(awk '$1 == "hash" && $4 == "page2" { print $3 }' "$out2")" ] ||
  fail "page 2 looks otherwise after the file commands"
# The opening, at the start and after GoTitle, is skipped: the menu is up
# before the next picture, and looks as after a full opening.
[ "$(grep -m1 -E '^(hash|screen Title 104)' "$out2" | cut -d' ' -f1)" = screen ] ||
  fail "keys did not skip the opening on a later start"
[ "$(grep -m1 '^hash ' "$out2" | cut -d' ' -f3)" = "$saved" ] || fail "the title menu after a skipped opening differs"
[ "$(awk '/^screen Adventure 107/ { on = 1 } on && /^(hash|screen Title 104)/ { print $1; exit }' "$out2")" = screen ] ||
  fail "keys did not skip the opening after GoTitle"
# The night's three lines are three pictures; the platform's replay voices
# its messages in order.
night=$(awk '/^screen Gallery 104/ { n++ } /^screen / { at = $0 } n == 2 && at == "screen Adventure 100" && /^hash / { print $3 }' "$out2" | sort -u | wc -l)
[ "$night" -ge 3 ] || fail "the night's replay showed $night different pictures, not 3"
replayed=$(awk '/^screen Gallery 104/ { n++ } n == 3 && /^voice / { print } n == 4 { exit }' "$out2")
[ "$replayed" = "$(scenario_voices Platform.txt)" ] || fail "the platform's replay voiced: $replayed"

# ---- The third start: on fresh files the keys are taken and do nothing
# (the demo begins after the first picture, taken after the third key) ----
[ "$(grep -m1 -E '^(hash|screen Title 102)' "$out3" | cut -d' ' -f1)" = hash ] ||
  fail "on fresh files a key skipped the opening"
[ "$(hash_after "$out3" '^screen Title 104')" = "$title" ] || fail "the title menu on fresh files differs"

# The share data each start leaves (read back with the game's reader):
# what the gallery opened, played and replayed, and the mode the gallery
# was left in (mode, then the three pages).
want_share one1 "title reached" "title reached 1"
want_share one1 "viewed graphics" "viewed graphics 2 3"
want_share one1 "viewed music" "viewed music 0 1"
want_share one1 "gallery" "gallery 1 1 1 1"
want_share one2 "viewed scenes" "viewed scenes 0 1 2"
want_share one2 "gallery" "gallery 2 1 1 1"

# ---- Every screen, state and replay of the three starts ----
cat "$tmp"/one[123]/out.txt > "$tmp/all.txt"
msg=$(check_walk_coverage "$tmp/all.txt") || fail "the walk's coverage: $msg"

# The named checkpoints against the committed hashes (a mismatch keeps its
# frame beside the test's log; SORVANE_UPDATE_CHECKPOINTS=1 rewrites them).
cat "$out" "$out2" > "$tmp/named.txt"
mkdir -p "$tmp/pics"
cp "$tmp"/one1/pics/*.png "$tmp"/one2/pics/*.png "$tmp/pics/" 2> /dev/null
check_checkpoints keys "$tmp/named.txt" "$tmp/pics" "$here/checkpoints/keys.txt"
# What each checkpoint must show whatever its hash (walk_content.txt: the
# backgrounds and characters where the scripts put the generated
# pictures, every text and button label at a readable contrast).
. "$here/walk_content.sh"
check_content keys "$tmp/pics" "$here/walk_content.txt" "$stage"

if [ "$failures" -ne 0 ]; then echo "--- output:"; cat "$out"; echo "$failures failure(s)"; exit 1; fi
echo "sample walkthrough by keys: $(cat "$tmp"/one[123]/out.txt | grep -c '^screen ') screen changes and" \
  "$(cat "$tmp"/one[123]/out.txt | grep -c '^focus ') focus changes over three starts, $(grep -c '^log ' "$out") log entries"
