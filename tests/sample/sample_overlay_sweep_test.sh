#!/usr/bin/env bash
# What the player puts over the story goes away again, whenever it came:
#   sample_overlay_sweep_test.sh <sorvane-dev> <game folder> <sample sources>
# The sample played from its title to its end by clicks at 400,300 (in play
# they read on; at the waiting room's and the hill road's choices they pick
# the second item, AdventureSub.txt), one click a cycle. In each cycle,
# d ms after the click (d = 0, 40, ..., 400, a step further each cycle),
# a probe, closed again:
# - hide: Delete hides the message window, Backspace shows it again;
# - menu: Home opens the system menu, Backspace closes it;
# - backlog, save, load: PageUp, F2, F1 open their screens, Esc 600 ms
#   later leaves them (the screens fade in within 300 ms), Backspace after
#   that closes the system menu Esc opens when the probe came too early to
#   open anything.
# Backspace is the key map's "cancel": in play it only stops auto, which
# never runs here. The probes land on every kind of page the story has
# (typed narration, voiced lines, a whole page, the choices, the action
# blocks, the changes of scene, the night written as a script). Four
# plays, three side by side (SORVANE_TEST_JOBS): the hide alone, the menu
# alone, and the probes in turn, each with its own order of delays.
# Just before each click (the cycle's mark), with the story on the
# adventure screen and nothing left over it:
# - no screen of the probes, no menu: the adventure screen is the current
#   one, and the menu panel's rim (pictures.sh: MenuPanel.png, a #c8d4f0
#   rim 2 px in, the panel at 300,84 in Adventure.txt) is not at 302,300;
# - a message new on the window since the last mark (the text --text
#   prints; an action block after it hides the window while the text stays
#   in it, so only its first mark counts) shows the window:
#   MessageWindow.png (#c8d4f0 rim 2 px in, #0a0c24f0 inside) at 20,412
#   (AdventureSub.txt), its rim at 777,500 and its inside dark at 430,440
#   (between the name plate and the control bar, clear of the face);
# - the messages come in the order of the sample's scenarios on the route
#   taken (each message's lines joined, the narration's indent left out):
#   every click after the probe went on with the story.
# The play ends on the title after the ending.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=walk_lib.sh
. "$here/walk_lib.sh"
walk_setup "$@"
command -v convert > /dev/null || { echo "FAIL: no ImageMagick (convert)"; exit 1; }
jobs=${SORVANE_TEST_JOBS:-3}

cycles=68
# (the redraw check of walk_lib.sh is another test's: not repeated here)
redraw_check=1000000
# The input of a play: the probe of cycle c is the (c % n)-th of the play's
# n probes, its delay 40 * ((c + q) % 11).
plan() {
  local q=$1 c d open probe
  local -a probes
  IFS=, read -ra probes <<< "$2"
  t=9000; click 650 320 2000  # Title.txt's NewGame
  click 400 300 5000          # the opening skipped
  for ((c = 0; c < cycles; c++)); do
    mark
    printf '%d move 400 300\n%d down 400 300\n%d up 400 300\n' $t $((t + 10)) $((t + 60))
    probe=${probes[c % ${#probes[@]}]}
    d=$((40 * ((c + q) % 11)))
    open=$((t + 10 + d))
    case $probe in
      hide) printf '%d keydown 46\n%d keyup 46\n' $open $((open + 40)) ;;
      menu) printf '%d keydown 36\n%d keyup 36\n' $open $((open + 40)) ;;
      backlog) printf '%d keydown 33\n%d keyup 33\n' $open $((open + 40)) ;;
      save) printf '%d keydown 113\n%d keyup 113\n' $open $((open + 40)) ;;
      load) printf '%d keydown 112\n%d keyup 112\n' $open $((open + 40)) ;;
    esac
    case $probe in
      hide | menu) printf '%d keydown 8\n%d keyup 8\n' $((open + 600)) $((open + 640)) ;;
      *) printf '%d keydown 27\n%d keyup 27\n%d keydown 8\n%d keyup 8\n' $((open + 600)) $((open + 640)) \
        $((open + 1200)) $((open + 1240)) ;;
    esac
    t=$((open + 2400))
  done
}

# The messages of a scenario of the sample as the window holds them, with
# the branches the route does not take (labels <from> to <to>) left out.
messages() {
  local file=$1
  shift
  iconv -f CP932 -t UTF-8 "$sources/SVScript/SC/$file" | tr -d '\r' | awk -v skips="$*" '
    BEGIN { n = split(skips, s, " ") }
    /^\*/ { for (i = 1; i < n; i += 2) { if ($0 == "*" s[i]) off = 1; if ($0 == "*" s[i + 1]) off = 0 } }
    off { next }
    /^@message/ { on = 1; text = ""; next }
    on && $0 == "\\" { print text; on = 0; next }
    on { sub(/^　/, ""); text = text $0 }'
}
# (The waiting room and the last platform take the announcement in,
# the one at its end, the other before its first line.)
{
  messages Platform.txt
  messages Waiting.txt 話す 黙る 光 窓の外
  messages Announce.txt
  messages Story02.txt 手 先
  messages Announce.txt
  messages EndingB.txt
} > "$tmp/route.txt"
[ "$(wc -l < "$tmp/route.txt")" -ge 15 ] || fail "the route's messages were not read: $(cat "$tmp/route.txt")"

# The plays: q and the probes, in turn.
plays="0:hide 0:menu 5:hide,backlog,save 5:menu,load"
running=0
for play in $plays; do
  name=${play//[:,]/-}
  plan "${play%%:*}" "${play#*:}" | sort -n -s -k1,1 > "$tmp/in-$name.txt"
  run_start "$name" "$tmp/in-$name.txt" "" --states --text --pngs pics &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# look <picture>: the three points read at once, "r g b" each: the menu's
# rim, the message window's rim and its inside.
look() {
  local p q
  p=$(for q in 302,300 777,500 430,440; do printf '%%[fx:int(255*p{%s}.r)] %%[fx:int(255*p{%s}.g)] %%[fx:int(255*p{%s}.b)] ' "$q" "$q" "$q"; done)
  convert "$1" -format "$p" info:
}
rim() { [ $(($1 > 180 && $2 > 195 && $3 > 220)) = 1 ]; }
dark() { [ $(($1 < 40 && $2 < 40 && $3 < 70 && $3 > $1)) = 1 ]; }

for play in $plays; do
  name=${play//[:,]/-}
  out=$tmp/$name/out.txt
  code=$(cat "$tmp/$name/code")
  [ "$code" = 0 ] || fail "$name: sorvane-dev play exited $code: $(tail -3 "$out" | tr '\n' ' ')"
  box=$(grep '^box ' "$out") && fail "$name showed a box: $box"
  # The marks on the adventure screen: "<ms> <screen line> <text>".
  awk '/^screen / { screen = $0 } /^hash / { ms = $2 }
       /^text / { sub(/^text [0-9]+ /, ""); print ms "\t" screen "\t" $0 }' "$out" > "$tmp/$name/marks.txt"
  bad=0 last=
  while IFS=$'\t' read -r ms screen text; do
    shown=$last
    last=$text
    case $screen in "screen Adventure "*) ;; *) continue ;; esac
    read -r mr mg mb wr wg wb ir ig ib < <(look "$tmp/$name/pics/$ms.png")
    if [ "$screen" != "screen Adventure 100" ] && [ "$screen" != "screen Adventure 1" ] &&
      [ "$screen" != "screen Adventure 102" ] && [ "$screen" != "screen Adventure 103" ]; then
      fail "$name: at $ms ms the adventure screen is still held ($screen)"
      bad=$((bad + 1))
    elif rim "$mr" "$mg" "$mb"; then
      fail "$name: at $ms ms the system menu still shows"
      bad=$((bad + 1))
    elif [ "$text" != "$shown" ] && [ "$text" != - ] && [ "$text" != '""' ] &&
      ! { rim "$wr" "$wg" "$wb" && dark "$ir" "$ig" "$ib"; }; then
      fail "$name: at $ms ms the message window is not there over $text"
      bad=$((bad + 1))
    fi
    [ $bad -lt 5 ] || break
  done < "$tmp/$name/marks.txt"
  # A screen of the probes over the story at a mark: the cycle never closed it.
  awk -F'\t' '$2 ~ /^screen (BackLog|SaveLoad|Config) / { print $1; exit }' "$tmp/$name/marks.txt" > "$tmp/$name/held.txt"
  [ -s "$tmp/$name/held.txt" ] && fail "$name: at $(cat "$tmp/$name/held.txt") ms a probe's screen is still open"
  # The story went on: the messages in the order of the route.
  awk -F'\t' '$3 != "-" && $3 != "\"\"" { t = substr($3, 2, length($3) - 2); if (t != last) print t; last = t }' \
    "$tmp/$name/marks.txt" > "$tmp/$name/read.txt"
  msg=$(in_order "$tmp/route.txt" "$tmp/$name/read.txt") || fail "$name: $msg"
  grep -q '^screen Skippable' "$out" && awk '/^screen Skippable/ { s = 1 } s && /^screen Title 104/ { ok = 1 } END { exit !ok }' "$out" ||
    fail "$name: the story did not come to its end and back to the title"
done

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "PASS: $(wc -w <<< "$plays") plays of $cycles cycles, the message window back and the story on after each"
