#!/usr/bin/env bash
# cmake --install into a fresh prefix: the programs, their screen files, a
# man page for each program (rendered by man without a warning, showing the
# project's version) and the screen-file format.
# Needs CMAKE_COMMAND, BUILD_DIR and PROJECT_VERSION; CTest sets them.
set -euo pipefail
: "${CMAKE_COMMAND:?}" "${BUILD_DIR:?}" "${PROJECT_VERSION:?}"
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian packages groff-base, man-db)"; exit 1; }
done
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$CMAKE_COMMAND" --install "$BUILD_DIR" --prefix "$PREFIX" >"$PREFIX/install.log" 2>&1 ||
  { cat "$PREFIX/install.log"; fail "cmake --install failed"; }

for f in bin/vistel2 bin/percola bin/mentool share/pcport/VISTEL2.MEN share/pcport/PERCOLA.MEN \
         share/doc/pcport/FORMAT.md; do
  [ -f "$PREFIX/$f" ] || fail "$f was not installed"
done
cmp -s "$(dirname "$0")/../../screens/FORMAT.md" "$PREFIX/share/doc/pcport/FORMAT.md" ||
  fail "share/doc/pcport/FORMAT.md is not screens/FORMAT.md"

for page in vistel2 percola mentool; do
  file="$PREFIX/share/man/man1/$page.1"
  [ -f "$file" ] || fail "the man page $page.1 was not installed in share/man/man1"
  warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1) || fail "groff cannot format $page.1"
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  found=$(MANPATH="$PREFIX/share/man" man -w "$page") || fail "man does not find $page"
  [ "$found" = "$file" ] || fail "man finds $found, not $file"
  text=$(MANPATH="$PREFIX/share/man" MANWIDTH=80 man -P cat "$page" 2>/dev/null)
  grep -qF "pcport $PROJECT_VERSION" <<<"$text" || fail "$page.1 does not show the version $PROJECT_VERSION"
  grep -qF "SYNOPSIS" <<<"$text" || fail "$page.1 has no SYNOPSIS"
  grep -qF "EXIT STATUS" <<<"$text" || fail "$page.1 says nothing of the exit status"
  # Every command the program's --help lists has its line in the synopsis.
  synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<<"$text")
  commands=$("$PREFIX/bin/$page" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
  for command in $commands; do
    grep -qE "^ +$page +$command( |\$)" <<<"$synopsis" || fail "$page.1 has no synopsis line for '$page $command'"
  done
done
echo "PASS"
