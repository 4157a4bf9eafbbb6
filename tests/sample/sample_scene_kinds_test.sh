#!/usr/bin/env bash
# Story text follows the skip and the backlog rules whichever kind of scene
# writes it:
#   sample_scene_kinds_test.sh <sorvane-dev> <game folder> <sample sources>
# For each kind of scene of the sample, a scenario file (the hill road,
# Story02.txt, play mode 2) and a scene written as a script (the night,
# Night.txt, play mode 1, which draws its lines itself), each played alone
# on the adventure screen (sorvane-dev play --scene):
# - a first play on fresh files reads the first line (a click), then stands
#   on the second: Shift there starts no skip (the line is unread), and
#   the log holds the two lines shown, in order, as the source writes them;
# - a second play on the files it left: Shift on the first line (read)
#   skips, and the skip stops at the second line, the first unread one:
#   the scene goes on standing there (no end), the log holds the two lines
#   and never the third;
# - the night replayed from the gallery, clicked through: its log holds its
#   three lines.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"

# The lines of a scene as the log holds them (the quoted text of its "log"
# lines): a scenario's messages; the night's texts, each with the
# ideographic space a narration line of the log begins with.
source_lines() {
  case $1 in
    Story02.txt) script_lines Story02.txt '@select' ;;
    Night.txt) iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/Night.txt" | tr -d '\r' |
      sed -n 's/^ *text = "\(.*\)");$/　\1/p' ;;
  esac
}
logged() { sed -n 's/^log [a-z]* .*"\(.*\)".*$/\1/p' "$1"; }

scene_play() {  # name mode script input [from] [option...]
  local name=$1 mode=$2 script=$3 input=$4 from=${5:-}
  shift $(($# < 5 ? $# : 5))
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  [ -z "$from" ] || cp -r "$tmp/$from/game/UserData" "$tmp/$name/game/"
  (cd "$tmp/$name" && "$dev" play --base game --scene "$mode" "$script" --input "$input" --frames 500 \
     --trace --log "$@" > out.txt 2>&1)
  echo $? > "$tmp/$name/code"
}

# Both scenes show their first line, typed out, by 3 s.
printf '3500 move 400 300\n3510 down 400 300\n3560 up 400 300\n6500 keydown 16\n6540 keyup 16\n' > "$tmp/first.txt"
printf '3000 keydown 16\n3040 keyup 16\n' > "$tmp/second.txt"
for kind in 2:Story02.txt 1:Night.txt; do
  mode=${kind%%:*} file=${kind#*:}
  mapfile -t want < <(source_lines "$file")
  [ "${#want[@]}" -ge 3 ] || { fail "$file: fewer than three lines found in the source"; continue; }
  scene_play "first-$file" "$mode" "SVScript/SC/$file" "$tmp/first.txt"
  out=$tmp/first-$file/out.txt
  [ "$(cat "$tmp/first-$file/code")" = 0 ] || fail "$file: the first play ended with $(cat "$tmp/first-$file/code")"
  [ "$(logged "$out")" = "$(printf '%s\n' "${want[@]:0:2}")" ] ||
    fail "$file: after the first play the log holds \"$(logged "$out" | tr '\n' '|')\", not its first two lines"
  ! grep -q ' state 101$' "$out" || fail "$file: Shift on the unread second line started a skip"

  scene_play "second-$file" "$mode" "SVScript/SC/$file" "$tmp/second.txt" "first-$file"
  out=$tmp/second-$file/out.txt
  [ "$(cat "$tmp/second-$file/code")" = 0 ] || fail "$file: the second play ended with $(cat "$tmp/second-$file/code")"
  grep -q ' state 101$' "$out" || fail "$file: Shift on the read first line started no skip"
  grep -q ' event UnSkip in 101$' "$out" || fail "$file: the skip did not stop at an unread line"
  ! grep -q ' result ' "$out" || fail "$file: the skip ran the scene to its end: $(grep ' result ' "$out")"
  [ "$(awk '/ state [0-9]+$/ { s = $NF } END { print s }' "$out")" = 100 ] || fail "$file: the skip did not end in play"
  [ "$(logged "$out")" = "$(printf '%s\n' "${want[@]:0:2}")" ] ||
    fail "$file: the skip showed \"$(logged "$out" | tr '\n' '|')\", not the first line and the first unread one"
done

# The night replayed from the gallery: every line counts as read there, and
# every line shown goes into the log (a click while a line types shows it
# whole, the next goes on).
{
  for t in 3500 6000 8500 11000 13500; do printf '%d down 400 300\n%d up 400 300\n' $t $((t + 50)); done
} > "$tmp/memory.txt"
scene_play memory 1 SVScript/SC/Night.txt "$tmp/memory.txt" "" --memory --frames 900
out=$tmp/memory/out.txt
[ "$(logged "$out")" = "$(source_lines Night.txt)" ] ||
  fail "the night replayed from the gallery logs \"$(logged "$out" | tr '\n' '|')\", not its three lines"

[ "$failures" = 0 ] || exit 1
echo "PASS"
