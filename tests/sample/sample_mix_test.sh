#!/usr/bin/env bash
# The mix of the sample game as sorvane-dev play --capture records it, measured
# with sox:
#   sample_mix_test.sh <sorvane-dev> <game folder> <sample sources> <stage>
# <stage> holds the generated sounds (their lengths come from soxi). The run
# plays the title (its music), NewGame, the opening scene (its wind, an SE)
# and the first scene up to the first two voiced messages. Times come from
# the sample's scripts:
#   Title.txt: Logo holds 2000 + 600 ms, then Demo starts the title music
#     (StartMusic), which plays until NewGame: HideMenu 200 ms, then the
#     music fades out over 800 ms and stops, and the opening follows.
#   Opening.txt: Wind.wav on SE0 at its start, then 300 + 3700 + 400 +
#     900 ms of pictures with no other sound.
#   Platform.txt: the narration, then Haruka/H001.ogg with the message after
#     遥's @char (time=500), then Minato/M001.ogg after 湊's @char (500).
# A second run with every voice volume at 0 (UserData/SVConfig.ini) must
# give the same mix wherever no voice plays, and differ where one does.
set -uo pipefail
dev=$(realpath "$1"); game=$(realpath "$2"); sources=$(realpath "$3"); stage=$(realpath "$4")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v sox > /dev/null || { echo "sox is missing"; exit 1; }
grep -q 'StartMusic' "$sources/SVGeneral/Script/Title.txt" || fail "Title.txt has no StartMusic"

click() { printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' "$1" "$2" "$3" $(($1 + 50)) "$2" "$3" $(($1 + 100)) "$2" "$3"; }
{
  # Title.txt: NewGame, the first button of the menu node at 540,300
  # (220x40), once the menu is up.
  click 9000 650 320
  # Platform.txt: the first click ends the narration's typing, the next two
  # show the first two voiced messages.
  click 20000 400 300
  click 23000 400 300
  click 26000 400 300
} > "$tmp/input.txt"
frames=1706  # 29002 ms

run() {
  mkdir -p "$tmp/$1/game/UserData"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$1/game/"
  [ -n "${2:-}" ] && printf '%b' "$2" > "$tmp/$1/game/UserData/SVConfig.ini"
  (cd "$tmp/$1" && "$dev" play --base game --frames $frames --input "$tmp/input.txt" --log --capture mix.wav \
    --redraw-check 30 > out.txt 2>&1)
  local code=$?
  [ $code = 0 ] || fail "sorvane-dev play ($1) exited $code: $(cat "$tmp/$1/out.txt")"
}
run full
run quiet 'VoiceMale\t\t= 0.00\r\nVoiceFemale\t\t= 0.00\r\nVoiceOther\t\t= 0.00\r\n'
full=$tmp/full/mix.wav quiet=$tmp/quiet/mix.wav
[ -f "$full" ] && [ -f "$quiet" ] || { echo "no captured mix"; exit 1; }

# The run: the title, the opening scene, the first scene with both voices.
grep -q '^screen Skippable 101$' "$tmp/full/out.txt" || fail "the opening scene did not play"
grep -q 'voices=svsound\\voice\\minato\\m001.ogg' "$tmp/full/out.txt" || fail "the second voiced message was not shown"
grep -q '^voice svsound\\voice\\haruka\\h001.ogg$' "$tmp/full/out.txt" || fail "the first voice did not start"
# A voice at volume 0 is not started; apart from that the runs are the same.
cmp -s <(grep -v '^file \|^voice ' "$tmp/full/out.txt") <(grep -v '^file \|^voice ' "$tmp/quiet/out.txt") ||
  fail "the runs with and without voices differ: $(diff "$tmp/full/out.txt" "$tmp/quiet/out.txt")"

# The file is the run's time: 44100 stereo frames a second from its start.
[ "$(soxi -c "$full")/$(soxi -r "$full")/$(soxi -s "$full")" = "2/44100/$((frames * 17 * 441 / 10))" ] ||
  fail "the capture is $(soxi -c "$full") channels at $(soxi -r "$full") Hz, $(soxi -s "$full") frames"

# stat <file> <from s> <length s> <RMS|Maximum>
stat() { sox "$1" -n trim "$2" "$3" stat 2>&1 | awk -v w="$4" '$1 == w && $2 == "amplitude:" { print $3 }'; }
loud() {  # RMS at least 0.01 (-40 dB)
  local r; r=$(stat "$1" "$2" "$3" RMS)
  awk -v r="${r:-0}" 'BEGIN { exit !(r >= 0.01) }' || fail "$4: RMS ${r:-none} from $2 s for $3 s"
}
silent() {
  local m; m=$(stat "$1" "$2" "$3" Maximum)
  [ "$m" = "0.000000" ] || fail "$4: not silent from $2 s for $3 s (peak ${m:-none})"
}
dur() { soxi -D "$stage/SVSound/$1"; }
at() { awk "BEGIN { printf \"%.3f\", $* }"; }

# Nothing plays while the logo shows (until 2.6 s).
silent "$full" 0.05 2.4 "the logo"
# The title music from Demo on, every second up to the click.
for s in 3 4 5 6 7 8; do loud "$full" $s 1 "the title music at $s s"; done
# The opening starts 1 s after NewGame (9.1 s): its wind alone (the music
# has stopped), past the wind's fade-in, then silence to the first scene.
open=10.1
wind=$(dur SE/Wind.wav)
loud "$full" "$(at "$open + 0.6")" "$(at "$wind - 1.0")" "the opening's wind (an SE)"
silent "$full" "$(at "$open + $wind + 0.3")" "$(at "5.3 - $wind - 0.6")" "the opening after its wind"
# The voices: the mix without them is the same up to the first voiced
# message and differs while each voice plays.
sox -m -v 1 "$full" -v -1 "$quiet" "$tmp/voices.wav" 2> /dev/null
silent "$tmp/voices.wav" 0 23 "the mix without voices before the first voice"
loud "$tmp/voices.wav" 23.6 "$(at "$(dur Voice/Haruka/H001.ogg) - 0.2")" "Haruka's first voice"
loud "$tmp/voices.wav" 26.6 "$(at "$(dur Voice/Minato/M001.ogg) - 0.2")" "Minato's first voice"
silent "$tmp/voices.wav" "$(at "23.5 + $(dur Voice/Haruka/H001.ogg) + 0.1")" 1 "the pause between the voices"
# And the first scene's own music and sounds play under them.
loud "$full" 17 3 "the first scene"

# ---- Headroom: the mix never reaches full scale ----
# The levels of sounds.sh leave room for each other: the loudest piece of
# music, two of the loudest voices (two speakers at once), the loudest
# effect and the loudest weather, each at its decoded peak, add up to less
# than full scale, so no moment of the game can clip at full volume.
peak() { sox "$1" -n stat 2>&1 | awk '$1 == "Maximum" && $2 == "amplitude:" { print $3 }'; }
loudest() {
  local f m=0
  for f in "$@"; do m=$(awk -v a="$m" -v b="$(peak "$f")" 'BEGIN { print (b > a ? b : a) }'); done
  echo "$m"
}
music=$(loudest "$stage"/SVSound/BGM/*.ogg)
voice=$(loudest "$stage"/SVSound/Voice/*/*.ogg)
weather=$(loudest "$stage"/SVSound/SE/Rain.wav "$stage"/SVSound/SE/Wind.wav)
effect=$(loudest $(ls "$stage"/SVSound/SE/*.wav | grep -v -e /Rain.wav -e /Wind.wav))
awk -v m="$music" -v v="$voice" -v e="$effect" -v w="$weather" 'BEGIN { exit !(m > 0 && v > 0 && e > 0 && w > 0 && m + 2 * v + e + w < 1) }' ||
  fail "the loudest music ($music), two voices ($voice each), effect ($effect) and weather ($weather) add up to full scale"
# And the game at full volume through the story's loudest stretch: auto
# from the platform's first message (the bell under a voice and the
# music) through the waiting room (rain, thunder, voices; the choice's
# first item, Adventure.txt's control bar and AdventureSub.txt's choice
# bars) to the two voices at once of "あ、晴れた". No sample of the mix
# reaches full scale.
{
  click 9000 650 320    # NewGame
  click 11000 400 300   # the opening skipped
  click 16000 516 434   # Auto (the control bar at 468,420)
  click 68000 400 200   # the waiting room's first choice (up at 64 s)
} > "$tmp/loud.txt"
mkdir -p "$tmp/loud/game"
cp -r "$game"/SV* "$game"/System.dat "$tmp/loud/game/"
(cd "$tmp/loud" && "$dev" play --base game --frames 6500 \
   --redraw-check 30 --input "$tmp/loud.txt" --log --capture mix.wav > out.txt 2>&1) ||
  fail "sorvane-dev play (loud) exited $?: $(cat "$tmp/loud/out.txt")"
for v in 'svsound\voice\haruka\h001.ogg' 'svsound\voice\minato\m002.ogg' 'svsound\voice\haruka\h007.ogg' \
         'svsound\voice\haruka\h006.ogg' 'svsound\voice\minato\m006.ogg'; do
  grep -qxF "voice $v" "$tmp/loud/out.txt" || fail "the loud run did not play $v"
done
top=$(peak "$tmp/loud/mix.wav")
awk -v p="${top:-1}" 'BEGIN { exit !(p < 0.999) }' || fail "the mix reached full scale (peak ${top:-none})"

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample mix: title music, the opening's SE, two voices and the silences where they belong; peak $top"
