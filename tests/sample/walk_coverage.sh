# shellcheck shell=bash
# What a walkthrough of the sample game must have shown, read from the output
# of `sorvane-dev play --states` (its "screen", "state" and "file" lines).
# Source this file, then:
#   check_walk_coverage <play output file> [<exclusions>]
# prints nothing and returns 0 when the run reached every screen, both play
# modes of the adventure screen and every state of the title, the save and
# load screen and the gallery; otherwise it prints one "walk coverage:
# missing ..." line per thing the run never showed and returns 1. A replay
# of each kind of scene is wanted: a skippable scene, and the adventure
# screen in each play mode.
#
# <exclusions> (or, without it, $WALK_EXCLUDE) lets a walk leave out states
# it cannot or need not reach: one "<Screen> <state> <reason>" a line
# (empty lines and lines starting with # are skipped). Each is printed as
# "walk coverage: excluded <Screen> <state>: <reason>" and is not missing.
# An excluded state the run reached anyway, one that is not among the
# states wanted above, or one without a reason, fails, so that the list
# stays true.

# The states each screen must have taken.
WALK_TITLE_STATES="101 102 103 104 105 106 107 108 109"
# 101 choose a slot, 102 to 106 the delete, move and copy modes, 107 to 109
# the cautions, 110 to 115 delete, move, copy, save after a caution, load,
# leave; 100 is set when the screen is entered.
WALK_SAVELOAD_STATES="100 101 102 103 104 105 106 107 108 109 110 111 112 113 114 115"
# 101 to 103 the three modes, 104 the replay's caution, 105 a replay
# starts, 106 leaving; 100 is set when the screen is entered.
WALK_GALLERY_STATES="100 101 102 103 104 105 106"

check_walk_coverage() {
  local out=$1 excluded=${2-${WALK_EXCLUDE:-}}
  if [ ! -r "$out" ]; then
    echo "walk coverage: cannot read the play output $out"
    return 1
  fi
  if ! grep -q '^state ' "$out"; then
    echo "walk coverage: the output has no state lines (sorvane-dev play needs --states)"
    return 1
  fi
  WALK_EXCLUDED=$excluded awk -v title="$WALK_TITLE_STATES" -v saveload="$WALK_SAVELOAD_STATES" -v gallery="$WALK_GALLERY_STATES" '
    BEGIN {
      wanted["Title"] = title; wanted["SaveLoad"] = saveload; wanted["Gallery"] = gallery
      n = split(ENVIRON["WALK_EXCLUDED"], lines, "\n")
      for (i = 1; i <= n; i++) {
        line = lines[i]
        sub(/\r$/, "", line)
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, w, " ")
        why = line
        sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]*/, "", why)
        item = w[1] " " w[2]
        if (why == "") { bad[++nbad] = "walk coverage: the exclusion \"" item "\" gives no reason"; continue }
        if (!(w[1] in wanted) || index(" " wanted[w[1]] " ", " " w[2] " ") == 0) {
          bad[++nbad] = "walk coverage: the exclusion \"" item "\" is not a state a walk must reach"
          continue
        }
        excluded[item] = why
        order[++nexcluded] = item
      }
    }
    { sub(/\r$/, "") }
    $1 == "screen" { seen[$2] = 1 }
    $1 == "state" {
      seen[$2] = 1
      state[$2 " " $3] = 1
      if ($2 == "Adventure" && $4 ~ /^mode=/) mode[substr($4, 6)] = 1
      # A replay: a screen a scene plays on after the gallery started it
      # (105; the gallery goes back to its scene mode at once, under the
      # replay) and before the gallery is left (106).
      if ($2 == "Gallery" && $3 == 105) replaying = 1
      else if (($2 == "Gallery" && $3 == 106) || $2 == "Title") replaying = 0
      else if (replaying && $2 == "Skippable") replayed["a scene written as a script"] = 1
      else if (replaying && $4 == "mode=1") replayed["an adventure scene written as a script"] = 1
      else if (replaying && $4 == "mode=2") replayed["a scenario"] = 1
      last = $2 " " $3
      if (last == "SaveLoad 113") saved = 1
    }
    # A save: the save after the caution (113), or a slot written while the
    # screen chooses a slot to save (a copy writes slot files too, in its
    # own states).
    $1 == "file" && $2 ~ /^UserData\/SVPL[0-9][0-9][0-9][0-9]\.dat$/ && $3 != "removed" &&
      (last == "SaveLoad 101" || last == "SaveLoad 113") { saved = 1 }
    function need(what, ok) { if (!ok) { print "walk coverage: missing " what; missing++ } }
    function states(screen, list,   n, i, want, lack) {
      n = split(list, want, " ")
      lack = ""
      for (i = 1; i <= n; i++)
        if (!((screen " " want[i]) in state) && !((screen " " want[i]) in excluded)) lack = lack " " want[i]
      if (lack != "") { print "walk coverage: missing " screen " states" lack; missing++ }
    }
    END {
      need("the Title screen", "Title" in seen)
      need("the Skippable screen (a scene written as a script)", "Skippable" in seen)
      need("the Adventure screen in play mode 1 (a scene written as a script)", 1 in mode)
      need("the Adventure screen in play mode 2 (a scenario)", 2 in mode)
      need("the BackLog screen", "BackLog" in seen)
      need("the SaveLoad screen saving (a slot written)", saved)
      need("the SaveLoad screen loading (state 114)", ("SaveLoad 114") in state)
      need("the Config screen", "Config" in seen)
      need("the Gallery screen", "Gallery" in seen)
      need("the CGView screen", "CGView" in seen)
      need("the gallery music player (Gallery state 102)", ("Gallery 102") in state)
      need("a gallery replay of a scene written as a script (after Gallery state 105)",
           "a scene written as a script" in replayed)
      need("a gallery replay of an adventure scene written as a script (after Gallery state 105)",
           "an adventure scene written as a script" in replayed)
      need("a gallery replay of a scenario (after Gallery state 105)", "a scenario" in replayed)
      states("Title", title)
      states("SaveLoad", saveload)
      states("Gallery", gallery)
      for (i = 1; i <= nbad; i++) { print bad[i]; missing++ }
      for (i = 1; i <= nexcluded; i++) {
        item = order[i]
        if (item in state) { print "walk coverage: the excluded " item " was reached (drop the exclusion)"; missing++ }
        else print "walk coverage: excluded " item ": " excluded[item]
      }
      exit (missing > 0)
    }' "$out"
}
