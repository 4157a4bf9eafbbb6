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
Title event NewGame                # the menu's New game: the episode replaces the title
Title event Load                   # the menu's Load: the load screen opens over the title
Title event Gallery                # the menu's Gallery: the gallery opens
Title event Config                 # the menu's Config: the settings open
Title event Exit                   # the menu's Exit: the game closes
# The title may also order NoSkip (the opening can no longer be cut short)
# and Next (a stage ends early); the sample's opening can always be cut
# short once the menu was seen, and each stage ends with its block.
# ---- Skippable scenes (scenes written as scripts) ----
Opening block Main                 # the scene's call block (the default)
Opening block Skip                 # runs when the player skips the scene
Opening block Interlude            # the waiting room plays it inside its scene (@qzr), then it leaves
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
Adventure block DialogBegin_GoTitle # the question before going back to the title
Adventure block DialogBegin_GoGallery # the question before leaving a replay for the gallery
Adventure block DialogBegin_EndGame # the question before ending the game
Adventure block DialogBegin_Restart # the question before going back to the scene's top
Adventure block DialogBegin_Before # the question before going back to the previous scene
Adventure block DialogBegin_Return # the question before going back to the previous choice
Adventure block DialogCancel_GoTitle # the answer No withdraws the question
Adventure block DialogCancel_GoGallery # the same for each question
Adventure block DialogCancel_EndGame # the same for each question
Adventure block DialogCancel_Restart # the same for each question
Adventure block DialogCancel_Before # the same for each question
Adventure block DialogCancel_Return # the same for each question
Adventure block GoTitle            # before the screen leaves for the title
Adventure block GoGallery          # before a replay goes back to the gallery
Adventure block EndGame            # before the game closes
Adventure block Restart            # before the scene starts again from its top
Adventure block Before             # before the previous scene starts again
Adventure block Return             # before the scene goes back to the previous choice
Adventure class CWaitIcon          # the mark shown while a scripted scene waits for a key
Adventure decor Control            # the bar the screen fades out when the mouse rests
Adventure decor Control/Auto       # pressed by the auto key, locked at top speed
Adventure decor Control/Skip       # enabled on read pages, pressed by the skip key
Adventure decor Control/System     # pressed by the menu key
Adventure decor Menu/Items         # lent to the backlog, save, load and settings screens
Adventure decor Caution            # a click outside it answers No
Adventure decor Caution/Back/No    # pressed by any input outside the dialog
Adventure event Auto               # the Auto button: auto play, faster at each press
Adventure event Skip               # starts a skip of read pages
Adventure event System             # opens the system menu
Adventure event Yes                # the question answered Yes: the command goes ahead
Adventure event No                 # withdraws the question
Adventure event EndMenu            # closes the system menu
# (A button may also order Cancel, which closes the menu the same way; the
# screen makes Cancel itself from the right button.)
Adventure event BackLog            # the system menu's commands: opens the backlog
Adventure event Hide               # hides the message until the next click
Adventure event Save               # opens the save screen
Adventure event Load               # opens the load screen
Adventure event Config             # opens the settings
Adventure event GoTitle            # back to the title (asks first when set to)
Adventure event EndGame            # ends the game (asks first when set to)
Adventure event Restart            # the scene from its top (asks first when set to)
Adventure event Before             # the previous scene (asks first when set to)
Adventure event Return             # the previous choice (asks first when set to)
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
AdventureSub block ActionEnd       # the window comes back after the action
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
CGView block Main                  # the entry, run when the viewer is made
CGView block Enter                 # the cover picture gives way to the first picture
CGView block Change                # a new picture over the last, left as "Image"
CGView block ChangeInstant         # the same at once
CGView block Exit                  # runs as the viewer closes
CGView made Image                  # the picture the player pans (the new picture renamed)
# ---- The settings ----
Config block Main                  # the entry: every setting's control, the voice menu
Config block Enter                 # runs as the settings open
Config block Exit                  # runs as they close
Config block BeginVoiceMenu        # the voice detail menu opens
Config block EndVoiceMenu          # and closes
Config decor Exit                  # pressed by the right button, the wheel and the leave keys
Config decor VoiceDetailMenu/Exit  # the same while the voice menu is open
Config event Exit                  # leaves the voice menu, then the screen
Config event VoiceMenu             # opens the voice detail menu
Config function GetConfig_SEVolume # reads the effects' volume
Config function GetConfig_BGMVolume # reads the music's volume
Config function GetConfig_VoiceVolume # reads the voices' volume
Config function GetConfig_SystemVolume # reads the system sounds' volume
Config function GetConfig_ScreenMode # reads window or full screen
Config function GetConfig_MessageSpeed # reads how fast text types
Config function GetConfig_ActionSpeed # reads how fast the scene's transitions run
Config function GetConfig_AutoWait # reads auto play's pause after a page
Config function GetConfig_SystemEffect # reads the screens' own effects on or off
Config function GetConfig_ADVEffect # reads the story's transitions on or off
Config function GetConfig_PageWait # reads waiting at the end of a page
Config function GetConfig_AutoSkip # reads skipping read pages by itself
Config function GetConfig_FullSkip # reads skipping unread pages too
Config function GetConfig_ShortSkipAll # reads a click shows the whole page at once
Config function GetConfig_HideControl # reads the controls hide when the mouse rests
Config function GetConfig_HideMouse # reads the cursor hides when it rests
Config function GetConfig_VoiceGroup # reads the volume of male, female and other voices
Config function GetConfig_VoiceDetail # reads one character's voice volume
Config function GetConfig_VoiceContinue # reads a voice goes on into the next page
Config function GetConfig_VoicePlay # reads which voices play
Config function GetConfig_VoiceWait # reads when auto play waits for a voice
Config function SetConfig_SEVolume # writes the effects' volume
Config function SetConfig_BGMVolume # writes the music's volume
Config function SetConfig_VoiceVolume # writes the voices' volume
Config function SetConfig_SystemVolume # writes the system sounds' volume
Config function SetConfig_ScreenMode # writes window or full screen
Config function SetConfig_MessageSpeed # writes how fast text types
Config function SetConfig_ActionSpeed # writes how fast the scene's transitions run
Config function SetConfig_AutoWait # writes auto play's pause after a page
Config function SetConfig_SystemEffect # writes the screens' own effects on or off
Config function SetConfig_ADVEffect # writes the story's transitions on or off
Config function SetConfig_PageWait # writes waiting at the end of a page
Config function SetConfig_AutoSkip # writes skipping read pages by itself
Config function SetConfig_FullSkip # writes skipping unread pages too
Config function SetConfig_ShortSkipAll # writes a click shows the whole page at once
Config function SetConfig_HideControl # writes the controls hide when the mouse rests
Config function SetConfig_HideMouse # writes the cursor hides when it rests
Config function SetConfig_VoiceGroup # writes the volume of male, female and other voices
Config function SetConfig_VoiceDetail # writes one character's voice volume
Config function SetConfig_VoiceContinue # writes a voice goes on into the next page
Config function SetConfig_VoicePlay # writes which voices play
Config function SetConfig_VoiceWait # writes when auto play waits for a voice
# ---- The gallery, its music player and its replays ----
Gallery block Main                 # the entry: mode buttons, list, rate, music player, caution
Gallery block ModeGraphics         # the three modes, told their page count
Gallery block ModeMusic            # the music mode shows its player
Gallery block ModeScene            # the scene mode
Gallery block ShowPage_Graphics    # after the screen made a page's panels
Gallery block ShowPage_Music       # after a music page's panels were made
Gallery block ShowPage_Scene       # after a scene page's panels were made
Gallery block Exit                 # runs as the gallery closes
Gallery block HideCG               # back from the CG viewer
Gallery block SelectPanel          # a scene picked without the caution
Gallery block DialogPlayScene_Begin # the replay's caution opens
Gallery block DialogPlayScene_OK   # the replay starts
Gallery block DialogPlayScene_Cancel # the caution answered No
Gallery block DialogPlayScene_Return # back from a replay
Gallery class CGraphicsPanel       # the panels of unlocked items, as buttons
Gallery class CMusicPanel          # a track's panel; a click plays it
Gallery class CScenePanel          # a scene's panel; a click offers the replay
Gallery class CGraphicsInvalidPanel # the panels of locked items
Gallery class CMusicInvalidPanel   # a locked track
Gallery class CSceneInvalidPanel   # a locked scene
Gallery method CNew.Show           # a panel's New mark, shown until the item is opened
Gallery method CNew.Hide           # the mark goes once the item was opened
Gallery method CRate.SetRate       # the completion, in percent and counts
Gallery method CMusicPanel.CheckOn # the playing track's panel is marked
Gallery method CMusicPanel.CheckOff # the mark of the track that played before goes
Gallery method CPlayState.UpdateCheck # the play and pause buttons follow the track
Gallery method CTime.SetTime       # the track's time
Gallery decor Mode/Graphics        # the mode buttons, pushed by the wheel past a mode's pages
Gallery decor Mode/Music           # the wheel past the graphics pages pushes it
Gallery decor Mode/Scene           # the wheel past the music pages pushes it
Gallery decor Page/1@ModeGraphics  # the page buttons, made with the mode
Gallery decor List                 # holds the panels; lent to the CG viewer
Gallery made New                   # a panel's New mark
Gallery decor Rate                 # the completion display
Gallery decor Exit                 # pressed by the right button and the leave keys
Gallery decor Caution              # the replay's caution; a click outside it answers No
Gallery decor Caution/Back/No      # pressed by the wheel, the right button and the leave keys
Gallery decor Music/Play           # the music player
Gallery decor Music/Pause          # the pause button, told to follow the track
Gallery decor Music/Bar/Slider     # the track's position
Gallery decor Music/Time           # shows the track's time
Gallery event Exit                 # leaves the gallery (a playing track fades)
Gallery event Mode                 # a mode button's order
Gallery event Page                 # a page button's order
Gallery event Panel                # a panel's order
Gallery event MusicRepeat          # one track or all
Gallery event MusicPlay            # play, pause, resume
Gallery event MusicBefore          # the previous unlocked track
Gallery event MusicNext            # the next unlocked track
Gallery event MusicUpdate          # the position slider moved
Gallery event Yes                  # the replay's caution
Gallery event No                   # withdraws the replay's question
# ---- Save and load ----
SaveLoad block Start               # the entry, told whether it saves
SaveLoad block Act_Enter           # every step of the slot states, animated by the script
SaveLoad block Act_ShowPage        # after a page's panels were made
SaveLoad block SelectPanel         # a slot was picked
SaveLoad block Act_OverwriteCaution # asks before saving over a filled slot
SaveLoad block Act_SaveCaution     # asks before saving into an empty slot
SaveLoad block Act_SaveEnd         # a save without a question is done
SaveLoad block Act_SaveOK          # a save after the question is done
SaveLoad block Act_SaveCancel      # the save question answered No
SaveLoad block Act_LoadCaution     # asks before loading
SaveLoad block Act_Load            # the game is about to load
SaveLoad block Act_LoadCancel      # the load question answered No
SaveLoad block Act_DeleteFrom      # the delete mode: pick the slot to delete
SaveLoad block Act_DeleteCaution   # asks before deleting
SaveLoad block Act_DeleteEnd       # a slot deleted without a question
SaveLoad block Act_DeleteOK        # a slot deleted after the question
SaveLoad block Act_DeleteCancel    # the delete question answered No
SaveLoad block Act_DeleteStop      # the delete mode left
SaveLoad block Act_MoveFrom        # the move mode: pick the slot to move
SaveLoad block Act_MoveTo          # pick the empty slot it moves to
SaveLoad block Act_MoveEnd         # the file moved
SaveLoad block Act_MoveStop        # the move mode left (told the source panel)
SaveLoad block Act_CopyFrom        # the copy mode: pick the slot to copy
SaveLoad block Act_CopyTo          # pick the empty slot it is copied to
SaveLoad block Act_CopyEnd         # the file copied
SaveLoad block Act_CopyStop        # the copy mode left (told the source panel)
SaveLoad block Act_Exit            # the screen is left
SaveLoad class CPanel              # one slot's panel, made by the screen
SaveLoad method CData.ResetData    # a filled slot's time, scene and picture
SaveLoad method CData.ClearData    # an empty slot
SaveLoad method CData.Update       # after ResetData: the slot's data shows
SaveLoad method CNew.Show          # the slot saved last
SaveLoad method CNew.Hide          # every other slot
SaveLoad made Data                 # under each panel: what the slot holds
SaveLoad made New                  # under each panel: the New mark
SaveLoad decor Page/1              # the twelve page buttons (keys 1 to 9, the wheel)
SaveLoad decor Page/12             # the last page, reached by the wheel
SaveLoad decor Exit                # leaves while choosing a slot
SaveLoad decor Cancel              # leaves the delete, move and copy modes
SaveLoad decor Caution             # a click outside it answers No
SaveLoad decor Caution/Back/No     # pressed by the right button, the wheel and a click outside
SaveLoad event Panel               # a panel's order
SaveLoad event Page                # a page button's order: that page's slots
SaveLoad event FileMove            # the file commands
SaveLoad event FileCopy            # the copy mode
SaveLoad event FileDelete          # the delete mode
SaveLoad event Cancel              # leaves the delete, move or copy mode
SaveLoad event Exit                # leaves the screen
SaveLoad event Yes                 # the question answered Yes
SaveLoad event No                  # the question answered No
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
