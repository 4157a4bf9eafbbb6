#!/usr/bin/env bash
# Every picture the sample's gallery offers (SVSystem/GalleryGraphics.txt)
# is one a scene of the story shows, and showing it opens it:
#   sample_gallery_test.sh <sorvane-dev> <game folder> <sample sources>
# Each entry of each group is a name of SVSystem/Object.txt (a definition)
# or a quoted file under SVGraphics/; an entry opened by a condition is not
# one that opens when it is shown, and fails. For each entry the story's
# scenes (SVScript/SC/Main.txt) that name it are found (a scenario's obj="<name>",
# or the file's path in a scene's script); none is a failure. Each such
# scene is then played by itself (sorvane-dev play --scene, clicks reading
# on) on fresh player's files, and the share data it leaves must record the
# entry as seen, the record the gallery opens the group by.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"

utf8() { iconv -f CP932 -t UTF-8 "$1" | tr -d '\r'; }

# The story's scenes: "<mode> <file>" (1 a scene written as a script, 2 a
# scenario), relative to SVScript/SC.
utf8 "$sources/SVScript/SC/Main.txt" |
  sed -n 's/.*\]\([A-Z_]*\)(script = "\([^"]*\)".*/\1 \2/p' |
  awk '{ print ($1 ~ /QZR$/ ? 1 : 2), $2 }' > "$tmp/scenes.txt"
[ -s "$tmp/scenes.txt" ] || { echo "FAIL: no scenes read from Main.txt"; exit 1; }

# The gallery's entries, one a line: "name <definition>" or "file <path
# under SVGraphics>" or "condition <text>".
utf8 "$sources/SVSystem/GalleryGraphics.txt" | sed 's://.*$::' | grep '^"' |
  sed 's/^"[^"]*", *"\(.*\)"[[:space:]]*$/\1/' |
  awk '{
    n = 0; depth = 0; cur = ""
    for (i = 1; i <= length($0); i++) {
      c = substr($0, i, 1)
      if (c == "{") depth++
      if (c == "}") depth--
      if (c == "," && depth == 0) { item[++n] = cur; cur = "" } else cur = cur c
    }
    item[++n] = cur
    for (k = 1; k <= n; k++) {
      e = item[k]; gsub(/^[ \t]+|[ \t]+$/, "", e)
      if (e == "") continue
      if (e ~ /^\{/) print "condition " e
      else if (e ~ /^'\''/) { gsub(/'\''/, "", e); print "file " e }
      else print "name " e
    }
  }' > "$tmp/entries.txt"
[ -s "$tmp/entries.txt" ] || { echo "FAIL: no entries read from GalleryGraphics.txt"; exit 1; }

# A scene's file names the entry.
names_it() {
  local kind=$1 what=$2 file=$3
  if [ "$kind" = name ]; then
    utf8 "$file" | grep -q "obj=\"$what\""
  else
    utf8 "$file" | grep -qF "SVGraphics/$what"
  fi
}

# Plays one scene by itself on fresh player's files, reading on with a
# click every 600 ms for 60 s (once for each scene); the share data it
# leaves goes to "$tmp/scene-<name>/share.txt".
play_scene() {
  local mode=$1 file=$2 dir="$tmp/scene-${2%.txt}"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir/game"
    cp -r "$game"/SV* "$game"/System.dat "$dir/game/"
    t=500
    for _ in $(seq 100); do click 400 300 600; done > "$dir/input.txt"
    (cd "$dir" && "$dev" play --base game --redraw-check 30 --scene "$mode" "SVScript/SC/$file" --input input.txt \
       --frames $((t / 17 + 60)) > out.txt 2>&1)
    echo $? > "$dir/code"
    (cd "$dir/game" && "$dev" userdata UserData/SVShare.dat) > "$dir/share.txt" 2>&1
  fi
  [ "$(cat "$dir/code")" = 0 ] || fail "$file played by itself: sorvane-dev play exited $(cat "$dir/code"): $(tail -3 "$dir/out.txt")"
  grep "^box " "$dir/out.txt" && fail "$file played by itself showed a box"
}

# The share data's record of an entry (the engine's paths are written with
# "\" and compared without case).
recorded() {
  local kind=$1 what=$2
  if [ "$kind" = name ]; then
    grep -qxF "seen definition $what"
  else
    tr '\\' '/' | tr '[:upper:]' '[:lower:]' |
      grep -qxF "seen image $(printf 'svgraphics/%s' "$what" | tr '[:upper:]' '[:lower:]')"
  fi
}

while read -r kind what; do
  if [ "$kind" = condition ]; then
    fail "the gallery entry $what opens by its condition, not when a scene shows it"
    continue
  fi
  shown_by=()
  while read -r mode file; do
    names_it "$kind" "$what" "$sources/SVScript/SC/$file" || continue
    play_scene "$mode" "$file"
    if recorded "$kind" "$what" < "$tmp/scene-${file%.txt}/share.txt"; then
      shown_by+=("$file")
    else
      fail "$file names the gallery's $kind $what, but playing it does not open it (see $tmp)"
    fi
  done < "$tmp/scenes.txt"
  if [ "${#shown_by[@]}" = 0 ]; then
    fail "no scene of the story shows the gallery's $kind $what"
  else
    echo "gallery $kind $what: shown and opened by ${shown_by[*]}"
  fi
done < "$tmp/entries.txt"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "PASS"
