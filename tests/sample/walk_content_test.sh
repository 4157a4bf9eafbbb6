#!/usr/bin/env bash
# walk_content.sh on made-up frames drawn by ImageMagick: a labelled
# button and a flat one, light text on a dark window and dark grey text on
# it, a bare box and one over a button, a picture's pixel where the frame shows it and where it does not, a
# transparent point of the picture, a missing frame, a line of another
# walk; each assert that must fail fails with what the frame showed.
#   walk_content_test.sh
set -uo pipefail
here=$(dirname "$(realpath "$0")")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
problems=0
problem() { echo "PROBLEM: $*"; problems=$((problems + 1)); }
command -v convert > /dev/null || { echo "ImageMagick is missing"; exit 1; }
font=$(fc-match -f '%{file}' 'IPAGothic:lang=ja')

# The lib reports through the caller's fail.
failed=()
fail() { failed+=("$*"); }
. "$here/walk_content.sh"

# A generated picture: an opaque red square on a transparent ground.
mkdir -p "$tmp/stage/P" "$tmp/pics"
convert -size 40x40 xc:none -fill '#c05070' -draw 'rectangle 10,10 29,29' "PNG32:$tmp/stage/P/square.png"
# The frame: a dark window (0,400 800x200) with white text on it and grey
# text beside it; a button with its label and a flat one; the square at
# 600,100 (its red part from 610,110).
convert -size 800x600 xc:'#304050' -fill '#101428' -draw 'rectangle 0,400 799,599' \
  -font "$font" -pointsize 22 -fill white -annotate +40+450 '白い文字を読む' \
  -fill '#484858' -annotate +440+450 '暗い文字を読む' \
  -fill '#1c2a4c' -stroke '#8fa8d8' -strokewidth 2 -draw 'roundrectangle 101,101 194,126 13,13' \
  -draw 'roundrectangle 301,101 394,126 13,13' -stroke none \
  -fill white -pointsize 16 -annotate +120+120 'オート' \
  -fill '#c05070' -draw 'rectangle 610,110 629,129' "$tmp/pics/frame.png"
cat > "$tmp/content.txt" <<'LIST'
# a comment line, then asserts (CR LF lines are read too)
walk frame label 100 100 96 28 labelled
walk frame label 300 100 96 28 flat
walk frame contrast 30 425 300 35 white text
walk frame contrast 430 425 300 35 grey text
walk frame picture 615 115 P/square.png 15 15
walk frame blank 420 150 300 200 bare ground
walk frame blank 90 96 110 36 a button on it
walk frame picture 400 300 P/square.png 15 15
walk frame picture 615 115 P/square.png 2 2
walk gone label 0 0 96 28 a frame never taken
other frame label 300 100 96 28 another walk's flat button
LIST
sed -i 's/$/\r/' "$tmp/content.txt"
check_content walk "$tmp/pics" "$tmp/content.txt" "$tmp/stage" > "$tmp/out.txt"
code=$?
[ "$code" = 1 ] || problem "check_content returned $code with failing asserts"
want=(
  "content of walk/frame: the label 300,100 96x28 (flat) reads at 1.00:1"
  "content of walk/frame: the contrast 430,425 300x35 (grey text) reads at "
  "content of walk/frame: the box 90,96 110x36 (a button on it) is not blank"
  "content of walk/frame: 400,300 shows (48 64 80), not P/square.png at 15,15 (192 80 112 255"
  "content of walk/frame: 615,115 shows (192 80 112), not P/square.png at 2,2 (0 0 0 0"
  "content of walk/gone: no frame $tmp/pics/gone.png"
)
[ "${#failed[@]}" = "${#want[@]}" ] || problem "${#failed[@]} asserts failed, not ${#want[@]}: $(printf '\n  %s' "${failed[@]}")"
for w in "${want[@]}"; do
  found=0
  for f in "${failed[@]}"; do [[ "$f" == "$w"* ]] && found=1; done
  [ $found = 1 ] || problem "no failure begins \"$w\": $(printf '\n  %s' "${failed[@]}")"
done
# The grey text reads below 4.5:1, the white text and the label above it.
grey=$(printf '%s\n' "${failed[@]}" | sed -n 's/.*grey text) reads at \([0-9.]*\):1.*/\1/p')
awk -v r="${grey:-9}" 'BEGIN { exit !(r > 1.5 && r < 3) }' || problem "the grey text reads at ${grey:-nothing}:1"
for box in "130 104 36 20" "30 425 300 35"; do
  set -- $box
  r=$(content_pixels "$tmp/pics/frame.png" 0 | content_measure 800 "1 box $1 $2 $3 $4" | cut -d' ' -f2)
  awk -v r="$r" 'BEGIN { exit !(r >= 10) }' || problem "the box $box reads at $r:1, not above 10:1"
done

# All asserts holding: a 0 and the count.
failed=()
grep -v -e flat -e 'button on' -e grey -e '400 300' -e ' 2 2' -e gone "$tmp/content.txt" > "$tmp/good.txt"
out=$(check_content walk "$tmp/pics" "$tmp/good.txt" "$tmp/stage") || problem "check_content failed on holding asserts: ${failed[*]}"
[ "$out" = "content of walk: 4 asserts hold" ] || problem "check_content said \"$out\""

if [ $problems -ne 0 ]; then echo "$problems problem(s)"; exit 1; fi
echo "walk content: labels, contrasts and pictures checked as they should be"
