#!/usr/bin/env bash
# The sample's talk effects (SVSystem/TalkEffect.txt), played by a scene of
# three @effect lines on the built game: Shake(x=8, y=0) moves "Space" right
# by 8 and back twice, Shake(x=4, y=4) down-right by 4 and back, Jump(8) up
# by 8 and back. So, frame by frame, "Space" lies on one of those three paths
# (never on the other side of its place), each effect is seen moving it, and
# once they are over (the scene then waits) it stands at 0,0 again.
#   sample_talk_effects_test.sh <sorvane-dev> <game folder>
set -uo pipefail
dev=$(realpath "$1")
game=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$tmp/game/fixture"
cp -r "$game"/SV* "$game"/System.dat "$tmp/game/"
printf '%s\r\n' '*effects' '@effect at=@Shake(x=8, y=0, interval=40)' \
  '@effect at=@Shake(x=4, y=4, interval=40)' '@effect at=@Jump(height=8)' '@wait time=3000' > "$tmp/game/fixture/Effects.txt"

# The position of "Space" after frames 1 to 40 and 60, from one run that
# lists the decors after each of them.
frames="$(seq -s, 1 40),60"
(cd "$tmp" && "$dev" play --base game --scene 2 fixture/Effects.txt --frames 60 --tree "$frames" > out.txt 2>&1) ||
  fail "the play of 60 frames ended with code $?: $(tail -3 "$tmp/out.txt")"
awk '/^after frame [0-9]+$/ { f = $3; next }
     f != "" && /^tree Game\/Space type=/ { sub(/.* pos=/, ""); sub(/ .*/, ""); sub(/,/, " "); print f, $0; f = "" }' \
  "$tmp/out.txt" > "$tmp/positions"
for f in ${frames//,/ }; do
  grep -q "^$f " "$tmp/positions" || { fail "no decor Game/Space after frame $f"; break; }
done
if [ "$failures" = 0 ]; then
  report=$(awk '
    function on_path(x, y) {
      if (y == 0 && x >= 0 && x <= 8) return 1          # Shake(x=8, y=0)
      if (x == y && x >= 0 && x <= 4) return 2          # Shake(x=4, y=4)
      if (x == 0 && y >= -8 && y <= 0) return 3         # Jump(height=8)
      return 0
    }
    { p = on_path($2, $3)
      if (p == 0) print "after frame " $1 " Space is at " $2 "," $3 ", on none of the effects'"'"' paths"
      if ($2 > 0 && $3 == 0) seen[1] = 1
      if ($2 > 0 && $3 > 0) seen[2] = 1
      if ($2 == 0 && $3 < 0) seen[3] = 1
      last = $2 "," $3 }
    END {
      if (!seen[1]) print "the first shake never moved Space to the right"
      if (!seen[2]) print "the second shake never moved Space down-right"
      if (!seen[3]) print "the jump never moved Space up"
      if (last != "0,0") print "after the effects Space stands at " last ", not 0,0"
    }' "$tmp/positions")
  [ -z "$report" ] || fail "$report"
fi

if [ "$failures" != 0 ]; then
  echo "positions (frame x y):"
  cat "$tmp/positions"
  exit 1
fi
echo "ok: the talk effects move Space along their paths and put it back"
