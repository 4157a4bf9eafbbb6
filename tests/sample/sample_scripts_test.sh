#!/usr/bin/env bash
# Every name a screen relies on stands in the sample's script of that screen:
#   sample_scripts_test.sh <sorvane-dev> <game folder> <sample sources>
# Blocks, classes, class methods (the orders the screen sends to a decor of
# that class) and the game's functions are read from the compiled program
# (sorvane-dev compile --names, compiled as the screen compiles it). Decors
# stand on the stage after the script's entry block (or the block named
# after "@") has run (sorvane-dev screen --tree). What the script makes only
# inside the objects its screen creates ("made"), and the orders it sends
# its screen, are checked on its text (comments left out): the name as a
# string, the order as a command value (@Name(...)).
set -uo pipefail
dev=$(realpath "$1"); game=$(realpath "$2"); sources=$(realpath "$3")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp" "$game/.scripts-tree"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$game" || exit 1

# script | kind | name, then what the screen does with it.
# Kinds: block, class, method (Class.Name), function, decor (path[@Block]),
# made, event.
cat > "$tmp/table.txt" <<'TABLE'
# ---- The title screen ----
Title block Main                   # the entry, run when the title is made
Title block Logo                   # the first stage of the opening
Title block Demo                   # the second stage, once the logo's block ends
Title block TitleLong              # the long title animation, the third stage
Title block TitleMain              # the menu; rerun whenever the menu comes back
Title block SkipLogo               # a click during the logo ends it (once the menu was seen)
Title block SkipDemo               # the same for the demo
Title block SkipReady              # the same for the long title
Title block NewGame                # runs before the episode replaces the title
Title block Load                   # runs before the load screen opens over the title
Title block Gallery                # runs before the gallery opens
Title block Config                 # runs before the settings open
Title block Exit                   # runs before the game closes
Title block ReturnLoad             # back from the load screen without a load
Title block ReturnGallery          # back from the gallery
Title block ReturnConfig           # back from the settings
Title event NewGame                # the menu's orders that pick the next state
Title event Load
Title event Gallery
Title event Config
Title event Exit
# ---- Skippable scenes (scenes written as scripts) ----
Opening block Main                 # the scene's call block (the default)
Opening block Skip                 # runs when the player skips the scene
# ---- The adventure screen's Menu layer ----
Adventure block Main               # builds the controls, the menu and the dialog
Adventure block Enter              # the screen's animated entry
Adventure block EnterInstant       # entry without animation (a carried picture, a loaded game)
Adventure block Exit               # the end of a scene with an animated exit
Adventure block SilentAuto         # auto carried over from the previous scene
Adventure block ToAuto             # auto starts or speeds up
Adventure block ReverseAuto        # auto slows down
Adventure block EndAuto            # auto ends
Adventure block ToSkip             # a skip begins
Adventure block EndSkip            # a skip ends
Adventure block SystemBegin        # the system menu opens
Adventure block SystemEnd          # the system menu closes
Adventure block HideBegin          # the message is hidden
Adventure block HideEnd            # the message comes back
Adventure block DialogBegin_GoTitle    # the confirmations, shown and withdrawn
Adventure block DialogBegin_GoGallery
Adventure block DialogBegin_EndGame
Adventure block DialogBegin_Restart
Adventure block DialogBegin_Before
Adventure block DialogBegin_Return
Adventure block DialogCancel_GoTitle
Adventure block DialogCancel_GoGallery
Adventure block DialogCancel_EndGame
Adventure block DialogCancel_Restart
Adventure block DialogCancel_Before
Adventure block DialogCancel_Return
Adventure block GoTitle            # run as the screen leaves or jumps
Adventure block GoGallery
Adventure block EndGame
Adventure block Restart
Adventure block Before
Adventure block Return
Adventure class CWaitIcon          # the mark shown while a scripted scene waits for a key
Adventure decor Control            # the bar the screen fades out when the mouse rests
Adventure decor Control/Auto       # pressed by the auto key, locked at top speed
Adventure decor Control/Skip       # enabled on read pages, pressed by the skip key
Adventure decor Control/System     # pressed by the menu key
Adventure decor Menu/Items         # lent to the backlog, save, load and settings screens
Adventure decor Caution            # a click outside it answers No
Adventure decor Caution/Back/No    # pressed by any input outside the dialog
Adventure event Auto               # the three control buttons' orders
Adventure event Skip
Adventure event System
Adventure event Yes                # the dialog's answers
Adventure event No
Adventure event EndMenu            # closes the system menu
Adventure event BackLog            # the system menu's commands
Adventure event Hide
Adventure event Save
Adventure event Load
Adventure event Config
Adventure event GoTitle
Adventure event EndGame
Adventure event Restart
Adventure event Before
Adventure event Return
# ---- The adventure layer's own script ----
AdventureSub block MessageOut      # a message: files its log entry, types, waits
AdventureSub block TextOut         # a free text or a balloon, the same
AdventureSub block AddLog          # writes a message's entry into the backlog
AdventureSub block SetMessageBack  # the message window's picture
AdventureSub block Clear           # the window's own parts go
AdventureSub block FlipBegin       # before an instant change of the scene
AdventureSub block FlipEnd         # the change's transition
AdventureSub block InitSelect      # a choice: prepares the items' layer
AdventureSub block BeginSelect     # shows the items
AdventureSub block EndSelect       # a case was picked: the items go
AdventureSub block ActionBegin     # around an action block
AdventureSub block ActionEnd
AdventureSub block Reset           # a new start of the scene's parts
AdventureSub block PageWait        # the end of a scenario file
AdventureSub class CSelectItem     # one choice's object, told its text and whether it was taken
# ---- The backlog ----
BackLog block Main                 # builds the viewport, the slider and the buttons
BackLog block Enter                # runs as the log opens
BackLog block Exit                 # runs as the log closes
BackLog class CVoiceButton         # made over a message with voices; a click replays them
BackLog decor Log                  # the viewport: its height is the visible height
BackLog decor Slider               # the scroll position in lines
BackLog decor Slider/Head          # the slider's head, without which the slider is not set up
BackLog decor Next                 # one line newer (the Down key)
BackLog decor Before               # one line older (the Up key)
BackLog decor PageNext             # one page newer (PageDown)
BackLog decor PageBefore           # one page older (PageUp)
BackLog decor Exit                 # pressed by the right button, Esc and scrolling past the end
BackLog event Exit                 # leaves the log
BackLog event Update               # the slider moved: the log scrolls there
BackLog event PlayVoice            # a voice button's click
# ---- The CG viewer ----
CGView block Main
CGView block Enter                 # the cover picture gives way to the first picture
CGView block Change                # a new picture over the last, left as "Image"
CGView block ChangeInstant         # the same at once
CGView block Exit                  # runs as the viewer closes
CGView made Image                  # the picture the player pans (the new picture renamed)
# ---- The settings ----
Config block Main
Config block Enter                 # runs as the settings open
Config block Exit                  # runs as they close
Config block BeginVoiceMenu        # the voice detail menu opens
Config block EndVoiceMenu          # and closes
Config decor Exit                  # pressed by the right button, the wheel and the leave keys
Config decor VoiceDetailMenu/Exit  # the same while the voice menu is open
Config event Exit                  # leaves the voice menu, then the screen
Config event VoiceMenu             # opens the voice detail menu
Config function GetConfig_SEVolume      # every setting is read ...
Config function GetConfig_BGMVolume
Config function GetConfig_VoiceVolume
Config function GetConfig_SystemVolume
Config function GetConfig_ScreenMode
Config function GetConfig_MessageSpeed
Config function GetConfig_ActionSpeed
Config function GetConfig_AutoWait
Config function GetConfig_SystemEffect
Config function GetConfig_ADVEffect
Config function GetConfig_PageWait
Config function GetConfig_AutoSkip
Config function GetConfig_FullSkip
Config function GetConfig_ShortSkipAll
Config function GetConfig_HideControl
Config function GetConfig_HideMouse
Config function GetConfig_VoiceGroup
Config function GetConfig_VoiceDetail
Config function GetConfig_VoiceContinue
Config function GetConfig_VoicePlay
Config function GetConfig_VoiceWait
Config function SetConfig_SEVolume      # ... and written back
Config function SetConfig_BGMVolume
Config function SetConfig_VoiceVolume
Config function SetConfig_SystemVolume
Config function SetConfig_ScreenMode
Config function SetConfig_MessageSpeed
Config function SetConfig_ActionSpeed
Config function SetConfig_AutoWait
Config function SetConfig_SystemEffect
Config function SetConfig_ADVEffect
Config function SetConfig_PageWait
Config function SetConfig_AutoSkip
Config function SetConfig_FullSkip
Config function SetConfig_ShortSkipAll
Config function SetConfig_HideControl
Config function SetConfig_HideMouse
Config function SetConfig_VoiceGroup
Config function SetConfig_VoiceDetail
Config function SetConfig_VoiceContinue
Config function SetConfig_VoicePlay
Config function SetConfig_VoiceWait
# ---- The gallery, its music player and its replays ----
Gallery block Main
Gallery block ModeGraphics         # the three modes, told their page count
Gallery block ModeMusic
Gallery block ModeScene
Gallery block ShowPage_Graphics    # after the screen made a page's panels
Gallery block ShowPage_Music
Gallery block ShowPage_Scene
Gallery block Exit                 # runs as the gallery closes
Gallery block HideCG               # back from the CG viewer
Gallery block SelectPanel          # a scene picked without the caution
Gallery block DialogPlayScene_Begin    # the replay's caution opens
Gallery block DialogPlayScene_OK       # the replay starts
Gallery block DialogPlayScene_Cancel   # the caution answered No
Gallery block DialogPlayScene_Return   # back from a replay
Gallery class CGraphicsPanel       # the panels of unlocked items, as buttons
Gallery class CMusicPanel
Gallery class CScenePanel
Gallery class CGraphicsInvalidPanel    # the panels of locked items
Gallery class CMusicInvalidPanel
Gallery class CSceneInvalidPanel
Gallery method CNew.Show           # a panel's New mark, shown until the item is opened
Gallery method CNew.Hide
Gallery method CRate.SetRate       # the completion, in percent and counts
Gallery method CMusicPanel.CheckOn     # the playing track's panel is marked
Gallery method CMusicPanel.CheckOff
Gallery method CPlayState.UpdateCheck  # the play and pause buttons follow the track
Gallery method CTime.SetTime       # the track's time
Gallery decor Mode/Graphics        # the mode buttons, pushed by the wheel past a mode's pages
Gallery decor Mode/Music
Gallery decor Mode/Scene
Gallery decor Page/1@ModeGraphics  # the page buttons, made with the mode
Gallery decor List                 # holds the panels; lent to the CG viewer
Gallery made New                   # a panel's New mark
Gallery decor Rate                 # the completion display
Gallery decor Exit                 # pressed by the right button and the leave keys
Gallery decor Caution              # the replay's caution; a click outside it answers No
Gallery decor Caution/Back/No
Gallery decor Music/Play           # the music player
Gallery decor Music/Pause
Gallery decor Music/Bar/Slider     # the track's position
Gallery decor Music/Time
Gallery event Exit
Gallery event Mode                 # a mode button's order
Gallery event Page                 # a page button's order
Gallery event Panel                # a panel's order
Gallery event MusicRepeat          # one track or all
Gallery event MusicPlay            # play, pause, resume
Gallery event MusicBefore
Gallery event MusicNext
Gallery event MusicUpdate          # the position slider moved
Gallery event Yes                  # the replay's caution
Gallery event No
# ---- Save and load ----
SaveLoad block Start               # the entry, told whether it saves
SaveLoad block Act_Enter           # every step of the slot states, animated by the script
SaveLoad block Act_ShowPage
SaveLoad block SelectPanel
SaveLoad block Act_OverwriteCaution
SaveLoad block Act_SaveCaution
SaveLoad block Act_SaveEnd
SaveLoad block Act_SaveOK
SaveLoad block Act_SaveCancel
SaveLoad block Act_LoadCaution
SaveLoad block Act_Load
SaveLoad block Act_LoadCancel
SaveLoad block Act_DeleteFrom
SaveLoad block Act_DeleteCaution
SaveLoad block Act_DeleteEnd
SaveLoad block Act_DeleteOK
SaveLoad block Act_DeleteCancel
SaveLoad block Act_DeleteStop
SaveLoad block Act_MoveFrom
SaveLoad block Act_MoveTo
SaveLoad block Act_MoveEnd
SaveLoad block Act_MoveStop
SaveLoad block Act_CopyFrom
SaveLoad block Act_CopyTo
SaveLoad block Act_CopyEnd
SaveLoad block Act_CopyStop
SaveLoad block Act_Exit
SaveLoad class CPanel              # one slot's panel, made by the screen
SaveLoad method CData.ResetData    # a filled slot's time, scene and picture
SaveLoad method CData.ClearData    # an empty slot
SaveLoad method CData.Update
SaveLoad method CNew.Show          # the slot saved last
SaveLoad method CNew.Hide
SaveLoad made Data                 # under each panel: what the slot holds
SaveLoad made New                  # under each panel: the New mark
SaveLoad decor Page/1              # the twelve page buttons (keys 1 to 9, the wheel)
SaveLoad decor Page/12
SaveLoad decor Exit                # leaves while choosing a slot
SaveLoad decor Cancel              # leaves the delete, move and copy modes
SaveLoad decor Caution             # a click outside it answers No
SaveLoad decor Caution/Back/No
SaveLoad event Panel               # a panel's order
SaveLoad event Page
SaveLoad event FileMove            # the file commands
SaveLoad event FileCopy
SaveLoad event FileDelete
SaveLoad event Cancel
SaveLoad event Exit
SaveLoad event Yes
SaveLoad event No
TABLE

# Where each script lies (relative to the game folder, in its pack) and how
# its screen compiles it.
script_path() {
  case $1 in
    Opening) echo SVScript/SC/Opening.txt ;;
    *) echo "SVGeneral/Script/$1.txt" ;;
  esac
}
compile_options() {
  case $1 in
    # The adventure layer compiles it with its own compiler; IsSkip is the
    # layer's own function.
    AdventureSub) echo "--adventure-sub --function IsSkip" ;;
    # The gallery screen's own two functions.
    Gallery) echo "--function IsMusicPlay --function IsMusicAll" ;;
  esac
}

entry_block() {
  case $1 in
    SaveLoad) echo Start ;;
    *) echo Main ;;
  esac
}
# run_block <script> <source> <block>: the stage after the script's entry
# block and then, when another is named, that block have run on a game
# screen for 30 frames: a loose copy of the script two folders deep (as in
# its pack, for its base path) with one more block that calls both. The
# gallery's own two functions, which only its screen knows, are constants
# there.
run_block() {
  local entry copy="$game/.scripts-tree/Script/$1.txt" run
  entry=$(entry_block "$1")
  run=$entry
  mkdir -p "$game/.scripts-tree/Script"
  sed 's/IsMusicPlay()/true/g; s/IsMusicAll()/false/g' "$2" > "$copy"
  if [ "$3" != "$entry" ]; then
    printf '\r\nmotion CoverageRun() {\r\n  call %s();\r\n  call %s();\r\n}\r\n' "$entry" "$3" >> "$copy"
    run=CoverageRun
  fi
  "$dev" screen ".scripts-tree/Script/$1.txt" "$run" --frames 30 --tree 2>&1
  rm -rf "$game/.scripts-tree"
}

# check_scripts [<folder>]: every row of the table against the compiled
# script and its text; prints one line per name missing. The scripts are
# those of the game's packs (their text from the sample's sources), or the
# loose copies in <folder> below the game folder.
check_scripts() {
  local copies=${1:-} script kind name rest path listing text source
  rm -f "$tmp"/names-* "$tmp"/text-* "$tmp"/tree-*
  while read -r script kind name rest; do
    case $script in ''|'#'*) continue ;; esac
    path=$(script_path "$script")
    source="$sources/$path"
    if [ -n "$copies" ]; then
      path="$copies/Script/$(basename "$path")"
      source="$game/$path"
    fi
    listing="$tmp/names-$script.txt"
    text="$tmp/text-$script.txt"
    if [ ! -e "$listing" ]; then
      # shellcheck disable=SC2046
      if ! "$dev" compile "$path" --names $(compile_options "$script") > "$listing" 2>&1; then
        echo "$path does not compile: $(cat "$listing")"
        : > "$listing"
      fi
      iconv -f CP932 -t UTF-8 "$source" | tr -d '\r' | sed 's|//.*$||' > "$text"
    fi
    case $kind in
      block|class|method|function)
        grep -qxF "$kind $name" "$listing" || echo "$path has no $kind $name" ;;
      decor)
        local decor=${name%@*} block=${name#*@}
        [ "$block" = "$name" ] && block=$(entry_block "$script")
        local tree="$tmp/tree-$script-$block.txt"
        [ -e "$tree" ] || run_block "$script" "$source" "$block" > "$tree"
        grep -q "^tree $decor " "$tree" || echo "$path makes no decor \"$decor\" in its block $block" ;;
      made)
        grep -qF "\"$name\"" "$text" || echo "$path makes no decor \"$name\"" ;;
      event)
        grep -qF "@$name(" "$text" || echo "$path sends no order $name" ;;
      *) echo "the table's row \"$script $kind $name\" has an unknown kind" ;;
    esac
  done < "$tmp/table.txt"
}

missing=$(check_scripts)
[ -z "$missing" ] || fail "names missing from the sample's scripts:
$missing"
rows=$(grep -cv '^#' "$tmp/table.txt")

# The check finds what a script lacks: loose copies of the scripts, one
# block, one class's method, one decor and one order taken out.
copies=$(mktemp -d "$game/.scripts-test.XXXXXX")
trap 'rm -rf "$tmp" "$copies" "$game/.scripts-tree"' EXIT
rel=${copies#"$game"/}
mkdir "$copies/Script"
cp "$sources"/SVGeneral/Script/*.txt "$sources"/SVScript/SC/Opening.txt "$copies/Script/"
sed -i 's/^motion Act_SaveOK(/motion Act_SaveDone(/; s/method ClearData(/method Cleared(/' "$copies/Script/SaveLoad.txt"
sed -i 's/"Music\/Time"/"Music\/Clock"/; s/@MusicRepeat(/@MusicLoop(/' "$copies/Script/Gallery.txt"
found=$(check_scripts "$rel" | sed "s|^$rel/Script/||")
want="SaveLoad.txt has no block Act_SaveOK
SaveLoad.txt has no method CData.ClearData
Gallery.txt makes no decor \"Music/Time\" in its block Main
Gallery.txt sends no order MusicRepeat"
[ "$(sort <<< "$found")" = "$(sort <<< "$want")" ] || fail "on scripts with four names taken out the check said:
$found
instead of:
$want"

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample scripts: $rows names of the screens stand in their scripts"
