#!/usr/bin/env bash
# The three programs and their screen files build without the test tools:
# a fresh configure with BUILD_TESTING=OFF, GoogleTest and Google Benchmark
# switched off and libvterm hidden from pkg-config, then a build of only
# vistel2, percola, mentool and the screen files. Nothing outside tests/ and
# bench/ may include, find or link gtest, vterm or benchmark.
# Needs SOURCE_DIR (CTest sets it); JOBS sets the build's parallelism.
set -euo pipefail
: "${SOURCE_DIR:?SOURCE_DIR must name the source folder}"
JOBS=${JOBS:-4}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v cmake >/dev/null || fail "cmake is not installed"
command -v pkg-config >/dev/null || fail "pkg-config is not installed"

# No program source includes a test library's header.
if hits=$(grep -rlE '#\s*include\s*[<"](gtest|gmock|vterm|benchmark)[/.]' \
            "$SOURCE_DIR"/{platform,screenfile,designer,percola,tools,screens} 2>/dev/null); then
  fail "program sources include a test library's header:"$'\n'"$hits"
fi

# pkg-config sees every installed package but libvterm.
mkdir "$T/pc"
IFS=: read -r -a pc_dirs <<<"$(pkg-config --variable pc_path pkg-config)"
for dir in "${pc_dirs[@]}"; do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name=$(basename "$pc")
    [ "$name" = vterm.pc ] || [ -e "$T/pc/$name" ] || ln -s "$pc" "$T/pc/$name"
  done
done
[ -e "$T/pc/plplot.pc" ] || fail "pkg-config finds no plplot in: ${pc_dirs[*]}"
export PKG_CONFIG_LIBDIR="$T/pc" PKG_CONFIG_PATH=

cmake -S "$SOURCE_DIR" -B "$T/b" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$T/configure.log" 2>&1 || { cat "$T/configure.log"; fail "configure failed"; }

# The configure looked for none of them.
if grep -vE '^(//|#|CMAKE_DISABLE_FIND_PACKAGE_)' "$T/b/CMakeCache.txt" |
     grep -iE 'gtest|gmock|vterm|benchmark' >"$T/found"; then
  cat "$T/found"; fail "the configure looked for a test library"
fi

cmake --build "$T/b" -j "$JOBS" --target vistel2 percola mentool screen_files \
  >"$T/build.log" 2>&1 || { tail -50 "$T/build.log"; fail "the build failed"; }

# No target links or includes a test library.
if hits=$(grep -rlE 'gtest|gmock|vterm|benchmark' "$T/b" --include=link.txt --include=flags.make); then
  fail "targets use a test library:"$'\n'"$hits"
fi

for program in vistel2 percola mentool; do
  [ -x "$T/b/$program" ] || fail "$program was not built"
  out=$("$T/b/$program" --version 2>&1) || fail "$program --version failed: $out"
  echo "$program --version: $out"
done
for screens in VISTEL2.MEN PERCOLA.MEN; do
  [ -s "$T/b/$screens" ] || fail "$screens was not compiled"
done
echo "the programs build without GoogleTest, libvterm and Google Benchmark"
