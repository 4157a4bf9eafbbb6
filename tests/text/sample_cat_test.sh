#!/usr/bin/env bash
# sorvane-dev cat reads the sample game's System pack back: the definition
# files byte for byte as written, and both bitmap fonts as the RASTFONT
# files the build made.
set -euo pipefail
dev="$1"; sample="$2"; sources="$3"; stage="$4"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in Font.def TextStyle.def; do
  "$dev" cat "$sample" "System/$f" > "$tmp/$f"
  cmp "$tmp/$f" "$sources/System/$f"
done
for f in Backlog.rft SysRuby.rft; do
  "$dev" cat --stream "$sample" "System/$f" > "$tmp/$f"
  [ "$(head -c 8 "$tmp/$f")" = "RASTFONT" ] || { echo "System/$f: not a RASTFONT file"; exit 1; }
  cmp "$tmp/$f" "$stage/System/$f"
done
echo "sample System pack reads back"
