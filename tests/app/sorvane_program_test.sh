#!/bin/bash
# Runs the game program on Qt's offscreen platform: a second start ends at
# once and raises the first; the first writes "UserData/Config.ini" in the
# default layout with its window position when asked to end; a settings
# file with a bad line keeps every other value through a run.
set -u
program="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cp "$program" "$work/Sorvane"
cd "$work" || exit 1
unset SORVANE_PLATFORM
# Socket paths are limited to 107 bytes: the runtime folder stays short.
export SORVANE_RUNTIME_DIR="$(mktemp -d /tmp/sorvane-test.XXXXXX)"
trap 'rm -rf "$SORVANE_RUNTIME_DIR"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

fail() { echo "FAIL: $*"; [ -n "${first:-}" ] && kill -KILL "$first" 2>/dev/null; exit 1; }

wait_for_window() {
  for _ in $(seq 1 200); do
    ls "$SORVANE_RUNTIME_DIR"/win-KX_SORVANE.* >/dev/null 2>&1 && return 0
    kill -0 "$first" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

expected() {  # expected PosX PosY [BaseFPS] [SEVolume]
  printf '// System Config\r\n'
  printf 'PosX\t\t\t= %s\r\nPosY\t\t\t= %s\r\n' "$1" "$2"
  printf 'Width\t\t\t= 800\r\nHeight\t\t\t= 600\r\n'
  printf 'IsSyncReflesh\t\t= false\r\nIsCancelScreenSave\t= true\r\nIsCancelSleep\t\t= true\r\n'
  printf 'IsCancelMonitorOff\t= true\r\nIsDiagnosis\t\t= true\r\nIsAutoPause\t\t= true\r\n'
  printf 'IsAutoMute\t\t= false\r\nBaseFPS\t\t\t= %s\r\nIsValidExitDialog\t= true\r\n' "${3:-60}"
  printf 'IsUseMMX\t\t= true\r\nIsUseSSE\t\t= true\r\nIsReadyable\t\t= true\r\nIsSyncable\t\t= true\r\n'
  printf 'IsHideCursor\t\t= false\r\nIsLockWindowSize\t= true\r\n\r\n'
  printf '// Graphic Config\r\nIsAntiText\t\t= true\r\nIsPlayMovie\t\t= true\r\n\r\n'
  printf '// Sound Config\r\nIsUseSound\t\t= true\r\nIsNoiseCut\t\t= true\r\nIsPlaySE\t\t= true\r\n'
  printf 'IsPlayVoice\t\t= true\r\nIsPlaySystem\t\t= true\r\nIsPlayBGM\t\t= true\r\n'
  printf 'SEVolume\t\t= %s\r\nVoiceVolume\t\t= 100\r\nSystemVolume\t\t= 100\r\nBGMVolume\t\t= 100\r\n\r\n' "${4:-100}"
  printf '// Screen Config\r\nScreenMode\t\t= 1\r\nFullMode\t\t= 0\r\n'
}

# --- First run: no settings file yet.
./Sorvane > first.log 2>&1 &
first=$!
wait_for_window || fail "the window did not appear ($(cat first.log))"
[ -d UserData ] || fail "UserData was not created"
timeout 20 ./Sorvane > second.log 2>&1
code=$?
[ "$code" = 0 ] || fail "second start ended with $code ($(cat second.log))"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"
kill -TERM "$first"
wait "$first"
code=$?
first=""
[ "$code" = 0 ] || fail "first instance ended with $code ($(cat first.log))"
[ -f UserData/Config.ini ] || fail "no Config.ini"
posx=$(sed -n 's/^PosX\t*= \(-\?[0-9]*\)\r$/\1/p' UserData/Config.ini)
posy=$(sed -n 's/^PosY\t*= \(-\?[0-9]*\)\r$/\1/p' UserData/Config.ini)
[ -n "$posx" ] && [ -n "$posy" ] || fail "no window position in Config.ini"
[ "$posx" != -10000 ] || fail "the window position was not stored"
expected "$posx" "$posy" > expected.ini
cmp -s expected.ini UserData/Config.ini || { diff <(cat -A expected.ini) <(cat -A UserData/Config.ini); fail "Config.ini differs from the default layout"; }

# --- Second run: a bad line in the middle keeps every other value.
{
  printf '// System Config\r\nPosX\t\t\t= 10\r\nPosY\t\t\t= 20\r\n'
  printf 'IsAutoPause\t\ttrue\r\n'
  printf 'BaseFPS\t\t\t= 30\r\nSEVolume\t\t= 55\r\n'
} > UserData/Config.ini
./Sorvane > third.log 2>&1 &
first=$!
wait_for_window || fail "the window did not appear on the second run ($(cat third.log))"
sleep 0.5
kill -TERM "$first"
wait "$first"
code=$?
first=""
[ "$code" = 0 ] || fail "second run ended with $code ($(cat third.log))"
grep -q $'^BaseFPS\t\t\t= 30\r$' UserData/Config.ini || fail "BaseFPS after the bad line was lost"
grep -q $'^SEVolume\t\t= 55\r$' UserData/Config.ini || fail "SEVolume after the bad line was lost"
grep -q $'^IsAutoPause\t\t= true\r$' UserData/Config.ini || fail "IsAutoPause default lost"
echo "PASS"
