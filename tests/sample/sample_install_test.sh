#!/usr/bin/env bash
# The game folder the install makes:
#   sample_install_test.sh <cmake> <build folder> <sorvane-dev> <scratch folder>
# `cmake --install` into an empty folder leaves exactly the three programs
# (executable), Check.mdx and the packs Check.mdx lists, each with the digest
# md5sum gives; nothing of the build (objects, libraries, stage, CMake files)
# comes along. The game's tables then load from that folder alone.
set -uo pipefail
cmake=$1; build=$(realpath "$2"); dev=$(realpath "$3"); scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
scratch=$(realpath "$scratch")
game="$scratch/game"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cmake" --install "$build" --prefix "$game" > "$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
cd "$game" || exit 1

[ -f Check.mdx ] || { echo "FAIL: no Check.mdx in the installed folder"; exit 1; }
# The packs of the list: '"<name>" = "<digest>"' lines after [CheckCode].
tr -d '\r' < Check.mdx | sed -n 's/^"\([^"]*\)" = "\([0-9a-f]*\)"$/\2  \1/p' > "$scratch/list.md5"
packs=$(wc -l < "$scratch/list.md5")
[ "$packs" -ge 10 ] || fail "Check.mdx lists $packs packs"
grep -qv '\.dat$' <(cut -c35- "$scratch/list.md5") && fail "Check.mdx lists files that are no packs"

# Exactly the programs, the list and its packs.
{ printf '%s\n' Check.mdx Hashwick Prefloom Sorvane; cut -c35- "$scratch/list.md5"; } | sort > "$scratch/want.txt"
find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort > "$scratch/got.txt"
if ! diff -u "$scratch/want.txt" "$scratch/got.txt"; then
  fail "the installed folder holds other files than the programs, Check.mdx and the packs (- missing, + extra)"
fi
# Folders only where packs lie.
for folder in $(find . -mindepth 1 -type d -printf '%P\n'); do
  grep -q "^$folder/" "$scratch/want.txt" || fail "the folder $folder holds no pack"
done
for program in Sorvane Hashwick Prefloom; do
  [ -x "$program" ] || fail "$program is not executable"
done
md5sum --quiet -c "$scratch/list.md5" || fail "a pack differs from its digest in Check.mdx"

# The game's tables load from the installed folder.
if ! "$dev" tables > "$scratch/tables.txt" 2>&1; then
  fail "the tables do not load from the installed folder:"
  cat "$scratch/tables.txt"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
rm -rf "$scratch"
echo "the installed game folder holds the three programs, Check.mdx and $packs packs"
