#!/usr/bin/env bash
# Synthesises the sample game's sounds with sox and oggenc into
# <root>/<folder>/, one group of folders per call, and touches <stamp>:
#   sounds.sh <root> <group> <stamp>
# Groups: bgm (the seven looping pieces of the title and the story, Ogg
# Vorbis), se (effects, WAV) and voice (the two characters' lines, Ogg
# Vorbis). Every note comes from a small deterministic generator here;
# nothing is taken from elsewhere.
#
# The levels leave room for each other: the game mixes its music, its
# effects and up to two voices at full volume without clipping. Music
# peaks at -14 dBFS, voices at -14.5 dBFS each (Vorbis lifts a peak a
# little), the effects (bell, train, thunder, chime, the menu's clicks) at
# -15 dBFS and the weather (rain, wind) at -20 dBFS, so that music, two
# voices, an effect and the weather together stay below full scale.
set -euo pipefail
root="$1"; group="$2"; stamp="$3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Each group starts from empty folders, so that nothing a former version
# made stays in its packs.
fresh() { rm -rf "$@"; mkdir -p "$@"; }

# Notes of a pentatonic scale, two octaves up from the given root.
scale=(0 2 4 7 9 12 14 16 19 21)

# A piece: a melody of plucked notes over a sine bass, both from a small
# linear congruential generator seeded per piece, mixed to stereo.
#   piece <out.ogg> <seed> <root note (MIDI)> <beats> <beat seconds>
piece() {
  local out="$1" seed="$2" base="$3" beats="$4" beat="$5"
  local melody=() bass=() i n note
  local x=$seed
  for ((i = 0; i < beats; i++)); do
    x=$(((x * 1103515245 + 12345) % 2147483648))
    n=$(((x >> 16) % ${#scale[@]}))
    note=$((base + 12 + scale[n]))
    [ ${#melody[@]} -gt 0 ] && melody+=(:)
    melody+=(synth "$beat" pluck "%$((note - 69))" fade 0 "$beat" 0.05)
    if ((i % 4 == 0)); then
      [ ${#bass[@]} -gt 0 ] && bass+=(:)
      bass+=(synth "$(echo "$beat * 4" | bc -l)" sine "%$((base - 12 + scale[(i / 4) % 4] - 69))" fade 0.02 0 0.2)
    fi
  done
  sox -n -r 22050 -c 1 -b 16 "$tmp/m.wav" "${melody[@]}"
  sox -n -r 22050 -c 1 -b 16 "$tmp/b.wav" "${bass[@]}"
  # Melody a little left, bass a little right.
  sox -M "$tmp/m.wav" "$tmp/b.wav" -b 16 "$tmp/p.wav" remix 1v0.6,2v0.3 1v0.3,2v0.5 norm -14.5
  oggenc -Q -q 2 -o "$out" "$tmp/p.wav"
}

bgm() {
  local d="$root/SVSound/BGM"
  fresh "$d"
  piece "$d/Title.ogg" 7 57 32 0.3        # the title: A minor pentatonic, calm
  piece "$d/Daily.ogg" 11 60 32 0.22      # the platform: C, lighter
  piece "$d/Rain.ogg" 23 55 32 0.34       # the waiting room in the rain
  piece "$d/Slope.ogg" 31 62 32 0.2       # the hill road
  piece "$d/Night.ogg" 41 53 32 0.36      # the hill at night
  piece "$d/Promise.ogg" 47 60 32 0.28    # the ending "約束"
  piece "$d/LastTrain.ogg" 59 52 32 0.32  # the ending "最終電車"
}

se() {
  local d="$root/SVSound/SE"
  fresh "$d"
  # effect <file> <peak dBFS> <sox synthesis...>: the sound, then its peak
  # brought to the level (a second pass: a chain of parts normalises whole).
  effect() {
    local out="$1" level="$2"
    shift 2
    sox -n -r 22050 -c 1 -b 16 "$tmp/e.wav" "$@"
    sox "$tmp/e.wav" -b 16 "$out" norm "$level"
  }
  effect "$d/Click.wav" -15 synth 0.05 sine 1200 fade 0 0.05 0.04
  effect "$d/Decide.wav" -15 synth 0.08 sine 880 : synth 0.12 sine 1320 fade 0 0.12 0.1
  effect "$d/Cancel.wav" -15 synth 0.08 sine 660 : synth 0.12 sine 440 fade 0 0.12 0.1
  effect "$d/Bell.wav" -15.5 synth 1.2 pluck %7 pluck %14 fade 0 1.2 1.0
  effect "$d/Train.wav" -15 synth 2.5 brownnoise tremolo 4 60 lowpass 500 fade 0.5 2.5 1
  effect "$d/Wind.wav" -20 synth 2 pinknoise lowpass 800 fade 0.6 2 0.8
  effect "$d/Rain.wav" -20 synth 4 pinknoise highpass 1500 lowpass 6000 fade 0.05 4 0.05
  effect "$d/Thunder.wav" -15 synth 2.2 brownnoise lowpass 200 tremolo 7 40 fade 0.02 2.2 1.6
  effect "$d/Chime.wav" -15 synth 0.4 sine 784 : synth 0.4 sine 659 : synth 0.4 sine 523 : synth 0.7 sine 392 fade 0.01 0.7 0.4
}

# A spoken line: syllables of a buzzing source through two formant bands,
# each syllable's pitch and vowel from the seed; women's lines an octave
# and a half higher than men's.
#   line <out.ogg> <seed> <pitch Hz> <syllables>
line() {
  local out="$1" seed="$2" pitch="$3" count="$4"
  local x=$seed i f1 f2 p parts=()
  local f1s=(700 400 300 500 350) f2s=(1200 2000 2300 900 800)
  for ((i = 0; i < count; i++)); do
    x=$(((x * 1103515245 + 12345) % 2147483648))
    local v=$(((x >> 16) % 5))
    p=$((pitch + (x >> 8) % (pitch / 5)))
    sox -n -r 22050 -c 1 -b 16 "$tmp/s$i.wav" synth 0.16 sawtooth "$p-$((p * 9 / 10))" vol 0.4 \
      sinc "$((f1s[v] - 150))-$((f2s[v] + 300))" fade 0.02 0.16 0.05 pad 0 0.03
    parts+=("$tmp/s$i.wav")
  done
  sox "${parts[@]}" -b 16 "$tmp/v.wav" norm -14.5
  oggenc -Q -q 1 -o "$out" "$tmp/v.wav"
}

voice() {
  local h="$root/SVSound/Voice/Haruka" m="$root/SVSound/Voice/Minato"
  fresh "$h" "$m"
  local i
  for ((i = 1; i <= 16; i++)); do
    line "$h/$(printf 'H%03d' "$i").ogg" $((i * 31)) 260 $((4 + i % 5))
    line "$m/$(printf 'M%03d' "$i").ogg" $((i * 37 + 5)) 120 $((4 + (i + 2) % 5))
  done
}

case "$group" in
  bgm) bgm ;;
  se) se ;;
  voice) voice ;;
  *) echo "sounds.sh: unknown group $group" >&2; exit 2 ;;
esac
touch "$stamp"
