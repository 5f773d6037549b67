#!/bin/sh
# The Makefile on a machine without GoogleTest, pretended by disabling the
# search for it: configure leaves the C++ tests out with one notice naming
# libgtest-dev; `make test` then stops before compiling anything with a
# message naming the package; `make run` builds the program alone (not the
# compressed manual page that a whole build makes) and starts it, showing
# one line instead of the build's, and on an empty standard input it ends
# with the end-of-input report. A build that fails shows its log.
# Exits 77 (a skip for CTest) where make is not installed.
set -u
src=${1:?usage: nogtest_test.sh SOURCE-DIR WORK-DIR CXX}
work=$2 cxx=$3
command -v make >/dev/null 2>&1 || { echo "make not found"; exit 77; }
# This runs under ctest, itself perhaps under make: the inner make gets no
# job server of the outer one.
unset MAKEFLAGS MFLAGS MAKELEVEL
rm -rf "$work"
mkdir -p "$work"
# The scratch builds go once the test is over; a failure has shown its log.
trap 'rm -rf "$work"' EXIT
fail() { echo "make_without_gtest: $*"; exit 1; }
flags="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_CXX_COMPILER=$cxx"

if make -C "$src" test BUILD="$work/build" CMAKE_FLAGS="$flags" \
     </dev/null >"$work/test.log" 2>&1; then
  cat "$work/test.log"; fail "make test succeeded without GoogleTest"
fi
[ "$(grep -c 'GoogleTest not found: the C++ tests are left out (install libgtest-dev)' \
      "$work/test.log")" = 1 ] || { cat "$work/test.log"; fail "no configure notice"; }
grep -q 'apt-get install libgtest-dev' "$work/test.log" ||
  { cat "$work/test.log"; fail "make test does not name libgtest-dev"; }
if grep -q 'Building\|Test project' "$work/test.log"; then
  cat "$work/test.log"; fail "make test went on past the missing GoogleTest"
fi

make -C "$src" run BUILD="$work/build" CMAKE_FLAGS="$flags" \
  </dev/null >"$work/run.log" 2>&1
grep -q '^zembrak: attempt to read past end of file$' "$work/run.log" ||
  { cat "$work/run.log"; fail "make run did not start the program"; }
[ -x "$work/build/zembrak" ] || fail "no program built"
[ ! -e "$work/build/zembrak.1.gz" ] || fail "make run built more than the program"
# make -C names the directory it enters: its own lines aside.
grep -v '^make: ' "$work/run.log" >"$work/run.shown"
sed -n 2p "$work/run.shown" | grep -q '^==== Welcome to Zembrak ====$' &&
  head -n 1 "$work/run.shown" | grep -q '^make run: building .*zembrak' ||
  { cat "$work/run.log"; fail "make run shows more than one line before the program"; }
grep -q 'Configuring\|Building\|Linking' "$work/run.log" &&
  { cat "$work/run.log"; fail "make run shows the build"; }

if make -C "$src" run BUILD="$work/broken" \
     CMAKE_FLAGS="-DCMAKE_CXX_COMPILER=/bin/false" </dev/null >"$work/broken.log" 2>&1; then
  cat "$work/broken.log"; fail "make run succeeded with a compiler that fails"
fi
grep -q 'CMAKE_CXX_COMPILER\|/bin/false' "$work/broken.log" &&
  grep -q '^make run: the build failed' "$work/broken.log" ||
  { cat "$work/broken.log"; fail "make run does not show a failed build"; }
echo "make_without_gtest: make test stops, make run builds and starts the program"
