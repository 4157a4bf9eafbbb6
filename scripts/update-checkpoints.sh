#!/usr/bin/env bash
# Rewrites the committed picture hashes of the sample walkthroughs'
# named checkpoints (tests/sample/checkpoints/*.txt) from a fresh run, on
# purpose: after a change that is meant to alter what the game draws.
# Look at the frames (the walkthrough prints where the pictures of changed
# checkpoints went on the run before) and commit the files with the change.
#   scripts/update-checkpoints.sh [ctest -R pattern, default ^sample_walkthrough]
# The same by hand: SORVANE_UPDATE_CHECKPOINTS=1 ctest --preset test -R ^sample_walkthrough
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake --preset test > /dev/null
cmake --build --preset test -j "$(nproc)" --target sorvane-dev Sorvane sample_game
SORVANE_UPDATE_CHECKPOINTS=1 ctest --preset test -R "${1:-^sample_walkthrough}" --output-on-failure
git status --short tests/sample/checkpoints
