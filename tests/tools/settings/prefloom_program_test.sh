#!/bin/bash
# Runs the built settings tool as a player starts it, beside a voice list:
# Cancel ends with 0 and writes nothing; a bad or missing voice list ends
# with 1 after its boxes; a second start ends at once without a window;
# while the game of the same folder runs, the tool warns first. Boxes of the
# headless runs are read from SORVANE_BOX_LOG.
set -u
program="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/SVSystem"
cp "$program" "$work/Prefloom"
work="$(cd "$work" && pwd -P)"
cd "$work" || exit 1
# Socket and lock paths stay short.
export SORVANE_RUNTIME_DIR="$(mktemp -d /tmp/prefloom-test.XXXXXX)"
first=""
cleanup() {
  [ -n "$first" ] && kill -KILL "$first" 2>/dev/null
  rm -rf "$SORVANE_RUNTIME_DIR"
}
trap cleanup EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export SORVANE_BOX_LOG="$work/boxes.log"
unset SORVANE_BASE_DIR

fail() { echo "FAIL: $*"; exit 1; }
voices() { printf '%s' "$1" > SVSystem/Voice.txt; }
headless() { rm -f boxes.log; SORVANE_PLATFORM=headless timeout 60 ./Prefloom > run.log 2>&1 9>&-; }
userdata_empty() { [ -d UserData ] && [ -z "$(ls -A UserData)" ]; }
# The lock file of a program path (the single-instance lock's name).
lock_of() { printf '%s/%s.lock' "$SORVANE_RUNTIME_DIR" "$(printf '%s' "$1" | tr '/' '+')"; }
# Whether process $1 holds the flock lock on file $2, read from /proc/locks
# (a waiter's line starts with "->" and does not count).
holds_lock() {
  local inode
  inode="$(stat -c %i "$2" 2>/dev/null)" || return 1
  awk -v pid="$1" -v inode="$inode" \
    '$2 == "FLOCK" && $5 == pid { n = split($6, f, ":"); if (f[n] == inode) found = 1 } END { exit !found }' /proc/locks
}
# Fails with the first start's exit code and log once it has ended.
first_ended() {
  kill -0 "$first" 2>/dev/null && return 0
  wait "$first"
  local code=$?
  first=""
  fail "$1: exit code $code, log: $(cat first.log)"
}

# --- Cancel (the headless sheet ends at once with Cancel).
voices $'"Ann" , "Female"\r\n"Bo","Male"\r\n'
headless
code=$?
[ "$code" = 0 ] || fail "Cancel ended with $code ($(cat run.log))"
userdata_empty || fail "Cancel wrote files: $(ls UserData 2>&1)"
[ ! -s boxes.log ] || fail "boxes after Cancel: $(cat boxes.log)"

# --- A group word in lower case: two boxes, exit 1, nothing written.
voices $'"Ann" , "male"\r\n'
headless
code=$?
[ "$code" = 1 ] || fail "the bad voice list ended with $code"
[ "$(wc -l < boxes.log)" = 2 ] || fail "expected two boxes: $(cat boxes.log)"
head -1 boxes.log | grep -q '^Sorvane 設定ツール - Sintax Error|.*Code: KX05\.C-1\.0-7-58 \[00000000\]' ||
  fail "first box: $(head -1 boxes.log)"
tail -1 boxes.log | grep -q '^Sorvane 設定ツール - Script Error|.*Code: KX05\.C-1\.0-7-38 \[00000000\]' ||
  fail "second box: $(tail -1 boxes.log)"
userdata_empty || fail "the bad voice list wrote files"

# --- No voice list: the load-error box, exit 1.
rm -f SVSystem/Voice.txt
headless
code=$?
[ "$code" = 1 ] || fail "the missing voice list ended with $code"
grep -q '^Sorvane 設定ツール - Load Error|ファイルを開けません.*Code: KX05\.C-1\.0-7-20 \[' boxes.log ||
  fail "load-error box: $(cat boxes.log)"

# --- A second start while the first shows its sheet (Qt, offscreen).
voices $'"Ann" , "Female"\r\n'
rm -f boxes.log
./Prefloom > first.log 2>&1 &
first=$!
lock="$(lock_of "$work/Prefloom")"
# Waits for the first start's lock without ever taking it: a probe that held
# the lock even for a moment could meet the first start's own attempt, which
# then takes itself for a second start and ends quietly.
for _ in $(seq 1 200); do
  holds_lock "$first" "$lock" && break
  first_ended "the first start ended before it held its lock"
  sleep 0.1
done
holds_lock "$first" "$lock" || fail "the first start holds no lock at $lock"
start=$(date +%s)
timeout 20 ./Prefloom > second.log 2>&1
code=$?
[ "$code" = 0 ] || fail "the second start ended with $code ($(cat second.log))"
[ $(( $(date +%s) - start )) -lt 10 ] || fail "the second start did not end at once"
[ ! -s boxes.log ] || fail "the second start showed boxes: $(cat boxes.log)"
first_ended "the first start ended while the second ran"
kill -TERM "$first"
wait "$first" 2>/dev/null
first=""

# --- The game of the same folder runs: the warning first; its default
# answer ends the tool without its sheet.
# This shell holds the game's lock on descriptor 9 (the tool is started
# without it).
exec 9> "$(lock_of "$work/Sorvane")"
flock -n 9 || fail "cannot take the game's lock"
headless
code=$?
[ "$code" = 0 ] || fail "the warned start ended with $code"
grep -q '^Sorvane 設定ツール|Sorvane が起動しています' boxes.log || fail "no warning: $(cat boxes.log)"
[ "$(wc -l < boxes.log)" = 1 ] || fail "more than the warning: $(cat boxes.log)"
userdata_empty || fail "the warned start wrote files"
flock -u 9
exec 9>&-
headless
grep -q 'Sorvane が起動しています' boxes.log 2>/dev/null && fail "a warning without the game"
echo "PASS"
