#!/usr/bin/env bash
# The sample game played from its title by sorvane-dev play, mouse only:
#   sample_walkthrough_test.sh <sorvane-dev> <game folder> <sample sources>
# title -> new game (the opening skipped by a click) -> the first scenes'
# messages by clicks -> the first item of the waiting room's choice ->
# system menu -> save on page 2 -> back -> GoTitle -> title -> load from
# page 2 -> config -> GoTitle -> title -> gallery -> title -> Exit.
# Every place clicked comes from the sample's scripts (named beside each
# click); the expected screens, files and log lines come from the scripts
# and scenarios. Two runs print the same screens, files and log.
set -uo pipefail
dev=$(realpath "$1"); game=$(realpath "$2"); sources=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The input: "click X Y [pause]" presses and lets go at X,Y, then waits.
t=0
click() {
  printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' $t "$1" "$2" $((t + 50)) "$1" "$2" $((t + 100)) "$1" "$2"
  t=$((t + ${3:-1500}))
}
# "mark [name]": a picture hash just before now, a named checkpoint with
# a name (compared with checkpoints/mouse.txt by walk_checkpoints.sh).
mark() { printf '%d hash%s\n' $((t - 10)) "${1:+ $1}"; }
{
  # Title.txt: the menu node at 540,300, buttons of 220x40 every 50 down
  # (NewGame, Load, Gallery, Config, Exit). The opening ends before 9 s.
  printf '8900 hash title\n'
  t=9000; click 650 320 2000
  # A click skips the opening; then one click per message of Platform.txt
  # and Waiting.txt up to the choice.
  click 400 300; mark message
  for _ in $(seq 15); do click 400 300; mark; done
  mark choice
  # The choice: two items, the node of each at x 400, y 350 and 450 (the
  # screen's rule for two items), a bar of 400x40 centred on it
  # (AdventureSub.txt, CSelectItem).
  t=36500; click 400 350 2000
  mark
  # Adventure.txt: the control bar at 480,560, System 208 further right
  # (96x28); the menu at 300,120, its items at 8,8 + 32 each (184x28):
  # Save the third, Config the fifth, GoTitle the sixth; the caution at
  # 250,220, Yes at 40,70 in it.
  click 736 574 1000; click 400 206 1500
  # SaveLoad.txt: page buttons at 20,60, 44 apart (40x28): page 2 at 64,60;
  # the screen's first panel of a page at 214,32 (272x80); the caution at
  # 240,230, Yes at 50,90 in it (100x32); Exit at 40,530 (120x32).
  click 84 74 1000; click 350 72 1000; click 340 336 2000
  mark save
  click 100 546 1500
  mark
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
  # GoTitle again, then the title's Gallery.
  click 736 574 1000; click 400 302 1000; click 338 304 12000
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
cat > "$tmp/screens.txt" <<'LIST'
screen Title 104
screen Skippable 101
screen Adventure 100
screen SaveLoad 101
screen SaveLoad 109
file UserData/SVPL0013.dat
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

# Two runs: the same screens, files and log.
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
