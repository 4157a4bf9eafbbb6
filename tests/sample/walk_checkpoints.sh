# Named checkpoints of a walkthrough, sourced by the walkthrough tests:
#   . walk_checkpoints.sh
#   check_checkpoints <walk> <output> <picture folder> <checkpoint file>
# <output> is what "sorvane-dev play --input ... --pngs <picture folder>"
# printed; its named hash lines "hash <ms> <hex> <name>" are compared with
# the committed file's "<name> <hex>" lines (# starts a comment). A name
# whose hash differs, a name of the file the run never reached and a named
# hash the file lacks each fail (through the caller's fail function when it
# has one); the frame of each differing or unlisted name is copied as
# "<walk>-<name>.png" into $CHECKPOINT_FRAMES (default: the current folder,
# which is the test's folder in the build tree under ctest) and its path is
# printed. These hashes were printed by the engine: they pin the pictures
# against regressions, while the walkthrough's route and log stay its real
# checks.
#
# With SORVANE_UPDATE_CHECKPOINTS=1 the file is rewritten from the output
# instead (scripts/update-checkpoints.sh runs the walkthroughs so).

if ! declare -F fail > /dev/null; then
  fail() { echo "FAIL: $*"; }
fi

check_checkpoints() {
  local walk=$1 output=$2 pictures=$3 file=$4
  local frames=${CHECKPOINT_FRAMES:-$PWD}
  local named
  named=$(awk '$1 == "hash" && NF == 4 { print $4, $3 }' "$output")
  if [ "${SORVANE_UPDATE_CHECKPOINTS:-0}" = 1 ]; then
    if [ -z "$named" ]; then
      fail "checkpoints of $walk: the run printed no named hash, $file is left as it was"
      return 1
    fi
    mkdir -p "$(dirname "$file")"
    {
      echo "# Picture hashes at the named checkpoints of the $walk walkthrough, as"
      echo "# sorvane-dev play printed them (FNV-1a of the 800x600 picture). Rewritten by"
      echo "# scripts/update-checkpoints.sh; compare the frames before committing."
      echo "$named"
    } > "$file.new" && mv "$file.new" "$file"
    echo "checkpoints of $walk: wrote $(echo "$named" | wc -l) to $file"
    return 0
  fi
  if [ ! -f "$file" ]; then
    fail "checkpoints of $walk: no file $file (SORVANE_UPDATE_CHECKPOINTS=1 writes it)"
    return 1
  fi
  local bad=0 name want got
  keep_frame() {
    local from="$pictures/$1.png" to="$frames/$walk-$1.png"
    if cp "$from" "$to" 2> /dev/null; then
      echo "  the frame of $1: $(realpath "$to")"
    else
      echo "  the frame of $1 was not written ($from)"
    fi
  }
  while read -r name want; do
    got=$(echo "$named" | awk -v n="$name" '$1 == n { print $2; exit }')
    if [ -z "$got" ]; then
      fail "checkpoint $name of $walk was not reached (no \"hash <ms> <hex> $name\" line)"
      bad=$((bad + 1))
    elif [ "$got" != "$want" ]; then
      fail "checkpoint $name of $walk: hash $got where $file has $want"
      keep_frame "$name"
      bad=$((bad + 1))
    fi
  done < <(sed -e 's/\r$//' -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' "$file")
  while read -r name got; do
    [ -n "$name" ] || continue
    if ! sed 's/\r$//' "$file" | awk -v n="$name" '$1 == n { found = 1 } END { exit !found }'; then
      fail "checkpoint $name of $walk (hash $got) is not in $file"
      keep_frame "$name"
      bad=$((bad + 1))
    fi
  done <<< "$named"
  [ $bad -eq 0 ] && echo "checkpoints of $walk: $(echo "$named" | grep -c .) match $file"
  return $((bad != 0))
}
