#!/usr/bin/env bash
# Every balloon of the sample's scenarios given a width (@balloon ..., w=N)
# holds its text: each line of its body, at the size of its speaker's
# balloon style, fits in the width less the room its shape keeps at each
# side, so that no word spills out of the outline.
#   sample_balloons_test.sh <sample sources>
# Read from the sample's own tables: Char.txt (a speaker's balloon style,
# the 5th field, and shape, the 6th; a "shape" of the command wins),
# Style.txt (the style's "size"), System/BalloonPadding.def (the shape's
# left and right room; a name listed exactly before a pattern with "*"),
# and the balloon's own margin of 16 at each side inside its outline. A
# wide character (CP932's two-byte ones) takes the size, a narrow one half.
set -uo pipefail
sources=$(realpath "$1")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
utf8() { iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'; }

# Style.txt: "name", "... size = N ..."
declare -A size
while IFS=$'\t' read -r name n; do size[$name]=$n; done < <(
  utf8 "$sources/SVSystem/Style.txt" | sed -n 's/^"\([^"]*\)", *".*size *= *\([0-9]*\).*/\1\t\2/p')
# Char.txt: "id", "name", plate, message style, balloon style, shape, log
declare -A style shape
while IFS=$'\t' read -r id st sh; do style[$id]=$st; shape[$id]=$sh; done < <(
  utf8 "$sources/SVSystem/Char.txt" | grep '^"' |
    awk -F'"' '{ printf "%s\t%s\t%s\n", $2, $10, $12 }')
# The room a shape keeps at its left and right: the line naming it
# exactly, else the first pattern with "*" that matches it.
room() {
  local names left right n exact="" pattern=""
  while IFS=$'\t' read -r names left right; do
    IFS=',' read -ra list <<< "$names"
    for n in "${list[@]}"; do
      if [ "$n" = "$1" ]; then
        exact=$((left + right))
      elif [[ "$n" == *"*"* ]] && [ -z "$pattern" ]; then
        # shellcheck disable=SC2053
        [[ "$1" == $n ]] && pattern=$((left + right))
      fi
    done
  done < <(sed 's/\r$//' "$sources/System/BalloonPadding.def" |
             sed -n 's/^"\([^"]*\)", *\([0-9]*\), *\([0-9]*\),.*/\1\t\2\t\3/p' | tr -d ' ')
  echo "${exact:-$pattern}"
}

checked=0
for file in "$sources"/SVScript/SC/*.txt; do
  while IFS=$'\x1f' read -r line id w given body; do
    sh=${given:-${shape[$id]:-}}
    st=${style[$id]:-}
    [ -n "$sh" ] && [ -n "$st" ] && [ -n "${size[$st]:-}" ] || { fail "$(basename "$file"):$line: no balloon style or shape for \"$id\""; continue; }
    r=$(room "$sh")
    [ -n "$r" ] || { fail "$(basename "$file"):$line: no room for the shape $sh"; continue; }
    IFS='|' read -ra lines <<< "$body"
    for text in "${lines[@]}"; do
      # wide characters take the size, narrow ones half
      wide=$(printf '%s' "$text" | iconv -f UTF-8 -t CP932 | LC_ALL=C awk '{
        n = 0; for (i = 1; i <= length($0); i++) { c = substr($0, i, 1); if (c > "\177") { n += 2; i++ } else n += 1 } print n }')
      need=$(((wide * size[$st] + 1) / 2 + r + 32))
      checked=$((checked + 1))
      [ "$need" -le "$w" ] || fail "$(basename "$file"):$line: the balloon of \"$id\" is $w wide, its line \"$text\" needs $need ($sh, $st)"
    done
  done < <(utf8 "$file" | awk '
    /^@balloon/ && match($0, /[ ,]w=[0-9]+/) {
      w = substr($0, RSTART + 3, RLENGTH - 3)
      id = ""; if (match($0, /id="[^"]*"/)) id = substr($0, RSTART + 4, RLENGTH - 5)
      sh = ""; if (match($0, /shape="[^"]*"/)) sh = substr($0, RSTART + 7, RLENGTH - 8)
      start = NR; body = ""; reading = 1; next
    }
    reading && $0 == "\\" { printf "%d\037%s\037%s\037%s\037%s\n", start, id, w, sh, body; reading = 0; next }
    reading { body = body (body == "" ? "" : "|") $0 }')
done
[ "$checked" -gt 0 ] || fail "no balloon of a given width in the scenarios"
if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample balloons: $checked line(s) of balloons of a given width fit"
