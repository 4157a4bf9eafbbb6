#!/bin/bash
# The built game on Qt's offscreen platform, asked to end (SIGTERM) while a
# message box waits for the player: its title script spins until the
# InfiniteLoop box comes up. The game ends within about a second, with
# code 0, and leaves the same files in UserData as a game asked to end
# without a box (its title shown, nothing else done): the settings and the
# player's shared data are written as on every end.
#   sample_end_at_box_test.sh <Sorvane> <sorvane-dev> <sample sources> <work folder>
set -u
program=$(realpath "$1")
dev=$(realpath "$2")
sample=$(realpath "$3")
work="$4"
game_folder=$(dirname "$program")

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd -P)
cd "$work" || exit 1
unset SORVANE_PLATFORM
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
# Socket paths are limited to 107 bytes: the runtime folder stays short.
export SORVANE_RUNTIME_DIR="$(mktemp -d /tmp/sorvane-endbox.XXXXXX)"
game=""
cleanup() {
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  rm -rf "$SORVANE_RUNTIME_DIR"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*/game.log; do [ -f "$log" ] && { echo "--- $log"; grep -v propagateSizeHints "$log" | tail -15; }; done
  exit 1
}

copy_game() {
  mkdir -p "$1"
  cp "$program" "$game_folder"/System.dat "$1"/ || fail "cannot copy the game"
  cp -r "$game_folder"/SV* "$1"/ || fail "cannot copy the game's packs"
}

# Milliseconds since the epoch.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Starts the game in folder $1, waits until the command $2 succeeds, lets
# it stand $3 seconds more, sends SIGTERM; sets ENDED_MS (how long it took
# to end) and CODE.
run_and_end() {
  local folder=$1 ready=$2 stand=$3
  (cd "$folder" && exec ./Sorvane) > "$folder/game.log" 2>&1 &
  game=$!
  local deadline=$((SECONDS + 120))
  until $ready "$folder"; do
    kill -0 "$game" 2>/dev/null || fail "the game in $folder ended before it was ready ($ready)"
    [ "$SECONDS" -ge "$deadline" ] && fail "the game in $folder never got ready ($ready)"
    sleep 0.1
  done
  sleep "$stand"
  kill -0 "$game" 2>/dev/null || fail "the game in $folder ended by itself"
  kill -TERM "$game"
  local start
  start=$(now_ms)
  # Up to 10 s, so that a game that does not hear the request is told apart
  # from a slow one.
  while kill -0 "$game" 2>/dev/null && [ $(($(now_ms) - start)) -lt 10000 ]; do sleep 0.02; done
  ENDED_MS=$(($(now_ms) - start))
  kill -0 "$game" 2>/dev/null && fail "the game in $folder did not end within 10 s of SIGTERM"
  wait "$game"
  CODE=$?
  game=""
}
# The window is up (it publishes its socket as it shows).
window_up() { ls "$SORVANE_RUNTIME_DIR"/win-KX_SORVANE.* >/dev/null 2>&1; }
# The InfiniteLoop box is up (its text goes to standard error as it shows).
box_up() { grep -q 'InfiniteLoop Error' "$1/game.log"; }
# The files a run left in UserData, one name a line.
user_files() { (cd "$1/UserData" 2>/dev/null && ls -1 | sort); }

# --- The title spins: its first motion never yields.
mkdir script
cp "$sample"/SVGeneral/Script/* script/ || fail "cannot copy the sample's scripts"
sed -i 's/^motion Main() {/motion Main() { while (true) { }/' script/Title.txt
grep -aq '^motion Main() { while (true) { }' script/Title.txt || fail "the title's Main motion was not found"
copy_game spin
"$dev" pack --quiet script spin/SVGeneral/Script.dat || fail "cannot pack the spinning title"

# --- A normal end: the window and the title's opening, then SIGTERM.
copy_game normal
run_and_end normal window_up 3
[ "$CODE" = 0 ] || fail "the normal run ended with $CODE"
[ -n "$(user_files normal)" ] || fail "the normal run wrote no files"
echo "normal end after $ENDED_MS ms: $(user_files normal | tr '\n' ' ')"

# --- The spinning title's box, then SIGTERM.
run_and_end spin box_up 0.5
echo "end at the box after $ENDED_MS ms"
[ "$CODE" = 0 ] || fail "the run at the box ended with $CODE"
# About a second: the box is looked at every 50 ms; the rest is the end
# itself, slower under the sanitizers on a loaded machine.
[ "$ENDED_MS" -le 1500 ] || fail "the game took $ENDED_MS ms to end at the box"
[ "$(user_files spin)" = "$(user_files normal)" ] ||
  fail "the files left differ: at the box $(user_files spin | tr '\n' ' '), normally $(user_files normal | tr '\n' ' ')"
for f in Config.ini Share.dat; do
  [ -s "spin/UserData/$f" ] || fail "$f was not written at the box"
done
echo "PASS"
