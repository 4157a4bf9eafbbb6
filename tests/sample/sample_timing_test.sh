#!/usr/bin/env bash
# Input at every moment of the sample's transitions, by sorvane-dev play:
#   sample_timing_test.sh <sorvane-dev> <game folder> <sample sources>
# Eighty short plays from the title, forty by the mouse and forty by keys,
# each with its own moments:
# - the openings: a probe (a click; Return in the key plays) at its 250 ms
#   step of the title's opening, where a click or a key skips the stage
#   that plays (the title was reached before); the menu's NewGame; a second
#   probe at its 250 ms step of the title's leaving, the new game's opening
#   (a skippable scene), the adventure screen's entrance and the first
#   scene. Each play reaches the title's menu, the skippable scene that ends
#   and the adventure screen at play, in this order;
# - then, in the story, one of the system menu, the backlog, the save screen
#   and the config screen, opened and closed by the play's input (the mouse
#   or keys): closed 100 to 500 ms after it was opened, or opened again 100
#   to 500 ms after it was closed. An order given while a screen still
#   changes (its entrance or exit fades: the transition blocks of the
#   scripts) may be dropped; once the fade is over it must act. So the play
#   ends on the screen before the order or after it while the fade may
#   still run, and after it once the fade is over, never anywhere else.
# No play may show a box or end other than normally.
# SORVANE_TEST_JOBS plays run side by side (default 4).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
jobs=${SORVANE_TEST_JOBS:-4}

# The first play reaches the title's menu on fresh files, so that the others
# may skip the opening (the share data keeps that the title was reached).
printf '9500 hash\n' > "$tmp/base.in"
run_start base "$tmp/base.in" "" --states
[ "$(cat "$tmp/base/code")" = 0 ] || fail "the first play exited $(cat "$tmp/base/code")"
want_share base "title reached" "title reached 1"

# ---- The openings ----
# Title.txt: the logo (2.6 s), the demo (3.5 s) and the long title (1.5 s)
# end before 8.6 s, then the menu fades in (0.4 s); a click or a key skips
# the stage that plays. After the first probe three more, 600 ms apart,
# skip what still plays, so the menu is there 3 s after the first probe;
# its NewGame at 540,300 (220x40) is pressed then, by the mouse, or by Down
# (the menu's first button) and Return. The title's NewGame block takes
# 1 s, the opening (Opening.txt) 5.3 s, the adventure screen's entrance
# 0.3 s: the story is at play 7 s after NewGame at the latest, or 1 s after
# a probe that skipped the opening; its first scene then shows the episode's
# heading (Heading.txt: 4 s), which hides the control bar, so the plays
# reach for the bar 4 s later.
probe() { if [ "$1" = mouse ]; then click 400 300 0; else key 13 0; fi; }
opening() { # kind k: writes the input; sets story, the time the story is at play
  local kind=$1 k=$2 first j newgame
  first=$((250 * k)) newgame=$((250 * k + 3000))
  t=$first; probe "$kind"
  for j in 1 2 3; do t=$((first + 600 * j)); probe "$kind"; done
  if [ "$kind" = mouse ]; then t=$newgame; click 650 320 0; else t=$((newgame - 400)); key 40 0; t=$newgame; key 13 0; fi
  t=$((newgame + 250 * (k + 1))); probe "$kind"
  story=$((t + 1000 > newgame + 7500 ? t + 1000 : newgame + 7500))
  story=$((story + 4000))
}
printf '%s\n' "screen Title 104" "screen Skippable 101" "state Skippable 102" "screen Adventure 100" > "$tmp/opened.txt"

# ---- The screens over the story ----
# Adventure.txt: the control bar's System at 676,420 (96x28); the menu at
# 300,84, its items at 8,44 + 32 each (184x28): BackLog, Hide, Save, Load,
# Config, ..., EndMenu (the eleventh). The menu fades in and out in 200 ms
# (SystemBegin, SystemEnd). BackLog.txt fades in and out in 200 ms and
# leaves on a right click; SaveLoad.txt and Config.txt in 300 ms, leaving
# by their Exit buttons (SaveLoad at 40,530, Config at 640,548, 120x32).
# By keys (the game's key map): Esc opens and closes the system menu,
# PageUp opens the backlog, F2 the save screen, Esc leaves them; the config
# screen is the menu's fifth item (Down five times, Return), left by Esc,
# with the menu's focus back on its item.
# name kind | before (the menu opened first) | open | close | the state
# below | the state of the screen | its fade (ms): the longer of its
# entrance and exit. Columns are two spaces or more apart.
cat > "$tmp/screens.txt" <<'TABLE'
menu    mouse  -                      click 724 434   click 400 462    Adventure 100  Adventure 105  200
backlog mouse  click 724 434          click 400 142   rclick 400 300   Adventure 105  BackLog 101    200
save    mouse  click 724 434          click 400 206   click 100 546    Adventure 105  SaveLoad 101   300
config  mouse  click 724 434          click 400 270   click 700 564    Adventure 105  Config 101     300
menu    keys   -                      key 27          key 27           Adventure 100  Adventure 105  200
backlog keys   -                      key 33          key 27           Adventure 100  BackLog 101    200
save    keys   -                      key 113         key 27           Adventure 100  SaveLoad 101   300
config  keys   key 27;key 40;key 40;key 40;key 40;key 40  key 13  key 27  Adventure 105  Config 101  300
TABLE
# An action of the table: a writer of walk_lib.sh and its arguments, ";"
# between several (200 ms apart), "-" for none.
act() {
  local part parts
  [ "$1" = - ] && return
  IFS=';' read -ra parts <<< "$1"
  for part in "${parts[@]}"; do
    # shellcheck disable=SC2086
    $part 200
  done
}

# The plays: name, input, and what the output must hold: the openings in
# order, then one of the screens it may end on ("|" between them).
: > "$tmp/plays.txt"
for kind in mouse keys; do
  k=0
  while read -r name screen_kind rest; do
    [ "$screen_kind" = "$kind" ] || continue
    IFS=$'\t' read -r before open close below shown fade < <(sed -E 's/ {2,}/\t/g' <<< "$rest")
    # The order may be dropped up to the end of the fade, with the mouse's
    # 100 ms from press to release and a frame or two.
    window=$((fade + 150))
    for dir in in out; do
      for d in 100 200 300 400 500; do
        play=$kind-$k-$dir-$name-$d
        {
          opening "$kind" $k
          t=$story; act "$before"
          open_at=$((story + 1200))
          t=$open_at; act "$open"
          if [ $dir = in ]; then
            # Closed d ms after it was opened.
            t=$((open_at + d)); act "$close"
          else
            # Closed once shown, opened again d ms after.
            t=$((open_at + 1000)); act "$close"
            t=$((open_at + 1000 + d)); act "$open"
          fi
          t=$((t + 1500)); mark
        } | sort -n -s -k1,1 > "$tmp/$play.in"
        ends="screen $below|screen $shown"
        if [ $d -ge $window ]; then
          [ $dir = in ] && ends="screen $below" || ends="screen $shown"
        fi
        printf '%s\t%s\n' "$play" "$ends" >> "$tmp/plays.txt"
        k=$((k + 1))
      done
    done
  done < "$tmp/screens.txt"
done

# The plays, side by side.
running=0
while IFS=$'\t' read -r play _; do
  run_start "$play" "$tmp/$play.in" base --states &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done < "$tmp/plays.txt"
wait

plays=0
while IFS=$'\t' read -r play ends; do
  plays=$((plays + 1))
  out=$tmp/$play/out.txt
  code=$(cat "$tmp/$play/code" 2> /dev/null || echo none)
  if [ "$code" != 0 ]; then
    fail "$play: sorvane-dev play exited $code"
    grep -v '^\(state\|screen\|music\|file\|hash\|voice\|box\) ' "$out" | head -5
  fi
  box=$(grep '^box ' "$out") && fail "$play showed a box: $box"
  msg=$(in_order "$tmp/opened.txt" "$out") || fail "$play: $msg"
  last=$(grep '^screen ' "$out" | tail -1)
  grep -qxF "$last" <(tr '|' '\n' <<< "$ends") || fail "$play ended on \"$last\", not on \"$ends\""
done < "$tmp/plays.txt"
[ "$plays" = 80 ] || fail "$plays plays, not 80"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "$plays plays without a box"
