# Sourced by the tests that run the built game in a real window: a work
# folder, the game copied into it, a display of its own with a window
# manager, and what is left running killed on exit.
#   real_window_begin <work folder> <tag>: makes the (empty) work folder and
#     enters it (work is then its absolute path), a short runtime folder for
#     the game's sockets (SORVANE_RUNTIME_DIR; a socket's path holds at most
#     107 bytes), and the exit trap that ends $game, openbox and Xvfb.
#   fail <text>: says why the test failed, with the end of game.log.
#   copy_game <program>: the program, its packs and Check.mdx into game/.
#   start_display: Xvfb (1280x1024) and openbox; sets DISPLAY.
xvfb_pid=""
wm_pid=""
game=""

real_window_begin() {
  rm -rf "$1"
  mkdir -p "$1/game"
  work=$(cd "$1" && pwd -P)
  cd "$work" || exit 1
  export SORVANE_RUNTIME_DIR="$(mktemp -d "/tmp/sorvane-$2.XXXXXX")"
  trap real_window_cleanup EXIT
}

real_window_cleanup() {
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$SORVANE_RUNTIME_DIR"
}

fail() {
  echo "FAIL: $*"
  [ -f game.log ] && { echo "--- game.log"; tail -20 game.log; }
  exit 1
}

copy_game() {
  local folder
  folder=$(dirname "$1")
  cp "$1" "$folder"/*.dat "$folder"/Check.mdx game/ || fail "cannot copy the game"
  cp -r "$folder"/SV* game/ || fail "cannot copy the game's packs"
}

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>display.txt >xvfb.log 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 200); do [ -s display.txt ] && break; sleep 0.1; done
  [ -s display.txt ] || fail "Xvfb did not start ($(cat xvfb.log))"
  export DISPLAY=":$(head -n1 display.txt)"
  openbox --startup "touch $work/wm-ready" >openbox.log 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 200); do [ -e wm-ready ] && break; sleep 0.1; done
  [ -e wm-ready ] || fail "openbox did not start ($(cat openbox.log))"
}
