#!/bin/sh
# Makes the Debian package from a configured and built tree with cpack, in a
# scratch directory, and checks it: its file name, its control fields, that it
# holds the program, the compressed manual page and the copyright file with
# the MIT licence and nothing of the library, and that the unpacked program
# writes on the default dialog the same two files as the program of the
# build. Exits 77 (a skip for CTest) where dpkg-deb is not installed or the
# tree has no package rules.
set -u
cpack=${1:?usage: deb_test.sh CPACK BUILD-DIR PROGRAM VERSION}
build=$2 program=$3 version=$4
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not found"; exit 77; }
[ -f "$build/CPackConfig.cmake" ] ||
  { echo "no package rules in $build (gzip missing?)"; exit 77; }

# In the user's temporary directory; a run that cannot make its scratch
# directory fails rather than write elsewhere.
dir=$(mktemp -d "${TMPDIR:-/tmp}/zembrak_deb_XXXXXX") ||
  { echo "cannot make a scratch directory in ${TMPDIR:-/tmp}"; exit 1; }
trap 'rm -rf "$dir"' EXIT
fail() { echo "deb_package: $*"; exit 1; }

# cpack's archiver cannot name a file outside ASCII in the C locale (a
# login without LANG), so it runs in C.UTF-8, as `make deb` runs it; the
# package is made in a directory whose name shows that.
pkg=$dir/pkg-é
LC_ALL=C.UTF-8 "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$pkg" \
  >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log"; fail "cpack failed"; }
if command -v dpkg >/dev/null 2>&1; then
  arch=$(dpkg --print-architecture)
else
  arch=$(dpkg-deb -f "$pkg"/*.deb Architecture)
fi
deb=$pkg/zembrak_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$pkg"; fail "no zembrak_${version}_${arch}.deb"; }

info=$(dpkg-deb -I "$deb") || fail "dpkg-deb -I failed"
for field in "Package: zembrak" "Version: $version" "Architecture: $arch" \
             "Maintainer: .*<.*@.*>" "Description: .*[a-z]"; do
  echo "$info" | grep -q "^ $field\$" || { echo "$info"; fail "no '$field'"; }
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}') || fail "dpkg-deb -c failed"
for f in ./usr/bin/zembrak ./usr/share/man/man1/zembrak.1.gz \
         ./usr/share/doc/zembrak/copyright; do
  echo "$contents" | grep -qx "$f" || { echo "$contents"; fail "no $f"; }
done
if echo "$contents" | grep -E '\.a$|/include/|/cmake/|zembrak\.1$'; then
  fail "the library, its headers or an uncompressed page are packaged"
fi

dpkg-deb -x "$deb" "$dir/root" || fail "dpkg-deb -x failed"
gzip -dc "$dir/root/usr/share/man/man1/zembrak.1.gz" | grep -q '^\.TH ZEMBRAK' ||
  fail "the packaged manual page does not decompress to the page"
copyright=$dir/root/usr/share/doc/zembrak/copyright
grep -q '^License: Expat$' "$copyright" &&
  grep -q '^ Permission is hereby granted, free of charge' "$copyright" ||
  { cat "$copyright"; fail "the copyright file does not give the MIT licence"; }
for who in packaged built; do
  mkdir "$dir/$who"
done
(cd "$dir/packaged" && printf '\n\n\n\n\n\n' | "$dir/root/usr/bin/zembrak" >stdout) ||
  fail "the packaged program did not end with status 0"
(cd "$dir/built" && printf '\n\n\n\n\n\n' | "$program" >stdout) ||
  fail "the built program did not end with status 0"
for f in stdout tubes.xyz tubes.xyz.info; do
  cmp "$dir/built/$f" "$dir/packaged/$f" || fail "$f differs from the build's"
done
head -c 5 "$dir/packaged/tubes.xyz" | od -c | grep -q '3   1   0  \\r  \\n' ||
  fail "tubes.xyz does not begin with 310 CR LF"
echo "deb_package: zembrak_${version}_${arch}.deb unpacks and runs"
