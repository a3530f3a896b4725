#!/usr/bin/env bash
# Builds TALSIFT and its tests with ThreadSanitizer (the tsan preset) and runs
# the suite: the record loop's workers, its writer and the preview's threads
# at every thread count the tests give, in the unit tests and in the binary
# the end-to-end tests start. A data race fails the test that met it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)"
# A race ends the process that met it at once, with a code that no run of
# TALSIFT gives (the default, 66, is that of a missing export).
TSAN_OPTIONS="halt_on_error=1 exitcode=99 ${TSAN_OPTIONS:-}" ctest --preset tsan -j "$(nproc)"
