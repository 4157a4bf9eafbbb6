#!/usr/bin/env bash
# The sample's backlog lays its lines out across its panel and logs each
# line once:
#   sample_backlog_lines_test.sh <sorvane-dev> <game folder> <sample sources>
# Played from the title through the platform and the waiting room (its
# choice's first item) to the hill road's choice (story_route of
# walk_lib.sh without its last click), the backlog opened there with Page Up
# and paged up to its top. BackLog.txt makes the log's panel a window at 120,40 of 560x480, so
# the log's texts run to x 680: in every picture no text line stands past
# that edge, and no line of at most two characters and a closing mark (ink
# under 50 pixels wide: the log's type is 20 pixels, BackLogLayout) continues
# a line that left room for it before the edge. The waiting room logs the
# thought 湊 keeps to himself once, as Waiting.txt's @log_text writes it:
# his line, not the words of the free text again.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }

{
  story_route > "$tmp/route.txt"
  head -n -3 "$tmp/route.txt"
  t=$((t - 1500 + 3000)); key 33 1500; mark page0
  for i in 1 2 3 4 5; do key 33 1000; mark "page$i"; done
} > "$tmp/input.txt"
run_start log "$tmp/input.txt" "" --log --pngs pics
out=$tmp/log/out.txt
[ "$(cat "$tmp/log/code")" = 0 ] || fail "the play ended with $(cat "$tmp/log/code"): $(tail -3 "$out")"
grep -q '^screen BackLog 101$' "$out" || fail "the backlog did not open"
grep '^log ' "$out" | grep -qF "$(script_lines Story02.txt '@select' | tail -1)" ||
  fail "the log did not reach the hill road's choice: $(grep '^log ' "$out" | tail -1)"
grep '^log ' "$out" | grep -qF "$(script_lines Story02.txt '*先' | tail -1)" && fail "the play went past the hill road's choice"

# The thought: @log_text id="湊", text="（...）" right above the free text
# of the same words.
thought=$(iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Waiting.txt" | tr -d '\r' |
  sed -n 's/^@log_text id="\(.*\)", text="\(.*\)"$/\1 \2/p')
who=${thought%% *}; words=${thought#* }
core=$(sed 's/^（//; s/）$//' <<< "$words")
[ -n "$core" ] || fail "no thought in Waiting.txt"
logged=$(grep '^log ' "$out" | grep -F "$core")
[ "$(wc -l <<< "$logged")" = 1 ] || fail "the thought is logged $(wc -l <<< "$logged") times: $logged"
[ "$logged" = "log message $who face=Default \"$words\"" ] || fail "the thought is logged as $logged"

# The ink lines (near-black rows of the texts and headings) of the panel in
# a picture: top bottom left right, screen coordinates. The speakers' name
# plates are coloured or a bluish grey (pictures.sh), never this ink.
ink_lines() {
  convert "$tmp/log/pics/$1.png" -crop 560x480+120+40 +repage txt:- | awk -F'[,:() ]+' '
    !/^#/ { x = $1; y = $2
      if ($3 < 90 && $4 < 90 && $5 < 90 && $5 <= $3 + 2) { ink[y] = 1; if (!(y in L) || x < L[y]) L[y] = x; if (x > R[y]) R[y] = x } }
    END {
      for (y = 0; y <= 480; y++) {
        if (y in ink) { if (!on) { on = 1; top = y; l = L[y]; r = R[y] } if (L[y] < l) l = L[y]; if (R[y] > r) r = R[y]; last = y }
        else if (on) { on = 0; print top + 40, last + 40, l + 120, r + 120 }
      }
    }'
}
pictures=0
for i in 0 1 2 3 4 5; do
  [ -f "$tmp/log/pics/page$i.png" ] || { fail "no picture page$i"; continue; }
  pictures=$((pictures + 1))
  lines=$(ink_lines "page$i")
  [ "$(wc -l <<< "$lines")" -ge 5 ] || fail "page$i shows $(wc -l <<< "$lines") lines of text"
  # A line 28 below the top of the one before continues it (20-pixel type,
  # 8 between the lines of an entry; entries stand further apart).
  problems=$(awk -v edge=680 '
    $4 >= edge - 4 { print "a line runs to the panel edge: " $0 }
    NR > 1 && $1 - top <= 30 && $4 - $3 < 50 && right + ($4 - $3) + 20 < edge {
      print "a short line (" $4 - $3 " wide) continues a line that ended at " right ": " $0 }
    { top = $1; right = $4 }' <<< "$lines")
  [ -z "$problems" ] || fail "page$i: $problems"
done
[ "$pictures" -gt 0 ] || fail "no pictures of the backlog"
# The whole log was seen: the last Page Up found the log at its top.
[ "$(hash_after "$out" 'page4$')" = "$(hash_after "$out" 'page5$')" ] || fail "six pages did not reach the log's top"
[ "$failures" = 0 ] || exit 1
echo "PASS"
