#!/usr/bin/env bash
# The sample game played from its title, by mouse, through the platform,
# the waiting room (auto play, the first item of its choice) and the hill
# road (the second item of its choice) into the night: once a scene's last
# line has been read, its words leave the message window with the scene
# and stay away through the next scene's heading and first moments; the
# hill road begins with an empty window (the station's announcement, read
# last in the waiting room, does not show over it), and so does the night
# (the hill road's last line does not show over it).
#   sample_message_window_test.sh <sorvane-dev> <game folder> <sample sources>
# The spans are found by what the run prints: each change of scene
# ("screen Adventure 1", the screen between two scenes) after the scene's
# last voice, up to the next scene's music (the waiting room starts its
# own before its first words; the night half a second before its first
# line) or its first voice (the hill road).
# The text area is the text decor of the window (AdventureSub.txt: the
# window at 20,412, its text at 180,54 in it; read from x 200 to 744 and
# from y 464 to 558, clear of the wait mark and the control bar). The
# words are white (TextStyle.def) on the window's dark picture
# (pictures.sh: #0a0c24f0), on the night's copy of it or on the heading's
# black, which are all far darker: a pixel of the area lighter than 80 %
# grey is a word.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }

{
  story_route  # walk_lib.sh: from the title into the night
  for ((u = 20000; u <= 142000; u += 250)); do printf '%d hash\n' "$u"; done
} | sort -n -s -k1,1 > "$tmp/input.txt"
run_start window "$tmp/input.txt" "" --pngs pics
out="$tmp/window/out.txt"
[ "$(cat "$tmp/window/code")" = 0 ] || fail "the play ended with code $(cat "$tmp/window/code"): $(tail -5 "$out")"

# no_words <what> <time>...: every picture's text area without a word.
no_words() {
  local what=$1 n=0 ms light
  shift
  for ms in "$@"; do
    n=$((n + 1))
    light=$(convert "$tmp/window/pics/$ms.png" -crop 544x94+200+464 -colorspace gray -format '%[fx:maxima > 0.8]' info:)
    [ "$light" = 0 ] || fail "$what: the message window shows words at $ms ms"
  done
  [ "$n" -gt 0 ] || fail "$what: no picture (the run never got there)"
}

# between <after> <to> [<more>]: the pictures from the first change of
# scene (the screen's "screen Adventure 1") after the line <after> (the
# scene's last voice) up to the line <to> of the next scene, and <more>
# pictures after it.
between() {
  after="$1" to="$2" awk -v more="${3:-0}" '
    $0 == ENVIRON["after"] { seen = 1 }
    seen && state == 0 && $0 == "screen Adventure 1" { state = 1; next }
    state == 1 && $0 == ENVIRON["to"] { state = 2; if (more == 0) exit; next }
    state >= 1 && /^hash / { print $2; if (state == 2 && ++n >= more) exit }' "$out"
}
# The platform (湊's "……うん" its last voice) to the waiting room's music,
# through the second episode's heading.
# shellcheck disable=SC2046
no_words "the change from the platform to the waiting room" \
  $(between 'voice svsound\voice\minato\m002.ogg' 'music svsound/bgm/rain.ogg playing')
# The waiting room (its last voices 遥's and 湊's "あ、晴れた", then the
# station's announcement) to the hill road's first voice.
# shellcheck disable=SC2046
no_words "the change from the waiting room to the hill road" \
  $(between 'voice svsound\voice\minato\m006.ogg' 'voice svsound\voice\haruka\h010.ogg')
# The hill road (遥's "あ、待ってよ" its last voice, then a narration) to
# the night, and the night's first picture (its first line comes half
# a second after its music).
# shellcheck disable=SC2046
no_words "the change from the hill road to the night" \
  $(between 'voice svsound\voice\haruka\h012.ogg' 'music svsound/bgm/night.ogg playing' 1)

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample message window: the last line leaves with the scene it belongs to"
