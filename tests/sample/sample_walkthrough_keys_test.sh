#!/usr/bin/env bash
# The sample game played from its title by sorvane-dev play, keys only (no
# mouse event at all):
#   sample_walkthrough_keys_test.sh <sorvane-dev> <game folder> <sample sources>
# title -> new game (the opening skipped by a key) -> the first scenes'
# messages by Return -> the first item of the waiting room's choice by the
# arrows -> system menu (Esc) -> save on page 2 -> back -> GoTitle -> title
# -> load from page 2 -> config -> GoTitle -> title -> gallery -> title ->
# Exit. Beside each key: what the sample's scripts and the game's key map
# make of it. The run prints where the keyboard focus goes (--focus); the
# expected screens, focus stops, files and log lines come from the scripts
# and scenarios. Two runs print the same.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"

# Virtual keys: Tab 9, Return 13, Shift 16, Esc 27, Left 37, Up 38,
# Down 40, "2" 50.
{
  # Title.txt: the menu's five buttons, in the order they are made
  # (NewGame, Load, Gallery, Config, Exit). The first arrow key focuses the
  # first of them, Return presses it. The opening ends before 9 s.
  t=9000; key 40 500; key 13 2000
  # A key skips the opening; then Return (the key map's decide) for each
  # message of Platform.txt and Waiting.txt up to the choice.
  for _ in $(seq 16); do key 13; mark; done
  mark
  # The choice's two items (AdventureSub.txt, CSelectItem): Down takes the
  # first, Down the second, Up the first again; Return chooses it.
  t=36500; key 40 500; key 40 500; key 38 500; mark; key 13 2000
  mark
  # Esc is the key map's menu. Adventure.txt: the menu's items in order
  # BackLog, Hide, Save, Load, Config, GoTitle, ... (the control bar takes
  # no focus): Down goes to BackLog, then one item down each.
  key 27 1000; key 40 300; key 40 300; key 40 300; key 13 1500
  mark
  # SaveLoad.txt: "2" shows page 2; the page's panels come first in the
  # tab order, so Tab goes to its first slot (12); Return asks, the caution
  # starts on No, Left goes to Yes, Return saves.
  key 50 1000; key 9 500; key 13 1000; key 37 500; key 13 2000
  mark
  # Esc leaves; the menu has its focus back on Save: three down is GoTitle;
  # its caution starts on No: Left, Return.
  key 27 1500
  key 40 300; key 40 300; key 40 300; key 13 1000; key 37 500; key 13 3000
  mark
  # The title plays its opening again; then Load (two down), the only
  # filled panel of page 2 (empty slots take no focus when loading), Yes.
  t=$((t + 8000)); key 40 300; key 40 300; key 13 2500
  key 9 500; key 13 1000; key 37 500; key 13 3000
  mark
  # Config from the system menu (five down); Esc leaves it, and the menu's
  # focus is back on Config: one down is GoTitle.
  key 27 1000; for _ in 1 2 3 4 5; do key 40 300; done; key 13 2000
  mark
  key 27 2000
  mark
  key 40 300; key 13 1000; key 37 500; key 13 12000
  mark
  # The title's Gallery is three down; Esc leaves the gallery.
  key 40 300; key 40 300; key 40 300; key 13 2500
  mark
  key 27 2500
  mark
  # Shift+Tab goes to the last of the menu's buttons, Exit; Return closes
  # the game.
  chord 16 9 500; key 13 3000
} > "$tmp/input.txt"
frames=$((t / 17 + 60))
if grep -Eq ' (move|down|up|wheel) ' "$tmp/input.txt"; then fail "the input holds mouse events"; fi

walk_run one --log --focus
walk_run two --log --focus
out=$tmp/one/out.txt
[ "$(cat "$tmp/one/code")" = 0 ] || fail "sorvane-dev play exited $(cat "$tmp/one/code")"
grep "^box " "$out" && fail "the walkthrough showed a box"

# The screens, the focus stops and the save, in this order.
cat > "$tmp/route.txt" <<'LIST'
screen Title 104
focus Menu/NewGame
screen Skippable 101
screen Adventure 100
screen Adventure 102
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
focus Menu/Menu/Items/Load
focus Menu/Menu/Items/Config
focus Menu/Menu/Items/GoTitle
focus Menu/Caution/Back/No
screen Adventure 107
focus Menu/Caution/Back/Yes
screen Title 104
focus Menu/NewGame
focus Menu/Load
screen SaveLoad 101
focus Data/Panel012
focus Caution/Back/No
screen SaveLoad 108
focus Caution/Back/Yes
screen Adventure 100
screen Adventure 105
focus Menu/Menu/Items/Config
screen Config 101
focus Menu/Menu/Items/Config
screen Adventure 105
focus Menu/Menu/Items/GoTitle
focus Menu/Caution/Back/No
screen Adventure 107
focus Menu/Caution/Back/Yes
screen Title 104
focus Menu/Gallery
screen Gallery 101
screen Title 104
focus Menu/Exit
screen Title 109
LIST
msg=$(in_order "$tmp/route.txt" "$out") || fail "the route: $msg"
grep -q "^close " "$out" || fail "the title's Exit did not close the game"

# The title's menu, without focus, looks the same before the gallery and
# after it; the gallery looks otherwise.
before=$(awk '/^screen Adventure 107/ { n++ } n == 2 && /^screen Title 104/ { on = 1; next } on && /^hash / { print $3; exit }' "$out")
gallery=$(awk '/^screen Gallery 101/ { on = 1; next } on && /^hash / { print $3; exit }' "$out")
after=$(awk '/^screen Gallery 101/ { g = 1 } g && /^screen Title 104/ { on = 1; next } on && /^hash / { print $3; exit }' "$out")
[ -n "$before" ] && [ "$before" = "$after" ] ||
  fail "the title's menu looked $before before the gallery and $after after it"
[ "$gallery" != "$before" ] || fail "the gallery looks like the title"

# The log: every message and text of Platform.txt and of Waiting.txt up to
# the choice, then the first case's message and not the second's.
{
  script_lines Platform.txt ""
  script_lines Waiting.txt "@select"
} > "$tmp/said.txt"
while read -r said; do
  grep -q "^log .*\"${said}" "$out" || grep -q "^log .*<BR>${said}\"" "$out" || fail "the log lacks \"$said\""
done < "$tmp/said.txt"
waiting() { iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r'; }
taken=$(waiting | awk '/^\*話す$/ { on = 1 } on && /^「/ { print; exit }')
other=$(waiting | awk '/^\*黙る$/ { on = 1 } on && /^「/ { print; exit }')
grep -qF "\"$taken\"" "$out" || fail "the first choice's message \"$taken\" is not in the log"
grep -qF "\"$other\"" "$out" && fail "the second choice's message \"$other\" is in the log"

# Two runs: the same screens, focus stops, files and log.
if ! cmp -s <(grep -v '^hash ' "$out") <(grep -v '^hash ' "$tmp/two/out.txt"); then
  fail "two runs differ:"; diff <(grep -v '^hash ' "$out") <(grep -v '^hash ' "$tmp/two/out.txt")
fi
# The pictures of the title and the first scene's messages are the same in
# both runs.
early() { awk '$1 == "hash" && $2 < 30000' "$1"; }
cmp -s <(early "$out") <(early "$tmp/two/out.txt") ||
  fail "two runs drew different pictures: $(diff <(early "$out") <(early "$tmp/two/out.txt"))"
[ "$(early "$out" | wc -l)" -ge 12 ] || fail "too few pictures were compared"

if [ "$failures" -ne 0 ]; then echo "--- output:"; cat "$out"; echo "$failures failure(s)"; exit 1; fi
echo "sample walkthrough by keys: $(grep -c '^screen ' "$out") screen changes, $(grep -c '^focus ' "$out") focus" \
  "changes, $(grep -c '^log ' "$out") log entries"
