#!/usr/bin/env bash
# CI: checks what a sysop installs. Lints the manual page, builds the Debian
# package in build/package with the install preset of the README (with
# warnings as errors on top), checks its metadata and contents, lints it
# with lintian when that is installed, runs the unpacked binary on a scratch
# copy of the example export, and checks that `cmake --install` lays out the
# same files under a prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$source_dir/build/package

# The tools this needs beyond the usual build ones, installed through apt-get
# when missing (dpkg-shlibdeps comes with dpkg-dev; the example run is pinned
# to the export's date with faketime).
needed=(cmake make g++ gzip groff-base mandoc dpkg-dev faketime)
source scripts/install-missing.sh
source scripts/frozen-clock.sh
install_missing "${needed[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package-check: $*" >&2
  exit 1
}

step() { echo "== $*"; }

# Runs a linter and fails when it says anything at all: both tools report
# some warnings with exit status 0.
lint_quietly() {
  local out=$scratch/lint.out
  if ! "$@" >"$out" 2>&1 || [[ -s $out ]]; then
    cat "$out" >&2
    fail "manual page: $* is not clean"
  fi
}

step "Manual page lint"
lint_quietly groff -man -ww -z docs/talsift.1
lint_quietly mandoc -T lint docs/talsift.1

step "Release build in $build_dir (the package preset, no tests)"
cmake --preset package -DTALSIFT_WERROR=ON >/dev/null
cmake --build --preset package -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in the CMake cache"
grep -qx 'TALSIFT_BUILD_TESTS:BOOL=OFF' "$build_dir/CMakeCache.txt" || fail "the package preset builds the tests"
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[[ $changelog_version == "$version" ]] ||
  fail "debian/changelog is at version $changelog_version, the project at $version"

step "Debian package"
rm -f "$build_dir"/talsift_*.deb
(cd "$build_dir" && cpack -G DEB)
deb=$build_dir/talsift_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "cpack did not write $deb"
dpkg-deb -I "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == talsift ]] || fail "Package is '$(field Package)', not talsift"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Section) == hamradio ]] || fail "Section is '$(field Section)', not hamradio"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[[ $(field Depends) == *libc6* ]] || fail "Depends '$(field Depends)' lacks the computed libc6 dependency"
[[ -n $(field Description) ]] || fail "no Description"

owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[[ $owners == root/root ]] || fail "files in the package are owned by $owners, not root/root"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
[[ -x $root/usr/bin/talsift ]] || fail "usr/bin/talsift is missing or not executable"
for f in README.md.gz changelog.gz copyright examples/KEEP.LST examples/talsift.cron examples/talsift.service \
  examples/talsift.timer; do
  [[ -f $root/usr/share/doc/talsift/$f ]] || fail "usr/share/doc/talsift/$f is missing"
done
cmp -s debian/copyright "$root/usr/share/doc/talsift/copyright" || fail "the packaged copyright is not debian/copyright"

# Hardened and stripped: a position-independent executable, bound at once
# and read-only after its relocations, with fortified calls and a stack
# protector, without symbols and without the .comment and .note sections.
elf=$root/usr/bin/talsift
header=$(readelf -h "$elf")
dynamic=$(readelf -d "$elf")
segments=$(readelf -lW "$elf")
symbols=$(readelf --dyn-syms -W "$elf")
sections=$(readelf -SW "$elf")
grep -q 'Type: *DYN' <<<"$header" || fail "usr/bin/talsift is not a position-independent executable"
grep -q 'BIND_NOW' <<<"$dynamic" || fail "usr/bin/talsift is not linked with -z now"
grep -q 'GNU_RELRO' <<<"$segments" || fail "usr/bin/talsift has no RELRO segment"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "usr/bin/talsift has no stack protector"
grep -q '_chk@' <<<"$symbols" || fail "usr/bin/talsift calls no fortified functions"
if grep -qE ' \.(symtab|comment|note) ' <<<"$sections"; then fail "usr/bin/talsift is not stripped"; fi

# lintian --pedantic may print informational tags (I:) only; none is
# expected today, so any that appears is shown for the package's maintainer
# to judge. lintian warns on standard error when it runs as root.
if command -v lintian >/dev/null; then
  step "lintian --pedantic"
  lint=$scratch/lintian.out
  status=0
  lintian --pedantic --display-info --fail-on error,warning,pedantic "$deb" >"$lint" 2>"$scratch/lintian.err" ||
    status=$?
  cat "$lint"
  grep -v 'running with root privileges is not recommended' "$scratch/lintian.err" >&2 || true
  ((status == 0)) || fail "lintian failed with exit status $status"
  if grep -qv '^I: ' "$lint"; then fail "lintian reports more than informational tags"; fi
else
  echo "package-check: lintian is not installed; the package is not linted"
fi

# gzip -9n: no file name (FLG 0) and no time stamp (MTIME 0) in the header,
# maximum compression (XFL 2), and the same bytes as compressing the source.
check_manual_page() {
  local page=$1
  [[ -f $page ]] || fail "$page is missing"
  local header
  header=$(od -An -tx1 -N10 "$page" | tr -s ' \n' ' ')
  [[ $header == " 1f 8b 08 00 00 00 00 00 02 03 " ]] ||
    fail "$page: gzip header$header is not that of gzip -9n (no name, no time stamp)"
  gzip -9n -c docs/talsift.1 | cmp -s - "$page" || fail "$page differs from gzip -9n of docs/talsift.1"
}
check_manual_page "$root/usr/share/man/man1/talsift.1.gz"

step "Unpacked binary on the example export"
# The export was taken on 22 December 2026: with the clock at that date the
# age filter keeps the same records whatever today is. setsid keeps the run
# off the terminal this script may run in, as under cron.
run=$scratch/run
mkdir "$run"
cp examples/OPER.ASC "$run"/
[[ $("$root/usr/bin/talsift" --version) == "talsift $version" ]] || fail "--version does not say talsift $version"
status=0
(cd "$run" && at_example_date setsid -w "$root/usr/bin/talsift" /A /RL \
  </dev/null >"$scratch/run.out" 2>&1) || status=$?
if ((status != 0)); then
  cat "$scratch/run.out" >&2
  fail "the unpacked talsift ended with exit status $status"
fi
for f in OPER.NEW OPER.RPT; do
  [[ -s $run/$f ]] || fail "the unpacked talsift wrote no $f"
done
head -n 1 "$run/OPER.RPT" | grep -q '^TALSIFT (V1.09) -processing: OPER.ASC -12/22/26 -08:00:00 \[L\]' ||
  fail "OPER.RPT does not begin with the header of a large report of 22 December 2026"
grep -q '^Saved Records     = [1-9]' "$run/OPER.RPT" || fail "OPER.RPT has no count of saved records"
[[ ! -e $run/OPER.BIN ]] || fail "OPER.BIN was left behind"

step "cmake --install into a prefix"
prefix=$scratch/prefix
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/talsift ]] || fail "bin/talsift is missing under the install prefix"
for f in changelog.gz copyright examples/KEEP.LST; do
  [[ -f $prefix/share/doc/talsift/$f ]] || fail "share/doc/talsift/$f is missing under the install prefix"
done
cmp -s examples/KEEP.LST "$prefix/share/doc/talsift/examples/KEEP.LST" ||
  fail "the installed KEEP.LST is not examples/KEEP.LST"
check_manual_page "$prefix/share/man/man1/talsift.1.gz"

echo "package-check: $(basename "$deb") is fine"
