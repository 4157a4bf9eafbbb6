#!/usr/bin/env bash
# Compiles one libFuzzer target with clang through the "fuzz" preset, so
# that a change the clang build cannot take (no other step builds that
# preset) is seen at once rather than when someone next fuzzes.
#
# The preset is configured into a build folder of the check's own
# (build/fuzz-check, so that build/fuzz stays as the preset makes it, for
# fuzzing), with what makes it cheap to compile: no optimisation and no
# debug information (the check compiles and links, it does not fuzz: what
# clang refuses, it refuses at any level), and the libraries compiled in
# groups of files (SORVANE_UNITY, as in the test presets). Only the one
# target is built: FUZZ_CHECK_TARGET, by default fuzz_compiler (the script
# compiler with the libraries below it: platform, core, graphics, sound,
# script values and the script machine), with FUZZ_CHECK_JOBS jobs (default:
# every processor). The check then confirms that the target's objects are
# built so that undefined behaviour stops a run (the fuzzer keeps only the
# inputs of runs that stop).
set -euo pipefail
cd "$(dirname "$0")/.."
target="${FUZZ_CHECK_TARGET:-fuzz_compiler}"
jobs="${FUZZ_CHECK_JOBS:-$(nproc)}"
build=build/fuzz-check
# Clones in other folders (CI) share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

fail() {
  echo "fuzz-build-check: FAILED: $*" >&2
  exit 1
}

command -v clang++ >/dev/null || fail "clang++ is not installed (the fuzz preset builds with clang)"
echo "fuzz-build-check: configuring the fuzz preset (clang) into $build"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --preset fuzz -B "$build" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -DNDEBUG" \
  -DSORVANE_UNITY=ON >"$log" 2>&1 || { cat "$log" >&2; fail "cmake --preset fuzz"; }
echo "fuzz-build-check: building $target with $jobs jobs"
start=$(date +%s)
cmake --build "$build" --target "$target" -j "$jobs" || fail "building $target"
echo "fuzz-build-check: $target built in $(( $(date +%s) - start )) s"

# Undefined behaviour must end the run in every object the target links.
ninja -C "$build" -t commands "$target" >"$log" || fail "listing the commands of $target"
compiles=$(grep -c -- ' -c ' "$log" || true)
recovering=$(grep -- ' -c ' "$log" | grep -vc -- '-fno-sanitize-recover=undefined' || true)
[ "$compiles" -gt 0 ] || fail "no compile command found for $target"
[ "$recovering" -eq 0 ] || fail "$recovering of $compiles compile commands of $target let undefined behaviour go on"
binary=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
[ -n "$binary" ] || fail "no program $target in $build"
echo "fuzz-build-check: ok: $binary ($compiles objects, each stopping on undefined behaviour)"
