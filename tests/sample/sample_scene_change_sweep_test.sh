#!/usr/bin/env bash
# A menu opener pressed as the story changes scene leaves no menu that Esc
# cannot close:
#   sample_scene_change_sweep_test.sh <sorvane-dev> <game folder> <sample sources>
# The story played from its title by clicks at 400,300, one every 1.5 s
# from 11 s (the first skips the opening; at the choices the second item,
# AdventureSub.txt), each after a mark, with the text speed at its top
# (MessageSpeed 10 in SVConfig.ini: a line is typed out well within a
# cycle, so that a click reads on wherever in the cycle it comes).
# Reference plays find the clicks that end a scene: the opening (a scene
# written as a script on its own screen) into the platform, and each scene
# of the adventure screen into the next, scenario files and the night (a
# scene written as a script) alike; each ends with the screen's animated
# exit (state 117) or hands over to the adventure screen. The checks below
# wait after each change of scene, and a click after a wait reads on where
# one 1.5 s after the change still met the new scene's entrance or an
# episode's heading: with the checks the later scenes end at fewer clicks.
# So each reference play has the checks (no opener) at the changes the
# play before found, the first none, until two plays agree.
# Then one play per opener: Home (36), a right click, Esc (27), F1 (112),
# F2 (113), Page Up (33) and Delete (46). At the j-th change of scene of
# play p the opener comes d ms after the click that ends the scene, d = 20
# x ((p x 7 + j + r) mod 21) (0 to 400 ms in steps of 20 ms over the
# plays; SORVANE_SWEEP_ROUNDS=n plays n rounds r = 0 .. n-1, each a step
# further, 21 rounds giving every delay at every change with every opener).
# Two more plays put Home and the right click at the odd 10 ms between:
# d = 10 + 20 x ((p x 7 + j + 3 + r) mod 20), 10 to 390 ms, the delays
# at which the change of scene swallows them (its exit takes about 300 ms)
# included.
# Whatever it opened is closed again: Backspace 1.1 s after the click (the
# key map's cancel: it closes the menu and shows a hidden message, and in
# play only stops auto); after F1, F2 and Page Up first Esc (leaves the
# screen they open; opens the menu when they opened nothing, which
# Backspace closes 700 ms later).
# Then, in the new scene (8 s after the click: a menu or screen the opener
# opened holds the old scene's end, or the new one's heading, until it
# closes, and an episode's heading keeps the controls off for 3.5 s), the
# next menu: Esc opens it, Esc 1.1 s later closes it. The menu panel's rim
# (pictures.sh: MenuPanel.png, a #c8d4f0 rim 2 px in; the panel at 300,84,
# Adventure.txt) must be at 302,300 600 ms after the first Esc and gone
# 700 ms after the second. Then the menu as a player opens it: the next
# click (on the new scene's line) and Esc 260 ms after it; the rim must be
# there 600 ms after that Esc and gone 700 ms after one more Esc. Esc and
# Backspace come with their character message after the key-down, as the
# window sends them.
# Each opener must come after the click that ends its scene: the scene's
# animated exit (or, for the opening, the adventure screen) follows that
# click and no earlier one (a play whose clicks drifted off the changes
# tests nothing). Every play reaches its last cycle.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }
jobs=${SORVANE_TEST_JOBS:-3}
rounds=${SORVANE_SWEEP_ROUNDS:-1}
openers=(home right esc f1 f2 pageup delete)
cycles=62  # the first reference play: past the night's end into the ending
# (the redraw check of walk_lib.sh is another test's: not repeated here)
redraw_check=1000000
extra=10500  # the time a change of scene's probe and check add

# Esc and Backspace as the window sends them: the key-down, the character,
# the key-up.
esc_at() { printf '%d keydown 27\n%d char \x1b\n%d keyup 27\n' "$1" "$1" $(($1 + 40)); }
back_at() { printf '%d keydown 8\n%d char \b\n%d keyup 8\n' "$1" "$1" $(($1 + 40)); }

# The input of a play: cycle k's click at its time; at the cycles listed in
# "$changes" (one a line) the opener $1 with the delays from $2 (index of
# the first; $3: odd for the 10 ms between), its closing and the checks,
# which push the later cycles on; the click after it is the player's
# click before Esc.
plan() {
  local opener=$1 first=$2 odd=${3:-} k j=0 d open probe=""
  t=9000; click 650 320 2000  # Title.txt's NewGame; cycle 0 skips the opening
  for ((k = 0; k < cycles; k++)); do
    mark "c$k"
    printf '%d move 400 300\n%d down 400 300\n%d up 400 300\n' $t $((t + 10)) $((t + 60))
    if [ -n "$probe" ]; then
      esc_at $((t + 270))
      printf '%d hash click%d\n' $((t + 870)) "$probe"
      esc_at $((t + 1370))
      printf '%d hash unclick%d\n' $((t + 2070)) "$probe"
      t=$((t + 2500))
      probe=""
    fi
    if grep -qx "$k" "$tmp/changes" 2> /dev/null; then
      if [ -n "$odd" ]; then
        d=$((10 + 20 * ((first + j) % 20)))
      else
        d=$((20 * ((first + j) % 21)))
      fi
      open=$((t + 10 + d))
      case $opener in
        home) printf '%d keydown 36\n%d keyup 36\n' $open $((open + 40)) ;;
        right) printf '%d down 400 300 right\n%d up 400 300 right\n' $open $((open + 50)) ;;
        esc) esc_at $open ;;
        f1) printf '%d keydown 112\n%d keyup 112\n' $open $((open + 40)) ;;
        f2) printf '%d keydown 113\n%d keyup 113\n' $open $((open + 40)) ;;
        pageup) printf '%d keydown 33\n%d keyup 33\n' $open $((open + 40)) ;;
        delete) printf '%d keydown 46\n%d keyup 46\n' $open $((open + 40)) ;;
      esac
      case $opener in
        f1 | f2 | pageup) esc_at $((t + 1110)); back_at $((t + 1810)) ;;
        *) back_at $((t + 1110)) ;;
      esac
      esc_at $((t + 8000))
      printf '%d hash open%d\n' $((t + 8600)) $j
      esc_at $((t + 9100))
      printf '%d hash shut%d\n' $((t + 9800)) $j
      echo "$j $k $d" >> "$tmp/probes-$opener$odd"
      probe=$j
      t=$((t + extra))
      j=$((j + 1))
    fi
    t=$((t + 1500))
  done
  mark end
}

# A play of the input $2 until $3 ms from the title (the pictures of the
# marks into the folder $4, if given), on fresh player's
# files but for the text speed (SVConfig.ini): lines are typed out within
# the 1.5 s of a cycle, so that a click reads on wherever it comes; the
# output in "$tmp/<name>/out.txt".
play_from_title() {
  rm -rf "${tmp:?}/$1"
  mkdir -p "$tmp/$1/game/UserData"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$1/game/"
  printf 'MessageSpeed\t\t= 10.00\r\n' > "$tmp/$1/game/UserData/SVConfig.ini"
  (cd "$tmp/$1" && "$dev" play --base game --frames $(($3 / 17 + 60)) --input "$2" --states ${4:+--pngs "$4"} > out.txt 2>&1)
  echo $? > "$tmp/$1/code"
}

# The clicks that end a scene, found by plays without an opener. A click
# that comes while a line is still typed shows the rest of it and one
# that comes later reads on, so a play whose checks wait after some
# changes of scene reaches the later ones in fewer clicks than a play
# without them: each reference play has the checks (with no opener) at
# the changes the one before found, until two agree (each round settles
# at least the first change that moved; at most 7 rounds).
changes_of() {
  # A change counts when the adventure screen plays a scene after it: the
  # animated exit (117) followed by play (100), or the opening's screen
  # followed by the adventure screen; the ending's change to the last
  # scene (on a screen of its own, then the title) has no menu to open.
  awk '$1 == "hash" && $4 ~ /^c[0-9]+$/ { k = substr($4, 2) }
    /^state Adventure 117 / { left = k }
    /^state Adventure 100 / && left != "" { print left; left = "" }
    /^screen Skippable / { left = ""; skippable = 1 }
    /^screen Adventure / && skippable && k != "" { print k; skippable = 0 }' "$1" | uniq
}
: > "$tmp/changes"
all=0  # how many changes the play to the end found
for ((round = 0; ; round++)); do
  plan none 0 > "$tmp/input.txt"
  play_from_title reference "$tmp/input.txt" $t
  out=$tmp/reference/out.txt
  [ "$(cat "$tmp/reference/code")" = 0 ] || fail "the reference play ended with $(cat "$tmp/reference/code"): $(tail -3 "$out")"
  changes_of "$out" > "$tmp/found"
  [ "$round" = 0 ] && all=$(wc -l < "$tmp/found")
  if [ "$(wc -l < "$tmp/found")" -lt "$all" ]; then
    cycles=62  # one moved past the end of this shorter play: to the end again
  else
    cmp -s "$tmp/found" "$tmp/changes" && break
    # The checks only move the later changes to fewer clicks: the next
    # play ends a few clicks after the last one.
    cycles=$(($(tail -1 "$tmp/found") + 10))
  fi
  [ "$round" -lt 7 ] || { fail "the changes of scene found by the reference plays did not settle: $(tr '\n' ' ' < "$tmp/found")"; break; }
  mv "$tmp/found" "$tmp/changes"
done
echo "the changes of scene come at the clicks $(tr '\n' ' ' < "$tmp/changes")(reference plays: $((round + 1)))"
n=$(wc -l < "$tmp/changes")
[ "$n" -ge 5 ] || fail "the first play changed scene $n times, not at least 5 (into the platform, the waiting room, the hill road, the night, the ending)"
grep -q '^state Adventure 100 mode=1' "$out" || fail "the first play never reached the night (play mode 1)"
# Each change's click in a new scene is the one after the change: no two
# changes follow each other. The plays end after the last change's click
# in its new scene and its checks.
awk 'NR > 1 && $1 == last + 1 { bad = 1 } { last = $1 } END { exit bad }' "$tmp/changes" ||
  fail "two changes of scene at consecutive clicks: $(tr '\n' ' ' < "$tmp/changes")"
cycles=$(($(tail -1 "$tmp/changes") + 2))

rim() {
  convert "$1" -crop 1x1+302+300 +repage txt:- 2> /dev/null | grep -q '#C8D4F0'
}

# The scene of change j (probe line "j k d") ended after the click of
# cycle k, not before it: its animated exit (state 117) or, for the
# opening, the adventure screen comes between that click's mark and the
# first check, and none between the mark before and that one.
ended_by_click() {  # output k j
  awk -v k="$2" -v j="$3" '
    $1 == "hash" && $4 == "c" (k - 1) { zone = "before" }
    $1 == "hash" && $4 == "c" k { zone = "after" }
    $1 == "hash" && $4 == "open" j { zone = "" }
    /^state Adventure 117 / || (/^screen Adventure / && !adventure) { if (zone != "") seen[zone] = 1 }
    /^screen Adventure / { adventure = 1 }
    END { exit !(seen["after"] && !seen["before"]) }' "$1"
}

sweep() {  # opener index, round, "" or odd
  local opener=${openers[$1]} odd=${3:-}
  local name="$opener$odd-$2"
  : > "$tmp/probes-$opener$odd"
  if [ -n "$odd" ]; then
    plan "$opener" $(($1 * 7 + 3 + $2)) odd > "$tmp/input-$name.txt"
  else
    plan "$opener" $(($1 * 7 + $2)) > "$tmp/input-$name.txt"
  fi
  play_from_title "$name" "$tmp/input-$name.txt" $t pics
  cp "$tmp/probes-$opener$odd" "$tmp/$name/probes"
}

# The plays: each opener on the 20 ms grid, Home and the right click (0
# and 1) also on the 10 ms between; "index round variant" each.
plays=()
for ((r = 0; r < rounds; r++)); do
  for i in "${!openers[@]}"; do plays+=("$i $r"); done
  plays+=("0 $r odd" "1 $r odd")
done
for play in "${plays[@]}"; do
  # shellcheck disable=SC2086
  sweep $play &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
done
wait

for play in "${plays[@]}"; do
  read -r i r odd <<< "$play"
  opener=${openers[$i]}
  name="$opener$odd-$r"
  out=$tmp/$name/out.txt
  [ "$(cat "$tmp/$name/code")" = 0 ] || { fail "$name: the play ended with $(cat "$tmp/$name/code"): $(tail -3 "$out")"; continue; }
  while read -r j k d; do
    what="$name: $opener $d ms after the click that ends scene change $j (cycle $k)"
    ended_by_click "$out" "$k" "$j" || fail "$what: that click did not end the scene (the plays' clicks drifted)"
    rim "$tmp/$name/pics/open$j.png" || fail "$what: Esc opened no menu in the next scene"
    ! rim "$tmp/$name/pics/shut$j.png" || fail "$what: the next menu stayed through Esc"
    rim "$tmp/$name/pics/click$j.png" || fail "$what: Esc 260 ms after the next click opened no menu"
    ! rim "$tmp/$name/pics/unclick$j.png" || fail "$what: the menu opened after the next click stayed through Esc"
  done < "$tmp/$name/probes"
  [ "$(wc -l < "$tmp/$name/probes")" = "$n" ] || fail "$name: $(wc -l < "$tmp/$name/probes") probes, not $n"
  grep -q '^hash .* end$' "$out" || fail "$name: the play did not reach its last cycle"
done

[ "$failures" = 0 ] || exit 1
echo "PASS: ${#plays[@]} plays, $n changes of scene each"
