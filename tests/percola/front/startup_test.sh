#!/bin/bash
# percola's front starts without the libraries of the subcommands: what the
# program loads (the interactive program and --version load the same, the
# front's own) holds none of the heavy ones, while percola-commands, which
# runs every subcommand, still holds them (so the check can see them). The
# front still hands every other command line to percola-commands, and
# `percola sweep` and `percola merge` to percola-sweep, which loads nothing
# the fits need and answers usage errors and --help as percola-commands does.
# Usage: startup_test.sh PERCOLA PERCOLA_COMMANDS PERCOLA_SWEEP
set -uo pipefail
PERCOLA=$(realpath "$1")
COMMANDS=$(realpath "$2")
SWEEP=$(realpath "$3")
HEAVY='lib(ceres|plplot|netcdf|hdf5|tbb|cholmod|spqr|blas|lapack|metis|glog|curl|tomlplusplus)[.-]'
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The objects the dynamic loader maps before main (what ldd shows).
loaded_before_main() { LD_TRACE_LOADED_OBJECTS=1 "$1" 2>&1; }

front=$(loaded_before_main "$PERCOLA")
[ -n "$front" ] || fail "no loader trace of $PERCOLA"
heavy=$(grep -E -o "$HEAVY" <<<"$front" | sort -u | tr '\n' ' ')
[ -z "$heavy" ] || fail "percola loads at start: $heavy"

commands=$(loaded_before_main "$COMMANDS")
for lib in libplplot libnetcdf libspqr libglog; do
  grep -q -E "$lib[.-]" <<<"$commands" || fail "percola-commands does not load $lib: the check sees nothing"
done

sweep=$(loaded_before_main "$SWEEP")
[ -n "$sweep" ] || fail "no loader trace of $SWEEP"
heavy=$(grep -E -o 'lib(ceres|cholmod|spqr|metis|glog|gflags|lapack|blas)[.-]' <<<"$sweep" | sort -u | tr '\n' ' ')
[ -z "$heavy" ] || fail "percola-sweep loads the fits' libraries: $heavy"

# What --version loads while it runs, dlopen included.
version_libs=$(LD_DEBUG=libs "$PERCOLA" --version 2>&1 >/dev/null | grep -E 'calling init: ' || true)
[ -n "$version_libs" ] || fail "LD_DEBUG=libs showed nothing for percola --version"
heavy=$(grep -E -o "$HEAVY" <<<"$version_libs" | sort -u | tr '\n' ' ')
[ -z "$heavy" ] || fail "percola --version loads: $heavy"

# Same answers as before the split.
[ "$("$PERCOLA" --version)" = "$("$COMMANDS" --version)" ] || fail "--version differs from percola-commands'"
[ "$("$PERCOLA" --help)" = "$("$COMMANDS" --help)" ] || fail "--help differs from percola-commands'"
out=$("$PERCOLA" no-such-command 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "an unknown subcommand gave status $status, not 2"
grep -q 'Subcommands:' <<<"$out" || fail "an unknown subcommand did not show the help: $out"
for args in "sweep --help" "merge --help" "sweep" "sweep --no-such-option x.toml" "merge a b"; do
  # shellcheck disable=SC2086
  want=$("$COMMANDS" $args 2>&1; echo "status $?")
  # shellcheck disable=SC2086
  got=$("$PERCOLA" $args 2>&1; echo "status $?")
  [ "$got" = "$want" ] || fail "percola $args: not as percola-commands answers: $got"
done
work=$(mktemp -d /tmp/percola-front-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$PERCOLA" case --scheme faithful "$work/case.toml" >/dev/null 2>&1 || fail "percola case failed through the front"
[ -s "$work/case.toml" ] || fail "percola case wrote no case file through the front"
printf 'times = [60]\nbase = "case.toml"\n[vary.pondDepth]\nvalues = [25]\n' >"$work/one.toml"
(cd "$work" && "$PERCOLA" sweep one.toml --out "$work/out" --quiet) || fail "percola sweep failed through the front"
[ -s "$work/out/sweep.csv" ] || fail "percola sweep wrote no table through the front"

[ "$failures" -eq 0 ] && echo "percola's front: all checks passed"
exit $((failures != 0))
