#!/usr/bin/env bash
# The README names the same Debian packages as ./run: the programs' list
# (after "the programs' packages:") and the test list (after "the test
# packages:"), each up to the end of its sentence, as the same sets.
# Needs SOURCE_DIR; CTest sets it.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source folder}"
fail() { echo "FAIL: $*"; exit 1; }

# run_list NAME: the words of ./run's NAME=( ... ), one a line, sorted.
run_list() {
  sed -n "/^$1=(/,/)/p" "$SOURCE_DIR/run" | sed "s/^$1=(//; s/).*//; s/#.*//" |
    tr -s ' \t' '\n' | sed '/^$/d' | sort
}
# readme_list PHRASE: the packages the README names after PHRASE, to the
# first full stop that ends a sentence.
readme_list() {
  tr '\n' ' ' <"$SOURCE_DIR/README.md" | tr -s ' ' |
    awk -v p="$1" '{ i = index($0, p); if (!i) exit; s = substr($0, i + length(p));
                     j = match(s, /\. /); print substr(s, 1, j - 1) }' |
    sed 's/, and /, /; s/ and /, /' | tr ',' '\n' | sed 's/^ *//; s/ *$//' | sed '/^$/d' | sort
}

for pair in "PROGRAM_PACKAGES:the programs' packages:" "TEST_PACKAGES:the test packages:"; do
  name=${pair%%:*} phrase=${pair#*:}
  from_run=$(run_list "$name")
  from_readme=$(readme_list "$phrase")
  [ -n "$from_run" ] || fail "./run has no $name"
  [ -n "$from_readme" ] || fail "README.md has no list after \"$phrase\""
  if [ "$from_run" != "$from_readme" ]; then
    echo "only in ./run's $name:"; comm -23 <(echo "$from_run") <(echo "$from_readme")
    echo "only in the README after \"$phrase\":"; comm -13 <(echo "$from_run") <(echo "$from_readme")
    fail "README.md and ./run name different packages for $name"
  fi
  echo "$name: $(echo "$from_run" | wc -l) packages, the same in README.md"
done
echo "PASS"
