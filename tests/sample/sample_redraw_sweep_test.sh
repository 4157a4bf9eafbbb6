#!/usr/bin/env bash
# The screens over the story opened just after it goes on, at every 20 ms:
# what the game paints stays what its decor tree shows.
#   sample_redraw_sweep_test.sh <sorvane-dev> <game folder>
# A scene made here of the sample's own pieces (its station at dusk, its two
# speakers, a voice of its own) plays on the adventure screen with the
# sample's layers (sorvane-dev play --scene), one play per probe and kind
# of page (below). Each cycle of a play: a click on the message window (the
# story goes on to the next page), the probe d ms after it, Esc that closes
# what the probe opened, and time for the next page to be typed; d = 0, 20,
# ..., 600. The line and the voiced line are typed within 600 ms; a screen
# that is still opening when the typing ends lets the story go on at once
# (the scenario's key wait is released while the screen changes), so the
# next page begins in the very update the last one ended in.
# Probes: the right button and Esc (the system menu, Adventure.txt), F1
# and F2 (the load and save screens).
# Kinds of page: a line of narration; a voiced line of a speaker; a choice
# (the click goes on from the question to the choice; an item is picked
# once the probe's screen is closed).
# Every third frame the picture the screen painted through its changed
# regions is compared with a full redraw of its tree (--redraw-check): a
# stale region anywhere, a box, or a cycle that went otherwise (a probe
# that opened nothing, a click that only finished the typing) fails.
# SORVANE_TEST_JOBS plays run side by side (default 3).
set -uo pipefail
dev=$(realpath "$1")
game=$(realpath "$2")
tmp=$(mktemp -d)
if [ -n "${WALK_KEEP:-}" ]; then echo "the plays are kept in $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi
jobs=${SORVANE_TEST_JOBS:-3}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

last=600
cycles=$((last / 20 + 1))

# scene <kind>: the scene's text in UTF-8 (LF): the station, the two
# speakers standing, then pages of one kind, twice as many as the cycles
# (a probe may let the story go on by a page) and a last one.
scene() {
  local i
  printf '%s\n' '#base_path_voice "../SVSound/Voice"' '*駅' '@back obj="夕暮れ", time=0' \
    '@char name="遥", obj="普通", x="左", y="立ち", time=0' '@char name="湊", obj="普通", x="右", y="立ち", time=0'
  for ((i = 0; i < 2 * cycles + 4; i++)); do
    case $1 in
      narration) printf '%s\n' '@message' '　風。' "\\" ;;
      voiced) printf '%s\n' '@message id="湊", voice="Minato/M002.ogg"' '「うん」' "\\" ;;
      choice) printf '%s\n' '@message' '　どっち？' "\\" '@select' "-case to=\"次$i\", text=\"行く\"" \
        "-case to=\"次$i\", text=\"待つ\"" "*次$i" ;;
    esac
  done
  printf '%s\n' '@message' '　おわり。' "\\"
}

# The input at the time t (ms), which each writer moves on by its pause.
click() { printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' $((t - 100)) "$1" "$2" "$t" "$1" "$2" $((t + 40)) "$1" "$2"; t=$((t + $3)); }
rdown() { printf '%d down 100 500 right\n%d up 100 500 right\n' "$t" $((t + 40)); t=$((t + $1)); }
key() { printf '%d keydown %d\n%d keyup %d\n' "$t" "$1" $((t + 50)) "$1"; t=$((t + $2)); }

# The probes: name | the input that opens | its screen's open time before
# Esc closes it (the menu fades in 200 ms, the load and save screens 300) |
# the time after Esc for the screen to close and the page to be typed (a
# probe at 0 ms may come before the click: the story goes on once the
# screen has closed) | the line the trace prints for each opening | the
# kinds of page. The load and save screens, which take a second each time
# under the sanitizers, are swept over a message page and a choice.
cat > "$tmp/probes.txt" <<'TABLE'
rclick|rdown|300|800|action SystemBegin|narration voiced choice
esc|key 27|300|800|action SystemBegin|narration voiced choice
f1|key 112|450|1000|sub-screen Load|narration choice
f2|key 113|450|1000|sub-screen Save|narration choice
TABLE

# input <kind> <opens> <open time> <close time>: the cycles. The message
# window's text stands at 200,466 (AdventureSub.txt); the first of the two
# choices at 400,200 (after the close time, then 900 ms for the next
# question to be typed).
input() {
  local d
  t=2500
  for ((d = 0; d <= last; d += 20)); do
    click 100 500 "$d"
    $2 "$3"
    key 27 "$4"
    [ "$1" != choice ] || click 400 200 900
  done
  printf '%d hash\n' "$t"
}

play() { # <kind> <probe>: runs the play "<kind>-<probe>"
  local name=$1-$2 frames
  mkdir -p "$tmp/$name/game/fixture"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  scene "$1" | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' > "$tmp/$name/game/fixture/Sweep.txt"
  IFS='|' read -r _ opens wait close _ < <(grep "^$2|" "$tmp/probes.txt")
  input "$1" "$opens" "$wait" "$close" | sort -n -s -k1,1 > "$tmp/$name/input.txt"
  frames=$(($(awk 'END { print $1 }' "$tmp/$name/input.txt") / 17 + 30))
  (cd "$tmp/$name" && "$dev" play --base game --scene 2 fixture/Sweep.txt --input input.txt --frames "$frames" \
     --trace --redraw-check 3 > out.txt 2>&1)
  echo $? > "$tmp/$name/code"
}

: > "$tmp/plays.txt"
while IFS='|' read -r probe _ _ _ opened kinds; do
  for kind in $kinds; do printf '%s|%s|%s\n' "$kind" "$probe" "$opened" >> "$tmp/plays.txt"; done
done < "$tmp/probes.txt"
running=0
while IFS='|' read -r kind probe _; do
  play "$kind" "$probe" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done < "$tmp/plays.txt"
wait

plays=0
while IFS='|' read -r kind probe opened; do
  plays=$((plays + 1))
  name=$kind-$probe
  out=$tmp/$name/out.txt
  code=$(cat "$tmp/$name/code")
  stale=$(grep '^stale ' "$out")
  if [ -n "$stale" ]; then
    fail "$name: $(wc -l <<< "$stale") stale pictures, the first: $(head -2 <<< "$stale" | cut -d' ' -f2- | tr '\n' ';')"
  elif [ "$code" != 0 ]; then
    fail "$name: sorvane-dev play exited $code: $(tail -2 "$out" | tr '\n' ' ')"
  fi
  grep '^box ' "$out" && fail "$name showed a box"
  n=$(grep -c " $opened\$" "$out")
  [ "$n" = "$cycles" ] || fail "$name: the probe opened its screen $n times, not $cycles"
  skips=$(grep -c ' event ShortSkip ' "$out")
  [ "$skips" = 0 ] || fail "$name: $skips clicks only finished the typing, the story did not go on"
done < "$tmp/plays.txt"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "PASS: $plays plays of $cycles cycles"
