#!/usr/bin/env bash
# release-libs-check.sh <test build> <release build>
# Before the test build's programs run on the Release libraries: both builds
# made the same shared libraries, and a test program that links all of them
# loads every one from the Release build when LD_LIBRARY_PATH names it (so
# the second pass cannot quietly test the sanitizer build twice).
set -euo pipefail
test_build=$(realpath "$1")
release_build=$(realpath "$2")
fail() { echo "release-libs-check: $*" >&2; exit 1; }
[ -d "$test_build/lib" ] || fail "no libraries in $test_build/lib (build the test preset first)"
[ -d "$release_build/lib" ] || fail "no libraries in $release_build/lib (build the release-test preset first)"
want=$(cd "$test_build/lib" && ls libsorvane_*.so | sort)
have=$(cd "$release_build/lib" && ls libsorvane_*.so | sort)
[ "$want" = "$have" ] || fail "the builds made different libraries: $(diff <(echo "$want") <(echo "$have") | grep '^[<>]' | tr '\n' ' ')"
# The game's program links every library of the engine.
probe="$test_build/src/game/Sorvane"
[ -x "$probe" ] || fail "no program $probe"
loaded=$(LD_LIBRARY_PATH="$release_build/lib" ldd "$probe" | awk '$1 ~ /^libsorvane_/ { print $1, $3 }')
[ -n "$loaded" ] || fail "$probe loads none of the engine's libraries"
wrong=$(echo "$loaded" | awk -v dir="$release_build/lib/" 'index($2, dir) != 1')
[ -z "$wrong" ] || fail "with LD_LIBRARY_PATH=$release_build/lib, $probe still loads: $wrong"
echo "release-libs-check: $(echo "$loaded" | wc -l) engine libraries load from $release_build/lib"
