#!/bin/bash
# The built game in a real window under a window manager (Xvfb of its own,
# openbox), switched between the window and full screen as a player does,
# with the mouse only and without the focus ever leaving the game:
#   sample_window_switch_test.sh <Sorvane> <sorvane-dev> <work folder>
# 1. As soon as the window shows, during the title's opening, through the
#    menu bar (設定 > スクリーンモード): to full screen (32 bit), then back to
#    the window. After each switch the game goes on drawing: of grabs a
#    second apart, two pairs differ; on a machine so slow that the opening
#    is over by then, the mouse on the still title's 終了 lights it up.
# 2. On the title: its 設定 button opens the config screen. Full screen
#    and back through the menu bar while it shows: its 画面の大きさ button
#    reads 全画面, then ウインドウ again, as the headless game draws the
#    button after its own clicks. The button switches to full screen and,
#    clicked there, back to the window; the screen's 戻る returns to the
#    title. Each click has to show on the screen.
# 3. The title's 終了 ends the game (a question, if one comes, is answered
#    はい) with code 0.
# The still title is the one sorvane-dev play draws headless once the
# opening is over. Every wait polls with a deadline (a loaded machine is
# slow, never wrong). Skipped (exit 77) when Xvfb, openbox or xdotool is
# not installed.
set -u
program=$(realpath "$1")
dev=$(realpath "$2")
work="$3"

for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is needed"; exit 77; }
done

source "$(dirname "$0")/real_window.sh"
real_window_begin "$work" switch
for tool in xwininfo import compare convert; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# The game as the build leaves it: the program, its packs and Check.mdx.
copy_game "$program"

# --- The still title, drawn headless once the opening is over (12 s).
mkdir headless
cp -r game/SV* game/System.dat headless/
printf '12000 hash\n' > still.txt
"$dev" play --base headless --input still.txt --frames 706 --png title.png > play.txt 2>&1 ||
  fail "sorvane-dev play failed: $(cat play.txt)"
grep -q '^screen Title 104$' play.txt || fail "the headless title did not reach its menu: $(cat play.txt)"
# The config screen's 画面の大きさ button (Config.txt: 240,500, 160x28) as
# it reads in the window and, after its own click, in full screen; the
# mouse away from it (on the page's title), so that it is not lit.
printf '12000 move 650 470\n12050 down 650 470\n12100 up 650 470\n14500 move 400 30\n15000 hash window\n' > label.txt
printf '15100 move 320 514\n15150 down 320 514\n15200 up 320 514\n15300 move 400 30\n16000 hash full\n' >> label.txt
"$dev" play --base headless --input label.txt --frames 960 --pngs labels > label-play.txt 2>&1 ||
  fail "sorvane-dev play failed: $(cat label-play.txt)"
for mode in window full; do
  convert "labels/$mode.png" -crop 160x28+240+500 +repage "label-$mode.png" || fail "no headless picture $mode"
done
[ "$(compare -metric AE label-window.png label-full.png null: 2>&1)" != 0 ] ||
  fail "the headless 画面の大きさ button reads the same in both modes"

# --- A display of its own with a window manager.
start_display
read -r SW SH < <(xwininfo -root | awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { print w, h }')

# --- Polling.
# until_ok <seconds> <command...>: runs the command every 0.2 s until it
# succeeds (0) or the time is up (1).
until_ok() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$deadline" ] && return 1
    kill -0 "$game" 2>/dev/null || fail "the game ended ($(tail -3 game.log))"
    sleep 0.2
  done
}

# The game's visible windows (their class is "Sorvane"; the menus are
# windows of their own): "id x y width height" each.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^Sorvane$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
      /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
      $1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 }
      END { if (w > 1 && h > 1) print id, x, y, w, h }'
  done
}
# The frame (the window at least 800 wide): sets FX FY FW FH.
frame() {
  local line
  line=$(windows | awk '$4 >= 800 { print; exit }')
  [ -n "$line" ] || return 1
  read -r _ FX FY FW FH <<< "$line"
}
full_screen() { frame && [ "$FW" = "$SW" ]; }
bar_down() { full_screen && [ "$FY" = 0 ]; }
windowed() { frame && [ "$FW" = 800 ] && [ "$FH" -gt 600 ]; }
# The menus open (narrower windows): "x y width height" each, left first.
popups() { windows | awk '$4 < 800 { print $2, $3, $4, $5 }' | sort -n; }
popup_count_is() { [ "$(popups | wc -l)" = "$1" ]; }

# Where the picture is on the screen: sets AX AY AW AH. In the window it
# is the bottom of the client area, below the menu bar, 1:1. In full screen
# at a mode (FULL=centred) the 800x600 picture sits 1:1 in the middle of the
# screen; in expanded full screen (FULL=expanded) it fills the largest 4:3
# rectangle of the screen, in the middle.
FULL=centred
picture_area() {
  frame || fail "the game's window is gone: $(windows)"
  if [ "$FW" != "$SW" ]; then
    AX=$FX AY=$((FY + FH - 600)) AW=800 AH=600
  elif [ "$FULL" = centred ]; then
    AX=$(((SW - 800) / 2)) AY=$(((SH - 600) / 2)) AW=800 AH=600
  elif [ $((SW * 3)) -gt $((SH * 4)) ]; then
    AW=$((SH * 800 / 600)) AH=$SH
    AX=$(((SW - AW) / 2)) AY=0
  else
    AW=$SW AH=$((SW * 600 / 800))
    AX=0 AY=$(((SH - AH) / 2))
  fi
}
grab() {
  picture_area
  import -window root -crop "${AW}x$AH+$AX+$AY" +repage "$1" 2>>import.log || fail "import failed: $(tail -2 import.log)"
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# Moves the mouse to picture point X Y (and clicks with "click").
at() {
  picture_area
  xdotool mousemove "$((AX + $1 * AW / 800))" "$((AY + $2 * AH / 600))"
  [ "${3:-}" = click ] && xdotool click 1
  return 0
}
# Where no button of the title or the config screen lies.
away() { at 60 60; }

# The picture shows the still title.
title_shown() { grab now.png && same now.png title.png; }
# The picture differs from the one in the file.
changed_from() { grab now.png && ! same now.png "$1"; }
# The picture held still for a second.
holds_still() {
  grab still-a.png
  sleep 1
  grab still-b.png
  same still-a.png still-b.png
}

# After a switch the game goes on drawing and taking input: two pairs of
# grabs a second apart differ (the opening moves); or, once the opening is
# over and the still title shows, the mouse on the title's 終了 lights the
# button up. goes_on_drawing <name> <which switch>; the last grab is kept
# as after-<name>.png.
goes_on_drawing() {
  local name=$1
  shift
  local changes=0 n=0 deadline=$((SECONDS + 60))
  away
  grab draw-0.png
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 1
    n=$((n + 1))
    grab "draw-$((n % 2)).png"
    if ! same draw-0.png draw-1.png; then
      changes=$((changes + 1))
      [ "$changes" -ge 2 ] && { cp "draw-$((n % 2)).png" "after-$name.png"; echo "after the switch $1: the picture moves"; return 0; }
    elif same "draw-$((n % 2)).png" title.png; then
      at 650 520
      until_ok 20 changed_from title.png ||
        fail "the game took no input after the switch $1: the mouse on 終了 did not light it up"
      cp now.png "after-$name.png"
      away
      echo "after the switch $1: the opening is over; the mouse lights up a button"
      return 0
    fi
  done
  cp "draw-$((n % 2)).png" "after-$name.png"
  fail "the game stood still after the switch $1 ($changes change(s) in 60 s; see $work/after-$name.png)"
}

# The menu bar's titles, as runs of dark columns in a grab of the bar (at
# the top of the frame, the bar showing); prints the screen x of the middle
# of title number $1 (1 = システム).
menu_title_x() {
  import -window root -crop "${FW}x$BAR_H+$FX+$FY" +repage bar.png 2>>import.log
  convert bar.png -colorspace gray -threshold 50% -negate -scale "${FW}x1!" -threshold 1% txt:- |
    awk -F'[,: ]+' 'NR > 1 { print $1, ($0 ~ /#FFFFFF|white|gray\(255\)/) ? 1 : 0 }' |
    awk -v want="$1" -v x0="$FX" '
      $2 && (start == "" || $1 - last > 10) { if (start != "") { n++; if (n == want) { print x0 + int((start + last) / 2); done = 1; exit } } start = $1 }
      $2 { last = $1 }
      END { if (!done && start != "" && n + 1 == want) print x0 + int((start + last) / 2) }'
}

# 設定 > スクリーンモード > the first entry (フルスクリーン 32bit) or the last
# (ウィンドウ), with the mouse.
menu_screen_mode() {
  local which="$1" x sub px py sub_x sub_y sub_h
  if full_screen; then
    # The bar comes down when the mouse reaches the top of the screen.
    xdotool mousemove 400 1
    until_ok 20 bar_down || fail "the menu bar did not come down in full screen"
  fi
  # A window just shown may not have drawn its bar yet.
  second_title() { frame && x=$(menu_title_x 2) && [ -n "$x" ]; }
  until_ok 30 second_title || fail "no second title on the menu bar (see $work/bar.png)"
  xdotool mousemove "$x" "$((FY + 6))" click 1
  until_ok 20 popup_count_is 1 || fail "設定 did not open its menu ($(popups))"
  read -r px py _ < <(popups | head -1)
  # スクリーンモード, the first entry: its submenu opens to the right.
  xdotool mousemove "$((px + 30))" "$((py + 11))"
  sleep 0.2
  xdotool mousemove "$((px + 50))" "$((py + 11))"
  until_ok 20 popup_count_is 2 || fail "スクリーンモード did not open its submenu ($(popups))"
  sub=$(popups | awk -v px="$px" '$1 > px { print; exit }')
  [ -n "$sub" ] || fail "no submenu right of the menu ($(popups))"
  read -r sub_x sub_y _ sub_h <<< "$sub"
  # Along the entry into the submenu, then to the entry wanted.
  xdotool mousemove "$((sub_x + 20))" "$((py + 11))"
  sleep 0.2
  if [ "$which" = first ]; then
    xdotool mousemove "$((sub_x + 40))" "$((sub_y + 11))"
  else
    xdotool mousemove "$((sub_x + 40))" "$((sub_y + sub_h - 11))"
  fi
  sleep 0.3
  xdotool click 1
  until_ok 20 popup_count_is 0 || fail "the menus stayed open ($(popups))"
}

# --- The game in its window: Qt on the X display, SDL's dummy sound, the
# settings it starts with (the window pauses the game while inactive).
unset SORVANE_PLATFORM
export QT_QPA_PLATFORM=xcb
export SDL_AUDIODRIVER=dummy
(cd game && exec ./Sorvane) > game.log 2>&1 &
game=$!
until_ok 60 windowed || fail "no window of the game: $(windows)"
# The menu bar's height: the window's client area is the bar and the picture.
BAR_H=$((FH - 600))

# --- 1. Through the menu bar during the opening.
menu_screen_mode first
until_ok 30 full_screen || fail "フルスクリーン did not cover the screen: $(windows)"
goes_on_drawing full "to full screen from the menu bar"
menu_screen_mode last
until_ok 30 windowed || fail "ウィンドウ did not bring the window back: $(windows)"
goes_on_drawing window "back to the window from the menu bar"

# --- 2. The config screen's 画面の大きさ. Title.txt: the menu's buttons at
# 540,300, 220x40 every 50 down (設定 the fourth, 終了 the fifth).
# Config.txt: 画面の大きさ at 240,500 (160x28), 戻る at 640,548 (120x32).
away
until_ok 120 title_shown || fail "the window never showed the still title (see $work/now.png)"
at 650 470 click
until_ok 30 changed_from title.png || fail "a click on the title's 設定 did nothing"
until_ok 30 holds_still || fail "the config screen does not hold still"
# The button reads the mode the menu bar chose while the screen shows.
label_reads() {
  grab now.png && convert now.png -crop 160x28+240+500 +repage label-now.png && same label-now.png "label-$1.png"
}
until_ok 30 label_reads window || fail "画面の大きさ does not read ウインドウ in the window (see $work/label-now.png)"
menu_screen_mode first
until_ok 30 full_screen || fail "フルスクリーン did not cover the screen over the config screen: $(windows)"
away
until_ok 30 label_reads full ||
  fail "full screen from the menu bar: 画面の大きさ does not read 全画面 (see $work/label-now.png, $work/now.png)"
cp now.png config-menu-full.png
menu_screen_mode last
until_ok 30 windowed || fail "ウィンドウ did not bring the window back over the config screen: $(windows)"
away
until_ok 30 label_reads window ||
  fail "the window from the menu bar: 画面の大きさ does not read ウインドウ (see $work/label-now.png)"
at 320 514 click
until_ok 30 full_screen || fail "画面の大きさ did not switch to full screen: $(windows)"
FULL=expanded
away
lit() { grab now.png && [ "$(convert now.png -format '%[fx:mean > 0.05]' info:)" = 1 ]; }
until_ok 30 lit || fail "the full screen stays black (see $work/now.png)"
cp now.png config-full.png
at 320 514 click
until_ok 30 windowed || fail "画面の大きさ, clicked in full screen, did not bring the window back: $(windows)"
at 700 564 click
away
until_ok 60 title_shown || fail "戻る did not return to the title (see $work/now.png)"

# --- 3. 終了 ends the game; its question is answered はい. Title.txt: 終了
# asks on the title itself (the caution at 540-320,300-100, its はい at
# 40,100 in it, 120x32), then the screen's order "Exit" ends the game.
at 650 520 click
until_ok 30 changed_from title.png || fail "a click on the title's 終了 did nothing"
until_ok 30 holds_still || fail "the title's question does not hold still"
at 320 316 click
ended() { ! kill -0 "$game" 2>/dev/null; }
answer() {
  local box
  box=$(xdotool search --onlyvisible --name '^終了確認$' 2>/dev/null | head -1)
  [ -n "$box" ] && xdotool key y  # the box has the focus
  ended
}
deadline=$((SECONDS + 60))
until ended || [ "$SECONDS" -ge "$deadline" ]; do answer || sleep 0.2; done
ended || fail "the game did not end after 終了"
wait "$game"
code=$?
game=""
[ "$code" = 0 ] || fail "the game ended with $code"
echo "PASS"
