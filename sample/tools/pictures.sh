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
# Each group starts from empty folders, so that nothing a former version
# drew stays in its packs.
fresh() { rm -rf "$@"; mkdir -p "$@"; }

# A button face in its four states: normal, focus, down, invalid. Each
# state writes its label at a contrast of at least 4.5:1 against its own
# fill, whatever shows through the fill.
#   button <folder> <name> <w> <h> <text> <point size>
button() {
  local dir="$1" name="$2" w="$3" h="$4" text="$5" pt="$6"
  local i
  for state in n f d i; do
    local fill stroke fg dy=0
    case $state in
      n) fill='#1c2a4ce6'; stroke='#8fa8d8'; fg='#ffffff' ;;
      f) fill='#3b5a9af2'; stroke='#ffffff'; fg='#fff6c8' ;;
      d) fill='#0e1630f2'; stroke='#ffe08a'; fg='#ffe08a'; dy=2 ;;
      i) fill='#262626e6'; stroke='#6a6a6a'; fg='#b4b4b4' ;;
    esac
    i=$((h / 2 - 1))
    im -size "${w}x${h}" xc:none -fill "$fill" -stroke "$stroke" -strokewidth 2 \
      -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) $i,$i" \
      -font "$font" -pointsize "$pt" -fill "$fg" -stroke none -gravity center \
      -annotate "+0+$dy" "$text" "PNG32:$dir/${name}_$state.png"
  done
}

# A button's lit face, shown over the others while the mode the button
# starts runs: dark words on amber, at a contrast far above 4.5:1.
#   lit <file> <w> <h> <text> <point size>
lit() {
  local file="$1" w="$2" h="$3" text="$4" pt="$5" r=$(($3 / 2 - 1))
  im -size "${w}x${h}" xc:none -fill '#f0b030f4' -stroke '#fff4d0' -strokewidth 2 \
    -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) $r,$r" \
    -font "$font" -pointsize "$pt" -fill '#1a1000' -stroke none -gravity center -annotate +0+0 "$text" "PNG32:$file"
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

# A screen's sheet: a panel of the whole picture on a black ground, opaque
# to its edges and corners, so that nothing of the screen below it (the
# title's or the scene's picture) shows around the rim.
#   sheet <file> <fill> <title>
sheet() {
  panel "$1" 800 600 "$2" "$3"
  im "$1" -background black -alpha remove -alpha off "PNG32:$1"
}

ui() {
  local tmp_panel="$root/SVGeneral/.panel.png"
  local t="$root/SVGeneral/Title" s="$root/SVGeneral/System"
  local sl="$root/SVGeneral/SaveLoad" c="$root/SVGeneral/Config" g="$root/SVGeneral/Gallery"
  fresh "$t" "$s" "$sl" "$c" "$g"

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

  # Adventure: the message window (the one style of every scene), the
  # three name plates, the control bar, the system menu, the caution with
  # its answers, the wait mark and the choices' bars (their text is the
  # choice's own, written over the bar).
  panel "$s/MessageWindow.png" 760 176 '#0a0c24f0'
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
  button "$s" System 96 28 'メニュー' 16
  # While auto runs its button says so, with its speed when above ×1;
  # while a skip runs, the skip's button.
  lit "$s/AutoOn1.png" 96 28 'オート中' 15
  local speed
  for speed in 2 4 8 16 32; do lit "$s/AutoOn$speed.png" 96 28 "オート×$speed" 14; done
  lit "$s/SkipOn.png" 96 28 'スキップ中' 15
  local item ep
  for item in 'BackLog:履歴' 'Hide:文章を隠す' 'Save:セーブ' 'Load:ロード' 'Config:設定' 'GoTitle:タイトルへ' \
              'EndGame:ゲーム終了' 'Restart:場面の最初から' 'Before:前の場面へ' 'Return:前の選択肢へ' 'EndMenu:閉じる'; do
    button "$s" "Menu${item%%:*}" 184 28 "${item#*:}" 16
  done
  panel "$s/MenuPanel.png" 200 404 '#000010e0' 'メニュー'
  panel "$s/Caution.png" 360 150 '#202038f0'
  button "$s" Yes 120 32 'はい' 16
  button "$s" No 120 32 'いいえ' 16
  # The wait mark: a small downward chevron with a dark rim, readable on
  # the window and on a light scene alike.
  im -size 20x16 xc:none -fill '#ffe08a' -stroke '#20202a' -strokewidth 1.5 \
    -draw 'polygon 2,3 18,3 10,13' "PNG32:$s/WaitMark.png"
  button "$s" Choice 520 44 '' 18
  # The episode headings, shown as the story reaches each episode.
  local n title
  for n in 1 2; do
    case $n in 1) title='第一話　夕凪' ;; 2) title='第二話　夜空' ;; esac
    im -size 640x120 xc:none -font "$mincho" -pointsize 44 -fill '#f4f0ff' \
      -gravity center -annotate +0+0 "$title" \
      -stroke none -fill '#c8b080' -draw 'rectangle 170,98 470,100' "PNG32:$s/Episode$n.png"
  done
  # The end card.
  im -size 640x160 xc:none -font "$mincho" -pointsize 48 -fill '#f4f0ff' -gravity center -annotate +0-20 'おわり' \
    -font "$font" -pointsize 18 -fill '#c8c0e0' -annotate +0+44 'あそんでくれて、ありがとう。' "PNG32:$s/End.png"

  # The backlog: its ground (opaque, so that the scene's message does not
  # show through the log), its scroll buttons and the button that leaves.
  local bl="$root/SVGeneral/BackLog"
  fresh "$bl"
  im -size 800x600 xc:'#f4f0e8' -fill '#d8d0c0' -draw 'rectangle 0,0 800,32' \
    -font "$font" -pointsize 18 -fill '#302820' -gravity northwest -annotate +16+5 '履歴' "PNG32:$bl/Back.png"
  im -size 486x4 xc:'#8090a0' "PNG32:$bl/BorderScene.png"
  button "$bl" PageBefore 96 28 '前のページ' 14
  button "$bl" Before 96 28 '一行前' 14
  button "$bl" Next 96 28 '一行後' 14
  button "$bl" PageNext 96 28 '次のページ' 14
  button "$bl" Exit 96 28 '戻る' 16
  # The episodes' headings in the log (Episode.txt), dark on its light ground.
  for ep in '1:第一話　夕凪' '2:第二話　夜空'; do
    im -size 240x28 xc:none -font "$font" -pointsize 18 -fill '#302820' -gravity west -annotate +0+0 "${ep#*:}" \
      "PNG32:$bl/Episode${ep%%:*}.png"
  done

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
  # What a slot shows of the episode it was saved in (Episode.txt).
  for ep in '1:第一話　夕凪' '2:第二話　夜空'; do
    im -size 170x26 xc:none -font "$font" -pointsize 16 -fill white -gravity west -annotate +0+0 "${ep#*:}" \
      "PNG32:$sl/Episode${ep%%:*}.png"
  done
  sheet "$sl/BackSave.png" '#202850ff' 'セーブ'
  sheet "$sl/BackLoad.png" '#284020ff' 'ロード'

  # Config: the sheet, a slider's bar and knob, and the check boxes.
  sheet "$c/Back.png" '#182030ff' '設定'
  im -size 300x16 xc:none -fill '#50607a' -draw 'roundrectangle 0,4 299,11 3,3' "PNG32:$c/SliderBar.png"
  im -size 16x24 xc:none -fill '#ffe08a' -draw 'roundrectangle 0,0 15,23 4,4' "PNG32:$c/SliderKnob.png"
  button "$c" CheckOn 120 28 '● 入' 16
  button "$c" CheckOff 120 28 '○ 切' 16
  button "$c" Mode 160 28 '' 16
  button "$c" Voice 160 32 '音声の詳細' 16
  panel "$c/VoicePanel.png" 520 440 '#101828f0' '音声の詳細'
  button "$c" Back 120 32 '戻る' 16
  button "$c" Reset 120 32 '初期設定' 16

  # Gallery: the mode tabs, the locked thumbnail, the music player and the
  # music room's panels, each with its track's name (GalleryMusic.txt).
  sheet "$g/Back.png" '#1a1020ff' 'ギャラリー'
  button "$g" TabCG 160 36 'イベント絵' 18
  button "$g" TabMusic 160 36 '音楽' 18
  button "$g" TabScene 160 36 '回想' 18
  button "$g" Back 120 32 '戻る' 16
  button "$g" Play 72 32 '▶ 再生' 14
  button "$g" Pause 72 32 '一時停止' 14
  button "$g" Before 72 32 '前の曲' 14
  button "$g" Next 72 32 '次の曲' 14
  button "$g" RepeatOne 120 32 '一曲くりかえし' 13
  button "$g" RepeatAll 120 32 '全曲くりかえし' 13
  im -size 160x120 xc:'#2a2030' -fill '#9a8aaa' -font "$font" -pointsize 28 -gravity center \
    -annotate +0+0 '？' "PNG32:$g/ThumbLocked.png"
  panel "$g/MusicPanel.png" 200 40 '#20183ad0'
  local track
  for track in '01:夕凪の駅' '02:ふたりの時間' '03:雨宿り' '04:坂道' '05:夜空' '06:約束' '07:最終電車'; do
    panel "$tmp_panel" 200 40 '#20183ad0'
    im "$tmp_panel" -font "$font" -pointsize 16 -fill white -gravity west -annotate +14+0 "${track#*:}" \
      "PNG32:$g/Music${track%%:*}.png"
  done
  rm -f "$tmp_panel"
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

# A face for the message window, cut from a standing picture.
#   face <standing picture> <face file>
face() {
  im -size 184x184 xc:none -fill '#1a2040c0' -stroke '#8fa8d8' -strokewidth 2 \
    -draw 'roundrectangle 26,18 174,166 10,10' \
    \( "$1" -crop 160x160+80+70 +repage -resize 144x144 \) -geometry +28+20 -composite "PNG32:$2"
}

story() {
  local tmp_story="$root/SVGraphics/.part.png"
  local bg="$root/SVGraphics/BG" ch="$root/SVGraphics/Char" fa="$root/SVGraphics/Face"
  local cg="$root/SVGraphics/CG" ef="$root/SVGraphics/Effect"
  fresh "$bg" "$ch" "$fa" "$cg" "$ef"

  # Backgrounds: the platform by day, at dusk and at night, the waiting
  # room in the rain and after it, the street up the hill after the rain,
  # the night sky.
  im -size 800x600 gradient:'#7ab0e8-#e0f0ff' \
    -fill '#808890' -draw 'rectangle 0,420 800,600' -fill '#c0c4c8' -draw 'rectangle 0,400 800,420' \
    -fill '#506070' -draw 'rectangle 120,180 136,400' -draw 'rectangle 660,180 676,400' \
    -fill '#708090' -draw 'rectangle 80,170 720,186' "PNG32:$bg/StationDay.png"
  im -size 800x600 gradient:'#302050-#f08040' \
    -fill '#403848' -draw 'rectangle 0,420 800,600' -fill '#605868' -draw 'rectangle 0,400 800,420' \
    -fill '#282030' -draw 'rectangle 120,180 136,400' -draw 'rectangle 660,180 676,400' \
    -fill '#383040' -draw 'rectangle 80,170 720,186' "PNG32:$bg/StationDusk.png"
  im -size 800x600 gradient:'#060a20-#1a2450' \
    -fill '#181820' -draw 'rectangle 0,420 800,600' -fill '#30303c' -draw 'rectangle 0,400 800,420' \
    -fill '#101018' -draw 'rectangle 120,180 136,400' -draw 'rectangle 660,180 676,400' \
    -fill '#202028' -draw 'rectangle 80,170 720,186' \
    -fill '#fff4c0' -draw 'rectangle 380,186 420,194' -fill '#fff4c028' -draw 'polygon 370,194 430,194 470,400 330,400' \
    -fill '#ffffe0' -draw 'point 100,60' -draw 'point 300,40' -draw 'point 560,90' -draw 'point 720,50' \
    "PNG32:$bg/StationNight.png"
  # The waiting room: in the rain (grey windows) and after it (an evening
  # sky in the windows, warmer walls).
  im -size 800x600 xc:'#c8b898' -fill '#a08868' -draw 'rectangle 0,440 800,600' \
    -fill '#6a4a30' -draw 'rectangle 72,72 348,308' -draw 'rectangle 452,72 728,308' \
    -fill '#9ab8d8' -draw 'rectangle 80,80 340,300' -draw 'rectangle 460,80 720,300' \
    -fill '#6a4a30' -draw 'rectangle 100,380 700,420' -draw 'rectangle 120,420 136,470' -draw 'rectangle 664,420 680,470' \
    "PNG32:$bg/WaitingRoom.png"
  im -size 260x220 gradient:'#f8c890-#f09860' "$tmp_story"
  im -size 800x600 xc:'#d8c4a0' -fill '#b09070' -draw 'rectangle 0,440 800,600' \
    -fill '#6a4a30' -draw 'rectangle 72,72 348,308' -draw 'rectangle 452,72 728,308' \
    "$tmp_story" -geometry +80+80 -composite "$tmp_story" -geometry +460+80 -composite \
    -fill '#e8c898' -draw 'polygon 460,440 720,440 760,600 500,600' \
    -fill '#6a4a30' -draw 'rectangle 100,380 700,420' -draw 'rectangle 120,420 136,470' -draw 'rectangle 664,420 680,470' \
    "PNG32:$bg/WaitingRoomEvening.png"
  rm -f "$tmp_story"
  # The street up the hill: an evening sky, houses, a road climbing to the
  # right, a signpost (its words are the scene's text), wet ground.
  im -size 800x600 gradient:'#504080-#f0b080' \
    -fill '#3a3040' -draw 'polygon 0,330 40,330 40,290 110,250 180,290 180,330 230,330 230,270 330,270 330,340 0,380' \
    -fill '#2e2836' -draw 'polygon 560,250 620,210 680,250 680,300 800,300 800,420 560,420' \
    -fill '#ffd880' -draw 'rectangle 70,300 90,318' -draw 'rectangle 260,290 280,306' -draw 'rectangle 600,270 616,286' \
    -fill '#4a4450' -draw 'polygon 0,600 0,440 800,300 800,600' \
    -fill '#5c5664' -draw 'polygon 0,470 800,330 800,344 0,486' \
    -fill '#8a80a0' -draw 'ellipse 260,520 90,10 0,360' -draw 'ellipse 560,470 70,8 0,360' \
    -fill '#2a2430' -draw 'rectangle 396,120 404,380' \
    -fill '#f0e8d0' -stroke '#40302a' -strokewidth 3 -draw 'rectangle 330,104 560,150' \
    "PNG32:$bg/Street.png"
  im -size 800x600 gradient:'#0a1030-#4060a0' -fill '#ffffe0' \
    -draw 'point 100,80' -draw 'point 300,40' -draw 'point 520,120' -draw 'point 700,60' \
    -draw 'circle 620,140 620,120' "PNG32:$bg/NightSky.png"
  im "$bg/StationDusk.png" -resize 160x120 "PNG32:$bg/StationDusk_s.png"
  im "$bg/NightSky.png" -resize 160x120 "PNG32:$bg/NightSky_s.png"

  # The two characters, four faces each, and the faces for the window: the
  # head, 144 pixels square, on a small dark card that stands inside the
  # message window's lower left corner (the game puts the face's picture
  # at the screen's left and bottom edges).
  local f
  for f in Normal Smile Sad Surprise; do
    character "$ch/Haruka_$f.png" '#3a2018' '#c05070' "$f"
    character "$ch/Minato_$f.png" '#101828' '#3060a0' "$f"
    face "$ch/Haruka_$f.png" "$fa/Haruka_$f.png"
    face "$ch/Minato_$f.png" "$fa/Minato_$f.png"
  done

  # Event pictures: one screen-sized (the two on the platform at sunset,
  # the next summer), one larger (1200x900, the hill at night, for
  # panning), and their gallery thumbnails (160x120).
  im -size 800x600 gradient:'#f09050-#402060' -fill '#fff0c0' -draw 'circle 400,420 400,330' \
    -fill '#202028' -draw 'rectangle 0,460 800,600' -fill '#383040' -draw 'rectangle 0,446 800,460' \
    \( "$ch/Haruka_Smile.png" -resize 70% \) -geometry +190+96 -composite \
    \( "$ch/Minato_Smile.png" -resize 70% \) -geometry +386+92 -composite \
    "PNG32:$cg/CG01.png"
  im -size 1200x900 gradient:'#101840-#6080c0' -fill '#ffffe8' \
    -draw 'circle 900,200 900,150' -fill '#203020' -draw 'polygon 0,900 0,600 300,520 600,640 900,500 1200,620 1200,900' \
    -fill '#f0e0a0' -draw 'rectangle 520,700 700,712' \
    -fill '#ffe8a0' -draw 'point 480,690' -draw 'point 730,705' -draw 'point 760,698' "PNG32:$cg/CG02.png"
  im "$cg/CG01.png" -resize 160x120 "PNG32:$cg/CG01_s.png"
  im "$cg/CG02.png" -resize 160x120 "PNG32:$cg/CG02_s.png"

  # A sprite (a petal of crape myrtle, blown in after the rain), a mask for
  # wipes and a soft mask.
  im -size 32x32 xc:none -fill '#f8a8c8' -stroke '#d07098' -strokewidth 1 -draw 'ellipse 16,16 12,7 0,360' \
    -stroke none -fill '#fcd0e0' -draw 'ellipse 13,14 5,2 0,360' "PNG32:$ef/Petal.png"
  im -size 600x800 gradient:white-black -rotate 90 "PNG32:$ef/MaskLeft.png"
  im -size 800x600 radial-gradient:white-black "PNG32:$ef/MaskCircle.png"
  # The rain seen through a window, the evening sky with a rainbow after
  # it, the last cloud, the timetable on the waiting room's wall, the
  # platform's name board, the first star.
  local streaks=()
  for i in $(seq 0 23); do
    local x=$(((i * 53) % 260)) y=$(((i * 97) % 220))
    streaks+=(-draw "line $x,$y $((x - 8)),$((y + 30))")
  done
  im -size 260x220 gradient:'#6a7888-#8a98a8' -stroke '#d0dcea' -strokewidth 1.5 "${streaks[@]}" "PNG32:$ef/Rain.png"
  im -size 260x220 gradient:'#f8c890-#f09860' -fill none -strokewidth 6 \
    -stroke '#e0606088' -draw 'circle 170,330 170,110' -stroke '#e0c06088' -draw 'circle 170,330 170,116' \
    -stroke '#60b06088' -draw 'circle 170,330 170,122' -stroke '#6080e088' -draw 'circle 170,330 170,128' \
    "PNG32:$ef/Rainbow.png"
  im -size 120x60 xc:none -fill '#fff4e8e0' -draw 'ellipse 40,36 36,20 0,360' -draw 'ellipse 76,30 40,26 0,360' \
    -draw 'ellipse 60,42 50,16 0,360' "PNG32:$ef/Cloud.png"
  im -size 100x140 xc:'#f4f0e4' -font "$font" -fill '#201810' -pointsize 14 -gravity north -annotate +0+8 '時刻表' \
    -pointsize 12 -gravity northwest -annotate +12+36 '21:10　普通' -annotate +12+58 '21:52　普通' \
    -fill '#b02020' -annotate +12+80 '22:48　最終' "PNG32:$ef/Timetable.png"
  im -size 220x56 xc:'#f4f4f0' -font "$font" -fill '#201810' -pointsize 22 -gravity center -annotate +0-6 'ゆうなぎ' \
    -pointsize 10 -annotate +0+16 'YUUNAGI' -fill '#2060a0' -draw 'rectangle 0,46 220,50' "PNG32:$ef/StationSign.png"
  im -size 24x24 xc:none -fill '#fff8d0' -draw 'polygon 12,0 15,9 24,12 15,15 12,24 9,15 0,12 9,9' "PNG32:$ef/Star.png"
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
