#!/bin/sh
# Runs the program under Valgrind's memcheck on the default dialog, on a
# run of three tubes, one of each material, and on a run whose input ends
# after its first tube is built: any memory error, or any block lost for
# good, fails; so does a complete run that does not end with status 0 and
# both files, or a stopped one that does not end with status 127 and none.
# Exits 77 (a skip for CTest) where Valgrind is not installed.
set -u
program=${1:?usage: memcheck.sh PROGRAM}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
command -v valgrind >/dev/null 2>&1 || { echo "valgrind not found"; exit 77; }

# In the user's temporary directory; a run that cannot make its scratch
# directory fails rather than write elsewhere.
dir=$(mktemp -d "${TMPDIR:-/tmp}/zembrak_memcheck_XXXXXX") ||
  { echo "cannot make a scratch directory in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$dir"' EXIT
status=0

check() {
  name=$1 input=$2 xyz=$3
  mkdir "$dir/$name"
  if ! (cd "$dir/$name" && printf "$input" |
        valgrind --quiet --error-exitcode=99 --leak-check=full \
          --errors-for-leak-kinds=definite,indirect "$program" >/dev/null); then
    echo "memcheck $name: FAILED"
    status=1
  elif [ ! -s "$dir/$name/$xyz" ] || [ ! -s "$dir/$name/$xyz.info" ]; then
    echo "memcheck $name: files missing"
    status=1
  else
    echo "memcheck $name: clean"
  fi
}

# A stopped run gives its blocks back on the way up to main.
stopped() {
  name=$1 input=$2
  mkdir "$dir/$name"
  (cd "$dir/$name" && printf "$input" |
    valgrind --quiet --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect "$program" >/dev/null 2>&1)
  code=$?
  if [ "$code" -ne 127 ] || [ -n "$(ls -A "$dir/$name")" ]; then
    echo "memcheck $name: FAILED (status $code)"
    status=1
  else
    echo "memcheck $name: clean"
  fi
}

check default '\n\n\n\n\n\n' tubes.xyz
# Carbon (5,5) with the defaults, silicon (6,0), boron (3,5) with a typed
# bond length and length.
check three-materials \
  '2\n3\n\n\n\n\n2\n6,0\n\n\n3\n3,5\n2\n1.5\n2\n12\nthree.xyz\n' three.xyz
stopped end-of-input '2\n2\n\n\n\n\n'
exit $status
