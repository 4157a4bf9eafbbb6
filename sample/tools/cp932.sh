#!/usr/bin/env bash
# Writes a UTF-8 text with LF line ends as the game's text files are kept:
# CP932 with CR LF. For authors editing the sample's files:
#   cp932.sh <in.utf8> <out>
set -euo pipefail
iconv -f UTF-8 -t CP932 "$1" | sed 's/\r$//; s/$/\r/' > "$2.tmp"
mv "$2.tmp" "$2"
