#!/usr/bin/env bash
# A second play skips over what the first one read, and the Skip button
# goes on working:
#   sample_skip_test.sh <sorvane-dev> <game folder> <sample sources>
# The first play reads the route of the ending "約束" to its end (both
# choices' first items, Main.txt) and goes back to the title. The second,
# on the files it left: はじめから, Shift on the platform's first
# narration. The skip runs over the platform, whose scene ends with the
# animated exit, on into the waiting room, where the heading's
# @disable_control ends it (a skip ends when the controls are disabled):
# there the Skip button shows its plain face again, not "スキップ中". Shift
# on the read narration skips again, to the choice (a choice ends a
# skip); after the first item a click on the Skip button skips once more,
# on through the hill road to its choice.
# Adventure.txt: the control bar at 468,420, Skip 104 further right, 96x28
# (pictures.sh); its lit face "SkipOn.png" is amber, #f0b030 (pictures.sh,
# lit), the others dark blue or grey.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }

# Title.txt: NewGame at 650,320 (the opening ends before 9 s); a click
# skips the opening. AdventureSub.txt: a choice's first item at 400,200.
{
  t=9000; click 650 320 2000
  click 400 300 2000
  for _ in $(seq 150); do click 400 200 1500; done
  t=$((t + 60000)); mark end
} > "$tmp/first.txt"
run_start first "$tmp/first.txt" "" --log
out=$tmp/first/out.txt
[ "$(cat "$tmp/first/code")" = 0 ] || fail "the first play ended with $(cat "$tmp/first/code"): $(tail -3 "$out")"
last=$(script_lines EndingA.txt "" | tail -1)
grep '^log text ' "$out" | grep -qF "$last\"" || fail "the first play did not reach the end of 約束 ($last)"
[ "$(grep -c '^screen Title 101$' "$out")" -ge 2 ] || fail "the first play did not go back to the title"
read=$(cd "$tmp/first/game" && "$dev" userdata UserData/SVPass.dat)
for scene in platform waiting; do
  grep -q "^svscript\\\\sc\\\\$scene.txt label 100 block Main pages 0 " <<< "$read" ||
    fail "the first play left $scene.txt unread: $read"
done

# The second play: the platform's first narration types out by 17 s (the
# heading takes 3.5 s, Heading.txt).
{
  t=9000; click 650 320 2000
  click 400 300 6000
  mark narration; key 16 8000
  mark stopped; key 16 4000
  mark choice; click 400 200 1000; click 620 434 8000
  mark hill
} > "$tmp/second.txt"
run_start second "$tmp/second.txt" first --states --text --pngs pics
out=$tmp/second/out.txt
[ "$(cat "$tmp/second/code")" = 0 ] || fail "the second play ended with $(cat "$tmp/second/code"): $(tail -3 "$out")"

text_at() { awk -v n="$1" '$1 == "text" && $0 ~ " \"" { if (++i == n) { sub(/^text [0-9]+ /, ""); print; exit } }' "$out"; }
# The mark-up the window holds: the script's lines joined, without the
# narration's ideographic spaces.
joined() { script_lines "$1" "$2" | tail -"$3" | tr -d '\n' | sed 's/　//g'; }
[ "$(text_at 1)" = "\"$(joined Platform.txt '\' 2)\"" ] || fail "Shift came on $(text_at 1), not the platform's first narration"
[ "$(text_at 2)" = "\"$(joined Waiting.txt '\' 2)\"" ] || fail "the skip stopped on $(text_at 2), not the waiting room's first narration"
[ "$(text_at 3)" = "\"$(script_lines Waiting.txt '@select' | tail -1)\"" ] || fail "the second skip stopped on $(text_at 3), not the choice"
[ "$(text_at 4)" = "\"$(script_lines Story02.txt '@select' | tail -1)\"" ] || fail "the third skip stopped on $(text_at 4), not the hill road's choice"

# The states the screen took from one mark to the next.
states() { awk -v from="$1" -v to="$2" '$1 == "hash" && $4 == from { on = 1; next } $1 == "hash" && $4 == to { exit }
  on && /^state Adventure / { print $3 }' "$out" | tr '\n' ' '; }
grep -q "^state Adventure 101 " <<< "$(awk '/^hash .* narration$/ { on = 1 } on' "$out")" ||
  fail "Shift on the platform started no skip"
[ "$(states narration stopped | awk '{ print $NF }')" = 100 ] || fail "the first skip did not end in play: $(states narration stopped)"
[[ " $(states stopped choice)" == *" 101 102 "* ]] || fail "Shift on the read narration did not skip to the choice: $(states stopped choice)"
[[ " $(states choice hill)" == *" 101 "* ]] || fail "the Skip button did not skip after the choice: $(states choice hill)"
[[ "$(states choice hill)" == *" 102 " ]] || fail "the third skip did not end at the hill road's choice: $(states choice hill)"

# The Skip button's face: amber (the lit face) in more than a third of its
# box while a skip runs, nowhere once it has ended.
amber() {
  convert "$tmp/second/pics/$1.png" -crop 96x28+572+420 +repage txt:- |
    awk -F'[,:() ]+' '!/^#/ && $3 >= 200 && $4 >= 140 && $4 <= 210 && $5 <= 100 { n++ }
      END { print n + 0 }'
}
for m in narration stopped choice hill; do
  n=$(amber $m)
  [ "$n" -lt 20 ] || fail "at $m the Skip button shows its lit face ($n amber pixels)"
done
[ "$failures" = 0 ] || exit 1
echo "PASS"
