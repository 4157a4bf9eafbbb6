#!/bin/bash
# The window's place under a real window manager: openbox on Xvfb.
#   1. the Qt back-end's place tests (qt_window_place_test) on that display;
#   2. the game program, started and ended ten times, keeps the place it
#      wrote to "UserData/Config.ini" at the first end; ten more runs that
#      start in expanded full screen and end there keep it too.
# Skipped (exit 77) when Xvfb or openbox is not installed.
set -u
place_test="$1"
program="$2"
work="$3"

if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  echo "SKIP: Xvfb and openbox are needed"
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
echo "PASS"
