#!/usr/bin/env bash
# The sample game played from its title, by mouse, through the platform and
# the waiting room (auto play, the first item of its choice) into the rain
# scene: once the waiting room's last line has been read, its words leave
# the message window before the opening plays over the scene, and stay
# away through the opening, the black of the reset and the platform's first
# moments; the rain scene begins with an empty window too (the platform's
# last line, read just before it, does not show over it).
#   sample_message_window_test.sh <sorvane-dev> <game folder> <sample sources>
# The spans are found by what the run prints: the waiting room stops its
# music after its last line and the platform starts it again; the rain
# scene's screen starts ("screen Adventure 100") before its first voice.
# The text area is the text decor of the window (AdventureSub.txt: the
# window at 40,420, its text at 136,42, 568x100; read down to y 555, above
# the menu's buttons). The words are white on the window's dark colour
# (RGBA(0, 0, 32, 176)) or on the rain scene's window picture, which are
# both far darker: a pixel of the area lighter than 80 % grey is a word.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }

{
  # Title.txt: NewGame at 650,320; four clicks skip the opening and read the
  # platform's first lines; Adventure.txt: Auto at 528,574; the waiting
  # room's choice: its first item at 400,350 (AdventureSub.txt).
  t=9000; click 650 320 2000
  for _ in 1 2 3 4; do click 400 300 1000; done
  t=21000; click 528 574
  t=61000; click 400 350
  for ((t = 62000; t <= 104000; t += 250)); do printf '%d hash\n' "$t"; done
} > "$tmp/input.txt"
run_start window "$tmp/input.txt" "" --pngs pics
out="$tmp/window/out.txt"
[ "$(cat "$tmp/window/code")" = 0 ] || fail "the play ended with code $(cat "$tmp/window/code"): $(tail -5 "$out")"

# The pictures (times) between the first line equal to <from> after the
# first line equal to <after> and the next line equal to <to>.
pictures_between() {
  after="$1" from="$2" to="$3" awk '
    $0 == ENVIRON["after"] { seen = 1 }
    seen && state == 0 && $0 == ENVIRON["from"] { state = 1; next }
    state == 1 && $0 == ENVIRON["to"] { exit }
    state == 1 && /^hash / { print $2 }' "$out"
}
# no_words <what> <time>...: every picture's text area without a word.
no_words() {
  local what=$1 n=0 ms light
  shift
  for ms in "$@"; do
    n=$((n + 1))
    light=$(convert "$tmp/window/pics/$ms.png" -crop 568x94+176+462 -colorspace gray -format '%[fx:maxima > 0.8]' info:)
    [ "$light" = 0 ] || fail "$what: the message window shows words at $ms ms"
  done
  [ "$n" -gt 0 ] || fail "$what: no picture (the run never got there)"
}

stopped='music svsound/bgm/daily.ogg stopped'
# From the waiting room's music stopping after its last line (two voices,
# Minato's last) to the platform's starting it again.
# shellcheck disable=SC2046
no_words "the opening and the reset after the waiting room" \
  $(pictures_between 'voice svsound\voice\minato\m006.ogg' "$stopped" 'music svsound/bgm/daily.ogg playing')
# The rain scene's screen, up to its first voice: the pictures after the
# last start of a screen ("screen Adventure 100") before that voice.
rain_start() {
  voice='voice svgeneral\media\akane_01.wav' awk '
    $0 == "screen Adventure 100" { n = 0; next }
    /^hash / { list[++n] = $2 }
    $0 == ENVIRON["voice"] { for (i = 1; i <= n; i++) print list[i]; exit }' "$out"
}
# shellcheck disable=SC2046
no_words "the rain scene's first moments" $(rain_start)

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample message window: the last line leaves with the scene it belongs to"
