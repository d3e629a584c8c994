#!/bin/bash
# percola's front starts without the libraries of the subcommands: what the
# program loads (the interactive program and --version load the same, the
# front's own) holds none of the heavy ones, while percola-commands, which
# runs every subcommand, still holds them (so the check can see them). The
# front still hands every other command line to percola-commands, and
# `percola sweep` and `percola merge` to percola-sweep, which loads nothing
# the fits, NetCDF or the plots need before it draws, and answers usage
# errors, --help and --keep-runs as percola-commands does.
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
heavy=$(grep -E -o 'lib(ceres|cholmod|spqr|metis|glog|gflags|lapack|blas|plplot|netcdf|hdf5[a-z_]*|curl|cairo)[.-]' <<<"$sweep" |
  sort -u | tr '\n' ' ')
[ -z "$heavy" ] || fail "percola-sweep loads at start the libraries of the fits, NetCDF or the plots: $heavy"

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

# percola-sweep draws sweep.png with the module it opens, byte for byte as
# percola-commands draws it; a sweep that keeps its runs goes on to
# percola-commands.
printf 'times = [60, 120]\nbase = "case.toml"\n[vary.pondDepth]\nvalues = [25, 30]\n[vary.condSat]\nvalues = [2e-6, 3e-6]\n' \
  >"$work/grid.toml"
for sweep in one grid; do
  (cd "$work" && "$SWEEP" sweep $sweep.toml --out "$work/s-$sweep" --quiet) || fail "percola-sweep sweep $sweep.toml failed"
  (cd "$work" && "$COMMANDS" sweep $sweep.toml --out "$work/c-$sweep" --quiet) || fail "percola-commands sweep $sweep.toml failed"
  for f in sweep.csv sweep.png; do
    cmp -s "$work/s-$sweep/$f" "$work/c-$sweep/$f" || fail "$sweep.toml: percola-sweep's $f is not percola-commands'"
  done
done
(cd "$work" && "$PERCOLA" sweep one.toml --out "$work/kept" --keep-runs --quiet) || fail "percola sweep --keep-runs failed"
for f in fields.nc volume.png theta.png summary.json; do
  [ -s "$work/kept/runs/1/$f" ] || fail "percola sweep --keep-runs kept no runs/1/$f"
done
cmp -s "$work/kept/sweep.png" "$work/s-one/sweep.png" || fail "--keep-runs drew another sweep.png"
# Without its module, percola-sweep says so and writes no table.
mkdir "$work/alone"
cp "$SWEEP" "$work/alone/"
out=$(cd "$work" && "$work/alone/$(basename "$SWEEP")" sweep one.toml --out "$work/no-module" --quiet 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "percola-sweep without its module gave status $status, not 1: $out"
grep -q "cannot draw $work/no-module/sweep.png: cannot open $work/alone/percola-sweep-drawing.so" <<<"$out" ||
  fail "percola-sweep without its module did not say so: $out"
[ ! -e "$work/no-module/sweep.csv" ] || fail "percola-sweep without its module wrote sweep.csv"

[ "$failures" -eq 0 ] && echo "percola's front: all checks passed"
exit $((failures != 0))
