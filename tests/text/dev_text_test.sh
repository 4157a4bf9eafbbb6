#!/usr/bin/env bash
# sorvane-dev text as a person runs it: samples of both decors (horizontal,
# vertical, ruby, effects, the backlog's page) against golden picture
# hashes, relative and absolute output paths, and failures in words.
set -euo pipefail
dev=$(realpath "$1"); sample=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
total=0
check() {  # name expected-md5 args...
  local name="$1" want="$2"; shift 2
  total=$((total + 1))
  local got
  got=$("$dev" text "$@" | tail -n 1)
  if [ "$got" != "md5 $want" ]; then
    echo "$name: $got, expected md5 $want"; fails=$((fails + 1))
  fi
}
cd "$tmp"
check horizontal aaf2b85c3b80570bcd6f741e20ea0dae 'こんにちは、<B>世界</B>。' h1.png --at 300
check ruby 8aa3d3e86c844fa63bc4826b03ccf016 '漢字(かんじ)を(ひらがな/よみがな)読む' "$tmp/h2.png"
check vertical 512d79f06d49d90897fd4ee3040cd156 '縦書き、漢字(かんじ)です。<BR>二行目' h3.png --vertical --width 200
check effects 0aa5c08720f71f79a5924c7af90a4a99 \
  '<FONT effect="Spit" speed=400>ぱっと</FONT><FONT effect="Rise" speed=400>上る</FONT>' h4.png --at 250 --quality 2
check style 784f87c477e4ec045d3ed66a23f5e631 'ドカン!' h5.png --game "$sample" --style Shout --at 230
check static cfa49aa8e90f05817165805c470c1642 \
  '<RUBY text="ばっくろぐ">履歴</RUBY>のページ、折り返しのある長い文章です。' h6.png --decor static --width 200 \
  --game "$sample" --style Backlog
check static-plain 9b45ec867c18a58511cb5cb703713ddd '(ひらがな/よみがな)と<IMG src="x.png">' h7.png \
  --decor static --game "$sample" --style Backlog
# The dynamic decor: typing, ruby, effects (the same pictures as the typing
# decor's where both show the same), vertical, and W stops released by --next.
check dynamic b4f684a286fde8138aa5c6f53c5767b2 'メッセージが<B>一文字ずつ</B>現れる。' d1.png --decor dynamic --at 450
check dynamic-ruby 8aa3d3e86c844fa63bc4826b03ccf016 '漢字(かんじ)を(ひらがな/よみがな)読む' d2.png --decor dynamic
check dynamic-effects 0aa5c08720f71f79a5924c7af90a4a99 \
  '<FONT effect="Spit" speed=400>ぱっと</FONT><FONT effect="Rise" speed=400>上る</FONT>' d3.png --decor dynamic \
  --at 250 --quality 2
check dynamic-vertical fb32acb7d2f1aedfc08fa98ed08d3de6 '縦書き、漢字(かんじ)です。<BR>二行目' d5.png --decor dynamic \
  --vertical --width 200
check dynamic-next 7caedacff749eba46221f259a651da6f '待って<W>続き<W>終わり' d4.png --decor dynamic \
  --next 800,2000 --at 2150
# Stopped at the second W: "待って続き" shown, the rest held back.
check dynamic-stop f8f291ad4f4bf62a81d8a50034c10a2d '待って<W>続き<W>終わり' d6.png --decor dynamic --next 800
out=$("$dev" text '待って<W>続き' d7.png --decor dynamic --dump 2>&1)
total=$((total + 1))
for want in 'stopped at a <W> at 304 ms' 'stop 0' 'segment end' 'state 3'; do
  case "$out" in *"$want"*) ;; *) echo "dynamic dump lacks: $want"; fails=$((fails + 1)) ;; esac
done
[ -s h1.png ] && [ -s h2.png ] || { echo "pictures not written"; fails=$((fails + 1)); }

# --dump lists the elements, the ruby child and the end point.
out=$("$dev" text '漢字(かんじ)' d.png --dump)
total=$((total + 1))
for want in 'char "漢" box (0, 0)-(' 'ruby "かんじ" child RUBY0000' 'ruby RUBY0000 at ' 'end point ('; do
  case "$out" in *"$want"*) ;; *) echo "dump lacks: $want"; fails=$((fails + 1)) ;; esac
done

# Failures say what failed.
expect_fail() {  # name code pattern args...
  local name="$1" code="$2" pattern="$3"; shift 3
  total=$((total + 1))
  local rc=0 err
  err=$("$dev" text "$@" 2>&1 >/dev/null) || rc=$?
  if [ "$rc" != "$code" ] || [[ "$err" != *"$pattern"* ]]; then
    echo "$name: exit $rc, '$err'"; fails=$((fails + 1))
  fi
}
expect_fail markup 1 "Code: KX05-1.0-20109-787" '<W>' x.png
expect_fail option 2 "unknown option '--colour'" 'a' x.png --colour red
expect_fail game 1 "the game folder $tmp/none does not exist" 'a' x.png --game none
expect_fail write 1 "cannot write $tmp/no/such/x.png" 'a' no/such/x.png
expect_fail static 1 "draws bitmap fonts only" 'a' x.png --decor static
expect_fail static-vertical 2 "apply to the text decor only" 'a' x.png --decor static --vertical
expect_fail style 1 "no style 'Nope'" 'a' x.png --style Nope
expect_fail next-decor 2 "--next applies to the dynamic decor only" 'a' x.png --next 5
expect_fail next-list 2 "--next wants milliseconds" 'a' x.png --decor dynamic --next 5,x

echo "sorvane-dev text: $(( total - fails )) checks passed, $fails failed"
[ "$fails" = 0 ]
