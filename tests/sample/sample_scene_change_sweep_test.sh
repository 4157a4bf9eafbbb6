#!/usr/bin/env bash
# A menu opener pressed as the story changes scene leaves no menu that Esc
# cannot close:
#   sample_scene_change_sweep_test.sh <sorvane-dev> <game folder> <sample sources>
# The story played from its title by clicks at 400,300, one every 1.5 s
# from 11 s (the first skips the opening; at the choices the second item,
# AdventureSub.txt), each after a mark.
# A first play finds the clicks that end a scene: the opening (a scene
# written as a script on its own screen) into the platform, and each scene
# of the adventure screen into the next, scenario files and the night (a
# scene written as a script) alike; each ends with the screen's animated
# exit (state 117) or hands over to the adventure screen.
# Then one play per opener: Home (36), a right click, Esc (27), F1 (112),
# F2 (113), Page Up (33) and Delete (46). At the j-th change of scene of
# play p the opener comes d ms after the click that ends the scene, d = 20
# x ((p x 7 + j + 7 x r) mod 21) (0 to 400 ms in steps of 20 ms over the
# plays; SORVANE_SWEEP_ROUNDS=n plays n rounds r = 0 .. n-1, each a step
# further, 21 rounds giving every delay at every change with every opener).
# Whatever it opened is closed again: Backspace 700 ms later (the key map's
# cancel: it closes the menu and shows a hidden message, and in play only
# stops auto); after F1, F2 and Page Up first Esc (leaves the screen they
# open; opens the menu when they opened nothing, which Backspace closes).
# Then, in the new scene (6.5 s after the click: a menu the opener opened
# over the old scene holds its end until it closes, and an episode's
# heading keeps the controls off for 3.5 s), the next menu: Esc opens it,
# Esc 1.1 s later closes it. The menu panel's rim (pictures.sh: MenuPanel.png, a #c8d4f0 rim
# 2 px in; the panel at 300,84, Adventure.txt) must be at 302,300 600 ms
# after the first Esc and gone 700 ms after the second. Every play reaches
# its last cycle (the ending, past the last check).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }
jobs=${SORVANE_TEST_JOBS:-3}
rounds=${SORVANE_SWEEP_ROUNDS:-1}
openers=(home right esc f1 f2 pageup delete)
cycles=62  # the first play: past the night's end into the ending
# (the redraw check of walk_lib.sh is another test's: not repeated here)
redraw_check=1000000
extra=9000  # the time a change of scene's probe and check add

# The input of a play: cycle k's click at its time; at the cycles listed in
# "$changes" (one a line) the opener $1 with the delays from $2 (index of
# the first), its closing and the check, which push the later cycles on.
plan() {
  local opener=$1 first=$2 k j=0 d open
  t=9000; click 650 320 2000  # Title.txt's NewGame; cycle 0 skips the opening
  for ((k = 0; k < cycles; k++)); do
    mark "c$k"
    printf '%d move 400 300\n%d down 400 300\n%d up 400 300\n' $t $((t + 10)) $((t + 60))
    if grep -qx "$k" "$tmp/changes" 2> /dev/null; then
      d=$((20 * ((first + j) % 21)))
      open=$((t + 10 + d))
      case $opener in
        home) printf '%d keydown 36\n%d keyup 36\n' $open $((open + 40)) ;;
        right) printf '%d down 400 300 right\n%d up 400 300 right\n' $open $((open + 50)) ;;
        esc) printf '%d keydown 27\n%d keyup 27\n' $open $((open + 40)) ;;
        f1) printf '%d keydown 112\n%d keyup 112\n' $open $((open + 40)) ;;
        f2) printf '%d keydown 113\n%d keyup 113\n' $open $((open + 40)) ;;
        pageup) printf '%d keydown 33\n%d keyup 33\n' $open $((open + 40)) ;;
        delete) printf '%d keydown 46\n%d keyup 46\n' $open $((open + 40)) ;;
      esac
      case $opener in
        f1 | f2 | pageup) printf '%d keydown 27\n%d keyup 27\n%d keydown 8\n%d keyup 8\n' $((t + 1110)) $((t + 1150)) \
          $((t + 1810)) $((t + 1850)) ;;
        *) printf '%d keydown 8\n%d keyup 8\n' $((t + 1110)) $((t + 1150)) ;;
      esac
      printf '%d keydown 27\n%d keyup 27\n%d hash open%d\n' $((t + 6500)) $((t + 6540)) $((t + 7100)) $j
      printf '%d keydown 27\n%d keyup 27\n%d hash shut%d\n' $((t + 7600)) $((t + 7640)) $((t + 8300)) $j
      echo "$j $k $d" >> "$tmp/probes-$opener"
      t=$((t + extra))
      j=$((j + 1))
    fi
    t=$((t + 1500))
  done
  mark end
}

# The first play: the clicks that end a scene.
: > "$tmp/changes"
plan none 0 > "$tmp/input.txt"
frames=$((t / 17 + 60))
walk_run reference --states
out=$tmp/reference/out.txt
[ "$(cat "$tmp/reference/code")" = 0 ] || fail "the first play ended with $(cat "$tmp/reference/code"): $(tail -3 "$out")"
# A change counts when the adventure screen plays a scene after it: the
# animated exit (117) followed by play (100), or the opening's screen
# followed by the adventure screen; the ending's change to the last
# scene (on a screen of its own, then the title) has no menu to open.
awk '$1 == "hash" && $4 ~ /^c[0-9]+$/ { k = substr($4, 2) }
  /^state Adventure 117 / { left = k }
  /^state Adventure 100 / && left != "" { print left; left = "" }
  /^screen Skippable / { left = ""; skippable = 1 }
  /^screen Adventure / && skippable && k != "" { print k; skippable = 0 }' "$out" | uniq > "$tmp/changes"
n=$(wc -l < "$tmp/changes")
[ "$n" -ge 5 ] || fail "the first play changed scene $n times, not at least 5 (into the platform, the waiting room, the hill road, the night, the ending)"
grep -q '^state Adventure 100 mode=1' "$out" || fail "the first play never reached the night (play mode 1)"
# The plays of the openers end after the check of the last change.
cycles=$(($(tail -1 "$tmp/changes") + 1))

rim() {
  convert "$1" -crop 1x1+302+300 +repage txt:- 2> /dev/null | grep -q '#C8D4F0'
}

sweep() {  # opener index round
  local opener=${openers[$1]} name="${openers[$1]}-$2"
  : > "$tmp/probes-$opener"
  plan "$opener" $(($1 * 7 + 7 * $2)) > "$tmp/input-$name.txt"
  local end=$t
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  (cd "$tmp/$name" && "$dev" play --base game --frames $((end / 17 + 60)) --input "$tmp/input-$name.txt" \
     --states --pngs pics > out.txt 2>&1)
  echo $? > "$tmp/$name/code"
  cp "$tmp/probes-$opener" "$tmp/$name/probes"
}

for ((r = 0; r < rounds; r++)); do
  for i in "${!openers[@]}"; do
    sweep "$i" "$r" &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  done
done
wait

for ((r = 0; r < rounds; r++)); do
  for opener in "${openers[@]}"; do
    name="$opener-$r"
    out=$tmp/$name/out.txt
    [ "$(cat "$tmp/$name/code")" = 0 ] || { fail "$name: the play ended with $(cat "$tmp/$name/code"): $(tail -3 "$out")"; continue; }
    while read -r j k d; do
      rim "$tmp/$name/pics/open$j.png" ||
        fail "$name: $opener $d ms after the click that ends scene change $j (cycle $k): Esc opened no menu in the next scene"
      ! rim "$tmp/$name/pics/shut$j.png" ||
        fail "$name: $opener $d ms after the click that ends scene change $j (cycle $k): the next menu stayed through Esc"
    done < "$tmp/$name/probes"
    [ "$(wc -l < "$tmp/$name/probes")" = "$n" ] || fail "$name: $(wc -l < "$tmp/$name/probes") probes, not $n"
    grep -q '^hash .* end$' "$out" || fail "$name: the play did not reach its last cycle"
  done
done

[ "$failures" = 0 ] || exit 1
echo "PASS: $((rounds * ${#openers[@]})) plays, $n changes of scene each"
