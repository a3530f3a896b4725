#!/usr/bin/env bash
# Cross-compiles the Windows build (the windows preset: mingw-w64, static
# .exe files) and runs its tests under wine, without a display. Installs,
# through apt-get, the Debian packages this needs and the machine lacks.
#
# wine runs console programs without an X server. It gets a private prefix
# in the build directory, set up once here before anything runs in it, so
# that the test discovery that runs at build time (several binaries at once)
# does not race to create it.
set -euo pipefail
cd "$(dirname "$0")/.."

needed=(cmake make googletest gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine64)
missing=()
for pkg in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's wine64 package keeps its programs in /usr/lib/wine; the wine
# package adds them to /usr/bin.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

jobs=$(nproc)
build=build/windows
cmake --preset windows >/dev/null

prefix=$(sed -n 's/^TALSIFT_WINEPREFIX:PATH=//p' "$build/CMakeCache.txt")
export WINEPREFIX=${prefix:-$PWD/$build/wine}
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Creating the wine prefix $WINEPREFIX"
  # A 64-bit-only wine complains that it lacks the 32-bit rundll32; the
  # prefix is fine without it.
  "$wine" wineboot --init 2>/dev/null
  "$wineserver" -w
fi

cmake --build --preset windows -j "$jobs"
status=0
ctest --preset windows -j "$jobs" || status=$?
# The wine server lingers for a few seconds after its last program; wait for
# it so that nothing of the run is left behind.
"$wineserver" -w
exit "$status"
