#!/usr/bin/env bash
# ./run vistel2 / ./run percola: the first start, which builds, says so in
# one line and shows the build's progress; a later start builds quietly. A
# stand-in cmake on PATH plays the build (progress lines, the program and
# its screen file), so that the test does not build the project again.
# Needs SOURCE_DIR; CTest sets it.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source folder}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; echo "---- output:"; cat "$T/out" 2>/dev/null || true; exit 1; }

mkdir -p "$T/bin"
cat >"$T/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
# cmake -S SRC -B DIR ... | cmake --build DIR -j N --target PROGRAM screen_files
if [ "$1" = --build ]; then
  dir=$2; shift 2
  while [ $# -gt 0 ] && [ "$1" != --target ]; do shift; done
  program=$2
  echo "[ 10%] Building CXX object platform/core.cpp.o"
  echo "some compiler chatter"
  echo "[ 55%] Building CXX object $program.cpp.o"
  echo "[100%] Built target $program"
  printf '#!/bin/sh\necho "%s started in $(pwd)${1:+ with $*}"\n' "$program" >"$dir/$program"
  chmod +x "$dir/$program"
  upper=$(echo "$program" | tr a-z A-Z)
  echo screens >"$dir/$upper.MEN"
  echo "$program" >>"$dir/builds"
  exit 0
fi
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2" && touch "$2/CMakeCache.txt"; fi
  shift
done
FAKE
chmod +x "$T/bin/cmake"

for program in vistel2 percola; do
  build="$T/build-$program"
  work="$T/work-$program"
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "the first ./run $program failed"
  head -1 "$T/out" | grep -qxF "building $program in $build/ (first start only)" ||
    fail "the first start does not begin with its one line"
  grep -qxF "[ 10%] Building CXX object platform/core.cpp.o" "$T/out" || fail "no progress shown"
  grep -qxF "[100%] Built target $program" "$T/out" || fail "no end of the build shown"
  if grep -qF "compiler chatter" "$T/out"; then fail "more than the progress shown"; fi
  tail -1 "$T/out" | grep -qxF "$program started in $work" || fail "the program was not started in $work"
  [ -f "$work/$(echo "$program" | tr a-z A-Z).MEN" ] || fail "the screen file was not put in $work"

  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "the second ./run $program failed"
  [ "$(cat "$T/out")" = "$program started in $work" ] || fail "a later start is not quiet"
  [ "$(wc -l <"$build/builds")" -eq 2 ] || fail "a later start did not bring the build up to date"

  # What follows the program's name is the program's own command line.
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" --help "two words" >"$T/out" 2>&1 || fail "./run $program --help failed"
  [ "$(cat "$T/out")" = "$program started in $work with --help two words" ] ||
    fail "./run $program did not pass its arguments on"
done
echo "PASS"
