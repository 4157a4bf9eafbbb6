#!/bin/bash
# Copies the game program and the game beside it (every pack the build puts
# in the program's folder, folders kept) into a folder, for the tests that
# run the program in a folder of their own:
#   copy_game.sh <program> <folder>
set -eu
from=$(dirname "$1")
cp "$1" "$2/Sorvane"
(cd "$from" && find . -name '*.dat' -print) | while read -r pack; do
  mkdir -p "$2/$(dirname "$pack")"
  cp "$from/$pack" "$2/$pack"
done
