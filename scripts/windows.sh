#!/usr/bin/env bash
# The Windows build, end to end, without Windows and without a display:
#
#   1. cross-compiles talsift.exe and the unit tests (the windows preset:
#      mingw-w64, static .exe files) and runs the unit tests under wine;
#   2. runs the golden end-to-end cases and the odd-input tests, Linux
#      programs built here, against talsift.exe under wine;
#   3. checks that talsift.exe and the Linux talsift turn the example export
#      into byte-identical OPER.NEW, OPER.LST and OPER.RPT (and standard
#      output, which talsift.exe writes in code page 437 and the wrapper
#      script converts as the Linux build does in the C locale) under the
#      same frozen clock;
#   4. checks a failed write under wine: the old OPER.NEW stays, no
#      temporary file is left, the exit status is not 0; and --backup: the
#      generations of four nights, and 73 for a directory where one belongs;
#   5. makes the ZIP (cpack -G ZIP).
#
# Installs, through apt-get, the Debian packages this needs and the machine
# lacks. Everything lands in build/windows (the Linux build for the suite in
# build/windows/linux).
#
# wine runs console programs without an X server. It gets a private prefix
# in the build directory, set up once here before anything runs in it, so
# that the test discovery that runs at build time (several binaries at once)
# does not race to create it; the golden cases that run as the user nobody
# get a prefix of nobody's own beside it. A persistent wine server per
# prefix serves every run and is stopped at the end: a server started by a
# test child would inherit its frozen clock or its file size limit.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=(cmake make g++ libgtest-dev googletest gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine64
        faketime groff-base unzip)
source scripts/install-missing.sh
install_missing "${needed[@]}"

# Debian's wine64 package keeps its programs in /usr/lib/wine; the wine
# package adds them to /usr/bin.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

jobs=$(nproc)
build=build/windows
linux=$build/linux
cmake --preset windows >/dev/null

prefix=$(sed -n 's/^TALSIFT_WINEPREFIX:PATH=//p' "$build/CMakeCache.txt")
export WINEPREFIX=${prefix:-$PWD/$build/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='

# as_nobody <command...>: runs the command as the user nobody, in the bare
# environment the golden cases give their children, with nobody's prefix.
nobody_prefix=$WINEPREFIX-65534
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/ WINEPREFIX="$nobody_prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES" "$@"
}
with_nobody=false
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then with_nobody=true; fi
# nobody's prefix and talsift.exe lie in the build directory: in a checkout
# below a folder that nobody cannot enter, the golden cases that run as
# nobody are left out under wine (the Linux suite runs them all the same).
if $with_nobody && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$PWD/$build"; then
  echo "windows.sh: the user nobody cannot enter $PWD/$build; the golden cases run as nobody are left out under wine"
  with_nobody=false
fi

new_prefix() {
  # A 64-bit-only wine complains that it lacks the 32-bit rundll32; the
  # prefix is fine without it.
  "$@" "$wine" wineboot --init 2>/dev/null
  "$@" "$wineserver" -w
}
stop_servers() {
  "$wineserver" -k 2>/dev/null || true
  if $with_nobody; then as_nobody "$wineserver" -k 2>/dev/null || true; fi
}
trap stop_servers EXIT

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Creating the wine prefix $WINEPREFIX"
  new_prefix
fi
# start_server <prefix user...>: a persistent server, and the prefix's own
# programs (services.exe and the like) started at once, with nothing of the
# caller's open: they live as long as the server, and one started by a
# build-time test discovery would hold its output pipe open to the end.
start_server() {
  "$@" "$wineserver" -p
  "$@" "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}
start_server
if $with_nobody; then
  if [[ ! -f $nobody_prefix/system.reg ]]; then
    echo "Creating the wine prefix $nobody_prefix for the user nobody"
    mkdir -p "$nobody_prefix"
    chown 65534:65534 "$nobody_prefix"
    new_prefix as_nobody
  fi
  start_server as_nobody
fi

echo "== Windows build and unit tests under wine"
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

echo "== Linux build of the end-to-end suite and the reference binary"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DTALSIFT_WERROR=ON >/dev/null
cmake --build "$linux" -j "$jobs" --target e2e_test bad_input_test talsift

echo "== Golden end-to-end cases, talsift.exe under wine"
# failed-write-keeps-old-file writes under a file size limit: wine turns
# the EFBIG of the failed write into a general failure, so talsift.exe
# reports "Invalid argument" (EINVAL, exit status 22) instead of "File too
# large" (27). Windows itself has no file size limit; the behaviour that
# counts is checked below.
export TALSIFT_BINARY_OVERRIDE=$PWD/$build/talsift-wine.sh
# Each case runs with every thread count, whose names end in it.
skip='*failedwritekeepsoldfile*'
# A case whose standard output holds letters beyond ASCII reads them as the
# Linux build writes them: "?" in the suite's C locale, UTF-8 in JSON. What
# talsift.exe writes there, code page 437 or UTF-8, the wrapper cannot tell
# apart on its way to ASCII.
for marker in tests/e2e/cases/*/beyond-ascii; do
  name=$(basename "$(dirname "$marker")")
  skip+=":*${name//-/}*"
done
if ! $with_nobody; then
  for marker in tests/e2e/cases/*/unprivileged; do
    name=$(basename "$(dirname "$marker")")
    skip+=":*${name//-/}*"
  done
fi
"$linux/tests/e2e_test" --gtest_filter="-$skip"
echo "== Odd input end to end, talsift.exe under wine"
"$linux/tests/bad_input_test"
unset TALSIFT_BINARY_OVERRIDE

scratch=$(mktemp -d)
trap 'stop_servers; rm -rf "$scratch"' EXIT
faketime_lib=
for p in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  [[ -r $p ]] && faketime_lib=$p && break
done
# frozen <command...>: the command in the golden cases' environment, with
# the clock frozen at one moment.
frozen() {
  env -i PATH=/usr/bin:/bin HOME=/ LC_ALL=C TZ=UTC FAKETIME='2026-12-22 10:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1 \
    LD_PRELOAD="$faketime_lib" "$@"
}

echo "== The example export: talsift.exe under wine against the Linux talsift"
for side in linux windows; do
  mkdir "$scratch/$side"
  cp examples/OPER.ASC examples/LOCKOUT.LST "$scratch/$side/"
done
(cd "$scratch/linux" && frozen "$OLDPWD/$linux/src/talsift" /A /RL /N /Q /L /E >../linux.out 2>../linux.err)
(cd "$scratch/windows" && frozen "$OLDPWD/$build/talsift-wine.sh" /A /RL /N /Q /L /E >../windows.out 2>../windows.err)
for file in OPER.NEW OPER.LST OPER.RPT; do
  cmp "$scratch/linux/$file" "$scratch/windows/$file"
done
cmp "$scratch/linux.out" "$scratch/windows.out"
cmp "$scratch/linux.err" "$scratch/windows.err"
echo "OPER.NEW, OPER.LST, OPER.RPT and standard output are the same"

echo "== A failed write under wine keeps the old OPER.NEW"
mkdir "$scratch/full"
cp examples/OPER.ASC "$scratch/full/"
printf 'the old OPER.NEW\r\n' >"$scratch/full/OPER.NEW"
status=0
(cd "$scratch/full" && ulimit -f 1 && frozen "$OLDPWD/$build/talsift-wine.sh" /A >/dev/null 2>../full.err) || status=$?
leftover=$(cd "$scratch/full" && ls -A | grep -v -x -e OPER.ASC -e OPER.NEW -e OPER.BIN || true)
if [[ $status -eq 0 || $(cat "$scratch/full/OPER.NEW") != $'the old OPER.NEW\r' || -n $leftover ]] ||
   ! grep -q '^talsift: OPER.NEW: ' "$scratch/full.err"; then
  echo "failed write: exit status $status, left: ${leftover:-nothing}, standard error:" >&2
  cat "$scratch/full.err" >&2
  exit 1
fi
echo "exit status $status: $(cat "$scratch/full.err")"

echo "== --backup under wine: the generations, and one that cannot be made"
mkdir "$scratch/backup"
cp examples/OPER.ASC "$scratch/backup/"
for night in 1 2 3 4; do
  printf 'night %s\r\n' "$night" >"$scratch/backup/OPER.NEW"
  (cd "$scratch/backup" && frozen "$OLDPWD/$build/talsift-wine.sh" /A --backup=2 >/dev/null)
done
kept=$(cd "$scratch/backup" && ls -A | tr '\n' ' ')
if [[ $kept != "OPER.ASC OPER.NEW OPER.NEW.~1~ OPER.NEW.~2~ " || $(cat "$scratch/backup/OPER.NEW.~1~") != $'night 4\r' ||
      $(cat "$scratch/backup/OPER.NEW.~2~") != $'night 3\r' ]]; then
  echo "--backup=2 after four nights left: $kept" >&2
  exit 1
fi
rm "$scratch/backup/OPER.NEW.~1~"
mkdir "$scratch/backup/OPER.NEW.~1~"
cp "$scratch/backup/OPER.NEW" "$scratch/backup.before"
status=0
(cd "$scratch/backup" && frozen "$OLDPWD/$build/talsift-wine.sh" /A --backup=2 >/dev/null 2>../backup.err) || status=$?
if [[ $status -ne 73 ]] || ! cmp -s "$scratch/backup/OPER.NEW" "$scratch/backup.before" ||
   [[ $(cat "$scratch/backup/OPER.NEW.~2~") != $'night 3\r' ]] ||
   ! grep -q '^talsift: OPER.NEW.~1~: Is a directory; no backup of OPER.NEW can be made' "$scratch/backup.err"; then
  echo "a directory as OPER.NEW.~1~: exit status $status, standard error:" >&2
  cat "$scratch/backup.err" >&2
  exit 1
fi
echo "exit status $status: $(cat "$scratch/backup.err")"

echo "== The ZIP"
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$build/talsift-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-win64.zip
unzip -l "$zip"
