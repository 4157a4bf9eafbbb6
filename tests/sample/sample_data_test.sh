#!/usr/bin/env bash
# The sample game as the build leaves it beside the program:
#   sample_data_test.sh <sorvane-dev> <game folder> <sample sources> <stage>
# - the object definitions and every system table load (sorvane-dev tables);
# - every UI script and scripted scene compiles without a box;
# - Check.mdx lists every pack with the digest md5sum gives;
# - every generated picture reads back from its pack as ImageMagick reads
#   the file that was packed, and every generated sound decodes;
# - the title's five menu buttons send their orders;
# - System/Data.def reads.
set -uo pipefail
dev=$(realpath "$1"); game=$(realpath "$2"); sources=$(realpath "$3"); stage=$(realpath "$4")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$game" || exit 1

# Tables.
if ! "$dev" tables > "$tmp/tables.txt" 2>&1; then
  fail "the tables do not load:"; cat "$tmp/tables.txt"
fi
count() { awk -v s="$1" '/^[A-Za-z]+\.txt$/ { on = ($0 == s); next } on { n++ } END { print n + 0 }' "$tmp/tables.txt"; }
for want in "Music.txt 7" "Voice.txt 4" "Char.txt 3" "Episode.txt 2" "GalleryScene.txt 3" "GalleryMusic.txt 7"; do
  set -- $want
  got=$(count "$1")
  [ "$got" -ge "$2" ] || fail "$1 has $got records, want at least $2"
done
# Every record of the sample's tables is read: as many as the source file
# has lines that begin with a quoted name.
for table in Music Voice Char Episode GalleryScene GalleryMusic Sound Style MessageBack; do
  lines=$(grep -c '^"' "$sources/SVSystem/$table.txt")
  got=$(count "$table.txt")
  [ "$got" = "$lines" ] || fail "$table.txt: the tables read $got records of its $lines"
done
for voice in 男 女; do
  awk '/^Voice.txt$/ { on = 1; next } /^[A-Za-z]+\.txt$/ { on = 0 } on' "$tmp/tables.txt" | grep -q "$voice" ||
    fail "Voice.txt lacks the voice $voice"
done
for kind in QZR ADV_QZR ADV_MSG; do
  grep -q " $kind " "$tmp/tables.txt" || grep -q "$kind" "$tmp/tables.txt" || fail "no gallery scene of kind $kind"
done

# Scripts: the UI scripts run their entry block on a game screen (their
# game functions are known there); the scenes written as scripts compile.
# The gallery's script also calls the two functions of the gallery screen's
# music player (IsMusicPlay, IsMusicAll), which only that screen knows: it
# runs as a loose copy in which they are constants.
loose=$(mktemp -d "$game/.sample-test.XXXXXX")
trap 'rm -rf "$tmp" "$loose"' EXIT
mkdir -p "$loose/Script"
# AdventureSub.txt is no screen's script: the adventure screen's layers
# compile it with their own names (tests/scenario/SampleAdventure_test).
for f in "$sources"/SVGeneral/Script/*.txt; do
  [ "$(basename "$f")" = AdventureSub.txt ] && continue
  s="SVGeneral/Script/$(basename "$f")"
  entry=Main
  [ "$(basename "$f")" = SaveLoad.txt ] && entry=Start
  if grep -q 'IsMusicPlay()\|IsMusicAll()' "$f"; then
    sed 's/IsMusicPlay()/true/g; s/IsMusicAll()/false/g' "$f" > "$loose/Script/$(basename "$f")"
    s="${loose#"$game"/}/Script/$(basename "$f")"
  fi
  out=$("$dev" screen "$s" "$entry" --frames 2 2>&1)
  code=$?
  if [ $code -ne 0 ] || grep -q "^box " <<< "$out"; then fail "$s does not run its $entry block (exit $code): $out"; fi
done
for s in SVScript/SC/Opening.txt SVScript/SC/Night.txt SVScript/SC/Heading.txt SVScript/SC/Ending.txt; do
  out=$("$dev" compile "$s" 2>&1)
  code=$?
  if [ $code -ne 0 ] || [ -n "$out" ]; then fail "$s does not compile (exit $code): $out"; fi
done
# The scenarios (and the announcement two of them take in) and the
# episode file.
for s in Platform Waiting Story02 EndingA EndingB Announce; do
  s=SVScript/SC/$s.txt
  out=$("$dev" scenario "$s" 2>&1) || fail "$s does not compile: $out"
  [ -z "$out" ] || fail "$s: $out"
done
# Every command the scenario compiler has a handler for, in each of its
# four tables, stands in the scenarios (which compile, above).
awk '{ sub(/\r$/, "") } /^@/ { block = $1; sub(/^@/, "", block); print "top " block }
     /^-/ { word = $1; sub(/^-/, "", word); print block " " word }' \
  "$sources"/SVScript/SC/Platform.txt "$sources"/SVScript/SC/Waiting.txt | sort -u > "$tmp/used.txt"
for name in back char sprite delete move depth zoom rotate opaque node color image frame outline window wait effect \
            request reset clear message_back log_title log_border log_text trace operate jump finish qzr far_call \
            disable_control enable_control break_short_skip bgm se se_volume bgm_volume se_stop bgm_stop \
            message text balloon if select action flip; do
  grep -qx "top $name" "$tmp/used.txt" || fail "no scenario uses the command $name"
done
for name in back char sprite delete move depth zoom rotate opaque node color image frame outline window wait \
            wait_action effect request clear; do
  grep -qx "action $name" "$tmp/used.txt" || fail "no action block uses -$name"
done
for name in back char sprite delete move depth zoom rotate opaque node color image frame outline window; do
  grep -qx "flip $name" "$tmp/used.txt" || fail "no flip block uses -$name"
done
# A choice offers its cases on "-case" lines.
grep -qx "select case" "$tmp/used.txt" || fail "no select block has a -case line"
"$dev" episode SVScript/SC/Main.txt > "$tmp/episode.txt" 2>&1 || fail "SVScript/SC/Main.txt: $(cat "$tmp/episode.txt")"
for kind in 'System(order = @InitializePlayData())' 'QZR(' 'ADV_MSG(' 'ADV_QZR(' ' condition ' ' jump ' ' operate ' ' end' ' episode '; do
  grep -qF "$kind" "$tmp/episode.txt" || fail "the episode file has no $kind"
done

# Check.mdx: CP932 text with CR LF, one pair per pack.
head -c 6 Check.mdx | cmp -s - <(printf 'MD5X\r\n') || fail "Check.mdx does not begin with MD5X and CR LF"
lf_only=$(grep -c $'[^\r]$' Check.mdx || true)
[ "$lf_only" = 0 ] || fail "Check.mdx has $lf_only lines without CR LF"
packs=$(find . -name '*.dat' -not -path './UserData/*' | sed 's|^\./||' | sort)
listed=$(grep -c '^"[^"]*\.dat" = "[0-9a-f]\{32\}"' Check.mdx)
[ "$listed" = "$(echo "$packs" | wc -l)" ] || fail "Check.mdx lists $listed packs, the folder holds $(echo "$packs" | wc -l)"
while read -r pack; do
  digest=$(md5sum "$pack" | cut -c1-32)
  grep -qF "\"$pack\" = \"$digest\"" Check.mdx || fail "Check.mdx lacks \"$pack\" = \"$digest\""
done <<< "$packs"

# Pictures: the engine's reading of each packed picture (button faces in
# their normal state only) against ImageMagick's reading of the file. One
# run of the tool reads them all (the k-th into p/k.png).
mkdir -p "$tmp/p"
mapfile -t pngs < <(find "$stage/SVGeneral" "$stage/SVGraphics" -name '*.png' ! -name '*_[fdi].png' | sort)
pairs=()
for k in "${!pngs[@]}"; do pairs+=("${pngs[k]#"$stage"/}" "$tmp/p/$k.png"); done
"$dev" image --keep-alpha "${pairs[@]}" > "$tmp/images.txt" 2> "$tmp/images.err"
# The pictures read: the names of the lines "<image>: W x H, ...".
sed -n 's/^\(.*\): [0-9]* x [0-9]*, has-alpha [01], from the [a-z]* file$/\1/p' "$tmp/images.txt" > "$tmp/read.txt"
n=0
for k in "${!pngs[@]}"; do
  rel=${pngs[k]#"$stage"/}
  if [ ! -s "$tmp/p/$k.png" ] || ! grep -qxF "$rel" "$tmp/read.txt"; then
    fail "$rel does not read from its pack: $(grep -hF "$rel" "$tmp/images.txt" "$tmp/images.err")"; continue
  fi
  diff=$(compare -metric AE "$tmp/p/$k.png" "${pngs[k]}" null: 2>&1)
  [ "$diff" = 0 ] || fail "$rel differs from the packed picture in $diff pixels"
  n=$((n + 1))
done
grep -q "1200 x 900" <("$dev" image SVGraphics/CG/CG02.png "$tmp/p.png") || fail "CG02 is not 1200 x 900"
# The layered picture unfolds into three picture layers, two in a group.
"$dev" psx . SVGraphics/Effect/Window.psx > "$tmp/psx.txt" 2>&1 || fail "Window.psx: $(cat "$tmp/psx.txt")"
[ "$(grep -c $'\t1001\t' "$tmp/psx.txt")" = 3 ] || fail "Window.psx has not three picture layers: $(cat "$tmp/psx.txt")"
[ "$(grep -c $'\t1000\t' "$tmp/psx.txt")" = 1 ] || fail "Window.psx has no group: $(cat "$tmp/psx.txt")"
for must in SVGeneral/BackLog/BorderScene.png SVGeneral/SaveLoad/DataBlank.png; do
  "$dev" image "$must" "$tmp/p.png" > /dev/null || fail "$must is missing"
done

# Sounds: every generated sound decodes from its pack (one run of the tool
# for all, the k-th into s/k.wav; each sound's lines begin with its name).
mkdir -p "$tmp/s"
mapfile -t sounds < <(find "$stage/SVSound" -type f \( -name '*.ogg' -o -name '*.wav' \) | sort)
pairs=()
for k in "${!sounds[@]}"; do pairs+=("${sounds[k]#"$stage"/}" "$tmp/s/$k.wav"); done
"$dev" sound --info "${pairs[@]}" > "$tmp/sounds.txt" 2> "$tmp/sounds.err"
oggs=0; wavs=0
for k in "${!sounds[@]}"; do
  rel=${sounds[k]#"$stage"/}
  if [ ! -s "$tmp/s/$k.wav" ] || ! grep -qxF "$rel" <(sed -n 's/^\(.*\): [0-9]* bytes, [0-9]* ms$/\1/p' "$tmp/sounds.txt") ||
     grep -qF "$rel stopped" "$tmp/sounds.err"; then
    fail "$rel does not decode: $(grep -hF "$rel" "$tmp/sounds.txt" "$tmp/sounds.err")"; continue
  fi
  case $rel in *.ogg) oggs=$((oggs + 1)) ;; *.wav) wavs=$((wavs + 1)) ;; esac
done
[ $oggs -ge 33 ] || fail "only $oggs Ogg sounds decode (two pieces, fifteen tracks, sixteen lines)"
[ $wavs -ge 5 ] || fail "only $wavs WAV effects decode"

# The title's menu: each button sends its order. On fresh files (no save)
# つづきから rests and sends nothing; 終了 asks first (Title.txt: the
# question at 220,200, its Yes at 40,100 in it, 120x32): its Yes sends
# Exit, No sends nothing.
press() { printf '%d move %d %d\n%d down %d %d\n%d up %d %d\n' "$1" "$2" "$3" $(($1 + 100)) "$2" "$3" $(($1 + 150)) "$2" "$3"; }
y=320
for order in NewGame - Gallery Config -; do
  press 600 650 $y > "$tmp/in.txt"
  "$dev" screen SVGeneral/Script/Title.txt TitleMain --input "$tmp/in.txt" --frames 60 > "$tmp/screen.txt" 2>&1
  if [ "$order" = - ]; then
    grep -q "^order " "$tmp/screen.txt" && { fail "the title's button at y $y sent an order:"; cat "$tmp/screen.txt"; }
  else
    grep -qx "order $order" "$tmp/screen.txt" || { fail "the title's button at y $y sent no $order:"; cat "$tmp/screen.txt"; }
  fi
  y=$((y + 50))
done
for answer in "320 Exit" "480 -"; do
  set -- $answer
  { press 600 650 520; press 1200 "$1" 316; } > "$tmp/in.txt"
  "$dev" screen SVGeneral/Script/Title.txt TitleMain --input "$tmp/in.txt" --frames 100 > "$tmp/screen.txt" 2>&1
  if [ "$2" = - ]; then
    grep -q "^order " "$tmp/screen.txt" && { fail "終了's question answered at x $1 sent an order:"; cat "$tmp/screen.txt"; }
  else
    grep -qx "order $2" "$tmp/screen.txt" || { fail "終了's question answered at x $1 sent no $2:"; cat "$tmp/screen.txt"; }
  fi
done

# The game from its title, headless (a copy: the game writes the player's
# files beside it): a new game opens the skippable opening, a click skips
# it, the first episode's heading shows, and the first scenario's messages
# are logged, without a box.
mkdir -p "$tmp/play/game"
cp -r ./SV* System.dat "$tmp/play/game/"
{ printf '9000 move 650 320\n9100 down 650 320\n9150 up 650 320\n'
  for t in 11000 16000 17500 19000 20500; do printf '%d down 400 300\n%d up 400 300\n' $t $((t + 50)); done
} > "$tmp/play/input.txt"
(cd "$tmp/play" && "$dev" play --base game --frames 1300 --redraw-check 30 --input input.txt --log > out.txt 2>&1)
for line in "screen Title 104" "screen Skippable 101" "screen Adventure 100" "log heading"; do
  grep -q "$line" "$tmp/play/out.txt" || fail "the game from its title shows no \"$line\": $(cat "$tmp/play/out.txt")"
done
grep -q "^log message " "$tmp/play/out.txt" || fail "the first scene logged no message: $(cat "$tmp/play/out.txt")"
grep -q "^box " "$tmp/play/out.txt" && fail "the game from its title: $(grep "^box " "$tmp/play/out.txt")"

# System/Data.def: the program's share variables read without a box.
"$dev" share . "$tmp/none" > "$tmp/share.txt" 2> "$tmp/share.err"
grep -q "^result 1" "$tmp/share.txt" || fail "sorvane-dev share: $(cat "$tmp/share.txt")"
grep -q "|" "$tmp/share.err" && fail "System/Data.def: $(cat "$tmp/share.err")"

if [ $failures -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "sample data: tables, scripts, Check.mdx, $n pictures, $oggs + $wavs sounds, the title menu"
