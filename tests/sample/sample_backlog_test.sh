#!/usr/bin/env bash
# The sample's backlog marks a voiced message once the pointer is on it.
#   sample_backlog_test.sh <sorvane-dev> <game folder>
# Played from the title into the platform scene up to its third voiced
# message, the backlog opened with the wheel: the pointer on the first
# voiced message (遥's, the log's second entry) makes its voice button
# (BackLog.txt, CVoiceButton): a bar of RGB(64,112,200), 4 wide, 7 to the
# left of the text's rectangle. The log stands at 120,40 (BackLog.txt), a
# message's text 106 further in (x 226), so the bar covers x 219 to 222
# over the text's lines. The narration above it and the voiced messages
# the pointer has not touched show no bar. Where the message stands
# (BackLogLayout, log coordinates): the heading at the top margin 50, its
# picture (BackLog/Episode1.png, 28 high) 48 below and a gap of 32 after
# it, so the narration's entry begins at 158; its two lines of 20 (the
# longer one fits the panel's 560, BackLog.txt) stand 16 below that, 8
# apart, down to 222; the message's line 16 below, at 238..258: on the
# screen 278..298, its middle the row 288.
set -uo pipefail
dev=$(realpath "$1"); game=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }
mkdir -p "$tmp/game" && cp -r "$game"/SV* "$game"/System.dat "$tmp/game/" || { echo "FAIL: cannot copy $game"; exit 1; }

click() { printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' "$1" "$2" "$3" $(($1 + 50)) "$2" "$3" $(($1 + 100)) "$2" "$3"; }
# Title.txt: はじめから at 540,300 (220x40); the opening ends before 9 s.
{
  click 9000 650 320
  for ((t = 15000; t < 33000; t += 3000)); do click "$t" 400 300; done
  printf '33000 wheel 1\n34000 hash before\n'
  # The pointer crosses the log to the first voiced message's text.
  for y in 200 240 260 280 288; do printf '%d move 400 %d\n' $((34500 + (y - 200) * 2)) "$y"; done
  printf '36000 hash after\n'
} > "$tmp/input.txt"
(cd "$tmp" && "$dev" play --base game --redraw-check 30 --input input.txt --pngs pics --log > out.txt 2>&1) ||
  fail "the play ended with $?: $(tail -5 "$tmp/out.txt")"
grep -q '^screen BackLog 101$' "$tmp/out.txt" || fail "the backlog did not open: $(grep '^screen' "$tmp/out.txt" | tr '\n' ' ')"
voiced=$(grep -c '^log message .* voices=' "$tmp/out.txt")
[ "$voiced" -ge 2 ] || fail "the log holds $voiced voiced messages, expected at least 2"

# The rows (y) of the bar's colour in the columns 219..222 of a picture.
bar_rows() {
  convert "$tmp/pics/$1.png" -crop 4x600+219+0 +repage txt:- |
    awk -F'[,: ]+' '/srgb\(64,112,200\)|#4070C8/ { n[$2]++ } END { for (y in n) if (n[y] == 4) print y }' | sort -n
}
before=$(bar_rows before)
after=$(bar_rows after)
[ -z "$before" ] || fail "a bar before the pointer came: rows $(head -1 <<< "$before")..$(tail -1 <<< "$before")"
[ -n "$after" ] || fail "no bar at the left of the message under the pointer"
if [ -n "$after" ]; then
  top=$(head -1 <<< "$after"); bottom=$(tail -1 <<< "$after")
  # One message of one line: the bar holds the pointer's row, one line high
  # (the log's text is 20 high), and nothing else is marked.
  [ "$top" -le 288 ] && [ "$bottom" -ge 288 ] || fail "the bar stands at rows $top..$bottom, not over the row 288"
  [ $((bottom - top + 1)) -le 30 ] || fail "the bar runs over rows $top..$bottom: more than the one message"
  [ "$(wc -l <<< "$after")" = $((bottom - top + 1)) ] || fail "the bar is broken: $(tr '\n' ' ' <<< "$after")"
fi
[ "$failures" = 0 ] || exit 1
echo "PASS"
