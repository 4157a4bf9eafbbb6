#!/bin/bash
# The window's place under a real window manager: openbox on Xvfb.
#   1. the Qt back-end's place tests (qt_window_place_test) on that display;
#   2. the game program, started and ended ten times, keeps the place it
#      wrote to "UserData/Config.ini" at the first end; ten more runs that
#      start in expanded full screen and end there keep it too;
#   3. a window size the screen cannot hold (Width 800, Height 100000): the
#      whole window, the window manager's frame included, is on the screen,
#      from the first frame it shows.
# Skipped (exit 77) when Xvfb, openbox, xdotool, xprop or xwininfo is not
# installed.
set -u
place_test="$1"
program="$2"
work="$3"

if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v xdotool >/dev/null ||
   ! command -v xprop >/dev/null || ! command -v xwininfo >/dev/null; then
  echo "SKIP: Xvfb, openbox, xdotool, xprop and xwininfo are needed"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
xvfb_pid=""
wm_pid=""
game=""
runtime="$(mktemp -d /tmp/sorvane-wm.XXXXXX)"
cleanup() {
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A free display: Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>display.txt >xvfb.log 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start ($(cat xvfb.log))"
export DISPLAY=":$(head -n1 display.txt)"
openbox --startup "touch $work/wm-ready" >openbox.log 2>&1 &
wm_pid=$!
for _ in $(seq 1 100); do [ -e wm-ready ] && break; sleep 0.1; done
[ -e wm-ready ] || fail "openbox did not start ($(cat openbox.log))"
sleep 0.5

export QT_QPA_PLATFORM=xcb
unset SORVANE_PLATFORM

# --- 1. The back-end's own place tests under the window manager.
"$place_test" || fail "the place tests failed under openbox"

# --- 2. The game program.
cp "$program" Sorvane
export SORVANE_RUNTIME_DIR="$runtime"

run_once() {  # one start and end; prints "PosX PosY" from Config.ini
  ./Sorvane >run.log 2>&1 &
  game=$!
  for _ in $(seq 1 200); do
    ls "$runtime"/win-KX_SORVANE.* >/dev/null 2>&1 && break
    kill -0 "$game" 2>/dev/null || break
    sleep 0.1
  done
  # The window manager decorates the shown window asynchronously.
  sleep 1.5
  kill -TERM "$game"
  wait "$game"
  local code=$?
  game=""
  [ "$code" = 0 ] || fail "the program ended with $code ($(cat run.log))"
  local x y
  x=$(sed -n 's/^PosX\t*= \(-\?[0-9]*\)\r$/\1/p' UserData/Config.ini)
  y=$(sed -n 's/^PosY\t*= \(-\?[0-9]*\)\r$/\1/p' UserData/Config.ini)
  echo "$x $y"
}

first=$(run_once)
[ -n "$first" ] || fail "no place in Config.ini"
echo "first place: $first"
for i in $(seq 1 10); do
  now=$(run_once)
  [ "$now" = "$first" ] || fail "start-exit cycle $i moved the window from ($first) to ($now)"
done
for i in $(seq 1 10); do
  sed -i 's/^ScreenMode\t*= [0-9]*\r$/ScreenMode\t\t= 5\r/' UserData/Config.ini
  now=$(run_once)
  [ "$now" = "$first" ] || fail "full-screen run $i moved the window from ($first) to ($now)"
  grep -q $'^ScreenMode\t\t= 5\r$' UserData/Config.ini || fail "the run did not keep full screen"
  sed -i 's/^ScreenMode\t*= [0-9]*\r$/ScreenMode\t\t= 1\r/' UserData/Config.ini
  now=$(run_once)
  [ "$now" = "$first" ] || fail "the windowed run after full-screen run $i moved the window from ($first) to ($now)"
done

# --- 3. Too high for the screen: the frame is on the screen too.
sed -i -e 's/^Height\t*= [0-9]*\r$/Height\t\t\t= 100000\r/' -e 's/^PosX\t*= -\?[0-9]*\r$/PosX\t\t\t= -10000\r/' \
  -e 's/^PosY\t*= -\?[0-9]*\r$/PosY\t\t\t= -10000\r/' UserData/Config.ini
grep -q $'^Height\t\t\t= 100000\r$' UserData/Config.ini || fail "no Height line to change in Config.ini"
read -r SW SH < <(xwininfo -root | awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { print w, h }')
./Sorvane >run.log 2>&1 &
game=$!
# The frame's place and size, as the window manager has it: "x y w h".
frame_geometry() {
  local id
  id=$(xdotool search --onlyvisible --classname '^Sorvane$' 2>/dev/null | head -1)
  [ -n "$id" ] || return 1
  local ext
  ext=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  [ -n "$ext" ] || return 1
  xwininfo -id "$id" | awk -v ext="$ext" '
    /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    $1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 }
    END { split(ext, e, " "); print x - e[1], y - e[3], w + e[1] + e[2], h + e[3] + e[4] }'
}
seen=""
for _ in $(seq 1 100); do
  kill -0 "$game" 2>/dev/null || fail "the tall window's game ended ($(cat run.log))"
  if g=$(frame_geometry); then
    read -r fx fy fw fh <<< "$g"
    [ -z "$seen" ] && seen="$g"
    [ "$fy" -ge 0 ] && [ $((fy + fh)) -le "$SH" ] && [ "$fx" -ge 0 ] && [ $((fx + fw)) -le "$SW" ] ||
      fail "the tall window's frame ($fw x $fh at $fx,$fy) is not on the $SW x $SH screen"
  fi
  sleep 0.05
done
[ -n "$seen" ] || fail "the tall window never showed with a frame"
kill -TERM "$game"
wait "$game"
code=$?
game=""
[ "$code" = 0 ] || fail "the tall window's game ended with $code ($(cat run.log))"
height=$(sed -n 's/^Height\t*= \([0-9]*\)\r$/\1/p' UserData/Config.ini)
echo "tall window: frame $seen, Height written $height"
[ "$height" -lt "$SH" ] || fail "the height written ($height) is not below the screen's"
echo "PASS"
