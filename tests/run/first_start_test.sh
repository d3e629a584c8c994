#!/usr/bin/env bash
# ./run vistel2 / ./run percola: the first start, which configures a new
# folder with Ninja and without the tests, says so in one line and shows the
# build's progress as a percentage that only grows; a later start builds
# quietly. A half-made or failed configure is done again on the next start;
# a folder configured with the tests is used as it is. A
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
# cmake -S SRC -B DIR ARGS... | cmake --build DIR -j N --target PROGRAM screen_files
# The build plays Ninja's counter, which starts again when CMake runs again
# inside the build. FAKE_CONFIGURE_FAILS=1: the configure writes a cache and
# fails, as a configure that is missing a package does.
if [ "$1" = --build ]; then
  dir=$2; shift 2
  while [ $# -gt 0 ] && [ "$1" != --target ]; do shift; done
  program=$2
  echo "[1/4] Building CXX object platform/core.cpp.o"
  echo "some compiler chatter"
  echo "[3/4] Building CXX object $program.cpp.o"
  echo "[1/2] Re-running CMake..."
  echo "[2/2] Linking CXX executable $program"
  printf '#!/bin/sh\necho "%s started in $(pwd)${1:+ with $*}"\n' "$program" >"$dir/$program"
  chmod +x "$dir/$program"
  upper=$(echo "$program" | tr a-z A-Z)
  echo screens >"$dir/$upper.MEN"
  echo "$program" >>"$dir/builds"
  exit 0
fi
args=("$@") dir= generator= testing=ON
while [ $# -gt 0 ]; do
  case $1 in
    -B) dir=$2 ;;
    -G) generator=$2 ;;
    -DBUILD_TESTING=*) testing=${1#-DBUILD_TESTING=} ;;
  esac
  shift
done
mkdir -p "$dir"
echo "${args[*]}" >>"$dir/configures"
if [ -z "$generator" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null)
fi
[ -n "$generator" ] || generator="Unix Makefiles"
printf 'CMAKE_GENERATOR:INTERNAL=%s\nBUILD_TESTING:BOOL=%s\n' "$generator" "$testing" >"$dir/CMakeCache.txt"
if [ "${FAKE_CONFIGURE_FAILS:-0}" = 1 ]; then
  echo "CMake Error: Could NOT find SomeLibrary" >&2
  exit 1
fi
case $generator in Ninja) touch "$dir/build.ninja" ;; *) touch "$dir/Makefile" ;; esac
FAKE
chmod +x "$T/bin/cmake"

for program in vistel2 percola; do
  build="$T/build-$program"
  work="$T/work-$program"
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "the first ./run $program failed"
  head -1 "$T/out" | grep -qxF "building $program in $build/ (first start only)" ||
    fail "the first start does not begin with its one line"
  [ "$(sed 1d "$T/out" | sed '$d')" = "[ 25%] Building CXX object platform/core.cpp.o
[ 75%] Building CXX object $program.cpp.o
[100%] Linking CXX executable $program" ] || fail "the progress is not Ninja's count as a percentage that only grows"
  # A new folder: Ninja, without the tests.
  grep -qE -- "-G Ninja .*-DBUILD_TESTING=OFF" "$build/configures" || fail "not configured with Ninja and without the tests: $(cat "$build/configures")"
  tail -1 "$T/out" | grep -qxF "$program started in $work" || fail "the program was not started in $work"
  [ -f "$work/$(echo "$program" | tr a-z A-Z).MEN" ] || fail "the screen file was not put in $work"

  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "the second ./run $program failed"
  [ "$(cat "$T/out")" = "$program started in $work" ] || fail "a later start is not quiet"
  [ "$(wc -l <"$build/builds")" -eq 2 ] || fail "a later start did not bring the build up to date"

  [ "$(wc -l <"$build/configures")" -eq 1 ] || fail "a later start configured again"

  # Half made: a cache without the generator's files is configured again.
  rm "$build/build.ninja"
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "./run $program after a half-made configure failed"
  [ "$(wc -l <"$build/configures")" -eq 2 ] || fail "a folder without build.ninja was not configured again"
  [ -f "$build/build.ninja" ] || fail "the configure again did not make build.ninja"

  # A configure that fails: its message, status 1, and no cache left, so
  # that the next start configures again instead of building.
  rm -rf "$build"
  if FAKE_CONFIGURE_FAILS=1 PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
       bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1; then
    fail "./run $program went on after its configure failed"
  fi
  grep -qF "Could NOT find SomeLibrary" "$T/out" || fail "the configure's message was not shown"
  [ ! -f "$build/CMakeCache.txt" ] || fail "the failed configure left its CMakeCache.txt"
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "./run $program after a failed configure failed"
  [ "$(wc -l <"$build/configures")" -eq 2 ] || fail "the start after a failed configure did not configure"
  tail -1 "$T/out" | grep -qxF "$program started in $work" || fail "the start after a failed configure did not start $program"

  # A folder configured with the tests is the programs' folder as it is.
  rm -rf "$build"
  PATH="$T/bin:$PATH" cmake -S "$SOURCE_DIR" -B "$build" -G "Unix Makefiles" -DBUILD_TESTING=ON
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" >"$T/out" 2>&1 || fail "./run $program in a folder with the tests failed"
  [ "$(wc -l <"$build/configures")" -eq 1 ] || fail "a folder with the tests was configured again"
  tail -1 "$T/out" | grep -qxF "$program started in $work" || fail "$program did not start from a folder with the tests"

  # What follows the program's name is the program's own command line.
  PATH="$T/bin:$PATH" PCPORT_BUILD_DIR="$build" PCPORT_WORKDIR="$work" \
    bash "$SOURCE_DIR/run" "$program" --help "two words" >"$T/out" 2>&1 || fail "./run $program --help failed"
  [ "$(cat "$T/out")" = "$program started in $work with --help two words" ] ||
    fail "./run $program did not pass its arguments on"
done
echo "PASS"
