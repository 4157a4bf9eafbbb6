# shellcheck shell=bash
# Shared by the sample game's walkthroughs (sourced, not run): the input
# writers, the runs of sorvane-dev play and the checks of their output.
#
#   walk_setup <sorvane-dev> <game folder> <sample sources>
#       sets dev, game, sources, tmp (removed at the end, unless WALK_KEEP
#       is set: then its path is printed) and failures
#   fail <what>             counts a failure and says it
#
# The input goes to stdout, one event a line, at the time t (ms), which
# each writer moves on by its pause:
#   click X Y [pause]       the mouse moves to X,Y, presses and lets go
#   move X Y [pause]        the mouse moves to X,Y
#   rclick X Y [pause]      the same with the right button
#   drag X1 Y1 X2 Y2 [pause]   pressed at X1,Y1, moved in four steps to
#                           X2,Y2 and let go there
#   key VK [pause]          a key goes down and, 50 ms later, up again
#   chord HELD VK [pause]   VK pressed while the key HELD is held
#   hold VK N [pause]       VK held for N key-downs 40 ms apart (the first
#                           a press, the others auto-repeats), then let go
#   mark [name]             the picture's hash, 10 ms before t; with a name
#                           a named checkpoint (walk_checkpoints.sh)
#
#   walk_run <name> [option...]   plays "$tmp/input.txt" for $frames frames
#       from a copy of the game; the output goes to "$tmp/<name>/out.txt",
#       the exit code to "$tmp/<name>/code"
#   (walk_run and run_start compare the picture with a full redraw of the
#   screen's decor tree every $redraw_check frames, default 30: a stale
#   region prints a "stale" line and ends the play with code 1)
#   run_start <name> <input> [<run>] [option...]   plays <input> from a
#       copy of the game, for as many frames as its last event needs, on
#       the player's files (UserData/) the run <run> left ("" or none: on
#       fresh files); the output goes to "$tmp/<name>/out.txt", the exit
#       code to "$tmp/<name>/code"
#   in_order <list> <output>      the lines of the list come in this order
#       in the output (other lines may come between); otherwise says the
#       first one missing and fails
#   script_lines <scenario> <stop>   the messages and texts of a scenario of
#       the sample up to the line <stop>, in UTF-8
#   logged_lines <scenario> <stop>   the same as the log holds them: a free
#       text written with log_name="None" is left out (AdventureSub.txt's
#       TextOut files none for it), the text of each @log_text stands in
#       its place
#   between <from> <skip> <to>   the lines of "$out" from the first line
#       equal to <from> (after <skip> earlier ones) up to the next line
#       equal to <to>, both left out
#   scenario_voices <scenario> [<from> <to>]   the voices of a scenario's
#       messages, in order, as the voice lines name them: the scenario's
#       voice folder (its #base_path_voice, or its #base_path) joined with
#       each file, relative to the game, in lower case, "\" between folders;
#       <from> and <to> bound the part read (labels or commands, exclusive)
#   share <run> <pattern>    the lines of the share data the run left
#       (read back with sorvane-dev userdata) that begin with the pattern
#   want_share <run> <the line's first words> <the line>   fails unless
#       the run left the share data with that line
#   hash_after <output> <pattern> [n]   the hash of the first picture after
#       the n-th (default first) line matching the pattern

walk_setup() {
  dev=$(realpath "$1")
  game=$(realpath "$2")
  sources=$(realpath "$3")
  tmp=$(mktemp -d)
  if [ -n "${WALK_KEEP:-}" ]; then
    echo "walk: the runs are kept in $tmp"
  else
    trap 'rm -rf "$tmp"' EXIT
  fi
  failures=0
  t=0
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

click() {
  printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' "$t" "$1" "$2" $((t + 50)) "$1" "$2" $((t + 100)) "$1" "$2"
  t=$((t + ${3:-1500}))
}

move() {
  printf '%d move %d %d\n' "$t" "$1" "$2"
  t=$((t + ${3:-500}))
}

key() {
  printf '%d keydown %d\n%d keyup %d\n' "$t" "$1" $((t + 50)) "$1"
  t=$((t + ${2:-1500}))
}

chord() {
  printf '%d keydown %d\n%d keydown %d\n%d keyup %d\n%d keyup %d\n' \
    "$t" "$1" $((t + 50)) "$2" $((t + 100)) "$2" $((t + 150)) "$1"
  t=$((t + ${3:-1500}))
}

hold() {
  local i
  for ((i = 0; i < $2; i++)); do printf '%d keydown %d\n' $((t + 40 * i)) "$1"; done
  printf '%d keyup %d\n' $((t + 40 * $2)) "$1"
  t=$((t + ${3:-1000}))
}

mark() { printf '%d hash%s\n' "$((t - 10))" "${1:+ $1}"; }

walk_run() {
  local name=$1
  shift
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  (cd "$tmp/$name" && "$dev" play --base game --frames "${frames:?set frames before walk_run}" --input "$tmp/input.txt" \
     --redraw-check "${redraw_check:-30}" "$@" > out.txt 2>&1)
  echo $? > "$tmp/$name/code"
}

run_start() {
  local name=$1 input=$2 from=${3:-}
  shift $(($# < 3 ? $# : 3))
  local frames=$(($(awk 'END { print $1 }' "$input") / 17 + 60))
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  [ -z "$from" ] || cp -r "$tmp/$from/game/UserData" "$tmp/$name/game/"
  (cd "$tmp/$name" && "$dev" play --base game --frames "$frames" --input "$input" --redraw-check "${redraw_check:-30}" \
     "$@" > out.txt 2>&1)
  echo $? > "$tmp/$name/code"
}

in_order() {
  awk -v want="$1" 'BEGIN { while ((getline line < want) > 0) w[++n] = line; i = 1 }
    i <= n && $0 == w[i] { i++ }
    END { if (i <= n) { print "missing, in order: " w[i]; exit 1 } }' "$2"
}

script_lines() {
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$1" | tr -d '\r' |
    awk -v stop="$2" '$0 == stop { exit } /^[「　（]/ || /^[^@*\\\/#-]/ { print }'
}

logged_lines() {
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$1" | tr -d '\r' |
    awk -v stop="$2" '$0 == stop { exit }
      /^@log_text / && match($0, /text="[^"]*"/) { print substr($0, RSTART + 6, RLENGTH - 7); next }
      /^@text / && /log_name="None"/ { unlogged = 1; next }
      /^\\/ { unlogged = 0 }
      unlogged { next }
      /^[「　（]/ || /^[^@*\\\/#-]/ { print }'
}

hash_after() {
  awk -v pat="$2" -v n="${3:-1}" '$0 ~ pat { seen++ } seen >= n && /^hash / { print $3; exit }' "$1"
}

rclick() {
  printf '%d move %d %d\n%d down %d %d right\n%d up %d %d right\n' $t "$1" "$2" $((t + 50)) "$1" "$2" $((t + 100)) "$1" "$2"
  t=$((t + ${3:-1500}))
}

drag() {
  printf '%d move %d %d\n%d down %d %d\n' $t "$1" "$2" $((t + 50)) "$1" "$2"
  local k
  for k in 1 2 3 4; do
    printf '%d move %d %d\n' $((t + 50 + 50 * k)) $(($1 + ($3 - $1) * k / 4)) $(($2 + ($4 - $2) * k / 4))
  done
  printf '%d up %d %d\n' $((t + 350)) "$3" "$4"
  t=$((t + ${5:-1000}))
}

between() {
  awk -v from="$1" -v skip="${2:-0}" -v to="$3" '
    !on && $0 == from { if (skip-- == 0) { on = 1; next } }
    on && $0 == to { exit }
    on { print }' "$out"
}

scenario_voices() {
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$1" | tr -d '\r' | awk -v from="${2:-}" -v to="${3:-}" '
    /^#base_path_voice / || (/^#base_path / && voice == "") { d = $2; gsub(/"/, "", d); sub(/^(\.\.\/)+/, "", d); voice = d }
    from != "" && !on { if ($0 == from) on = 1; next }
    to != "" && $0 == to { exit }
    /^@message / && match($0, /voice="[^"]*"/) {
      n = split(substr($0, RSTART + 7, RLENGTH - 8), files, ",")
      for (i = 1; i <= n; i++) { f = tolower(voice "/" files[i]); gsub(/\//, "\\", f); print "voice " f }
    }'
}

share() { (cd "$tmp/$1/game" && "$dev" userdata UserData/SVShare.dat) | grep -E "^($2)"; }

want_share() {
  local got
  got=$(share "$1" "$2")
  grep -qxF "$3" <<< "$got" || fail "start $1 left the share data with \"$got\", not \"$3\""
}

# The clicks of a new game played by the mouse from the title into the
# night (the scene picture and message window tests): Title.txt's NewGame at
# 650,320; a click skips the opening; the first episode's heading
# (Heading.txt, 3.5 s), then clicks read the platform's first lines;
# Adventure.txt's Auto at 516,434; the waiting room's choice: its first item
# at 400,200, the hill road's its second at 400,300 (two items,
# AdventureSub.txt); auto plays on into the night. Sets t.
story_route() {
  t=9000; click 650 320 2000
  click 400 300 2000
  t=$((t + 2500))
  for _ in 1 2; do click 400 300; done
  click 400 300 2000
  t=$((t + 4000)); click 516 434 1000
  t=$((t + 44000)); click 400 200 2000
  t=$((t + 56000)); click 400 300 1500
}
