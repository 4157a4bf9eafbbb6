#!/usr/bin/env bash
# Builds everything with sanitizers and runs every unit test, then builds
# the engine's libraries again in a Release configuration and runs the unit
# tests and benchmarks once more on them (the optimiser finds faults the
# sanitizer build hides, and the other way round). The test programs are
# compiled once: in the second pass the test build's programs find the
# Release libraries through LD_LIBRARY_PATH, which comes before their
# RUNPATH. The sample game's plays run once: its walkthrough, script scenes,
# scene kinds and end at the box in the first pass (label sanitized_play),
# every other play in the second, on the Release libraries as players run
# the game (label play; see tests/sample/CMakeLists.txt). The benchmarks run
# once each, briefly, in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Let clones in other folders (CI) share the compiler cache. The test
# programs read precompiled headers: ccache keeps such compiles only with
# this sloppiness (it hashes the precompiled header itself, and no source
# uses __DATE__ or __TIME__); without it every test file is compiled anew
# on every run.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros
# The tests' scratch folders lie deep below a folder whose name begins with
# a dot, as they do for a user who clones under ~/.cache or ~/.local: a test
# that puts a socket there (a socket's path holds at most 107 bytes) or that
# takes such a name for path syntax fails here, not only on their machine.
# A fresh folder every run; the last one stays for a look after a failure.
rm -rf build/test/.scratch
SORVANE_TEST_TMP="$PWD/build/test/.scratch/run-$$-"
while [ "${#SORVANE_TEST_TMP}" -lt 130 ]; do SORVANE_TEST_TMP+=x; done
export SORVANE_TEST_TMP
mkdir -p "$SORVANE_TEST_TMP"
cmake --preset test
cmake --build --preset test -j "$jobs"
# While the sanitizer build's tests run, the rest is compiled beside them at
# the lowest priority, on the processor time the tests leave (many of them
# wait on timers, child programs and windows): the libFuzzer preset (clang),
# built by nothing else, of which one target is compiled so that a change
# clang cannot take is seen at once; then the engine's libraries in the
# Release configuration. Its output is kept apart and shown once the tests
# are done.
later=build/built-beside-tests.log
mkdir -p build
(
  set -e
  FUZZ_CHECK_JOBS="$jobs" nice -n 19 bash scripts/fuzz-build-check.sh
  nice -n 19 cmake --preset release-test
  nice -n 19 cmake --build --preset release-test -j "$jobs"
) >"$later" 2>&1 &
beside=$!
trap 'pkill -P "$beside" 2>/dev/null; kill "$beside" 2>/dev/null || true' EXIT
tests=0
ctest --preset test -j "$jobs" || tests=$?
built=0
wait "$beside" || built=$?
trap - EXIT
echo "test.sh: the clang check and the Release libraries, built while the tests ran:"
cat "$later"
[ "$tests" -eq 0 ] || { echo "test.sh: the sanitizer build's tests failed" >&2; exit "$tests"; }
[ "$built" -eq 0 ] || { echo "test.sh: the clang check or the Release libraries failed to build" >&2; exit "$built"; }
bash scripts/release-libs-check.sh build/test build/release-test
ctest --preset release-test -j "$jobs"
