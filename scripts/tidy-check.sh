#!/usr/bin/env bash
# Fails when a C++ source of the repository strays from the naming
# convention of .clang-tidy. The compile commands are the dev build's
# (configured here when it is not yet); the fuzz targets and the benchmarks,
# which the dev build does not compile, are checked with the fuzz build's and
# the benchmark build's (build/bench) when they are there.
# The compiler's own warnings are the builds' business and are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/install-missing.sh
install_missing clang-tidy jq
[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null

# The repository's sources that a build's compile commands name.
sources_of() {
  local database=$1 under=$2
  comm -12 <(git ls-files "$under" | grep -E '\.cpp$' | sed "s|^|$PWD/|" | sort) \
    <(jq -r '.[].file' "$database" | sort -u)
}

status=0
check() {
  local build=$1 under=$2 files
  mapfile -t files < <(sources_of "$build/compile_commands.json" "$under")
  ((${#files[@]})) || return 0
  printf '%s\n' "${files[@]}" |
    xargs -P 8 -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-everything 2> >(grep -v 'warnings\? generated\.$' >&2) ||
    status=1
  checked=$((checked + ${#files[@]}))
}
checked=0
check build/dev .
[ -f build/fuzz/compile_commands.json ] && check build/fuzz fuzz
[ -f build/bench/compile_commands.json ] && check build/bench bench
if ((status)); then
  echo "tidy-check: names that stray from .clang-tidy (above)" >&2
  exit 1
fi
echo "tidy-check: ${checked} files named as .clang-tidy wants them"
