#!/usr/bin/env bash
# walk_checkpoints.sh on a made-up run: matching hashes pass; a differing
# hash, a name the run never reached, a named hash the file lacks and a
# missing file each fail, and the frames of the first and third are kept
# with their paths printed; the update rewrites the file (CR LF files are
# read too).
#   walk_checkpoints_test.sh
set -uo pipefail
here=$(dirname "$(realpath "$0")")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
problems=0
unset SORVANE_UPDATE_CHECKPOINTS  # the cases below set it themselves
problem() { echo "PROBLEM: $*"; problems=$((problems + 1)); }

# The lib reports through the caller's fail.
failed=()
fail() { failed+=("$*"); }
. "$here/walk_checkpoints.sh"

cat > "$tmp/out.txt" <<'OUT'
screen Title 104
hash 8908 00000000000000aa title
hash 9010 00000000000000ff
hash 12495 00000000000000bb message
close 90000
OUT
mkdir -p "$tmp/pics" "$tmp/kept"
for n in title message 9010; do printf 'picture %s' "$n" > "$tmp/pics/$n.png"; done
export CHECKPOINT_FRAMES=$tmp/kept

# check <case> <expected status> <expected failures, one a line> <file text>
check() {
  local name=$1 status=$2 want=$3
  failed=()
  printf '%b' "$4" > "$tmp/$name.txt"
  [ "$4" = none ] && rm -f "$tmp/$name.txt"
  check_checkpoints walk "$tmp/out.txt" "$tmp/pics" "$tmp/$name.txt" > "$tmp/$name.log"
  local got=$?
  [ $got = "$status" ] || problem "$name: status $got, not $status"
  local text
  text=$(printf '%s\n' "${failed[@]+"${failed[@]}"}" | sed '/^$/d')
  [ "$text" = "$want" ] || problem "$name: failures
$text
where expected
$want"
}

check match 0 "" "# a comment\ntitle 00000000000000aa\nmessage 00000000000000bb\n"
check crlf 0 "" "title 00000000000000aa\r\nmessage 00000000000000bb\r\n"
check differs 1 "checkpoint message of walk: hash 00000000000000bb where $tmp/differs.txt has 00000000000000cc" \
  "title 00000000000000aa\nmessage 00000000000000cc\n"
[ "$(cat "$tmp/kept/walk-message.png" 2>/dev/null)" = "picture message" ] || problem "the differing frame was not kept"
grep -qF "the frame of message: $tmp/kept/walk-message.png" "$tmp/differs.log" || problem "the kept frame's path was not printed"
rm -f "$tmp/kept/"*
check unreached 1 "checkpoint gallery of walk was not reached (no \"hash <ms> <hex> gallery\" line)" \
  "title 00000000000000aa\nmessage 00000000000000bb\ngallery 00000000000000dd\n"
check unlisted 1 "checkpoint message of walk (hash 00000000000000bb) is not in $tmp/unlisted.txt" \
  "title 00000000000000aa\n"
[ -f "$tmp/kept/walk-message.png" ] || problem "the unlisted frame was not kept"
check missing 1 "checkpoints of walk: no file $tmp/missing.txt (SORVANE_UPDATE_CHECKPOINTS=1 writes it)" none

# The update writes every named hash in the run's order; then it matches.
SORVANE_UPDATE_CHECKPOINTS=1 check update 0 "" "title 0000000000000000\nold 0000000000000001\n"
[ "$(grep -v '^#' "$tmp/update.txt")" = "title 00000000000000aa
message 00000000000000bb" ] || problem "the update wrote: $(cat "$tmp/update.txt")"
failed=()
check_checkpoints walk "$tmp/out.txt" "$tmp/pics" "$tmp/update.txt" > /dev/null || problem "the updated file does not match"

if [ $problems -ne 0 ]; then echo "$problems problem(s)"; exit 1; fi
echo "walk_checkpoints.sh: every case as expected"
