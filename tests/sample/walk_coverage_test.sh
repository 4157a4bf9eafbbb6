#!/usr/bin/env bash
# The walkthrough coverage check (walk_coverage.sh) on handmade outputs of
# `sorvane-dev play --states`: a run that reached everything passes; runs
# that lack one thing each fail and name exactly what they lack; states a
# walk excludes (with a reason) are named as excluded instead.
#   walk_coverage_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=walk_coverage.sh
source "$here/walk_coverage.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A whole run, as the walkthroughs play it: the opening, a new game (a
# scripted opening, a scenario, a scripted scene), the backlog, saves with
# and without the caution, the file commands, back to the title, a load,
# the settings, the gallery's three modes with the CG viewer and a replay
# of each kind of scene, the exit.
cat > "$tmp/full.txt" <<'OUT'
state Title 101
screen Title 101
state Title 102
state Title 103
state Title 104
screen Title 104
state Title 105
state Skippable 100
state Skippable 101
screen Skippable 101
state Skippable 102
state Adventure 100 mode=2
screen Adventure 100
state Adventure 105 mode=2
state BackLog 100
state BackLog 101
screen BackLog 101
state BackLog 102
state Adventure 100 mode=2
state SaveLoad 100
state SaveLoad 101
screen SaveLoad 101
file UserData/SVPL0013.dat
state SaveLoad 109
state SaveLoad 113
state SaveLoad 101
file UserData/SVPL0014.dat
state SaveLoad 102
state SaveLoad 107
state SaveLoad 110
state SaveLoad 102
file UserData/SVPL0014.dat removed
state SaveLoad 101
state SaveLoad 103
state SaveLoad 104
state SaveLoad 111
state SaveLoad 103
state SaveLoad 101
state SaveLoad 105
state SaveLoad 106
state SaveLoad 112
state SaveLoad 105
file UserData/SVPL0015.dat
state SaveLoad 101
state SaveLoad 115
state Adventure 117 mode=2
state Adventure 100 mode=1
screen Adventure 100
state Adventure 112 mode=1
state Title 101
state Title 104
state Title 106
state SaveLoad 100
state SaveLoad 101
state SaveLoad 108
state SaveLoad 114
state Adventure 100 mode=2
state Adventure 112 mode=2
state Title 101
state Title 104
state Title 108
state Config 100
state Config 101
screen Config 101
state Config 102
state Title 104
state Title 107
state Gallery 100
state Gallery 101
screen Gallery 101
state CGView 100
state CGView 101
screen CGView 101
state CGView 102
state Gallery 102
state Gallery 103
state Gallery 104
state Gallery 103
state Gallery 105
state Gallery 103
state Skippable 100
state Skippable 101
state Skippable 102
state Gallery 105
state Gallery 103
state Adventure 100 mode=1
state Adventure 117 mode=1
state Gallery 105
state Gallery 103
state Adventure 100 mode=2
state Adventure 107 mode=2
state Adventure 112 mode=2
state Gallery 106
state Title 104
state Title 109
close 90000
OUT

# check <name> <file> <expected lines of the check, empty for a pass>
check() {
  local got rc
  got=$(check_walk_coverage "$2")
  rc=$?
  if [ -z "$3" ]; then
    [ $rc -eq 0 ] && [ -z "$got" ] || fail "$1: the check failed: $got"
  else
    [ $rc -ne 0 ] || fail "$1: the check passed"
    [ "$got" = "$3" ] || fail "$1: the check said
$got
instead of
$3"
  fi
}
# without <name> <awk condition of the lines to drop> <expected lines>
without() {
  awk "!($2)" "$tmp/full.txt" > "$tmp/$1.txt"
  check "$1" "$tmp/$1.txt" "$3"
}

check "a whole run" "$tmp/full.txt" ""

# Each missing thing, and only it, is named.
without "no scripted adventure scene" '/mode=1/' \
  "walk coverage: missing the Adventure screen in play mode 1 (a scene written as a script)
walk coverage: missing a gallery replay of an adventure scene written as a script (after Gallery state 105)"
without "no scenario" '/mode=2/' \
  "walk coverage: missing the Adventure screen in play mode 2 (a scenario)
walk coverage: missing a gallery replay of a scenario (after Gallery state 105)"
without "no backlog" '/BackLog/' "walk coverage: missing the BackLog screen"
without "no viewer" '/CGView/' "walk coverage: missing the CGView screen"
without "no settings" '/Config/' "walk coverage: missing the Config screen"
# The only skippable scenes are the opening and the replay: without them,
# the replay shows no scene either.
without "no skippable scene" '/Skippable/' "walk coverage: missing the Skippable screen (a scene written as a script)
walk coverage: missing a gallery replay of a scene written as a script (after Gallery state 105)"
without "no music mode" '$0 == "state Gallery 102"' \
  "walk coverage: missing the gallery music player (Gallery state 102)
walk coverage: missing Gallery states 102"
without "no load" '$0 == "state SaveLoad 114"' \
  "walk coverage: missing the SaveLoad screen loading (state 114)
walk coverage: missing SaveLoad states 114"
without "a title entered only once" '/^state Title 10[5-8]$/' \
  "walk coverage: missing Title states 105 106 107 108"
without "no file commands" '/^state SaveLoad 1(0[2-7]|1[0-2])$/' \
  "walk coverage: missing SaveLoad states 102 103 104 105 106 107 110 111 112"
without "no replay's caution" '$0 == "state Gallery 104"' "walk coverage: missing Gallery states 104"

# A slot written by a copy is no save; a save in 101 or after the caution is.
without "no save" '/^file UserData\/SVPL00(13|14)/ || $0 == "state SaveLoad 113"' \
  "walk coverage: missing the SaveLoad screen saving (a slot written)
walk coverage: missing SaveLoad states 113"
without "a save after the caution only" '$0 == "file UserData/SVPL0013.dat"' ""
without "a save without the caution only" '$0 == "state SaveLoad 113" || $0 == "state SaveLoad 109"' \
  "walk coverage: missing SaveLoad states 109 113"

# Only the scenario's replay was played; the gallery started the other two
# but the next screen was the title (their scenes before the first replay
# do not count).
awk '$0 == "state Gallery 105" && ++n < 3 { print; print "state Gallery 106"; print "state Title 104"; next } { print }' \
  "$tmp/full.txt" > "$tmp/replay.txt"
check "replays that never played" "$tmp/replay.txt" \
  "walk coverage: missing a gallery replay of a scene written as a script (after Gallery state 105)
walk coverage: missing a gallery replay of an adventure scene written as a script (after Gallery state 105)"

# Exclusions: states a walk leaves out on purpose, each with its reason.
# They are named as excluded and not as missing; what is not excluded is
# still missing; an exclusion that the run reached, that names no wanted
# state or gives no reason fails.
# excluding <name> <file> <exclusions> <pass|fail> <expected lines>
excluding() {
  local got rc
  got=$(check_walk_coverage "$2" "$3")
  rc=$?
  if [ "$4" = pass ]; then [ $rc -eq 0 ] || fail "$1: the check failed"; else [ $rc -ne 0 ] || fail "$1: the check passed"; fi
  [ "$got" = "$5" ] || fail "$1: the check said
$got
instead of
$5"
}
awk '!/^state SaveLoad 1(0[2-7]|1[0-2])$/' "$tmp/full.txt" > "$tmp/nofiles.txt"
files="# the file commands are the mouse walk's
SaveLoad 102 delete mode not needed
SaveLoad 103 move mode not needed
SaveLoad 104 move mode not needed

SaveLoad 105 copy mode not needed
SaveLoad 106 copy mode not needed
SaveLoad 107 delete caution not needed
SaveLoad 110 delete not needed
SaveLoad 111 move not needed
SaveLoad 112 copy not needed"
excluding "the file commands excluded" "$tmp/nofiles.txt" "$files" pass \
  "$(sed -n 's/^SaveLoad \(1[0-9]*\) \(.*\)$/walk coverage: excluded SaveLoad \1: \2/p' <<< "$files")"
excluding "CR LF exclusions" "$tmp/nofiles.txt" "$(sed 's/$/\r/' <<< "$files")" pass \
  "$(sed -n 's/^SaveLoad \(1[0-9]*\) \(.*\)$/walk coverage: excluded SaveLoad \1: \2/p' <<< "$files")"
got=$(WALK_EXCLUDE=$files check_walk_coverage "$tmp/nofiles.txt") ||
  fail "exclusions through WALK_EXCLUDE: the check failed: $got"
[ "$(grep -c '^walk coverage: excluded ' <<< "$got")" = 9 ] || fail "exclusions through WALK_EXCLUDE: $got"
excluding "only some excluded" "$tmp/nofiles.txt" "SaveLoad 110 delete not needed
SaveLoad 111 move not needed" fail \
  "walk coverage: missing SaveLoad states 102 103 104 105 106 107 112
walk coverage: excluded SaveLoad 110: delete not needed
walk coverage: excluded SaveLoad 111: move not needed"
excluding "an excluded state reached" "$tmp/full.txt" "Gallery 104 the caution is the mouse walk's" fail \
  "walk coverage: the excluded Gallery 104 was reached (drop the exclusion)"
excluding "exclusions that are not wanted states or give no reason" "$tmp/full.txt" "Config 101 not a wanted screen
Gallery 107 not a wanted state
Title 105" fail \
  "walk coverage: the exclusion \"Config 101\" is not a state a walk must reach
walk coverage: the exclusion \"Gallery 107\" is not a state a walk must reach
walk coverage: the exclusion \"Title 105\" gives no reason"
# Exclusions leave the other needs alone: a missing load is missing still.
awk '$0 != "state SaveLoad 114"' "$tmp/nofiles.txt" > "$tmp/noload.txt"
excluding "a load is no state to exclude" "$tmp/noload.txt" "$files
SaveLoad 114 not needed" fail "walk coverage: missing the SaveLoad screen loading (state 114)
$(sed -n 's/^SaveLoad \(1[0-9]*\) \(.*\)$/walk coverage: excluded SaveLoad \1: \2/p' <<< "$files
SaveLoad 114 not needed")"

# A run without --states, and no output at all.
grep -v '^state ' "$tmp/full.txt" > "$tmp/screens.txt"
check "screen lines only" "$tmp/screens.txt" \
  "walk coverage: the output has no state lines (sorvane-dev play needs --states)"
check "no output" "$tmp/none.txt" "walk coverage: cannot read the play output $tmp/none.txt"

# CR LF lines read the same.
sed 's/$/\r/' "$tmp/full.txt" > "$tmp/crlf.txt"
check "CR LF" "$tmp/crlf.txt" ""

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "walk coverage: a whole run passes, each gap and each exclusion is named"
