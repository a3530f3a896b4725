#!/usr/bin/env bash
# Builds TALSIFT and runs it unattended, with a large report, on a scratch
# copy of examples/. The example export was taken on 22 December 2026: the
# run sees that date (through faketime), so the age filter keeps the same
# records whatever today's date is.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/frozen-clock.sh
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target talsift
scratch=scratch/example
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/OPER.ASC examples/LOCKOUT.LST "$scratch"/
(cd "$scratch" && at_example_date ../../build/release/src/talsift /A /RL /N /Q /L /E)
echo
echo "Outputs in $PWD/$scratch: OPER.NEW (the cleaned export), OPER.LST (kept callsigns), OPER.RPT (why records were dropped)"
