#!/bin/bash
# The installed layout: percola in bin, percola-commands and percola-sweep
# (with the module that draws its plot) in libexec/percola, found from bin
# by the front.
# Usage: installed_test.sh BUILD_DIR
set -uo pipefail
BUILD=$(realpath "$1")
command -v cmake >/dev/null || { echo "FAIL: cmake is not installed" >&2; exit 1; }
T=$(mktemp -d /tmp/percola-installed-XXXXXX)
trap 'rm -rf "$T"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cmake --install "$BUILD" --prefix "$T/usr" >"$T/install.log" 2>&1 || { cat "$T/install.log" >&2; fail "cmake --install failed"; }
P=$T/usr/bin/percola
[ -x "$P" ] || fail "no bin/percola"
[ ! -e "$T/usr/bin/percola-commands" ] || fail "percola-commands installed in bin"
[ "$("$P" --version)" = "$("$BUILD/percola" --version)" ] || fail "the installed percola --version differs"
mkdir "$T/w"
cd "$T/w" || fail "no work folder"
"$P" case --scheme faithful case.toml >/dev/null 2>&1 || fail "the installed percola case failed"
printf 'times = [60]\nbase = "case.toml"\n[vary.pondDepth]\nvalues = [25]\n' >one.toml
"$P" sweep one.toml --out "$T/w/out" --quiet || fail "the installed percola sweep failed"
[ -s "$T/w/out/sweep.csv" ] || fail "the installed percola sweep wrote no table"
[ -s "$T/w/out/sweep.png" ] || fail "the installed percola sweep drew no sweep.png (its module in libexec/percola)"
"$P" sweep one.toml --out "$T/w/kept" --keep-runs --quiet || fail "the installed percola sweep --keep-runs failed"
[ -s "$T/w/kept/runs/1/fields.nc" ] || fail "the installed percola sweep --keep-runs kept no fields.nc"
echo "the installed percola finds its subcommands"
