#!/usr/bin/env bash
# Draws the sample game's pictures with ImageMagick into <root>/<folder>/,
# one group of folders per call, and touches <stamp> when done:
#   pictures.sh <root> <group> <stamp>
# Groups: ui (title, adventure, save/load, config, gallery screens)
# and story (backgrounds, characters, faces, event pictures, sprite, masks).
# Every picture is drawn here from shapes, gradients and the IPA fonts;
# nothing is taken from elsewhere. PNG32 keeps every file 32-bit ARGB.
set -euo pipefail
root="$1"; group="$2"; stamp="$3"

font=$(fc-match -f '%{file}' 'IPAGothic:lang=ja')
mincho=$(fc-match -f '%{file}' 'IPAMincho:lang=ja')
[ -f "$font" ] || { echo "pictures.sh: no IPA Gothic font (fonts-ipafont-gothic)" >&2; exit 1; }
[ -f "$mincho" ] || mincho="$font"

im() { convert "$@"; }

# A button face in its four states: normal, focus, down, invalid.
#   button <folder> <name> <w> <h> <text> <point size>
button() {
  local dir="$1" name="$2" w="$3" h="$4" text="$5" pt="$6"
  local i
  for state in n f d i; do
    local fill stroke fg dy=0
    case $state in
      n) fill='#1c2a4ccc'; stroke='#8fa8d8'; fg='#ffffff' ;;
      f) fill='#3b5a9aee'; stroke='#ffffff'; fg='#fff6c8' ;;
      d) fill='#0e1630ee'; stroke='#ffe08a'; fg='#ffe08a'; dy=2 ;;
      i) fill='#30303088'; stroke='#6a6a6a'; fg='#8a8a8a' ;;
    esac
    i=$((h / 2 - 1))
    im -size "${w}x${h}" xc:none -fill "$fill" -stroke "$stroke" -strokewidth 2 \
      -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) $i,$i" \
      -font "$font" -pointsize "$pt" -fill "$fg" -stroke none -gravity center \
      -annotate "+0+$dy" "$text" "PNG32:$dir/${name}_$state.png"
  done
}

# A name plate: a speaker's name on a translucent gradient.
#   plate <file> <w>x<h> <from>-<to colour> <name> <point size>
plate() {
  im -size "$2" gradient:"$3" -alpha set -channel A -evaluate set 90% +channel \
    -font "$font" -pointsize "$5" -fill white -gravity center -annotate +0+0 "$4" "PNG32:$1"
}

# A panel: a rounded translucent rectangle with a thin rim.
#   panel <file> <w> <h> <fill> [title]
panel() {
  local file="$1" w="$2" h="$3" fill="$4" title="${5:-}"
  local args=(-size "${w}x${h}" xc:none -fill "$fill" -stroke '#c8d4f0' -strokewidth 2
    -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 12,12")
  if [ -n "$title" ]; then
    args+=(-font "$font" -pointsize 22 -fill white -stroke none -gravity north -annotate +0+10 "$title")
  fi
  im "${args[@]}" "PNG32:$file"
}

ui() {
  local t="$root/SVGeneral/Title" s="$root/SVGeneral/System"
  local sl="$root/SVGeneral/SaveLoad" c="$root/SVGeneral/Config" g="$root/SVGeneral/Gallery"
  mkdir -p "$t" "$s" "$sl" "$c" "$g"

  # Title: the logo card, the title picture (evening sky over a platform),
  # and the menu buttons.
  im -size 800x600 xc:black -font "$mincho" -pointsize 40 -fill '#e8e8f0' -gravity center \
    -annotate +0-10 'SORVANE' -pointsize 16 -fill '#9098b0' -annotate +0+36 'sample game' "PNG32:$t/Logo.png"
  im -size 800x600 gradient:'#1a1f4a-#f0a060' \
    -fill '#20202a' -draw 'rectangle 0,470 800,600' \
    -fill '#3a3a48' -draw 'rectangle 0,455 800,470' \
    -fill '#20202a' -draw 'rectangle 90,250 104,470' -draw 'rectangle 640,230 656,470' \
    -fill '#30303c' -draw 'rectangle 60,230 700,246' \
    -fill '#fff4d0' -draw 'circle 700,200 700,172' \
    "PNG32:$t/Back.png"
  im -size 520x120 xc:none -font "$mincho" -pointsize 64 -fill '#fffaf0' -stroke '#40306088' \
    -strokewidth 2 -gravity center -annotate +0-8 '夕凪の駅' \
    -font "$font" -pointsize 16 -stroke none -fill '#ffe6c0' -annotate +0+46 'Yuunagi Station' "PNG32:$t/Logo2.png"
  button "$t" NewGame 220 40 'はじめから' 20
  button "$t" Load 220 40 'つづきから' 20
  button "$t" Gallery 220 40 'ギャラリー' 20
  button "$t" Config 220 40 '設定' 20
  button "$t" Exit 220 40 '終了' 20

  # Adventure: the message window, the three name plates, the control bar,
  # the system menu, the caution and the wait mark (a sprite of 8 cells).
  panel "$s/MessageWindow.png" 760 160 '#0a0c24c0'
  plate "$s/NameHaruka.png" 200x36 '#b04060-#602040' '遥' 20
  plate "$s/NameMinato.png" 200x36 '#3070b0-#203c70' '湊' 20
  plate "$s/NameStaff.png" 200x36 '#607080-#303840' '駅員' 20
  # The backlog's name plates: the log puts a speaker's picture at its left
  # edge and the message text 106 further right, so these are narrower.
  plate "$s/LogHaruka.png" 96x28 '#b04060-#602040' '遥' 18
  plate "$s/LogMinato.png" 96x28 '#3070b0-#203c70' '湊' 18
  plate "$s/LogStaff.png" 96x28 '#607080-#303840' '駅員' 18
  button "$s" Auto 96 28 'オート' 16
  button "$s" Skip 96 28 'スキップ' 16
  button "$s" System 96 28 'システム' 16
  local item
  for item in 'BackLog:履歴' 'Hide:隠す' 'Save:セーブ' 'Load:ロード' 'Config:設定' 'GoTitle:タイトルへ' \
              'EndGame:終了' 'Restart:最初から' 'Before:前の選択肢へ' 'Return:戻る' 'EndMenu:閉じる' \
              'Yes:はい' 'No:いいえ'; do
    button "$s" "Menu${item%%:*}" 184 28 "${item#*:}" 16
  done
  panel "$s/MenuPanel.png" 200 376 '#000010d0' 'システム'
  panel "$s/Caution.png" 320 140 '#202038e8'
  local frames=()
  for i in 0 1 2 3 4 5 6 7; do
    frames+=(\( -size 16x16 xc:none -fill "rgba(255,255,255,$(((8 - i) * 12 + 4))%)" \
      -draw "circle 8,8 8,$((2 + i / 2))" \))
  done
  im "${frames[@]}" +append "PNG32:$s/WaitIcon.png"
  button "$s" Choice 520 40 '' 18

  # Save and load: the panel of one slot (the screen places them 281 by 86
  # apart), its empty thumbnail, the New mark, twelve page buttons, the file
  # commands, the leave buttons and the caution.
  panel "$sl/Panel.png" 272 80 '#10183ad0'
  im -size 80x60 xc:'#202a40' -fill '#5a6a90' -font "$font" -pointsize 12 -gravity center \
    -annotate +0+0 'NO DATA' "PNG32:$sl/DataBlank.png"
  im -size 40x18 xc:none -fill '#e04040' -draw 'roundrectangle 0,0 39,17 6,6' \
    -font "$font" -pointsize 12 -fill white -gravity center -annotate +0+0 'NEW' "PNG32:$sl/New.png"
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do button "$sl" "Page$i" 40 28 "$i" 14; done
  button "$sl" Move 120 32 '移動' 16
  button "$sl" Copy 120 32 '複写' 16
  button "$sl" Delete 120 32 '削除' 16
  button "$sl" Exit 120 32 '戻る' 16
  button "$sl" Cancel 120 32 'やめる' 16
  button "$sl" Yes 100 32 'はい' 16
  button "$sl" No 100 32 'いいえ' 16
  panel "$sl/Caution.png" 320 140 '#202038f0'
  panel "$sl/BackSave.png" 800 600 '#202850ff' 'セーブ'
  panel "$sl/BackLoad.png" 800 600 '#284020ff' 'ロード'

  # Config: the sheet, a slider's bar and knob, and the check boxes.
  panel "$c/Back.png" 800 600 '#182030ff' '設定'
  im -size 300x16 xc:none -fill '#50607a' -draw 'roundrectangle 0,4 299,11 3,3' "PNG32:$c/SliderBar.png"
  im -size 16x24 xc:none -fill '#ffe08a' -draw 'roundrectangle 0,0 15,23 4,4' "PNG32:$c/SliderKnob.png"
  button "$c" CheckOn 120 28 '● 入' 16
  button "$c" CheckOff 120 28 '○ 切' 16
  button "$c" Mode 160 28 '' 16
  button "$c" Voice 160 32 '音声の詳細' 16
  panel "$c/VoicePanel.png" 520 440 '#101828f0' '音声の詳細'
  button "$c" Back 120 32 '戻る' 16
  button "$c" Reset 120 32 '初期設定' 16

  # Gallery: the mode tabs, the locked thumbnail and the music panel.
  panel "$g/Back.png" 800 600 '#1a1020ff' 'ギャラリー'
  button "$g" TabCG 160 36 'イベント絵' 18
  button "$g" TabMusic 160 36 '音楽' 18
  button "$g" TabScene 160 36 '回想' 18
  button "$g" Back 120 32 '戻る' 16
  button "$g" Play 48 32 '▶' 16
  button "$g" Stop 48 32 '■' 16
  im -size 160x120 xc:'#2a2030' -fill '#6a5a7a' -font "$font" -pointsize 28 -gravity center \
    -annotate +0+0 '？' "PNG32:$g/ThumbLocked.png"
  panel "$g/MusicPanel.png" 200 40 '#20183ad0'
}

# One character standing: head, hair, body in the character's colours,
# 320x520, transparent around; the face variant changes the eyes and mouth.
#   character <file> <hair> <clothes> <face> [scale]
character() {
  local file="$1" hair="$2" cloth="$3" face="$4"
  local eyes mouth
  case $face in
    Normal) eyes="line 138,150 150,150 line 170,150 182,150"; mouth="line 152,182 168,182" ;;
    Smile) eyes="arc 136,144 152,156 180,360 arc 168,144 184,156 180,360"; mouth="arc 148,174 172,190 0,180" ;;
    Sad) eyes="line 138,152 150,148 line 170,148 182,152"; mouth="arc 150,180 170,192 180,360" ;;
    Surprise) eyes="circle 144,150 144,145 circle 176,150 176,145"; mouth="circle 160,186 160,181" ;;
  esac
  im -size 320x520 xc:none \
    -fill "$cloth" -draw 'polygon 90,520 110,250 210,250 230,520' \
    -fill '#f4dcc8' -draw 'rectangle 148,214 172,254' \
    -fill "$hair" -draw 'ellipse 160,150 68,80 0,360' \
    -fill '#f8e4d4' -draw 'ellipse 160,160 52,58 0,360' \
    -fill "$hair" -draw 'polygon 104,140 160,96 216,140 196,112 124,112' \
    -fill none -stroke '#402020' -strokewidth 3 -draw "$eyes" -draw "$mouth" \
    "PNG32:$file"
}

story() {
  local bg="$root/SVGraphics/BG" ch="$root/SVGraphics/Char" fa="$root/SVGraphics/Face"
  local cg="$root/SVGraphics/CG" ef="$root/SVGraphics/Effect"
  mkdir -p "$bg" "$ch" "$fa" "$cg" "$ef"

  # Backgrounds: the platform by day and at dusk, the waiting room, the sky.
  im -size 800x600 gradient:'#7ab0e8-#e0f0ff' \
    -fill '#808890' -draw 'rectangle 0,420 800,600' -fill '#c0c4c8' -draw 'rectangle 0,400 800,420' \
    -fill '#506070' -draw 'rectangle 120,180 136,400' -draw 'rectangle 660,180 676,400' \
    -fill '#708090' -draw 'rectangle 80,170 720,186' "PNG32:$bg/StationDay.png"
  im -size 800x600 gradient:'#302050-#f08040' \
    -fill '#403848' -draw 'rectangle 0,420 800,600' -fill '#605868' -draw 'rectangle 0,400 800,420' \
    -fill '#282030' -draw 'rectangle 120,180 136,400' -draw 'rectangle 660,180 676,400' \
    -fill '#383040' -draw 'rectangle 80,170 720,186' "PNG32:$bg/StationDusk.png"
  im -size 800x600 xc:'#c8b898' -fill '#a08868' -draw 'rectangle 0,440 800,600' \
    -fill '#9ab8d8' -draw 'rectangle 80,80 340,300' -draw 'rectangle 460,80 720,300' \
    -fill '#6a4a30' -draw 'rectangle 100,380 700,420' "PNG32:$bg/WaitingRoom.png"
  im -size 800x600 gradient:'#0a1030-#4060a0' -fill '#ffffe0' \
    -draw 'point 100,80' -draw 'point 300,40' -draw 'point 520,120' -draw 'point 700,60' \
    -draw 'circle 620,140 620,120' "PNG32:$bg/NightSky.png"

  # The two characters, four faces each, and the faces for the window.
  local f
  for f in Normal Smile Sad Surprise; do
    character "$ch/Haruka_$f.png" '#3a2018' '#c05070' "$f"
    character "$ch/Minato_$f.png" '#101828' '#3060a0' "$f"
    im "$ch/Haruka_$f.png" -crop 160x160+80+70 +repage "PNG32:$fa/Haruka_$f.png"
    im "$ch/Minato_$f.png" -crop 160x160+80+70 +repage "PNG32:$fa/Minato_$f.png"
  done

  # Event pictures: one screen-sized, one larger (1200x900, for panning),
  # and their gallery thumbnails (160x120).
  im -size 800x600 gradient:'#f09050-#402060' -fill '#fff0c0' -draw 'circle 400,420 400,330' \
    -fill '#202028' -draw 'rectangle 0,460 800,600' \
    -fill '#c05070' -draw 'ellipse 330,400 30,70 0,360' -fill '#3060a0' -draw 'ellipse 470,395 32,76 0,360' \
    "PNG32:$cg/CG01.png"
  im -size 1200x900 gradient:'#101840-#6080c0' -fill '#ffffe8' \
    -draw 'circle 900,200 900,150' -fill '#203020' -draw 'polygon 0,900 0,600 300,520 600,640 900,500 1200,620 1200,900' \
    -fill '#f0e0a0' -draw 'rectangle 520,700 700,712' "PNG32:$cg/CG02.png"
  im "$cg/CG01.png" -resize 160x120 "PNG32:$cg/CG01_s.png"
  im "$cg/CG02.png" -resize 160x120 "PNG32:$cg/CG02_s.png"

  # A sprite (falling petal, 4 cells), a mask for wipes and a soft mask.
  local cells=()
  for i in 0 1 2 3; do
    cells+=(\( -size 32x32 xc:none -fill '#ffc0d0' -draw "ellipse 16,16 12,$((4 + i * 2)) $((i * 30)),$((i * 30 + 360))" \))
  done
  im "${cells[@]}" +append "PNG32:$ef/Petal.png"
  im -size 600x800 gradient:white-black -rotate 90 "PNG32:$ef/MaskLeft.png"
  im -size 800x600 radial-gradient:white-black "PNG32:$ef/MaskCircle.png"
  # The layers of the layered picture (a window view in three layers).
  im -size 400x300 xc:'#9ab8d8' "PNG32:$ef/LayerSky.png"
  im -size 400x300 xc:none -fill '#506040' -draw 'polygon 0,300 0,200 150,160 260,220 400,180 400,300' \
    "PNG32:$ef/LayerHill.png"
  im -size 400x300 xc:none -fill none -stroke '#6a4a30' -strokewidth 16 -draw 'rectangle 8,8 392,292' \
    -draw 'line 200,8 200,292' "PNG32:$ef/LayerFrame.png"
}

case "$group" in
  ui) ui ;;
  story) story ;;
  *) echo "pictures.sh: unknown group $group" >&2; exit 2 ;;
esac
touch "$stamp"
