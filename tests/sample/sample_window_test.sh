#!/bin/bash
# The built game in a real window: started from a copy of its folder (so
# its UserData is fresh) on a virtual X display, without sound hardware.
#   sample_window_test.sh <Sorvane> <sorvane-dev> <work folder>
# Once the title's opening is over and the title holds still, a grab of the
# window's 800x600 picture (ImageMagick's import, the window found by its
# title with xwininfo) equals the title that sorvane-dev play draws headless
# at the same point; TERM then ends the game with code 0.
# Skipped (exit 77) when Xvfb is not installed. The display is one Xvfb
# picks itself (-displayfd), so tests running side by side never share one.
set -u
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is needed"
  exit 77
fi
program=$(realpath "$1")
dev=$(realpath "$2")
work="$3"
game_folder=$(dirname "$program")

rm -rf "$work"
mkdir -p "$work/game"
work=$(cd "$work" && pwd -P)
cd "$work" || exit 1
# Socket paths are limited to 107 bytes: the runtime folder stays short.
export SORVANE_RUNTIME_DIR="$(mktemp -d /tmp/sorvane-window.XXXXXX)"
game=""
xvfb_pid=""
cleanup() {
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$SORVANE_RUNTIME_DIR"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in xwininfo import compare convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# The game as the build leaves it: the program, its packs and Check.mdx.
cp "$program" "$game_folder"/*.dat "$game_folder"/Check.mdx game/ || fail "cannot copy the game"
cp -r "$game_folder"/SV* game/ || fail "cannot copy the game's packs"

# --- The title headless: its opening is over by 9 s (Title.txt: the logo,
# the demo, the name and the menu's fade); the picture at 10 s and 12 s is
# the same, and the last frame's picture is written.
mkdir headless
cp -r game/SV* game/System.dat headless/
printf '10000 hash\n12000 hash\n' > still.txt
"$dev" play --base headless --input still.txt --frames 706 --png headless.png > play.txt 2>&1 ||
  fail "sorvane-dev play failed: $(cat play.txt)"
grep -q '^screen Title 104$' play.txt || fail "the headless title did not reach its menu: $(cat play.txt)"
[ "$(grep -c '^hash ' play.txt)" = 2 ] && [ "$(grep '^hash ' play.txt | cut -d' ' -f3 | sort -u | wc -l)" = 1 ] ||
  fail "the headless title does not hold still: $(grep '^hash ' play.txt)"

# --- A display of its own. -noreset: by default the server starts over
# when its last client leaves, and the check below is its only client
# until the game connects.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display.txt >xvfb.log 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 200); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start ($(cat xvfb.log))"
export DISPLAY=":$(head -n1 display.txt)"
# The display answers before anything connects to it for real (on a busy
# machine the number can come before the server takes connections).
for _ in $(seq 1 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || fail "the display $DISPLAY takes no connection ($(cat xvfb.log))"

# --- The game in its window: Qt on the X display, SDL's dummy sound.
unset SORVANE_PLATFORM
export QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=dummy
# A game that Qt could not connect to the display is started again (at most
# twice) while the display still answers: that refusal is the display's, not
# the game's, and it is reported. Any other end before the window is a failure.
starts=0
start_game() {
  starts=$((starts + 1))
  (cd game && exec ./Sorvane) > game.log 2>&1 &
  game=$!
}
start_game

# The game's frame window: a top-level window named "Sorvane", 800 wide
# (Qt's helper windows of the same name are 1x1 and unmapped).
window=""
for _ in $(seq 1 300); do
  window=$(xwininfo -root -tree | awk '$2 == "\"Sorvane\":" && $3 == "(\"Sorvane\"" && $5 ~ /^800x/ { print $1; exit }')
  [ -n "$window" ] && break
  if ! kill -0 "$game" 2>/dev/null; then
    wait "$game" 2>/dev/null
    grep -q 'could not connect to display' game.log ||
      fail "the game ended before its window showed ($(cat game.log))"
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended under the game ($(cat xvfb.log))"
    xwininfo -root >/dev/null 2>&1 || fail "the display $DISPLAY stopped answering ($(cat xvfb.log))"
    [ "$starts" -lt 3 ] || fail "the game could not connect to $DISPLAY in $starts starts ($(cat game.log); $(cat xvfb.log))"
    echo "note: the game could not connect to $DISPLAY, which answers: started again ($(head -n1 game.log))"
    start_game
  fi
  sleep 0.1
done
[ -n "$window" ] || fail "no window of the game: $(xwininfo -root -tree)"
# The menu bar is above the picture: the picture is the bottom 800x600.
height=$(xwininfo -id "$window" | awk '$1 == "Height:" { print $2 }')
[ -n "$height" ] && [ "$height" -ge 600 ] || fail "the window is $height high"
crop="800x600+0+$((height - 600))"

# Grabs every half second until the picture has held still for 3 s (the
# opening's stillest moment lasts about a second) and then equals the
# headless title, at most 120 s. A still picture that differs is waited
# past (a busy machine can stall the opening), but it is the one reported
# when no still picture equals the title.
grab() { import -window "$window" -crop "$crop" +repage "$1" 2>>import.log; }
same=0
n=0
equal=""
differ=""
deadline=$((SECONDS + 120))
while [ "$SECONDS" -lt "$deadline" ]; do
  kill -0 "$game" 2>/dev/null || fail "the game ended ($(cat game.log))"
  grab "grab-$((n % 2)).png" || fail "import could not grab the window: $(tail -3 import.log)"
  if [ "$n" -gt 0 ] && [ "$(compare -metric AE "grab-0.png" "grab-1.png" null: 2>&1)" = 0 ]; then
    same=$((same + 1))
  else
    same=0
  fi
  n=$((n + 1))
  if [ "$same" -ge 6 ]; then
    cp "grab-$(((n - 1) % 2)).png" window.png
    [ "$(identify -format '%wx%h' window.png)" = 800x600 ] || fail "the grab is $(identify -format '%wx%h' window.png)"
    differ=$(compare -metric AE window.png headless.png diff.png 2>&1)
    [ "$differ" = 0 ] && { equal=1; break; }
    cp window.png still.png
    same=0
  fi
  sleep 0.5
done
if [ -z "$equal" ]; then
  [ -n "$differ" ] || fail "the window's picture did not hold still"
  fail "the window's still title differs from the headless title in $differ pixels (see $work/still.png, $work/diff.png)"
fi

# --- TERM ends the game with code 0.
kill -TERM "$game"
wait "$game"
code=$?
game=""
[ "$code" = 0 ] || fail "the game ended with $code after TERM ($(cat game.log))"
[ -f game/UserData/Config.ini ] || fail "the game wrote no UserData/Config.ini at its end"
echo "PASS"
