#!/usr/bin/env bash
# ./run test and test-fast as seen from outside: every stage runs whatever
# the one before it did, the summary names each stage's result and the
# status is 1 when one failed; a folder configured without the tests is
# configured again with them; ctest never takes "no tests" for a pass; as
# anyone but root the tests labelled root are left out and counted in the
# last lines; the missing-packages message is an apt-get line without sudo.
# Stand-ins for cmake, ctest, dpkg-query and id on PATH play the tools, and
# the script runs from a copy, so that nothing is built or installed.
# Needs SOURCE_DIR; CTest sets it.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source folder}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; echo "---- output:"; cat "$T/out" 2>/dev/null || true; exit 1; }

mkdir -p "$T/bin" "$T/src"
cp "$SOURCE_DIR/run" "$T/src/run"
LOG="$T/calls"
cat >"$T/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
# FAKE_BUILD_FAILS: the build folder whose build fails.
if [ "$1" = --build ]; then
  echo "build $2" >>"$FAKE_LOG"
  [ "$(basename "$2")" != "${FAKE_BUILD_FAILS:-}" ] || { echo "ninja: build stopped: subcommand failed."; exit 1; }
  exit 0
fi
dir= testing=ON
for a in "$@"; do
  case $a in -DBUILD_TESTING=*) testing=${a#-DBUILD_TESTING=} ;; esac
done
while [ $# -gt 0 ]; do [ "$1" = -B ] && dir=$2; shift; done
echo "configure $(basename "$dir") BUILD_TESTING=$testing" >>"$FAKE_LOG"
mkdir -p "$dir"
printf 'CMAKE_GENERATOR:INTERNAL=Ninja\nBUILD_TESTING:BOOL=%s\n' "$testing" >"$dir/CMakeCache.txt"
touch "$dir/build.ninja" "$dir/CTestTestfile.cmake"
FAKE
cat >"$T/bin/ctest" <<'FAKE'
#!/usr/bin/env bash
# FAKE_TESTS_FAIL: the build folder whose tests fail. -N -L root: two tests.
here=$(basename "$(pwd)")
if [ "$1" = -N ]; then echo "Total Tests: 2"; exit 0; fi
echo "ctest $here $*" >>"$FAKE_LOG"
[ "$here" != "${FAKE_TESTS_FAIL:-}" ] || { echo "The following tests FAILED"; exit 8; }
exit 0
FAKE
cat >"$T/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
# Every package installed but FAKE_MISSING.
for a in "$@"; do last=$a; done
[ "$last" != "${FAKE_MISSING:-}" ] || exit 1
printf 'ii '
FAKE
cat >"$T/bin/id" <<'FAKE'
#!/usr/bin/env bash
echo "${FAKE_UID:-1000}"
FAKE
chmod +x "$T/bin/"*
run() {  # run <args...>: ./run from the copy, its output in $T/out, status in $status
  : >"$LOG"
  status=0
  PATH="$T/bin:$PATH" FAKE_LOG="$LOG" bash "$T/src/run" "$@" >"$T/out" 2>&1 || status=$?
}
called() { grep -qxF -- "$1" "$LOG"; }

# As the programs' first start leaves it: build/ without the tests.
mkdir -p "$T/src/build"
printf 'CMAKE_GENERATOR:INTERNAL=Ninja\nBUILD_TESTING:BOOL=OFF\n' >"$T/src/build/CMakeCache.txt"
touch "$T/src/build/build.ninja"

# The normal build fails: its tests are not run, the sanitizer and fuzz
# stages still are, and the sanitizer tests fail too.
FAKE_BUILD_FAILS=build FAKE_TESTS_FAIL=build-asan run test
[ "$status" -eq 1 ] || fail "./run test with failed stages exited $status, not 1"
called "configure build BUILD_TESTING=ON" || fail "build/ without the tests was not configured with them"
called "build build-asan" || fail "the sanitizer build did not run after the normal build failed"
called "build build-fuzz" || fail "the fuzzing harnesses were not built after a failure"
if grep -q "^ctest build " "$LOG"; then fail "the tests of a build that failed were run"; fi
grep -q "^ctest build-fuzz " "$LOG" || fail "the fuzz replay did not run after a failure"
grep -qF "FAILED   the normal build" "$T/out" || fail "the summary does not name the failed build"
grep -qF "NOT RUN  the normal tests (its build failed)" "$T/out" || fail "the summary does not name the tests not run"
grep -qF "passed   the sanitizer build" "$T/out" || fail "the summary does not name the sanitizer build"
grep -qF "FAILED   the sanitizer tests" "$T/out" || fail "the summary does not name the failed sanitizer tests"
grep -qF "passed   the fuzz replay" "$T/out" || fail "the summary does not name the fuzz replay"
tail -1 "$T/out" | grep -qxF "./run test: FAILED" || fail "the last line does not say the tests failed"

# Everything passes, as anyone but root: no "no tests" pass, the root tests
# left out and counted.
run test
[ "$status" -eq 0 ] || fail "./run test with every stage passed exited $status"
for dir in build build-asan build-fuzz; do
  line=$(grep "^ctest $dir " "$LOG") || fail "no tests run in $dir"
  [[ $line == *"--no-tests=error"* ]] || fail "ctest in $dir takes no tests for a pass: $line"
  # The sanitizer build leaves out the heavy tests as well, the normal build
  # the package's install test (./run test-package runs it).
  want='-LE ^(root)$'
  [ "$dir" = build-asan ] && want='-LE ^(slow|root)$'
  [ "$dir" = build ] && want='-LE ^(package|root)$'
  [[ $line == *"$want"* ]] || fail "ctest in $dir did not leave out the tests labelled root: $line"
done
tail -2 "$T/out" | grep -qxF "4 tests need root and were not run (2 in build/, 2 in build-asan/); they are labelled root: run ./run test as root for them" ||
  fail "the last lines do not count the tests that need root"
tail -1 "$T/out" | grep -qxF "./run test: passed" || fail "the last line does not say the tests passed"

# As root, every test.
FAKE_UID=0 run test
[ "$status" -eq 0 ] || fail "./run test as root exited $status"
if grep -q "root" <(grep "^ctest " "$LOG"); then fail "as root, tests were left out: $(grep '^ctest ' "$LOG")"; fi
grep "^ctest build " "$LOG" | grep -qF -- "-LE ^(package)$" || fail "as root, ./run test ran the package's install test: $(cat "$LOG")"
if grep -qF "need root" "$T/out"; then fail "as root, tests said to be left out"; fi

# test-fast: without the slow tests.
run test-fast
[ "$status" -eq 0 ] || fail "./run test-fast exited $status"
grep "^ctest build " "$LOG" | grep -qF -- "-LE ^(slow|root)$" || fail "test-fast did not leave out the slow tests: $(cat "$LOG")"
FAKE_TESTS_FAIL=build run test-fast
[ "$status" -eq 1 ] || fail "./run test-fast with failed tests exited $status, not 1"

# A package missing, not root: the apt-get line, no sudo, status 1, nothing built.
FAKE_MISSING=libgtest-dev run test
[ "$status" -eq 1 ] || fail "./run test with a package missing exited $status, not 1"
grep -qxF "  apt-get install libgtest-dev" "$T/out" || fail "no apt-get install line for the missing package"
if grep -qi sudo "$T/out"; then fail "the message assumes sudo"; fi
[ ! -s "$LOG" ] || fail "something ran although a package is missing: $(cat "$LOG")"
echo "PASS"
