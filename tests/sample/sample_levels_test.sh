#!/usr/bin/env bash
# The player's levels and speeds as the platform scene plays them: the
# music, effect and voice volumes heard, and the typing time of the
# narration, each at two settings against the settings' rules:
#   sample_levels_test.sh <sorvane-dev> <game folder> <sample sources>
# Three plays of SVScript/SC/Platform.txt (sorvane-dev play --scene 2, side
# by side with a short fourth, below), each with its mix captured and the
# picture's hash at every frame:
#   full     the defaults: every volume 100 %, MessageSpeed 1.0
#   half     Config.ini: BGMVolume, SEVolume, VoiceVolume 50;
#            SVConfig.ini: MessageSpeed 2.00
#   quarter  Config.ini: BGMVolume, SEVolume 25, VoiceVolume 100;
#            SVConfig.ini: VoiceMale, VoiceFemale 0.25 (遥 is "Female", 湊
#            "Male" in Voice.txt), MessageSpeed 4.00
# Sound: a level of v (a percent setting / 100 as a group volume, or a
# voice group's level as the channel's volume) plays at 2000 x log10(v)
# hundredths of a dB, truncated, that is a gain of 10^(that / 2000). Every
# sound of the half play is at 50 % and every sound of the quarter play at
# 25 %, so each stretch of their mixes (the music alone, the train's
# effect, 遥's and 湊's first voices, each over its music) has the RMS and
# the peak of the full play's stretch times that gain (measured with sox,
# within 3 %); a voice, effect or music played at another level moves its
# stretch off.
# A loaded game's position: the scene resumed at page 7 (--resume 100:7,
# the scenario's version 100: the page of 湊's first message, each @char
# taking a page of its own before its message) shows that message, the
# scene's third (from the source), from the first frames on, not the one
# before it (sorvane-dev play --text).
# Typing: the narration (the scene's first message, "Message" style of
# SVSystem/Style.txt: interval 100 ms unless it gives one) is typed with
# the factor f = ActionSpeed / MessageSpeed (ActionSpeed 1.0): after the
# message node's initial wait of 200 ms x f, element k (every character,
# full-width spaces included; line breaks take no time) appears
# trunc(interval x f) ms after element k - 1. From the frame its page
# begins (--trace), the picture changes within a frame of each element's
# time, and no more often (the wait mark may follow the last element
# within a frame).
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v sox > /dev/null || { echo "sox is missing"; exit 1; }

# Platform.txt: the narration types out by about 9 s at the slowest speed
# here; a click at 9.5 s shows 遥's first message (her voice after her
# @char, time=500), one at 14 s 湊's (after his). The run ends at 17 s.
frames=1000
{
  for ((ms = 17; ms <= frames * 17; ms += 17)); do echo "$ms hash"; done
  t=9500; click 400 300
  t=14000; click 400 300
} | sort -n -s -k1,1 > "$tmp/input.txt"

# run <name> <Config.ini text> <SVConfig.ini text>
run() {
  rm -rf "${tmp:?}/$1"
  mkdir -p "$tmp/$1/game/UserData"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$1/game/"
  [ -z "$2" ] || printf '%b' "$2" > "$tmp/$1/game/UserData/Config.ini"
  [ -z "$3" ] || printf '%b' "$3" > "$tmp/$1/game/UserData/SVConfig.ini"
  (cd "$tmp/$1" && "$dev" play --base game --redraw-check 30 --scene 2 SVScript/SC/Platform.txt --frames $frames \
     --input "$tmp/input.txt" --trace --capture mix.wav > out.txt 2>&1)
  echo $? > "$tmp/$1/code"
}
run full "" "" &
run half 'BGMVolume\t\t= 50\r\nSEVolume\t\t= 50\r\nVoiceVolume\t\t= 50\r\n' 'MessageSpeed\t\t= 2.00\r\n' &
run quarter 'BGMVolume\t\t= 25\r\nSEVolume\t\t= 25\r\nVoiceVolume\t\t= 100\r\n' \
  'MessageSpeed\t\t= 4.00\r\nVoiceMale\t\t= 0.25\r\nVoiceFemale\t\t= 0.25\r\n' &
printf '306 hash\n2516 hash\n' > "$tmp/resume.txt"
mkdir -p "$tmp/resumed/game"
cp -r "$game"/SV* "$game"/System.dat "$tmp/resumed/game/"
(cd "$tmp/resumed" && "$dev" play --base game --scene 2 SVScript/SC/Platform.txt --resume 100:7 --text \
   --redraw-check 30 --input "$tmp/resume.txt" --frames 160 > out.txt 2>&1; echo $? > code) &
wait
for name in full half quarter resumed; do
  [ "$(cat "$tmp/$name/code")" = 0 ] || fail "the $name play exited $(cat "$tmp/$name/code"): $(grep -v '^hash ' "$tmp/$name/out.txt" | tail -5)"
  grep '^box ' "$tmp/$name/out.txt" && fail "the $name play showed a box"
  [ $name = resumed ] || [ -f "$tmp/$name/mix.wav" ] || fail "the $name play captured no mix"
done
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }

# ---- Sound ----
gain() { awk -v v="$1" 'BEGIN { d = int(2000 * log(v) / log(10)); printf "%.6f", 10 ^ (d / 2000) }'; }
# stat <play> <from s> <length s> <RMS|Maximum>
stat() { sox "$tmp/$1/mix.wav" -n trim "$2" "$3" stat 2>&1 | awk -v w="$4" '$1 == w && $2 == "amplitude:" { print $3 }'; }
# Each stretch: what, from, length. The train (Train.wav, 2.5 s with a
# 0.5 s fade-in) starts about 3.9 s; the music alone from 6.5 s; 遥's voice
# (H001, 0.95 s) from about 10.05 s; 湊's (M001, 1.33 s) from about 14.5 s.
stretches="the music alone|6.5|2.9
the train's effect over the music|4.4|1.0
遥's voice over the music|10.1|0.75
湊's voice over the music|14.55|1.1"
for play in half quarter; do
  want=$(gain "$([ $play = half ] && echo 0.5 || echo 0.25)")
  while IFS='|' read -r what from length; do
    for kind in RMS Maximum; do
      base=$(stat full "$from" "$length" $kind) got=$(stat $play "$from" "$length" $kind)
      awk -v b="${base:-0}" 'BEGIN { exit !(b >= 0.01) }' || { fail "$what in the full play is too quiet to measure ($kind ${base:-none})"; continue; }
      awk -v b="$base" -v g="${got:-0}" -v w="$want" 'BEGIN { r = g / b; exit !(r >= w * 0.97 && r <= w * 1.03) }' ||
        fail "$what in the $play play: $kind ${got:-none} against ${base} at full, a gain of" \
             "$(awk -v b="$base" -v g="${got:-0}" 'BEGIN { printf "%.3f", g / b }'), expected $want"
    done
  done <<< "$stretches"
done

# ---- The resumed position ----
third=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Platform.txt" | tr -d '\r' |
  awk '/^@message/ { n++; next } n == 3 && $0 != "\\" { printf "%s", $0; next } n == 3 { exit }')
[ -n "$third" ] || fail "Platform.txt has no third message"
for ms in 306 2516; do
  shown=$(awk -v ms=$ms '$1 == "text" && $2 == ms { sub(/^text [0-9]+ /, ""); print }' "$tmp/resumed/out.txt")
  [ "$shown" = "\"$third\"" ] || fail "resumed at page 7, the message window holds ${shown:-nothing} at $ms ms, not \"$third\""
done

# ---- Typing ----
# The narration's elements, from the source: the lines after the first
# "@message" up to "\", characters counted as UTF-32 words.
elements=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Platform.txt" | tr -d '\r' |
  awk '$0 == "@message" && !done { on = 1; next } on && $0 == "\\" { exit } on { printf "%s", $0 }' |
  iconv -f UTF-8 -t UTF-32LE | wc -c)
elements=$((elements / 4))
[ "$elements" -ge 20 ] || fail "the narration of Platform.txt has $elements characters"
interval=$(iconv -f CP932 -t UTF-8 "$sources/SVSystem/Style.txt" | tr -d '\r' |
  awk -F'"' '$2 == "Message" { if (match($4, /interval *= *[0-9]+/)) { s = substr($4, RSTART, RLENGTH); sub(/.*= */, "", s); print s } else print 100 }')
[ -n "$interval" ] || fail "Style.txt has no \"Message\" style"
# typing <play> <MessageSpeed>
typing() {
  local play=$1 out=$tmp/$1/out.txt
  local start
  # The narration's page: the first page that begins after the first frame.
  start=$(awk '$2 == "page" && $3 == "begin" && $1 > 0 { print $1 * 17; exit }' "$out")
  [ -n "$start" ] || { fail "the $play play traced no page after its first frame"; return; }
  # The frames at which the picture changed.
  awk '$1 == "hash" { if (seen && $3 != last) print $2; last = $3; seen = 1 }' "$out" > "$tmp/$play/changes.txt"
  awk -v t0="$start" -v f="$(awk -v s="$2" 'BEGIN { print 1.0 / s }')" -v n="$elements" -v iv="$interval" \
      -v play="$play" '
    { c[++m] = $1 }
    END {
      step = int(iv * f + 1e-9); wait = int(200 * f + 1e-9)
      first = t0 + wait; last = first + (n - 1) * step
      bad = 0
      for (k = 0; k < n; k++) {
        t = first + k * step; hit = 0
        for (i = 1; i <= m; i++) if (c[i] >= t - 17 && c[i] <= t + 17) hit = 1
        if (!hit && bad++ < 3) printf "FAIL: the %s play: no change of the picture near %d ms, where element %d of the narration is due (every %d ms after %d)\n", play, t, k, step, first
      }
      count = 0
      for (i = 1; i <= m; i++) if (c[i] >= first - 17 && c[i] <= last + 17) count++
      # (the wait mark may start within a frame of the last element)
      if (count < n || count > n + 1) { printf "FAIL: the %s play: the picture changed %d times from %d to %d ms, not once for each of the %d elements\n", play, count, first, last, n; bad++ }
      exit bad != 0
    }' "$tmp/$play/changes.txt" || failures=$((failures + 1))
}
typing full 1.0
typing half 2.0
typing quarter 4.0

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample levels: music, effect and voices at 50 % and 25 % by their gains, the narration typed at three speeds," \
  "a resumed page's message"
