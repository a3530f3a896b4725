#!/usr/bin/env bash
# Builds TALSIFT and runs the whole test suite: first the dev build
# (AddressSanitizer, UndefinedBehaviorSanitizer, warnings as errors), then
# the optimised release build, then the optimised build with the plain form
# of every fast path of the checks, whose outputs the fast forms must give.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
for preset in dev release plain; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
