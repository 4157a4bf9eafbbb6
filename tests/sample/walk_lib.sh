# shellcheck shell=bash
# Shared by the sample game's walkthroughs (sourced, not run): the input
# writers, the runs of sorvane-dev play and the checks of their output.
#
#   walk_setup <sorvane-dev> <game folder> <sample sources>
#       sets dev, game, sources, tmp (removed at the end) and failures
#   fail <what>             counts a failure and says it
#
# The input goes to stdout, one event a line, at the time t (ms), which
# each writer moves on by its pause:
#   click X Y [pause]       the mouse moves to X,Y, presses and lets go
#   key VK [pause]          a key goes down and, 50 ms later, up again
#   chord HELD VK [pause]   VK pressed while the key HELD is held
#   mark                    the picture's hash, 10 ms before t
#
#   walk_run <name> [option...]   plays "$tmp/input.txt" for $frames frames
#       from a copy of the game; the output goes to "$tmp/<name>/out.txt",
#       the exit code to "$tmp/<name>/code"
#   in_order <list> <output>      the lines of the list come in this order
#       in the output (other lines may come between); otherwise says the
#       first one missing and fails
#   script_lines <scenario> <stop>   the messages and texts of a scenario of
#       the sample up to the line <stop>, in UTF-8

walk_setup() {
  dev=$(realpath "$1")
  game=$(realpath "$2")
  sources=$(realpath "$3")
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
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

key() {
  printf '%d keydown %d\n%d keyup %d\n' "$t" "$1" $((t + 50)) "$1"
  t=$((t + ${2:-1500}))
}

chord() {
  printf '%d keydown %d\n%d keydown %d\n%d keyup %d\n%d keyup %d\n' \
    "$t" "$1" $((t + 50)) "$2" $((t + 100)) "$2" $((t + 150)) "$1"
  t=$((t + ${3:-1500}))
}

mark() { printf '%d hash\n' "$((t - 10))"; }

walk_run() {
  local name=$1
  shift
  rm -rf "${tmp:?}/$name"
  mkdir -p "$tmp/$name/game"
  cp -r "$game"/SV* "$game"/System.dat "$tmp/$name/game/"
  (cd "$tmp/$name" && "$dev" play --base game --frames "${frames:?set frames before walk_run}" --input "$tmp/input.txt" "$@" > out.txt 2>&1)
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
