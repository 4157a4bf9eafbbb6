#!/bin/bash
# The built game in a real window (Xvfb of its own, openbox) whose window
# another program destroys (xdotool windowclose), at several moments: just
# after the window shows (while the game is still changing its own window),
# during the title's opening, on the still title, and right after a switch
# full screen (ScreenMode of the settings file the game reads at start, so
# that the game changes its own window as it starts). Each time the game
# must end by itself within a few seconds, as a close does, with the
# player's files written, and the next start must run (not end at once
# because a lost instance still holds the single-instance lock).
#   sample_window_destroyed_test.sh <Sorvane> <work folder>
# Skipped (exit 77) when Xvfb, openbox or xdotool is not installed.
set -u
program=$(realpath "$1")
work="$2"

for tool in Xvfb openbox xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is needed"; exit 77; }
done

source "$(dirname "$0")/real_window.sh"
real_window_begin "$work" destroy
copy_game "$program"
start_display

# The game's shown frame: the visible window of its class at least 800 wide.
frame_id() {
  local id w
  for id in $(xdotool search --onlyvisible --classname '^Sorvane$' 2>/dev/null); do
    w=$(xwininfo -id "$id" 2>/dev/null | awk '$1 == "Width:" { print $2 }')
    [ -n "$w" ] && [ "$w" -ge 800 ] && { echo "$id"; return 0; }
  done
  return 1
}

# start_game: starts the game and waits (up to 60 s) for its frame: sets
# game and FRAME.
start_game() {
  (cd game && exec ./Sorvane) >game.log 2>&1 &
  game=$!
  local deadline=$((SECONDS + 60))
  while :; do
    FRAME=$(frame_id) && return 0
    kill -0 "$game" 2>/dev/null || fail "the game ended before its window showed ($(tail -3 game.log))"
    [ "$SECONDS" -ge "$deadline" ] && fail "the game's window never showed"
    sleep 0.1
  done
}

# destroy_after <seconds> <what>: destroys the frame that long after it
# showed; the game must end by itself within 10 s with its files written.
# Destroys the game's frame from outside; the game must end within 10 s.
destroy_frame() {
  FRAME=$(frame_id) || fail "$1: the game's window is gone before it was destroyed"
  xdotool windowclose "$FRAME" 2>/dev/null
  local deadline=$((SECONDS + 10))
  while kill -0 "$game" 2>/dev/null; do
    [ "$SECONDS" -ge "$deadline" ] && fail "$1: the game runs on 10 s after its window was destroyed"
    sleep 0.1
  done
  wait "$game" 2>/dev/null
  game=""
}

destroy_after() {
  rm -rf game/UserData
  start_game
  sleep "$1"
  kill -0 "$game" 2>/dev/null || fail "$2: the game ended by itself before its window was destroyed"
  destroy_frame "$2"
  for f in Config.ini SVConfig.ini SVShare.dat Share.dat; do
    [ -s "game/UserData/$f" ] || fail "$2: UserData/$f was not written when the window was destroyed"
  done
  echo "ok: $2"
}

# Just after the window shows the game is still setting it up (its own
# changes of the window's style and placement); then the opening; then the
# still title.
for delay in 0 0.3 1 2 4 8 14; do
  destroy_after "$delay" "destroyed ${delay} s after the window showed"
done

# Full screen from the start (the settings file's ScreenMode), so that the
# game changes its own window at start; then destroyed at once and later.
for delay in 0.5 2 5; do
  rm -rf game/UserData
  mkdir -p game/UserData
  printf 'ScreenMode = 4\r\n' > game/UserData/Config.ini
  start_game
  sleep "$delay"
  destroy_frame "full screen, ${delay} s"
  [ -s game/UserData/SVShare.dat ] || fail "full screen, ${delay} s: UserData/SVShare.dat not written"
  echo "ok: full screen, destroyed ${delay} s after the window showed"
done

# The next start runs (the single-instance lock was let go) and ends
# through its window's close box as ever.
start_game
sleep 3
kill -0 "$game" 2>/dev/null || fail "a start after a destroyed window ended at once ($(tail -3 game.log))"
destroy_frame "the last start"
echo "PASS"
